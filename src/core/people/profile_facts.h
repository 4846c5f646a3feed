#pragma once
// What a profile card reads from a profile map: the name and handle with their fallbacks, the
// birthday it may show, the status pill, the activity's detail lines and whether the viewer may
// join the game, the member-since date and the worn hat's and weapon's rows.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/user.h"
#include "core/rewards/reward_card.h"

namespace people {

// "display_name", else "username", else the translated "anonymous".
QString profileShownName(const Json &profile);
// "@" and the username, or "@unknown" without one.
QString profileHandle(const Json &profile);

// The birthday the profile shows: none when "birthday_public" is false (absent counts as public)
// or "birthday" is not a valid day and month.
std::optional<ProfileBirthday> publicBirthday(const Json &profile);
// The "birthday today" pill: "birthday_today" and a birthday that is shown.
bool showsBirthdayPill(const Json &profile);

enum class StatusTone { online, busy, away, other };
struct StatusPill
{
    QString labelKey; // "status_online", "status_offline", "status_busy", "status_away", "unknown"
    StatusTone tone;
    friend bool operator==(const StatusPill &, const StatusPill &) = default;
};
// The pill of a status as getActualUserStatus gives it.
StatusPill statusPill(const QString &status);

// "activity_details" then "activity_state", each when not blank, trimmed.
QStringList activityDetailLines(const Json &profile);
// Whether the viewer may join the game: "everyone" yes, "nobody" no, anything else (absent too)
// only a friend.
bool mayJoinActivity(const Json &profile, bool isFriend);
// The join id the card offers: with an activity running (`activityActive`), on someone else's card,
// a non-empty "activity_join_id" that the viewer may use.
std::optional<QString> activityJoinId(const Json &profile, bool activityActive, bool isMe, bool isFriend);

// "created_at" as a medium date of `localeName` in local time; none when absent or not a date.
std::optional<QString> memberSince(const Json &profile, const QString &localeName);

// The hat's fact row: the hat on display, its name and " · " and its rarity in words, the rarity's
// name for its colour, and why it is worn (empty for no reason).
struct WornHatFacts
{
    QString hatId;
    QString value;
    QString rarityName;
    QString reason;
    friend bool operator==(const WornHatFacts &, const WornHatFacts &) = default;
};
// The hat a card shows: the one it was given, else the profile's own.
std::optional<QString> shownHat(const std::optional<QString> &given, const Json &profile);
// None when the hat on display (`shownHat`) is no catalogue hat. The reason is told only when it is
// the profile's own "worn_hat_id", from its "worn_hat_source" (to its owner on `isMe`, else about
// them).
std::optional<WornHatFacts> wornHatFacts(const Json &profile, const std::optional<QString> &shownHat, bool isMe,
                                         const rewards::ReasonScope &scope);

// The worn weapon's fact row: the weapon, its name and " · " and its rarity in words, the rarity's
// name for its colour, and why it is worn (empty for no reason).
struct WornWeaponFacts
{
    QString weaponId;
    QString value;
    QString rarityName;
    QString reason;
    friend bool operator==(const WornWeaponFacts &, const WornWeaponFacts &) = default;
};
// The weapon is the profile's "worn_weapon_id" when it names a catalogue weapon, else the one the
// wearer is known to hold (`knownWeapon`); none when neither is a catalogue weapon. The reason is
// told only for the profile's own weapon, from its "worn_weapon_source" (to its owner on `isMe`,
// else about them); an empty source tells none unless the forge sells the item.
std::optional<WornWeaponFacts> wornWeaponFacts(const Json &profile, const std::optional<QString> &knownWeapon,
                                               bool isMe, const rewards::ReasonScope &scope);

} // namespace people
