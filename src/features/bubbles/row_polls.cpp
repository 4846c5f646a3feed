#include "features/bubbles/row_polls.h"

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/bubbles/bubble_layout.h"
#include "core/context/session_context.h"
#include "core/services/messaging/message_actions.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/text/composite_subscription.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/chat/chat_list_model.h"

namespace bubbles {

RowPolls::RowPolls(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    // Other people's votes: the socket's copy of a changed poll of a channel.
    if (m_parts.session && !m_parts.model.source().isDirect())
        if (const auto ws = m_parts.session->api().communityWs)
            m_sub = std::make_unique<BroadcastSubscription<Json>>(ws->on(QStringLiteral("poll_updated")), this,
                                                                  [this](const Json &f) { updated(f); });
}

RowPolls::~RowPolls() = default;

void RowPolls::fill(const ChatMessage &m, BubbleInput &in)
{
    if (m.content() != QLatin1String(media::kPollPlaceholder))
        return;
    if (const auto it = m_polls.constFind(m.id()); it != m_polls.constEnd()) {
        in.poll = *it;
    } else if (!m_asked.contains(m.id()) && m_parts.host.fetchPoll && !m.isPending()) {
        m_asked.insert(m.id());
        async::detach(this, load(m.id()), "loading a poll");
    }
}

void RowPolls::set(const QString &messageId, const Poll &poll)
{
    m_polls.insert(messageId, poll);
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
}

void RowPolls::vote(const QString &messageId, const QString &optionId)
{
    const auto poll = m_polls.constFind(messageId);
    if (poll != m_polls.constEnd() && m_parts.host.vote)
        async::detach(this, castVote(messageId, optionId, poll->id()), "voting");
}

void RowPolls::clear()
{
    m_polls.clear();
    m_asked.clear();
}

void RowPolls::rename(const QString &from, const QString &to)
{
    if (auto it = m_polls.find(from); it != m_polls.end()) {
        Poll poll = std::move(*it);
        m_polls.erase(it);
        m_polls.insert(to, std::move(poll));
    }
    if (m_asked.remove(from))
        m_asked.insert(to);
}

void RowPolls::updated(const Json &frame)
{
    std::optional<Poll> poll;
    try {
        poll = messaging::pollFromReply(frame);
    } catch (const std::exception &) {
        // A malformed poll changes nothing.
    }
    if (!poll)
        return;
    // Only a poll this list shows; one it has not loaded yet comes with these figures when it does.
    const auto shown = m_polls.constFind(poll->messageId());
    if (shown == m_polls.constEnd() || shown->id() != poll->id())
        return;
    // The frame carries nobody's own votes: the user's stay as they were.
    set(poll->messageId(), poll->copyWith({shown->myVotes()}));
}

QCoro::Task<> RowPolls::load(QString messageId)
{
    async::OwnerGuard guard(this);
    auto fetch = m_parts.host.fetchPoll(messageId);
    const std::optional<Poll> poll = co_await std::move(fetch);
    if (!guard || !poll)
        co_return;
    set(messageId, *poll);
}

QCoro::Task<> RowPolls::castVote(QString messageId, QString optionId, QString pollId)
{
    async::OwnerGuard guard(this);
    auto vote = m_parts.host.vote(optionId, pollId);
    const std::optional<Poll> poll = co_await std::move(vote);
    if (!guard || !poll)
        co_return;
    set(messageId, *poll);
}

} // namespace bubbles
