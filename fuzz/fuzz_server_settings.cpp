// Arbitrary bytes as what a server's settings screens read: a settings document (the welcome
// keys and the moderation values), a server record (the general tab's edits and its save body),
// an "/invites" answer (each invite as its row shows it), the listing verdict and moderation
// notices, the clan's fortress and banner answers, and a name box with points over it. The
// readers may only fail by throwing; the welcome keys read back
// from what they write give the same body, no box of an unlisted picture is written, and hit
// tests and the banner strip stay inside their ranges whatever the numbers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/base/json.h"
#include "core/models/invite.h"
#include "core/models/server.h"
#include "core/server_settings/banner_strip.h"
#include "core/server_settings/general_save.h"
#include "core/server_settings/invite_rows.h"
#include "core/server_settings/moderation_settings.h"
#include "core/server_settings/overlay_edit.h"
#include "core/server_settings/welcome_settings.h"
#include "core/services/community/clan_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/server_service.h"
#include "fuzz_support.h"

namespace {
double numberAt(const uint8_t *data, size_t size, size_t at)
{
    double v = 0;
    if (size >= at + sizeof v)
        std::memcpy(&v, data + at, sizeof v);
    return v;
}

void welcomeKeys(const Json &doc)
{
    using server_settings::WelcomeSettings;
    const WelcomeSettings s = WelcomeSettings::read(doc);
    const Json body = s.patch().toJson();
    if (!s.nameOnImage() && s.mode != u"default")
        std::abort();
    for (auto it = body["welcome_image_overlays"].begin(); it != body["welcome_image_overlays"].end(); ++it)
        if (!s.imageUrls.contains(QString::fromStdString(it.key())))
            std::abort();
    if (WelcomeSettings::read(body).patch().toJson() != body)
        std::abort();
}

// The moderation values: each picker holds what the document stores, and what a save sends stays
// within what the server accepts.
void moderation(const Json &doc)
{
    using namespace server_settings;
    const ModerationSettings values = ModerationSettings::fromDocument(doc);
    const auto holds = [](const QList<ChoiceEntry> &choices, qint64 stored) {
        return std::any_of(choices.cbegin(), choices.cend(), [stored](const ChoiceEntry &c) { return c.value == stored; });
    };
    if (!holds(spamRateChoices(values.spamMaxPerMinute), values.spamMaxPerMinute) ||
        !holds(spamTimeoutChoices(values.spamTimeoutSeconds), values.spamTimeoutSeconds) ||
        !holds(guestAutokickChoices(values.guestAutokickDays), values.guestAutokickDays))
        std::abort();
    const ServerSettingsPatch spam = spamSaveBody(values);
    if (spam.spamMaxMessagesPerMinute && (*spam.spamMaxMessagesPerMinute < 0 || *spam.spamMaxMessagesPerMinute > 60))
        std::abort();
    if (spam.spamTimeoutSeconds && (*spam.spamTimeoutSeconds < 60 || *spam.spamTimeoutSeconds > 604800))
        std::abort();
    const ServerSettingsPatch kick = autokickSaveBody(values.guestAutokickDays);
    if (kick.guestAutokickDays && (*kick.guestAutokickDays < 0 || *kick.guestAutokickDays > 365))
        std::abort();
}

void record(const Json &doc)
{
    const Server server = Server::fromJson(doc);
    const server_settings::GeneralEdits edits = server_settings::GeneralEdits::fromRecord(server);
    (void)server_settings::generalSaveBody(edits, server);
    const double p = server.bannerPosition();
    if (!(p >= 0 && p <= 1))
        std::abort();
}

// The moderation answers: the listing verdict and the moderation notices, through their readers.
void moderationAnswers(const Json &doc)
{
    const server_settings::ListingVerdict verdict = server_settings::ListingVerdict::fromReply(doc);
    const Json *banned = doc.is_object() ? json::member(doc, "public_listing_banned") : nullptr;
    if (verdict.banned != (banned && banned->is_boolean() && banned->get<bool>()))
        std::abort();
    for (const ModerationNotice &notice : noticesOfReply(doc))
        if (notice.id.isEmpty() || notice.facts.isEmpty())
            std::abort();
}

// The clan panels' answers: only known styles and catalogue banners come through, and what the
// banner panel lists from them is never owned.
void clanAnswers(const Json &doc)
{
    try {
        const clans::FortressState fortress = clans::FortressState::fromJson(doc);
        for (const QString &style : fortress.unlocked)
            if (!clans::fortressStyles().contains(style))
                std::abort();
        if (fortress.active && !clans::fortressStyles().contains(*fortress.active))
            std::abort();
    } catch (const std::exception &) {
    }
    const clans::BannerState banners = clans::BannerState::fromJson(doc);
    for (const clans::BannerOffer &offer : clans::shopOffers(banners))
        if (banners.owned.contains(offer.bannerId) || offer.bannerId == QLatin1String("vice"))
            std::abort();
    for (const QString &id : clans::freeBannerChoices(banners))
        if (banners.owned.contains(id))
            std::abort();
}

// An "/invites" answer through its reader, then each invite as its row shows it.
void invites(const Json &doc)
{
    const QList<Invite> list = invitesOfReply(doc);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1772000000000, Qt::UTC);
    const server_settings::InviteLinkForm forms[] = {
        {false, QString(), QStringLiteral("tea")}, {false, QString(), QString()},
        {true, QStringLiteral("https://chat.example.test"), QString()}};
    for (const Invite &invite : list) {
        for (const server_settings::InviteLinkForm &form : forms) {
            const server_settings::InviteRow row = server_settings::inviteRow(invite, form, now, 0, QStringLiteral("me"));
            if (row.canDelete != server_settings::mayDeleteInvite(0, invite, QStringLiteral("me")))
                std::abort();
        }
    }
}

void box(const Json &doc, const uint8_t *data, size_t size)
{
    namespace edit = server_settings::overlay_edit;
    const auto overlay = WelcomeOverlay::tryParse(doc);
    if (!overlay)
        return;
    const QSizeF image(std::fabs(numberAt(data, size, 0)), std::fabs(numberAt(data, size, 8)));
    const QPointF point(numberAt(data, size, 16), numberAt(data, size, 24));
    if (!std::isfinite(image.width()) || !std::isfinite(image.height()) || image.width() > 1e6 || image.height() > 1e6)
        return;
    (void)edit::cursorFor(edit::hitTest(*overlay, image, point, size % 2 == 0));
    edit::Drag drag;
    WelcomeOverlay shown = drag.begin(*overlay, image, point, true);
    shown = drag.update(shown, QPointF(numberAt(data, size, 32), numberAt(data, size, 40)));
    const QRectF b = shown.boxFor(image);
    if (b.left() < -1e-9 || b.top() < -1e-9 || b.right() > 1 + 1e-9 || b.bottom() > 1 + 1e-9)
        std::abort();
    const double over = server_settings::banner_strip::overflow(image, QSizeF(point.x(), 150));
    const double moved = server_settings::banner_strip::dragged(0.5, numberAt(data, size, 48), over);
    if (std::isfinite(over) && std::isfinite(moved) && (moved < 0 || moved > 1))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    const std::optional<Json> doc = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc)
        return 0;
    try {
        welcomeKeys(*doc);
    } catch (const std::exception &) {
    }
    try {
        moderation(*doc);
    } catch (const std::exception &) {
    }
    try {
        record(*doc);
    } catch (const std::exception &) {
    }
    try {
        invites(*doc);
    } catch (const std::exception &) {
    }
    try {
        moderationAnswers(*doc);
    } catch (const std::exception &) {
    }
    try {
        clanAnswers(*doc);
    } catch (const std::exception &) {
    }
    try {
        box(*doc, data, size);
    } catch (const std::exception &) {
    }
    return 0;
}
