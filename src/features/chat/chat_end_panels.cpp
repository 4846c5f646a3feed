/*
 * Builds the side panel that fits the asked pane and wires its signals: closing goes to the
 * caller's callback, a picked message to a jump in the open chat. The panel gets its server,
 * channel or channel list from the home state when it is built. The chat view is looked up again
 * at each jump, since another one may be open by then.
 */
#include "features/chat/chat_end_panels.h"

#include <QPointer>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/home/frame_rules.h"
#include "core/home/home_state.h"
#include "core/models/server.h"
#include "features/chat/chat_panels.h"
#include "features/chat/chat_view.h"

namespace chat_panes {
namespace {

// A free coroutine with the id by value: its frame keeps a copy while it is suspended, whereas the
// signal's argument is a reference that may be gone by then.
QCoro::Task<> jumpIn(ChannelChatState *state, QString messageId)
{
    co_await state->jumpTo(messageId);
}

} // namespace

// The panel is created without a parent argument, so the caller has to place or delete it.
// `onClose` must hold a function, as it is connected as it is; `openChat` may be empty.
QWidget *endPanel(SessionContext &session, const HomeState &state, home::EndPane pane, std::function<void()> onClose,
                  std::function<ChatView *()> openChat)
{
    const auto jump = [openChat](const QString &channelId, const QString &messageId) {
        ChatView *chat = openChat ? openChat() : nullptr;
        // A message id means something only in its own channel; if the chat shows another one, the
        // pick is ignored.
        if (chat && chat->state().channel().id == channelId)
            async::detach(chat, jumpIn(&chat->state(), messageId), "jump from a side panel");
    };
    // The panels belong to the server shown when they open.
    const CommunityTarget target =
        state.selectedServer ? CommunityTarget::of(*state.selectedServer) : CommunityTarget{};
    if (pane == home::EndPane::pinned && state.selectedChannel) {
        auto *panel = new PinnedMessagesPanel(session, target, state.selectedChannel->id());
        // With the panel as context object, the connection ends when the panel is destroyed.
        QObject::connect(panel, &PinnedMessagesPanel::closeRequested, panel, onClose);
        QObject::connect(panel, &PinnedMessagesPanel::jumpRequested, panel, jump);
        return panel;
    }
    if (pane == home::EndPane::search) {
        // Ids and names are copied, so later changes to the home state do not reach this list.
        QList<SearchResultsPanel::ChannelRef> channels;
        for (const Channel &c : state.searchChannels)
            channels.append({c.id(), c.name()});
        auto *panel = new SearchResultsPanel(session, target, channels);
        QObject::connect(panel, &SearchResultsPanel::closeRequested, panel, onClose);
        QObject::connect(panel, &SearchResultsPanel::resultTapped, panel, jump);
        return panel;
    }
    // Also reached for the pinned pane when no channel is selected.
    return nullptr;
}

} // namespace chat_panes
