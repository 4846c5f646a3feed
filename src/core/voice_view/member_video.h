#pragma once
// The video side of the member area as plain values: who shares a screen or shows a camera, how
// the list mode lays the share area beside the member list, the places of the share tiles, which
// shares the user watches and which one shows large (StreamWatch), and what the member menu of a
// row, tile, bubble or wave offers (the owner's own menu only lifts a moderator's mute or deafen).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/voice_view/member_list.h"
#include "core/voice_view/stream_watch.h"

namespace voice_view {

inline bool hasScreenShare(const voice::VoiceParticipant &p)
{
    return p.screenSharing;
}
inline bool hasCamera(const voice::VoiceParticipant &p)
{
    return p.cameraEnabled;
}
QList<voice::VoiceParticipant> sharers(const QList<voice::VoiceParticipant> &participants);
QList<voice::VoiceParticipant> cameras(const QList<voice::VoiceParticipant> &participants);

// The list mode's body: the share area beside the member list when somebody shares, the camera
// grid when somebody shows a camera, else the plain list.
enum class ListBody { list, grid, shares };
ListBody listBody(const QList<voice::VoiceParticipant> &participants);

// The share area and the member list: a column of 3:2 on a narrow window; else a row with a
// 260-wide sidebar from 820 wide, a column of 4:1 below.
enum class SidebarLayout { narrowColumn, row, column };
inline constexpr int kSidebarRowFrom = 820;
inline constexpr int kSidebarWidth = 260;
SidebarLayout sidebarLayout(bool narrow, int areaWidth);

// The share area's places: the focused share large with the others in a strip below, else one
// share filling it, else a grid of two columns.
struct ShareArea
{
    std::optional<QString> focused;
    QStringList strip;
    QStringList grid;
    int columns = 0;
    int rows = 0;
    friend bool operator==(const ShareArea &, const ShareArea &) = default;
};
ShareArea shareArea(const QStringList &sharerIds, const std::optional<QString> &focused);
// "stream_" + identity + "_" + f (focused), s (compact) or g.
QString streamTileKey(const QString &identity, bool focused, bool compact);

// The not-watched card's button: watches the share and, from a large tile with nothing focused,
// focuses it.
void watchFromCard(StreamWatch &watch, const QString &identity, bool compactTile);
// A watch chip: in the list mode the share is watched and focused; elsewhere it opens full screen
// (false here: the caller opens it).
bool watchAndFocus(StreamWatch &watch, const QString &identity, bool listMode);

// The moderation the member area holds for the room.
struct RoomModeration
{
    bool canDisconnectMembers = false;
    bool canMuteMembers = false;
    bool canDeafenMembers = false;
    bool canBlockSoundboard = false;
    bool isServerOwner = false;
    std::optional<QString> soundboardServerId;
    // Whether the user may act on that user; moderation shows only on a true answer.
    std::function<std::optional<bool>(const QString &userId)> canModerateUser;
};

// What a member's menu opens with.
struct MemberMenuRequest
{
    QString userId;
    QString displayName;
    double volume = 1.0;
    bool canDisconnect = false;
    bool canMute = false;
    bool canDeafen = false;
    bool canBlockSoundboard = false;
    bool isServerMuted = false;
    bool isServerDeafened = false;
    bool watch = false;     // the member shares: the menu offers watching
    bool hasVolume = false; // the volume slider (not on the owner's own menu)
    std::optional<QString> soundboardServerId;
    friend bool operator==(const MemberMenuRequest &, const MemberMenuRequest &) = default;
};
// None for the user's own row unless the owner carries a moderator's mute or deafen, and for a
// member without a user id.
std::optional<MemberMenuRequest> memberMenuFor(const MemberInputs &in, const RoomModeration &mod,
                                               const voice::VoiceParticipant &p);
// The owner's own menu exists (handed to the bubble chart and the wave view).
bool ownerHasLift(const MemberInputs &in, const RoomModeration &mod);

} // namespace voice_view
