#pragma once
// What the member area says about each member, as plain values: the name shown, whether the
// microphone counts as on, deafened and the server's marks, the speaking input (push-to-talk
// forces it), the status icons of a tile's label, the avatar ring's colour, the playback volume
// the user set, and the shape of the camera grid. The list and grid widgets (features/voice/)
// paint them.
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "core/voice/voice_state.h"
#include "core/voice_view/room_speaking.h"

namespace voice_view {

// The member area's inputs that concern members (the session's own flags, the channel's presence
// by user id, names and pictures by identity, volumes by user id).
struct MemberInputs
{
    QList<voice::VoiceParticipant> participants;
    bool deafened = false;
    bool serverMuted = false;
    bool serverDeafened = false;
    bool pttEnabled = false;
    bool pttMuted = false;
    bool pttActive = false;
    std::optional<QHash<QString, voice::ConnectionQuality>> connectionQualities;
    QHash<QString, double> userVolumes;
    std::optional<QHash<QString, QString>> identityToUserId;
    QHash<QString, QString> avatarsByIdentity;
    QHash<QString, QString> namesByIdentity;
    QHash<QString, QString> hatsByIdentity; // the catalogue hat each member wears
    std::optional<QHash<QString, bool>> presenceDeafened;
    std::optional<QHash<QString, bool>> presenceMicEnabled;
    std::optional<QHash<QString, bool>> presencePttActive;
    std::optional<QHash<QString, bool>> presenceServerMuted;
    std::optional<QHash<QString, bool>> presenceServerDeafened;
    QHash<QString, QString> soundboardPlaying; // identity -> sound name
    friend bool operator==(const MemberInputs &, const MemberInputs &) = default;
};

// The entry of `names` even when empty, else the media room's name when not empty, else the identity.
QString displayName(const MemberInputs &in, const voice::VoiceParticipant &p);
bool memberDeafened(const MemberInputs &in, const voice::VoiceParticipant &p);
bool memberMicOn(const MemberInputs &in, const voice::VoiceParticipant &p);
bool memberServerMuted(const MemberInputs &in, const voice::VoiceParticipant &p);
bool memberServerDeafened(const MemberInputs &in, const voice::VoiceParticipant &p);
// The push-to-talk key held: the user's own, else the presence's entry.
bool forcedSpeaking(const MemberInputs &in, const voice::VoiceParticipant &p);
SpeechSignals speechOf(const voice::VoiceParticipant &p);
// The user id behind a participant (its mapped id, else its identity, without "bot:"); none when
// both are empty.
std::optional<QString> memberUserId(const MemberInputs &in, const voice::VoiceParticipant &p);
// 1.0 without a user id or a stored volume.
double memberVolume(const MemberInputs &in, const voice::VoiceParticipant &p);
// The member's link; unknown without an entry.
voice::ConnectionQuality memberQuality(const MemberInputs &in, const voice::VoiceParticipant &p);
// Those whose waves stay flat: the microphone off, deafened, or muted by the server.
QStringList waveSilenced(const MemberInputs &in);

// A mark that a moderator put (orange, with its tooltip) or the member chose (red, none).
struct StatusMark
{
    bool server = false;
    QString tooltipKey; // empty for the member's own choice
    friend bool operator==(const StatusMark &, const StatusMark &) = default;
};
struct StatusIcons
{
    std::optional<StatusMark> micOff;
    std::optional<StatusMark> deafened;
    std::optional<double> volume; // the lowered volume of another member
    friend bool operator==(const StatusIcons &, const StatusIcons &) = default;
};
StatusIcons statusIcons(const MemberInputs &in, const voice::VoiceParticipant &p);

// The avatar ring: the soundboard purple, the muted grey, the speaking green, else the secondary
// text colour, first that applies.
enum class RingColour { soundboard, muted, speaking, secondary };
RingColour ringColour(VoiceGlow glow, bool muted);

// The camera grid never scrolls: 1 column for one member, 2 for two to four, 3 from five.
struct GridShape
{
    int columns = 1;
    int rows = 0;
    friend bool operator==(const GridShape &, const GridShape &) = default;
};
GridShape gridShape(int count);
// Tile `index` of the grid over `area`, in reading order (mirrored right to left).
QRectF gridTile(int index, const GridShape &shape, const QRectF &area, bool rightToLeft = false);

// Where the menu of a row or tile opens: a tap on a narrow window, a long press on a wider one,
// a secondary click on any.
enum class RowPress { tap, longPress, secondary };
bool rowPressOpensMenu(RowPress press, bool narrow);

} // namespace voice_view
