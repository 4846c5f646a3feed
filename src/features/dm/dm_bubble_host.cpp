#include "features/dm/dm_bubble_host.h"

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_service.h"
#include "features/chat/chat_list_view.h"

namespace dm_view {

namespace {

// The state's edit as the in-place editor's send: it closes once the edit went through the state
// (which puts the old text back and says why when the server refuses it).
QCoro::Task<bool> editThrough(QPointer<dm::DmChatState> state, QString messageId, QString content)
{
    if (!state)
        co_return false;
    auto editing = state->editMessage(std::move(messageId), std::move(content));
    co_await std::move(editing);
    co_return true;
}

// The conversation's message a bubble draws, or null.
const DmMessage *dmMessageOf(const QPointer<dm::DmChatState> &state, const ChatMessage &m)
{
    const int i = state ? state->indexOf(m.id()) : -1;
    return i >= 0 ? &state->messages().at(i) : nullptr;
}

} // namespace

bubbles::BubbleListHost dmBubbleHost(SessionContext &sessionRef, dm::DmChatState &stateRef, ChatListView &listRef,
                                     DmBubbleActions actions)
{
    bubbles::BubbleListHost host;
    QPointer<SessionContext> session = &sessionRef;
    QPointer<dm::DmChatState> state = &stateRef;
    host.currentUserId = [session] { return session ? session->dms().ownUserId().value_or(QString()) : QString(); };
    host.offgrid = [] { return false; };
    host.toggleReaction = [state](const ChatMessage &m, const QString &emoji) {
        if (state)
            async::detach(state.data(), state->toggleReaction(m.id(), emoji), "toggling a DM reaction");
    };
    host.sendEdit = [state](QString messageId, QString content) {
        return editThrough(state, std::move(messageId), std::move(content));
    };
    host.canEditMessage = [state](const ChatMessage &m) {
        const DmMessage *dm = dmMessageOf(state, m);
        return dm && state->canEdit(*dm);
    };
    host.sealedFile = [state](const ChatMessage &m) -> std::optional<AttachmentRef> {
        const DmMessage *dm = dmMessageOf(state, m);
        const std::optional<AttachmentRef> ref = dm ? dm->attachment() : std::nullopt;
        if (!ref || !ref->fk() || ref->fk()->isEmpty())
            return std::nullopt;
        return ref;
    };
    // Cards as the channel list draws them; a sealed message's previews wait for the user, and
    // its invite cards look nothing up.
    bubbles::BubbleList::wireCards(host, sessionRef, true);
    // A join from an invite goes to the window, as from a channel's list.
    host.openInvite = [list = QPointer<ChatListView>(&listRef)](const QString &link, const QString &slug) {
        if (list)
            Q_EMIT list->joinRequested(link, slug);
    };
    // A tapped author opens the profile card, as in a channel (without the server's roles).
    host.showAuthor = [session, list = QPointer<ChatListView>(&listRef)](const ChatMessage &m, const QString &userId) {
        if (session && list)
            bubbles::BubbleList::showAuthorCard(*session, *list, CommunityTarget{}, m, userId);
    };
    host.isSealed = [state](const ChatMessage &m) {
        const DmMessage *dm = dmMessageOf(state, m);
        return dm && dm->contentEnc() && !dm->contentEnc()->isEmpty();
    };
    host.action = [state, actions = std::move(actions)](const ChatMessage &m, bubbles::Action action) {
        if (!state)
            return;
        switch (action) {
        case bubbles::Action::reply:
            actions.reply(m);
            break;
        case bubbles::Action::remove:
            async::detach(state.data(), state->deleteMessage(m.id()), "deleting a DM");
            break;
        case bubbles::Action::forward:
            actions.forward(m);
            break;
        default:
            break;
        }
    };
    return host;
}

} // namespace dm_view
