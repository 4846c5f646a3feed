// Arbitrary bytes as what the user settings read: a "/bots/mine" answer (each bot as its row shows
// it), a bot's clan choices, a "/settings" answer (the push preferences taken from it), a profile
// and a data export answer, and, as text, a stored theme and a stored background picture's data
// URI. The readers may only fail by throwing; a bot row always has a server label and is public
// only for the JSON true, every clan choice has a three-character tag, an export written out reads
// back, a theme read back from what it wrote is the same, and a background effect is one of the
// three with a picture only for "image".
#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/community/bot_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/settings/bot_rules.h"
#include "core/settings/video_values.h"
#include "core/theme/theme_palette.h"
#include "core/voice/camera_controls.h"
#include "fuzz_support.h"

namespace {

void myBots(const Json &doc)
{
    const MyBots mine = MyBots::fromJson(doc);
    for (const Json &bot : mine.bots) {
        const user_settings::BotRow row = user_settings::BotRow::fromJson(bot);
        if (user_settings::botServerCountLabel(row.serverCount).isEmpty())
            std::abort();
        if (row.isPublic) {
            const Json *flag = json::member(bot, "is_public");
            if (!flag || !flag->is_boolean())
                std::abort(); // only the JSON value true is public
        }
    }
}

void clan(const Json &doc)
{
    const BotClanChoices choices = BotClanChoices::fromJson(doc);
    for (const BotClanChoice &choice : choices.choices)
        if (!ClanTag::isValidTag(choice.clanTag))
            std::abort();
    if (choices.wornServerId && choices.wornServerId->isEmpty())
        std::abort();
    for (const BotClanChoice &choice : choices.choices)
        (void)user_settings::clanChoiceChanges(choice.serverId, choices.wornServerId);
}

void settings(const Json &doc)
{
    fuzzing::appContext().session().notificationPrefs().applySettings(doc);
}

void profileAndExport(const Json &doc)
{
    (void)User::fromJson(doc);
    // The export is saved as the service's answer written out again: it must read back.
    const QByteArray written = QByteArray::fromStdString(doc.dump(2, ' ', false, Json::error_handler_t::replace));
    if (!json::parse(written))
        std::abort();
}

void storedTexts(const QString &text)
{
    const AppThemeConfig theme = AppThemeConfig::decode(text);
    const QString encoded = theme.encode();
    if (AppThemeConfig::decode(encoded).encode() != encoded)
        std::abort();
    (void)user_settings::backgroundImageBytes(text);
    for (const QString &effect : {QStringLiteral("none"), QStringLiteral("blur"), QStringLiteral("image"), text}) {
        const voice::BackgroundEffect drawn = voice::effectFor(effect, text);
        if (drawn.mode != u"none" && drawn.mode != u"blur" && drawn.mode != u"image")
            std::abort();
        if (drawn.image.has_value() != (drawn.mode == u"image"))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    try {
        storedTexts(fuzzing::textOf(data, size, size % 2 == 1));
    } catch (const std::exception &) {
    }
    const std::optional<Json> doc = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc)
        return 0;
    for (void (*reader)(const Json &) : {myBots, clan, settings, profileAndExport}) {
        try {
            reader(*doc);
        } catch (const std::exception &) {
        }
    }
    return 0;
}
