#pragma once
// What the egg's views and the reveal of the name say: the day count clamped to the seven lively
// days, the egg's stage, today's activity line and the line on how the vote went.
#include <QString>

#include <optional>

#include "core/models/member.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"

// Lively days until the egg hatches.
inline constexpr qint64 kPetEggDays = 7;
// Members active in a day for the day to count.
inline constexpr qint64 kPetEggMembersADay = 3;

// `days` within 0..kPetEggDays (a server's count outside it is clamped).
qint64 petEggDaysClamped(qint64 days);
// Whole below 4 days, wobbling at 4 and 5, cracked from 6 (clamped days).
PetEggStage petEggStageOf(qint64 days);
// The egg's place in the channel list: its clamped days and whether it waits, while the server
// has an egg and no pet; none otherwise.
struct PetEggSpot
{
    qint64 days = 0;
    bool paused = false;
    bool operator==(const PetEggSpot &) const = default;
};
std::optional<PetEggSpot> petEggSpotOf(const PetView &view);
// The members of today's faces, in the faces' order: the first member of each user id, ids
// without a member skipped, at most `limit`.
QList<Member> petEggFaces(const QStringList &faces, const QList<Member> &members, qsizetype limit = 3);
// "Today counts: ..." from 3 active members, else how many more it takes.
QString petEggTodayLine(qint64 active);
// How the vote that gave the pet `name` went: none without a result for that name; who else was
// suggested lists the first two other names.
std::optional<QString> petNamedCountLine(const std::optional<PetNamedResult> &result, const QString &name);
