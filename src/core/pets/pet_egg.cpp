/*
 * Turns the egg's records into what its views show: the stage picture, the day count, the faces of
 * members and the lines about today's activity and name votes. Day counts pass through
 * petEggDaysClamped() first, so out-of-range values end at the nearest limit. The functions keep
 * no state and work on the records passed in.
 */
#include "core/pets/pet_egg.h"

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/pets/pet_name.h"

qint64 petEggDaysClamped(qint64 days)
{
    return std::clamp<qint64>(days, 0, kPetEggDays);
}

PetEggStage petEggStageOf(qint64 days)
{
    const qint64 d = petEggDaysClamped(days);
    // The highest threshold is tested first: 0 to 3 days give egg, 4 and 5 wobble, 6 and up crack.
    if (d >= 6)
        return PetEggStage::crack;
    if (d >= 4)
        return PetEggStage::wobble;
    return PetEggStage::egg;
}

std::optional<PetEggSpot> petEggSpotOf(const PetView &view)
{
    // A pet takes precedence, so an egg still present in the view is ignored once there is a pet.
    if (view.pet || !view.egg)
        return std::nullopt;
    return PetEggSpot{petEggDaysClamped(view.egg->livelyDays), view.eggToday && view.eggToday->paused};
}

// Keeps the order of `faces`. An id without a member is skipped and does not use up the limit, so
// a later face can take its place.
QList<Member> petEggFaces(const QStringList &faces, const QList<Member> &members, qsizetype limit)
{
    QList<Member> out;
    for (const QString &id : faces) {
        if (out.size() >= limit)
            break;
        const auto it = std::find_if(members.cbegin(), members.cend(), [&](const Member &m) { return m.userId() == id; });
        if (it != members.cend())
            out.append(*it);
    }
    return out;
}

QString petEggTodayLine(qint64 active)
{
    if (active >= kPetEggMembersADay)
        return i18n::trArgs(QStringLiteral("pet_egg_today_counts"), {{QStringLiteral("count"), QString::number(active)}});
    // Here "count" is the number of members still needed, while in the text above it is the number
    // active. A negative `active` is treated as 0, so the full number is asked for.
    return i18n::trArgs(QStringLiteral("pet_egg_today"),
                        {{QStringLiteral("active"), QString::number(std::max<qint64>(active, 0))},
                         {QStringLiteral("count"), QString::number(kPetEggMembersADay - std::max<qint64>(active, 0))}});
}

std::optional<QString> petNamedCountLine(const std::optional<PetNamedResult> &result, const QString &name)
{
    // A result for another name gives no line, so an answer that belongs to an earlier input is
    // not shown beside the current one.
    if (!result || result->name.compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (result->total == 0)
        return i18n::trArgs(QStringLiteral("pet_named_nobody"), {{QStringLiteral("name"), petIsolate(name)}});
    qint64 votes = 0;
    QStringList others;
    // The loop runs on after two other names are collected, because entries for the asked name may
    // come later. Spellings that differ only in case are added up: 3 and 2 votes give 5.
    for (const NameTally &t : result->top) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            votes += t.votes;
        else if (others.size() < 2)
            others << i18n::trArgs(QStringLiteral("pet_named_got"), {{QStringLiteral("name"), petIsolate(t.name)},
                                                                      {QStringLiteral("count"), QString::number(t.votes)}});
    }
    QString line = i18n::trArgs(QStringLiteral("pet_named_votes"), {{QStringLiteral("votes"), QString::number(votes)},
                                                                    {QStringLiteral("count"), QString::number(result->total)}});
    if (!others.isEmpty())
        line += QLatin1Char(' ') + i18n::trArgs(QStringLiteral("pet_named_others"),
                                                {{QStringLiteral("list"), others.join(i18n::tr(QStringLiteral("pet_names_sep")))}});
    return line;
}
