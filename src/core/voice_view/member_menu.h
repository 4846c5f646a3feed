#pragma once
// The member menu's rules: which sections and moderation entries a member's menu shows and how
// each reads, the volume slider's steps, who may block a member's soundboard sounds, and the
// soundboard block on the member's server (PUT "/soundboard/blocks/<user id>", the blocked users
// read from GET "/soundboard"'s "blocked_users").
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"

class ApiClients;

namespace voice_view {

// Administrator, manage soundboard or mute members.
bool soundboardBlockAllowed(qint64 bits);

// The menu's inputs besides its actions.
struct MemberMenuInputs
{
    QString userId; // "bot:" first for a bot
    QString displayName;
    double volume = 1.0;
    bool hasVolume = false;
    bool hasWatch = false;
    bool canDisconnect = false;
    bool canMute = false;
    bool canDeafen = false;
    bool canKick = false;
    bool canBan = false;
    bool canBlockSoundboard = false;
    bool isServerMuted = false;
    bool isServerDeafened = false;
    std::optional<QString> soundboardServerId;
    // Who the user is and who owns the soundboard's server (none while unknown).
    std::optional<QString> currentUserId;
    std::optional<QString> serverOwnerId;
};

// The soundboard entry: with the right, a server and a member that is not a bot, the user, nobody
// or the server's owner.
bool soundboardEntry(const MemberMenuInputs &in);

enum class MenuEntry { disconnect, serverMute, serverDeafen, soundboard, kick, ban };
// The moderation entries in order, each only when allowed; the heading shows when any does.
QList<MenuEntry> moderationEntries(const MemberMenuInputs &in);

enum class EntryTone { softDanger, green, orange };
struct EntryLook
{
    QString labelKey;
    EntryTone tone = EntryTone::orange;
    char16_t icon = 0; // the icon font's code point
    friend bool operator==(const EntryLook &, const EntryLook &) = default;
};
// `blocked`: the member is in the server's blocked users now.
EntryLook entryLook(MenuEntry entry, const MemberMenuInputs &in, bool blocked);

// The slider runs 0..2 in 40 steps of 0.05.
inline constexpr int kVolumeSteps = 40;
inline constexpr double kVolumeStep = 0.05;
double menuVolume(double input);
int volumeStep(double volume);
QString volumeText(double volume);

// The notice of a refused block: "soundboard_block_denied" for a 403, "action_failed" otherwise.
QString blockFailureKey(std::optional<qint64> status);

// Sets the member's soundboard block on `server`; throws ApiException when refused.
QCoro::Task<> setSoundboardBlocked(ApiClients &api, CommunityTarget server, QString userId, bool blocked);
// The server's blocked users; none when they cannot be read.
QCoro::Task<std::optional<QSet<QString>>> soundboardBlockedUsers(ApiClients &api, CommunityTarget server);

} // namespace voice_view
