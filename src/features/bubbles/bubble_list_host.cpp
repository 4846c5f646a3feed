/*
 * Fills a BubbleListHost with closures that carry a row's taps and questions to the session's
 * services and the channel's state. Each closure captures guarded pointers and gives a neutral
 * answer, or does nothing, once the object it needs is gone. Work that waits on a service runs in
 * the coroutines at the top, which take their arguments by value and test again after a wait
 * whatever they still use. Results come back to the rows through the channel state, as a returned
 * value, or as a short toast over the view. Some closures copy others already set on the host, so
 * the order of assignment in sessionHost() matters.
 */
#include "features/bubbles/bubble_list.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolTip>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/boot_support/winter_snow.h"
#include "core/bubbles/attachment_owner.h"
#include "core/bubbles/media_safety.h"
#include "core/bubbles/mpv_player.h"
#include "core/bubbles/preview_opt_ins.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/focus/app_focus.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/models/reaction.h"
#include "core/pets/pet_hooks.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/friend_service.h"
#include "core/services/media/link_preview_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/profile_service.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/share_links.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/forward_helpers.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/message_dialogs.h"
#include "features/bubbles/reaction_popup.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/emoji/picker_custom_art.h"
#include "features/profiles/profile_card.h"
#include "features/reports/report_dialog.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/desktop/animated_image_player.h"

// The host of a channel's bubble list, wired to the session's services and the channel's state.

namespace bubbles {
namespace {

// A refusal stays up four times as long as the note that confirms a copied link.
constexpr auto kFailureNote = std::chrono::seconds(4);
constexpr auto kLinkCopiedNote = std::chrono::seconds(1);

} // namespace

namespace {

// Parameters are values because the coroutine outlives the tap: the ChatMessage the id came from
// may be gone by the time the reply arrives.
QCoro::Task<> toggleReactionThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                                    CommunityTarget target, QString messageId, QString emoji)
{
    if (!session)
        co_return;
    auto call = session->messageActions().toggleReaction(std::move(target), emoji, messageId);
    const std::optional<QList<Reaction>> reactions = co_await std::move(call);
    // No list means the toggle gave no result, so the row keeps the reactions it had. The state is
    // tested only here because it is first needed after the wait, during which the channel may
    // have been closed.
    if (!reactions || !state)
        co_return;
    // onReactions() takes the reactions as JSON, so the typed reply is turned back. The whole list
    // is handed over, not just the reaction that changed; an empty reply therefore passes on an
    // empty list.
    QList<Json> list;
    for (const Reaction &r : *reactions)
        list.append(r.toJson());
    state->onReactions(messageId, list);
}

// An empty result covers both a session that has gone and a vote that returned no poll; the caller
// cannot tell the two apart.
QCoro::Task<std::optional<Poll>> voteThrough(QPointer<SessionContext> session, CommunityTarget target, QString optionId,
                                             QString pollId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().vote(target, optionId, pollId);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Poll>> pollThrough(QPointer<SessionContext> session, CommunityTarget target,
                                             QString messageId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().getPollByMessage(std::move(target), messageId);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Poll>> endPollThrough(QPointer<SessionContext> session, CommunityTarget target,
                                                QString pollId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().endPoll(target, pollId);
    co_return co_await std::move(call);
}

// `options` is a copy owned by this coroutine, so it can be moved into the call; the ids and the
// question are passed on as they are.
QCoro::Task<std::optional<Poll>> editPollThrough(QPointer<SessionContext> session, CommunityTarget target,
                                                 QString pollId, QString question, QList<PollOptionEdit> options)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().editPoll(target, pollId, question, std::move(options));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<User>> voterThrough(QPointer<SessionContext> session, QString userId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->profiles().getProfile(userId);
    co_return co_await std::move(call);
}

// Edits go through the channel state rather than straight to the message service. A state that has
// gone reports false, the same as an edit that did not succeed.
QCoro::Task<bool> editThrough(QPointer<ChannelChatState> state, QString messageId, QString content)
{
    if (!state)
        co_return false;
    auto call = state->edit(messageId, content);
    co_return co_await std::move(call);
}

// An empty list is also the answer when the session is gone, so it does not prove that the message
// was never edited.
QCoro::Task<QList<Json>> historyThrough(QPointer<SessionContext> session, CommunityTarget target, QString messageId)
{
    if (!session)
        co_return QList<Json>();
    auto call = session->messages().getEditHistory(std::move(target), messageId);
    co_return co_await std::move(call);
}

QCoro::Task<> jumpThrough(QPointer<ChannelChatState> state, QString messageId)
{
    if (!state)
        co_return;
    auto jump = state->jumpTo(messageId);
    co_await std::move(jump);
}

// `key` is a translation key, not the text to show. Callers pass a guarded view that may have been
// cleared while they waited, so a null `over` is accepted and the note is dropped. The toast is
// installed on the whole window, not on the message list.
void showNote(QWidget *over, const QString &key, std::chrono::milliseconds duration)
{
    if (!over)
        return;
    if (ToastMessenger *messenger = ToastMessenger::install(over->window()))
        messenger->show(Toast{i18n::tr(key), duration});
}

// The forward share goes to the session's inbox, which opens the share destination sheet; a
// message that gives nothing to share says so.
QCoro::Task<> forwardThrough(QPointer<SessionContext> session, QPointer<ChatListView> view, QString content,
                             std::optional<QString> attachmentUrl)
{
    // The server address is read before the wait, while the session is known to be there. Without
    // a session it stays empty and the build still runs, but the test after the wait then ends the
    // coroutine before anything is shared.
    const QString serverBase = session ? home::openCommunityUrl(session->api()) : QString();
    auto build = messages::buildForwardShare(messages::ForwardedMessage{content, attachmentUrl, serverBase});
    const share::PendingShare built = co_await std::move(build);
    // Both are needed from here on: the session holds the inbox and the view carries the failure
    // note.
    if (!session || !view)
        co_return;
    const PendingShare share = messages::inboxShareOf(built);
    if (share.isEmpty()) {
        showNote(view, QStringLiteral("forward_failed"), kFailureNote);
        co_return;
    }
    session->pendingShare().set(share);
}

// Pins for the server; the row shows the change as the server's frame would, and a refusal says
// that it did not work.
QCoro::Task<> togglePinThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                               CommunityTarget target, QPointer<ChatListView> view, QString messageId, bool pinned)
{
    // `pinned` is the message's state before the tap, so true asks the server to unpin. For
    // example, a tap on a pinned message calls unpinMessage() and, on success, feeds the state a
    // "message_unpinned" frame.
    if (!session)
        co_return;
    auto call = pinned ? session->messages().unpinMessage(target, messageId)
                       : session->messages().pinMessage(target, messageId);
    const bool ok = co_await std::move(call);
    if (!ok) {
        showNote(view, QStringLiteral("action_failed"), kFailureNote);
        co_return;
    }
    // The frame is made up locally and sent through the state's handler for raw frames, and only
    // after the server agreed, so a refused pin leaves the row as it was. The state may have gone
    // during the request; the pin then stands on the server with no row to update.
    if (state)
        state->onRawFrame(Json{{"type", pinned ? "message_unpinned" : "message_pinned"},
                               {"message", Json{{"id", messageId}, {"channel_id", state->channel().id}}}});
}

// Deletes once the server agrees; a refusal shows the state's notice.
QCoro::Task<> removeThrough(QPointer<ChannelChatState> state, QString messageId)
{
    if (!state)
        co_return;
    auto call = state->remove(messageId);
    co_await std::move(call);
}

// Turns the user's tip on a welcome message on or off; turning it on also posts a tip line to
// the welcomed member.
QCoro::Task<> toggleTipThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                               CommunityTarget target, QString messageId, std::optional<QString> hatId,
                               std::optional<QString> welcomedId, std::optional<QString> welcomedName, QString myId)
{
    if (!session)
        co_return;
    // `target` and `hatId` are passed without a move because both are used again below, for the
    // tip line.
    auto call = session->messageActions().toggleTip(target, hatId, messageId);
    const std::optional<QList<Tipper>> tippers = co_await std::move(call);
    // The session is tested again because posting the tip line needs it after this wait.
    if (!tippers || !state || !session)
        co_return;
    state->onTips(messageId, *tippers);
    // Whether the tip is now on is read from the list the server returned, not guessed from the
    // row. With tippers 4 and 7, user 7 has just turned it on and the line is posted; with only 4
    // left, user 7 has turned it off and nothing more is sent.
    const bool on = std::any_of(tippers->begin(), tippers->end(), [&](const Tipper &t) { return t.userId() == myId; });
    if (!on || !welcomedId)
        co_return;
    HatTipMarker marker;
    marker.hatId = hatId;
    // A user who tips their own welcome message still posts a line, but the marker then carries
    // the hat alone, with no target id or name.
    if (*welcomedId != myId) {
        marker.targetUserId = welcomedId;
        marker.targetName = welcomedName;
    }
    // The tip itself is already recorded and shown at this point. If the line cannot be sent, the
    // tip stays on and the failure is only logged, with no toast.
    auto send = session->messages().sendMessage(target, state->channel().id, marker.encode());
    if (!co_await std::move(send))
        qCWarning(lcCommunity).noquote() << QStringLiteral("[chat] tip line not sent");
}

// The state, view and message are plain references because nothing here waits: the inputs are
// copied out of the message before the dialog is shown. A message without an attachment reports an
// empty address.
void openReport(QPointer<SessionContext> session, ChannelChatState &state, ChatListView &view, const ChatMessage &m)
{
    if (!session)
        return;
    ReportInputs in;
    in.channelId = m.channelId();
    in.authorId = m.authorId();
    in.content = m.content();
    in.attachmentUrl = m.attachmentUrl().value_or(QString());
    in.communityId = state.serverId();
    reports::showReportDialog(&view, *session, {QStringLiteral("message"), m.id(), messageReportContext(in)});
}

// show() returns at once, so the channel may close while the question is still up. The handler
// therefore holds the state by guarded pointer and the id by value, and using the view as the
// connection's context drops the handler when the view is destroyed. Deletion starts only from
// accepted(); any other way out of the dialog leaves the message alone.
void confirmDelete(QPointer<ChannelChatState> state, ChatListView &view, const QString &messageId)
{
    auto *dialog = new DeleteConfirmDialog(overlay::hostFor(&view));
    QObject::connect(dialog, &QDialog::accepted, &view, [state, messageId] {
        if (state)
            async::detach(state.data(), removeThrough(state, messageId), "deleting a message");
    });
    dialog->setModal(true);
    dialog->show();
}

QCoro::Task<std::optional<Json>> linkPreviewThrough(QPointer<SessionContext> session, QString link, bool direct)
{
    if (!session)
        co_return std::nullopt;
    // A channel's link is unfurled by the community server the window shows.
    std::optional<CommunityTarget> community;
    // The open community is looked up on each fetch, not when the host is wired, so a preview
    // asked for later follows the server shown at that time. A direct conversation leaves
    // `community` unset.
    if (!direct)
        community = home::openCommunity(session->api());
    auto call = session->linkPreviews().fetchPreview(link, std::move(community));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> serverPreviewThrough(QPointer<SessionContext> session, QString slug, QString code)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->invites().fetchSlugPreview(slug, code);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> serverHostThrough(QPointer<SessionContext> session, QString host)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->invites().resolveSubdomainSlug(host);
    co_return co_await std::move(call);
}

} // namespace

// Sets only the link and invite callbacks and leaves the rest of `host` untouched, so it can be
// applied to a host that is filled elsewhere. The session is captured as a guarded pointer because
// the host may be kept longer than the session lives.
void BubbleList::wireCards(BubbleListHost &host, SessionContext &session, bool direct)
{
    QPointer<SessionContext> s(&session);
    host.openLink = [](const QString &url) {
        // An address launcherAccepts() turns down is dropped without a note.
        if (launcherAccepts(QUrl(url)))
            QDesktopServices::openUrl(QUrl(url));
    };
    host.fetchLinkPreview = [s, direct](QString link) { return linkPreviewThrough(s, std::move(link), direct); };
    host.fetchServerPreview = [s](QString slug, QString code) {
        return serverPreviewThrough(s, std::move(slug), std::move(code));
    };
    host.resolveServerHost = [s](QString name) { return serverHostThrough(s, std::move(name)); };
}

void BubbleList::showAuthorCard(SessionContext &session, QWidget &view, const CommunityTarget &server,
                                const ChatMessage &m, const QString &userId, qint64 viewerBits)
{
    // Without an id there is nobody to show, so no card opens.
    if (userId.isEmpty())
        return;
    profiles::ProfileCardInputs in;
    in.userId = userId;
    // The message carries profile data and a bot flag for its author only. When the tapped user is
    // somebody else, both are left out so that the card does not show the author's details under
    // another person's id.
    const bool author = userId == m.authorId();
    if (author && m.profiles() && m.profiles()->is_object())
        in.profile = *m.profiles();
    in.isBot = author && m.authorIsBot();
    // Either right is enough, since the mask joins the two bits and any overlap counts. Outside a
    // server the result is false whatever `viewerBits` holds.
    in.canManageBots =
        !server.serverId.isEmpty() && (viewerBits & (permissions::kAdministrator | permissions::kManageServer)) != 0;
    // Has to follow the assignment of in.profile, which it reads. For a user other than the author
    // that profile is still the default one, so no hat comes from the message.
    in.hatId = cosmetics::resolveHatFromProfile(in.profile);
    const bool inCommunity = !server.serverId.isEmpty();
    in.inCommunity = inCommunity;
    // In a channel the card is the member's on that server: roles, and the moderation the viewer's
    // rights allow, as from the member list.
    if (inCommunity)
        in.community = profiles::ProfileCommunity{server, viewerBits, {}, {}};
    profiles::showUserProfile(&view, session, std::move(in));
}

// The references are used only to make guarded pointers; no closure keeps a plain reference to the
// session, state or view. That lets the returned host be stored and called after any of them has
// been destroyed.
BubbleListHost BubbleList::sessionHost(SessionContext &session, ChannelChatState &state, ChatListView &view)
{
    QPointer<SessionContext> s(&session);
    QPointer<ChannelChatState> st(&state);
    QPointer<ChatListView> v(&view);
    BubbleListHost host;
    // Yields an empty string, never a null optional, both when the session is gone and when the
    // token manager has no current user.
    host.currentUserId = [s] { return s ? s->app().tokens().currentUserId().value_or(QString()) : QString(); };
    host.canManageMessages = [st] { return st && st->canManageMessages(); };
    // Offgrid nothing can be reported: the bar and the sheets leave the report out.
    host.offgrid = [s] { return s && s->app().offgridMode(); };
    // Every call goes to the server of the chat the row belongs to, read when the user acts.
    const auto targetOf = [st] { return st ? st->target() : CommunityTarget{}; };
    // The id is copied into the coroutine's parameters before this closure returns, so `m` need
    // not outlive the tap.
    host.toggleReaction = [s, st, targetOf](const ChatMessage &m, const QString &emoji) {
        async::detach(st.data(), toggleReactionThrough(s, st, targetOf(), m.id(), emoji), "toggling a reaction");
    };
    host.vote = [s, targetOf](QString optionId, QString pollId) {
        return voteThrough(s, targetOf(), std::move(optionId), std::move(pollId));
    };
    host.fetchPoll = [s, targetOf](QString messageId) { return pollThrough(s, targetOf(), std::move(messageId)); };
    host.endPoll = [s, targetOf](QString pollId) { return endPollThrough(s, targetOf(), std::move(pollId)); };
    host.editPoll = [s, targetOf](QString pollId, QString question, QList<PollOptionEdit> options) {
        return editPollThrough(s, targetOf(), std::move(pollId), std::move(question), std::move(options));
    };
    host.voterProfile = [s](QString userId) { return voterThrough(s, std::move(userId)); };
    host.sendEdit = [st](QString messageId, QString content) {
        return editThrough(st, std::move(messageId), std::move(content));
    };
    // With no session the text goes back unchanged, shortcodes included, so an edit never loses
    // what was typed.
    host.resolveShortcodes = [s](const QString &text) { return s ? s->customEmojis().resolveShortcodes(text) : text; };
    host.loadHistory = [s, targetOf](QString messageId) { return historyThrough(s, targetOf(), std::move(messageId)); };
    // False marks this as a channel: link previews are fetched through the open community server.
    wireCards(host, session, false);
    // Joining is left to whoever listens to the view's signal; nothing is joined here.
    host.openInvite = [v](const QString &link, const QString &slug) {
        if (v)
            Q_EMIT v->joinRequested(link, slug);
    };
    // An empty id is never treated as blocked, and neither is anyone once the session is gone.
    host.isBlocked = [s](const QString &userId) {
        return s && !userId.isEmpty() && s->friends().stateOf(userId) == FriendState::blocked;
    };
    host.replyTap = [st](const QString &messageId) {
        if (st)
            async::detach(st.data(), jumpThrough(st, messageId), "jumping to a reply");
    };
    // The target and the viewer's rights are read at the tap, so the card reflects the rights held
    // now rather than those at wiring time.
    host.showAuthor = [s, st, v](const ChatMessage &m, const QString &userId) {
        if (s && st && v)
            showAuthorCard(*s, *v, st->target(), m, userId, st->permissions());
    };
    // Looks only in the user cache and starts no fetch. An empty display name counts as none: a
    // user with display name "" and username "sam" is shown as "sam". An uncached user gives no
    // name at all.
    host.userName = [s](const QString &userId) -> std::optional<QString> {
        if (!s)
            return std::nullopt;
        const std::optional<User> user = s->caches().users.get(userId);
        if (!user)
            return std::nullopt;
        return user->displayName() && !user->displayName()->isEmpty() ? *user->displayName() : user->username();
    };
    // No value means either that the user is not cached or that no hat is recorded for them; the
    // two look the same to the caller.
    host.wornHat = [s](const QString &userId) -> std::optional<QString> {
        if (!s)
            return std::nullopt;
        const std::optional<User> user = s->caches().users.get(userId);
        return user ? user->wornHatId() : std::nullopt;
    };
    // Copies wornHat and currentUserId as they stand here, so both must be assigned above this
    // line. Replacing either on the host later does not change what tipping uses.
    host.toggleTip = [s, st, targetOf, worn = host.wornHat, current = host.currentUserId](const ChatMessage &m) {
        if (!st)
            return;
        // Read once, so the hat looked up and the id compared with the returned tippers belong to
        // the same user.
        const QString me = current();
        // The name stays unset unless the welcome overlay is an object with a string "name"; other
        // JSON types are passed over rather than converted. A name of " Sam " is sent as "Sam".
        std::optional<QString> welcomedName;
        if (const auto overlayName =
                m.rawWelcomeOverlay().is_object() ? json::member(m.rawWelcomeOverlay(), "name") : nullptr;
            overlayName && overlayName->is_string())
            welcomedName = QString::fromStdString(overlayName->get<std::string>()).trimmed();
        async::detach(st.data(),
                      toggleTipThrough(s, st, targetOf(), m.id(), worn(me), m.welcomeUserId(), welcomedName, me),
                      "tipping a hat");
    };
    // No link is given for a message that is still pending or has failed, nor for a server without
    // a slug, since the slug is the first part the link is built from.
    host.messageLink = [st](const ChatMessage &m) -> std::optional<QString> {
        if (!st || st->serverSlug().isEmpty() || m.isPending() || m.isFailed())
            return std::nullopt;
        return links::buildMessageLink(st->serverSlug(), st->channel().id, m.id());
    };
    // This is the user's own pin, kept by the channel state and separate from the pin that
    // Action::pin sets through the message service.
    host.pinnedForMe = [st](const QString &messageId) { return st && st->pinnedForMe(messageId); };
    // A thread cannot be started from inside another thread.
    host.canCreateThread = [st] { return st && !st->channel().isThread; };
    // `link` is a copy of host.messageLink, which therefore has to be set before this closure is
    // made. All three pointers are tested once up front, so the cases below can use them directly;
    // those that wait pass guarded pointers on.
    host.action = [s, st, v, link = host.messageLink](const ChatMessage &m, Action action) {
        if (!s || !st || !v)
            return;
        switch (action) {
        case Action::reply:
            Q_EMIT v->replyRequested(m.id());
            break;
        case Action::forward:
            async::detach(v.data(), forwardThrough(s, v, m.content(), m.attachmentUrl()), "forwarding a message");
            break;
        case Action::pin:
            // isPinned() is read at the tap and decides the direction, so one action both pins and
            // unpins.
            async::detach(v.data(), togglePinThrough(s, st, st->target(), v, m.id(), m.isPinned()),
                          "pinning a message");
            break;
        case Action::report:
            // What the pet said goes to the pet's report screen while one is installed.
            if (m.isPetMessage() && !st->serverId().isEmpty() && petHooks(s->app()).report)
                showPetReport(petHooks(s->app()), v.data(), st->serverId(), m);
            else
                openReport(s, *st, *v, m);
            break;
        case Action::remove:
            // Only opens the question; the request to delete is sent when the dialog is accepted.
            confirmDelete(st, *v, m.id());
            break;
        case Action::copyLink:
            // When the message has no link, the clipboard keeps its contents and no note appears.
            if (const std::optional<QString> address = link(m)) {
                QGuiApplication::clipboard()->setText(*address);
                showNote(v, QStringLiteral("message_link_copied"), kLinkCopiedNote);
            }
            break;
        case Action::createThread:
            Q_EMIT v->threadRequested(m.id(), m.content());
            break;
        case Action::pinForMe:
            async::detach(st.data(), st->togglePinForMe(m.id()), "pinning a message for oneself");
            break;
        case Action::react:
        case Action::edit:
            // React and edit are the list's own.
            break;
        }
    };
    return host;
}

} // namespace bubbles
