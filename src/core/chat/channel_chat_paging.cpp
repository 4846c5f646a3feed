// The paging of a channel chat: the first page, older pages in front, the bound kept at the newest end,
// jumps to a message and the unread mark.
#include "core/chat/channel_chat_state.h"

#include <QLoggingCategory>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_parts.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/models/pet_event.h"
#include "core/models/user.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/profile_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"

// Builds the new list beside the old one and then swaps it in. The page must run from oldest to
// newest, since its last message is taken as the newest.
void ChannelChatState::applyFirstPage(const MessagePage &page)
{
    QList<ChatMessage> fresh;
    QSet<QString> ids;
    fresh.reserve(page.messages.size());
    for (const Message &m : page.messages) {
        fresh.append(ChatMessage::fromMessage(m, profileFor(m.authorId())));
        ids.insert(m.id());
    }
    // What the page cannot know yet stays: sends still pending or failed, and messages that came
    // over the socket after the page was cut.
    std::optional<QDateTime> newest;
    if (!fresh.isEmpty())
        newest = fresh.last().createdAtDt();
    for (const ChatMessage &m : std::as_const(m_messages)) {
        if (ids.contains(m.id()))
            continue;
        bool keep = false;
        if (channel_chat::isTemp(m))
            keep = m.isPending() || m.isFailed();
        else if (m_liveIds.contains(m.id()))
            keep = fresh.isEmpty() || (newest && m.createdAtDt() && *m.createdAtDt() > *newest);
        // Suppose the page ends at 12:00:05. A live message of 12:00:07 stays; one of 12:00:03
        // that the page lacks goes, as does one of exactly 12:00:05. With an empty page all live
        // messages stay.
        if (keep) {
            fresh.append(m);
            ids.insert(m.id());
        }
    }
    const QString me = myUserId().value_or(QString());
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it)
        m_reactions.insert(it.key(), reactions::kept(it.value(), me));
    for (auto it = page.tips.begin(); it != page.tips.end(); ++it)
        m_tips.insert(it.key(), it.value());
    // Runs once `ids` is complete, so the kept messages do not lose their reactions and tips,
    // while those of dropped messages go.
    m_reactions.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    m_tips.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    m_messages.assign(std::move(fresh));
    m_hasMore = page.hasMore;
}

// Puts a page in front of the list and returns how many messages were new. Messages already listed
// are skipped, so pages may overlap; m_hasMore is taken over even when nothing was added.
int ChannelChatState::mergeOlder(const MessagePage &page)
{
    const QString me = myUserId().value_or(QString());
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it)
        m_reactions.insert(it.key(), reactions::kept(it.value(), me));
    for (auto it = page.tips.begin(); it != page.tips.end(); ++it)
        m_tips.insert(it.key(), it.value());
    m_hasMore = page.hasMore;
    // The list grows at its front and is never copied.
    QList<ChatMessage> older;
    older.reserve(page.messages.size());
    for (const Message &m : page.messages)
        if (!m_messages.contains(m.id()))
            older.append(ChatMessage::fromMessage(m, profileFor(m.authorId())));
    m_messages.prepend(older);
    const int added = int(older.size());
    if (added > 0)
        Q_EMIT messagesPrepended(added);
    return added;
}

// Takes in a page that was loaded elsewhere. A failed page changes nothing, so what is listed
// stays.
void ChannelChatState::acceptPage(const MessagePage &page, bool older)
{
    if (!m_open || page.failed)
        return;
    if (older) {
        mergeOlder(page);
    } else {
        applyFirstPage(page);
        m_showSkeleton = false; // as when load() takes it
        Q_EMIT listReset();
    }
    Q_EMIT chromeChanged();
}

QCoro::Task<> ChannelChatState::loadOlder()
{
    if (!m_store || !m_open || m_loadingOlder || !m_hasMore || m_messages.isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    // Remembered so that an answer arriving after the chat has moved on can be told apart and
    // dropped.
    const quint64 generation = m_generation;
    // Set before the wait, so that scrolling on does not ask for the same page twice.
    m_loadingOlder = true;
    Q_EMIT chromeChanged();
    auto paging = m_services.messages.loadMessages(m_target, m_channel.id, m_messages.first().createdAt().text());
    const MessagePage page = co_await std::move(paging);
    // The guard is tested before m_generation, which can only be read while the chat exists. A
    // late answer leaves all state alone, the loading flag too.
    if (!guard || generation != m_generation)
        co_return;
    // Cleared after a failure as well; m_hasMore is then unchanged, so the next scroll near the
    // end tries again.
    m_loadingOlder = false;
    if (!page.failed) {
        mergeOlder(page);
        async::detach(this, resolveProfiles(), "author profiles");
        async::detach(this, resolveReplyTargets(), "reply targets");
    }
    Q_EMIT chromeChanged();
}

void ChannelChatState::onScroll(double offset, double maxExtent)
{
    // The offset is measured from the newest end and grows towards older messages.
    const bool nearNewest = offset <= kNearNewestPx;
    // True just when the state flips: scrolled away and now near, or the reverse. Scrolling on
    // within one state sends no signal.
    if (m_scrolledAway == nearNewest) {
        m_scrolledAway = !nearNewest;
        if (nearNewest) {
            m_unseenCount = 0;
            m_unreadAtOpen = 0;
            m_unreadDismissed = true;
            markReadToNewest();
            // Trimming waits for the return to the newest end, so rows are not cut from under
            // someone reading older ones.
            trimToWindow();
        }
        Q_EMIT chromeChanged();
    }
    if (offset >= maxExtent - kOlderPageMarginPx && m_hasMore && !m_loadingOlder && !m_showSkeleton)
        async::detach(this, loadOlder(), "loading an older page");
}

void ChannelChatState::markReadToNewest()
{
    if (!m_store)
        return;
    std::optional<QString> newest;
    // Walks back over temporary messages, whose ids the server does not know. If there are no
    // others, `newest` stays unset and is passed on like that.
    for (qsizetype i = m_messages.size() - 1; i >= 0 && !newest; --i) {
        if (!channel_chat::isTemp(m_messages[i]))
            newest = m_messages[i].id();
    }
    m_services.readState.markReadForServer(m_target.baseUrl, m_channel.id, newest);
}

void ChannelChatState::dismissUnread()
{
    if (m_unreadDismissed)
        return;
    m_unreadDismissed = true;
    Q_EMIT chromeChanged();
}

void ChannelChatState::clearMyTimeout()
{
    if (!m_myTimeout)
        return;
    m_myTimeout.reset();
    Q_EMIT chromeChanged();
}

// Cuts the oldest messages beyond kLiveWindow. Three too many means rows 0 to 2 go, with their
// reactions, tips and live marks.
void ChannelChatState::trimToWindow()
{
    const qsizetype over = m_messages.size() - kLiveWindow;
    if (over <= 0)
        return;
    // Needs the ids, so it comes before the messages are removed.
    for (qsizetype i = 0; i < over; ++i) {
        m_reactions.remove(m_messages[i].id());
        m_tips.remove(m_messages[i].id());
        m_liveIds.remove(m_messages[i].id());
    }
    m_messages.removeFirst(over);
    // What was cut can be loaded again, even if the start of the channel had been reached before.
    m_hasMore = true;
    Q_EMIT messagesTrimmed(int(over));
}

// Reveals a listed message at once; otherwise loads older pages until it turns up, the history
// ends or kMaxJumpPages is reached. Pages loaded on the way stay in the list even when the result
// is false.
QCoro::Task<bool> ChannelChatState::jumpTo(QString messageId)
{
    if (indexOf(messageId) >= 0) {
        reveal(messageId);
        co_return true;
    }
    if (!m_store || !m_open)
        co_return false;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    // A remembered time of the target: once the loaded messages reach back past it, it is not
    // further back. Parsed times are compared, so zones and fractions cannot mislead.
    std::optional<QDateTime> hint;
    if (const auto known = m_services.messages.replyTargets().constFind(messageId);
        known != m_services.messages.replyTargets().constEnd())
        hint = known->createdAtDt();
    for (int pass = 0; pass < kMaxJumpPages && !m_messages.isEmpty() && m_hasMore; ++pass) {
        const auto &oldest = m_messages.first().createdAtDt();
        // Strictly older: while the oldest message has the same time as the target, the target may
        // still be on the next page.
        if (hint && oldest && *oldest < *hint)
            break;
        auto paging = m_services.messages.loadMessages(m_target, m_channel.id, m_messages.first().createdAt().text());
        const MessagePage page = co_await std::move(paging);
        // Checked anew after each wait, since the chat may have closed or changed its content
        // meanwhile.
        if (!guard || !m_store || generation != m_generation || page.failed)
            co_return false;
        mergeOlder(page);
        async::detach(this, resolveReplyTargets(), "reply targets");
        Q_EMIT chromeChanged();
        if (indexOf(messageId) >= 0) {
            reveal(messageId);
            co_return true;
        }
        if (!page.hasMore)
            break;
    }
    co_return false;
}

void ChannelChatState::reveal(const QString &messageId)
{
    m_highlighted = messageId;
    Q_EMIT revealRequested(messageId);
    Q_EMIT chromeChanged();
    if (!m_store)
        return;
    m_services.timers.start(this, kHighlight, [this, messageId] {
        // A later reveal may have moved the highlight to another message; this timer must not
        // clear that one.
        if (m_highlighted == messageId) {
            m_highlighted.reset();
            Q_EMIT chromeChanged();
        }
    });
}
