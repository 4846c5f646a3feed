#pragma once
// The centre's voice room pane of the selected voice channel: a VoiceChannel fed from the home
// state (the channel's presence, avatars, bot names, the server's owner and member roles) and the
// voice session's record, kept in step with both. Joining goes through the channel selection (which
// asks before leaving another room), leaving through the controller, the microphone, deafen,
// camera and volumes through the voice session, moderation through the session's moderation
// service on the server of the voice session.
#include <functional>

#include "core/models/channel.h"
#include "features/dm/dm_call_bands.h"

class HomeController;
class QWidget;

namespace home_voice_room {

// The pane for `channel`; `chatButton` (taken by the pane) goes at the end of its header.
QWidget *build(HomeController &controller, const Channel &channel, QWidget *chatButton);

// The centre of the selected voice channel: its room, or its text chat `chat` when given. On a wide
// window the room's header carries the chat button; on a narrow one (no chat button) the room or
// chat stands under the bar that switches between them. Both call `showChat` with the chat's new
// state.
QWidget *centre(HomeController &controller, const Channel &channel, bool narrow, QWidget *chat,
                std::function<void(bool open)> showChat);

// What a conversation's call needs of the window: its voice session, and placing, joining and
// leaving calls through the controller.
dm_view::DmCallHost callHost(HomeController &controller);

} // namespace home_voice_room
