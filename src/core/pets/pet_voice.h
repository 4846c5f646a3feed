#pragma once
// The pet where members talk and list: whether it sits in a voice room, its spot for the channel
// list, what the voice kitten shows for a trick (its speed, its line and how long the line stays),
// and the member list's pet entry (its cell, its food bar, where it is visiting).
#include <QHash>
#include <QRectF>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

#include "core/members/member_rows.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"

class PetSounds;

// Whether the pet sits in the voice channel `channelId` (a view without a pet never does).
bool petInVoiceRoom(const std::optional<PetView> &view, const QString &channelId);

// Where the pet sits, for the channel list: only in a text or a voice channel.
struct PetSpot
{
    QString channelId;
    PetCoat coat = PetCoat::ginger;
    PetPlaceKind kind = PetPlaceKind::text;
    QString name;
    bool operator==(const PetSpot &) const = default;
};
std::optional<PetSpot> petSpotOf(const std::optional<PetView> &view);

// The line a sound trick shows ("pet_sound_" + trick), none for any other trick.
std::optional<QString> petSoundBubble(const QString &trick);

namespace pet_voice {

inline constexpr int kSize = 170;
inline constexpr int kNarrowSize = 140;
inline constexpr std::chrono::milliseconds kBubbleTime{2400};
inline constexpr std::chrono::milliseconds kHungryBubbleTime{3600};
inline constexpr std::chrono::milliseconds kPettedTime{1400};

// Whether the room's own kitten plays this event: no visit, and one of the moves and sounds.
bool plays(const PetTrickEvent &event);
// Half speed while hungry.
int fpsOf(const PetTrickEvent &event);
std::chrono::milliseconds bubbleTimeOf(const PetTrickEvent &event);
// The sad line of a trick done hungry, without the chat's bold markers. `names`: the room's
// members by user id (a high five names who asked when they are in the room).
QString sadLine(const PetTrickEvent &event, const QString &petName, const QHash<QString, QString> &names);
// What the kitten says as a trick starts: the sad line when hungry, else the trick's sound line.
std::optional<QString> lineOf(const PetTrickEvent &event, const QString &petName, const QHash<QString, QString> &names);
// The still the kitten shows without a trick playing.
PetCell stillOf(const PetView &view, bool petted);

// The hearts that rise over the kitten after a pet, `t` (0..1) into their kPettedTime, in its
// square of `side` px: three hearts at fixed fractions of the side (from the start edge), rising
// 0.14 of it as they go, all at one opacity that comes in over the first 15 % and goes over the
// last 30 %.
struct RisingHearts
{
    double opacity = 0;
    std::array<QRectF, 3> hearts;
};
RisingHearts risingHearts(double t, double side, bool rightToLeft);

// Loads the pet's sounds the first time a kitten asks in this process; later calls do nothing.
// Answers whether this call loaded them.
bool preloadOnce(PetSounds &sounds);
void resetPreloadForTesting();

} // namespace pet_voice

namespace pet_member {

// The member list's pet: the view while it has a pet that is not hidden.
std::optional<PetView> entryOf(const std::optional<PetView> &view);
// Asleep wins over hungry (food below 1), else sitting; always the front sheet's first row.
PetCell cellOf(const PetView &view);
// The food bar's fill, food / 100 clamped to 0..1.
double foodFill(qint64 food);
// The host of the last active outgoing visit with a known name.
std::optional<QString> visitHostName(const QList<PetVisit> &visitsOut);
// The line under the name: "Visiting {server}" or "{name} is away" while away, none otherwise
// (the food bar shows).
std::optional<QString> awayLine(const PetView &view);
// The member list's row of the pet: none while entryOf gives none.
std::optional<member_rows::PetRow> rowOf(const std::optional<PetView> &view);

} // namespace pet_member
