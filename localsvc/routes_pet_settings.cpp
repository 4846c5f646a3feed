// What a pet manager edits (the pet-manage bit or an administrator; members only, like every pet
// route):
// - PUT "/pet/settings" {"greet", "diary", "diary_channel", "sleep", "sleep_from", "sleep_to",
//   "tz", "answers_per_day", "visits_open"}: a missing member keeps its value. Hours 0-23,
//   answers 1-200; a zone the platform does not know is 400 "tz"; a diary channel that is not a
//   public text channel of this community is 400 "diary_channel" (null or "" clears it). Nothing
//   changes unless every member is valid. Answers the settings.
// - PUT "/pet/personality" {"text"}: at most 2000 code points.
#include <QTimeZone>

#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "pet_area.h"

namespace localsvc {

namespace {

constexpr qint64 kPersonalityMax = 2000; // code points
constexpr qint64 kAnswersMax = 200;

qint64 codePointsOf(const QString &text)
{
    return text.toUcs4().size();
}

std::optional<qint64> hourOf(Ctx &ctx, const char *key)
{
    const std::optional<qint64> hour = ctx.integer(key);
    if (hour && (*hour < 0 || *hour > 23))
        refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be an hour from 0 to 23").arg(QLatin1String(key)),
               QLatin1String(key));
    return hour;
}

} // namespace

Json PetArea::settingsJson(const Pet &pet) const
{
    return Json{{"greet", pet.greet},
                {"diary", pet.diary},
                {"diary_channel", pet.diaryChannel.isEmpty() ? Json(nullptr) : Json(s(pet.diaryChannel))},
                {"sleep", pet.sleep},
                {"sleep_from", pet.sleepFrom},
                {"sleep_to", pet.sleepTo},
                {"tz", s(pet.tz)},
                {"answers_per_day", pet.answersPerDay},
                {"visits_open", pet.visitsOpen}};
}

HttpResponse PetArea::settingsRoutes(Ctx &ctx, const QString &what, Pet &pet)
{
    const QString &communityId = ctx.communityId;
    if (!managesPets(communityId, ctx.userId()))
        refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Manage pets permission"));
    if (what == QLatin1String("personality")) {
        const QString text = *ctx.text("text");
        if (codePointsOf(text) > kPersonalityMax)
            refuse(400, "INVALID_FIELD", QStringLiteral("The personality is at most 2000 characters"),
                   QStringLiteral("text"));
        pet.personality = text;
        return jsonResponse(200, Json{{"personality", s(text)}});
    }

    const std::optional<bool> greet = ctx.flag("greet");
    const std::optional<bool> diary = ctx.flag("diary");
    const std::optional<bool> sleep = ctx.flag("sleep");
    const std::optional<bool> visitsOpen = ctx.flag("visits_open");
    const std::optional<qint64> from = hourOf(ctx, "sleep_from");
    const std::optional<qint64> to = hourOf(ctx, "sleep_to");
    const std::optional<qint64> answers = ctx.integer("answers_per_day");
    if (answers && (*answers < 1 || *answers > kAnswersMax))
        refuse(400, "INVALID_FIELD", QStringLiteral("answers_per_day must be from 1 to 200"),
               QStringLiteral("answers_per_day"));
    const std::optional<QString> tz = ctx.text("tz", false);
    if (tz && (tz->isEmpty() || !QTimeZone::isTimeZoneIdAvailable(tz->toUtf8())))
        refuse(400, "tz", QStringLiteral("Unknown time zone"), QStringLiteral("tz"));
    const bool diaryGiven = ctx.body().contains("diary_channel");
    const QString channel = ctx.text("diary_channel", false).value_or(QString());
    if (!channel.isEmpty() &&
        !core.db->one(QStringLiteral("SELECT id FROM channels WHERE id = ? AND community_id = ? AND type = 'text'"
                                     " AND visibility = 'public'"),
                      {channel, communityId}))
        refuse(400, "diary_channel", QStringLiteral("The diary goes to a public text channel"),
               QStringLiteral("diary_channel"));

    pet.greet = greet.value_or(pet.greet);
    pet.diary = diary.value_or(pet.diary);
    pet.sleep = sleep.value_or(pet.sleep);
    pet.visitsOpen = visitsOpen.value_or(pet.visitsOpen);
    pet.sleepFrom = from.value_or(pet.sleepFrom);
    pet.sleepTo = to.value_or(pet.sleepTo);
    pet.answersPerDay = answers.value_or(pet.answersPerDay);
    if (tz)
        pet.tz = *tz;
    if (diaryGiven)
        pet.diaryChannel = channel;
    return jsonResponse(200, settingsJson(pet));
}

} // namespace localsvc
