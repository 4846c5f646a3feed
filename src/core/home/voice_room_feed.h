#pragma once
// What the voice room pane shows, as plain values: one tile per person in the room, the session's
// flags as they concern the room on screen, the user's rights over the others, and the rules the
// pane's inputs are read with (presence maps, who may be moderated, names of bots, the speaking
// ring's hold). The widgets (features/voice/) only paint RoomInputs and hand back what is clicked.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

#include "core/base/json.h"
#include "core/voice/voice_state.h"

namespace voice_room {

// Connect attempts of one join, as "attempt n of 3" counts them.
inline constexpr int kAttempts = 3;
// A tile keeps its speaking ring this long after the person fell silent.
inline constexpr std::chrono::milliseconds kSpeakingHold{350};
// Per-person volume, in percent of the normal level.
inline constexpr int kMaxVolumePercent = 200;
inline constexpr int kDefaultVolumePercent = 100;

// The link to one person as the media room measures it; unknown before the first report.
enum class Quality { unknown, lost, poor, good, excellent };

struct Tile
{
    QString identity; // the media room's participant identity
    QString userId;   // the user it stands for (empty for a bot)
    QString name;
    std::optional<QString> avatarUrl;
    bool local = false;
    bool bot = false;
    bool speaking = false;
    bool micOff = false;
    bool deafened = false;
    bool serverMuted = false;
    bool serverDeafened = false;
    bool camera = false;
    Quality quality = Quality::unknown;
    friend bool operator==(const Tile &, const Tile &) = default;
};

struct RoomInputs
{
    QString roomId;
    QString roomName;
    bool header = true;        // the room's name above it (a server channel; a call has its panel)
    bool serverChannel = true; // false for a call between users
    bool connecting = false;
    bool connected = false;
    bool reconnecting = false;
    bool audioBlocked = false;
    int attempt = 0; // the current connect attempt, from 1; 0 before the first
    int attempts = kAttempts;
    QList<Tile> tiles;
    // The user's own controls.
    bool micOn = false;
    bool deafened = false;
    bool cameraOn = false;
    bool pushToTalk = false;
    bool pttActive = false;
    bool maySpeak = true;
    bool mayUseCamera = true;
    bool serverMuted = false;
    bool serverDeafened = false;
    // Rights over the others (of the session's channel).
    bool canDisconnect = false;
    bool canMute = false;
    bool canDeafen = false;
    QSet<QString> moderatable;   // user ids the user may act on
    QHash<QString, int> volumes; // user id -> percent; absent: 100
    QString selfUserId;

    // The in-room face (banners, tiles, controls) instead of the join face.
    bool inRoom() const { return connecting || connected || reconnecting; }
    int volumeOf(const QString &userId) const { return volumes.value(userId, kDefaultVolumePercent); }
    // Whether the member menu offers any moderation on `tile`.
    bool mayModerate(const Tile &tile) const;
    friend bool operator==(const RoomInputs &, const RoomInputs &) = default;
};

// The five maps of a channel's presence list, keyed by "user_id" as text (entries without one are
// skipped): deafened, microphone (only entries whose "mic_enabled" is a boolean), push-to-talk
// active, server-muted and server-deafened. Without a list each map is absent.
struct PresenceMaps
{
    std::optional<QHash<QString, bool>> deafened;
    std::optional<QHash<QString, bool>> mic;
    std::optional<QHash<QString, bool>> pttActive;
    std::optional<QHash<QString, bool>> serverMuted;
    std::optional<QHash<QString, bool>> serverDeafened;
    // The name each entry gives its user ("display_name", else "username"); the room's identities
    // carry no names of their own.
    QHash<QString, QString> names;
};
PresenceMaps presenceMaps(const std::optional<QList<Json>> &presence);

// Whether the user may moderate `targetId` in voice: never an empty target, the owner (when
// known) or oneself; always as the owner; otherwise unless both top role positions are known and
// the target's is not below the user's.
bool canModerateVoiceUser(const std::optional<QString> &ownerId, const QString &targetId,
                          std::optional<qint64> targetTop, const QString &selfId, std::optional<qint64> selfTop);

// A bot's identity is "bot:" followed by its id.
bool isBotIdentity(const QString &identity);
// The bot id worth looking up for `identity`: none unless it is a bot's with an id after "bot:".
std::optional<QString> botIdToLoad(const QString &identity);
// The name a participant shows: its loaded bot name, else "Bot" for a bot (the key's text), else
// its own name when not empty, else its identity.
QString participantName(const QString &identity, const QString &name, const QHash<QString, QString> &botNames);

// What the pane of a server voice channel adds to the session's record.
struct ChannelRoom
{
    QString channelId;
    QString channelName;
    // The home window is joining this channel (its connecting channel).
    bool joiningHere = false;
    std::optional<QList<Json>> presence;
    QHash<QString, QString> avatars;  // user id (or identity) -> picture
    QHash<QString, QString> botNames; // "bot:<id>" -> name
    // The server's names of its loaded members (user id -> name): for a member in the room whose
    // presence has not come (or never comes), in place of its raw identity.
    QHash<QString, QString> memberNames;
    // The hats the server's loaded members wear (user id -> catalogue hat id), for the room's
    // pictures and its games' players.
    QHash<QString, QString> memberHats;
    QHash<QString, QString> identityToUserId;
    // What members of this server play on its soundboard now (user id -> sound name).
    QHash<QString, QString> soundboardPlaying;
    QString selfUserId;
    std::optional<QString> ownerId;
    // Top role positions of the server's members; none while the list is not loaded.
    std::optional<QHash<QString, qint64>> topPositions;
};

// The pane's inputs for a server voice channel: the session's people, qualities and banners only
// when the session is in this channel; rights from the session's channel.
RoomInputs channelRoomInputs(const voice::VoiceSessionState &session, const ChannelRoom &room);

// What the call panel of a conversation adds: the participants' pictures and names by user id.
struct CallRoom
{
    QString conversationId;
    QString title;
    QHash<QString, QString> avatars;
    QHash<QString, QString> names;
    QString selfUserId;
};

// The room of a call between users: the session as it is, no header, presence or moderation.
RoomInputs callRoomInputs(const voice::VoiceSessionState &session, const CallRoom &room);

// The speaking rings on screen: a ring comes at once and stays kSpeakingHold after the person
// fell silent. Fed with the room's speaking flags, it answers when it must be asked again.
class SpeakingHold
{
public:
    // Takes the flags at `nowMs`; the delay after which a held ring ends, none when none is held.
    std::optional<std::chrono::milliseconds> update(const QHash<QString, bool> &speaking, qint64 nowMs);
    bool shown(const QString &identity, qint64 nowMs) const;

private:
    QSet<QString> m_speaking;
    QHash<QString, qint64> m_heldUntil;
};

} // namespace voice_room
