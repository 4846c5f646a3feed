#pragma once
// The services the states behind screens are made from, taken from one session. A screen (or a
// test) that makes such a state asks here, so what each state uses is picked in one place.
#include "core/channel_list/channel_list_state.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_attachments.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/home/voice_session.h"

class SessionContext;

ChannelChatState::Services channelChatServicesOf(SessionContext &session);
ChannelListState::Services channelListServicesOf(SessionContext &session);
ChatAttachments::Services chatAttachmentServicesOf(SessionContext &session);
PresenceVoiceSession::Services presenceVoiceServicesOf(SessionContext &session);

namespace dm {
DmChatState::Services chatServicesOf(SessionContext &session);
DmSidebarState::Services sidebarServicesOf(SessionContext &session);
} // namespace dm
