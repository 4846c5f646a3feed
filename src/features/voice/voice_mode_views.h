#pragma once
// The member area's body for each view mode, behind one factory: the list mode's members (rows,
// the camera grid, or the share area beside the list) and, for the bubble chart, the wave view and
// the in-voice games, their views. A mode whose view is not here yet shows a "Placeholder".
// updateVoiceModeView() hands a body made here the member area's newest inputs.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/voice_view/member_list.h"
#include "core/voice_view/room_modes.h"

class AppContext;
struct VoiceActivityServices;

namespace media::room {
class DataTopics;
}

namespace voice_view {
struct BubbleMemory;
class MemberColors;
class ShareFrames;
class StreamWatch;
} // namespace voice_view

// What a body needs of the member area: the members with their marks, who shares, the member
// colours, the window's width class and the actions a member can start.
struct VoiceModeViewContext
{
    AppContext *app = nullptr;
    voice_view::MemberInputs members;
    QString localIdentity;             // the first local participant's identity, empty without one
    QStringList sharers;               // identities with a live screen share
    QStringList waveSilenced;          // identities whose waves stay flat
    voice_view::MemberColors *colours = nullptr;
    voice_view::StreamWatch *streams = nullptr;
    voice_view::ShareFrames *frames = nullptr; // the shares' pictures
    // Where the room's bubbles are and how loud their members were, kept across charts (none: each
    // chart starts its own).
    std::shared_ptr<voice_view::BubbleMemory> bubbles;
    bool narrow = false;
    bool backgrounded = false;
    bool ownerHasLift = false; // the user's own bubble or wave opens the owner's menu
    int bottomRoom = 0;        // kept free at the bottom (the pet)
    // Whether a member has a menu, and opening it at a screen position.
    std::function<bool(const QString &identity)> hasMenu;
    std::function<void(const QString &identity, const QPoint &globalPos)> openMenu;
    // Opens a member's share full screen.
    std::function<void(const QString &identity)> openStream;
    // The data topics of the room shown, none outside it; and what the games need of the room.
    std::function<media::room::DataTopics *()> roomTopics;
    std::shared_ptr<const VoiceActivityServices> activity;
};

QWidget *makeVoiceModeView(voice_view::VoiceViewMode mode, const VoiceModeViewContext &context, QWidget *parent);
void updateVoiceModeView(QWidget *view, voice_view::VoiceViewMode mode, const VoiceModeViewContext &context);
