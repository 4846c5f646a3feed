/*
 * Ranks friends for a voice channel invite and runs the sending. The free functions are stateless:
 * candidates and message times go into orderOf(), whose result visibleOf() filters and sendQueue()
 * cuts down to the chosen ones. VoiceInviteRun keeps the inputs and computes the order on request,
 * so its setters only store and signal. In a send, an id moves from chosen to invited, or stays
 * chosen when its message fails.
 */
#include "core/channel_list/voice_invite.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/models/conversation.h"
#include "core/models/friend.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/links/share_links.h"

namespace voice_invite {

Candidate candidateOf(const Friend &f, const QString &otherId, const QString &status)
{
    Candidate c;
    c.userId = otherId;
    c.status = status.isEmpty() ? QStringLiteral("offline") : status;
    if (const std::optional<FriendProfile> &p = f.friendProfile()) {
        // A display name that is present but empty also falls back to the username.
        c.sortName = p->displayName() && !p->displayName()->isEmpty() ? *p->displayName() : p->username();
        c.lastSeen = p->lastSeen().text();
    }
    return c;
}

QHash<QString, QDateTime> dmRecency(const QList<Conversation> &conversations, const QString &ownUserId)
{
    QHash<QString, QDateTime> out;
    for (const Conversation &c : conversations) {
        if (c.isGroup() || c.isSelf() || !c.lastMessage())
            continue;
        const std::optional<QDateTime> &at = c.lastMessage()->createdAt().time();
        if (!at)
            continue;
        for (const Participant &p : c.participants()) {
            // Without skipping the own id, the user would get an entry from every conversation.
            if (p.userId().isEmpty() || p.userId() == ownUserId)
                continue;
            const auto known = out.constFind(p.userId());
            // Several conversations may share a participant; an earlier time never replaces a
            // later one, whatever the input order.
            if (known == out.cend() || *known < *at)
                out.insert(p.userId(), *at);
        }
    }
    return out;
}

bool comesBefore(const Candidate &a, const Candidate &b, const QHash<QString, QDateTime> &recency)
{
    const auto ra = recency.constFind(a.userId);
    const auto rb = recency.constFind(b.userId);
    const bool hasA = ra != recency.cend();
    const bool hasB = rb != recency.cend();
    if (hasA != hasB)
        return hasA;
    if (hasA && *ra != *rb)
        return *ra > *rb;
    const bool offA = a.status == QLatin1String("offline");
    const bool offB = b.status == QLatin1String("offline");
    if (offA != offB)
        return !offA;
    // Compared as text, which matches time order only while the stamps share one format and time
    // zone. An empty value sorts after any other.
    if (a.lastSeen != b.lastSeen)
        return a.lastSeen > b.lastSeen;
    const QString na = a.sortName.toLower();
    const QString nb = b.sortName.toLower();
    if (na != nb)
        return na < nb;
    // The id settles full ties, so different users never compare as equal and the order does not
    // depend on the input.
    return a.userId < b.userId;
}

QStringList orderOf(const QList<Candidate> &friends, const QHash<QString, QDateTime> &recency,
                    const std::optional<QStringList> &frozen)
{
    // Pointers into `friends` are sorted, which spares moving the candidates themselves.
    QList<const Candidate *> sorted;
    sorted.reserve(friends.size());
    for (const Candidate &c : friends)
        sorted.append(&c);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&recency](const Candidate *a, const Candidate *b) { return comesBefore(*a, *b, recency); });
    QStringList ids;
    ids.reserve(sorted.size());
    for (const Candidate *c : std::as_const(sorted))
        ids.append(c->userId);
    if (!frozen)
        return ids;
    QHash<QString, qsizetype> frozenAt;
    for (qsizetype i = 0; i < frozen->size(); ++i)
        frozenAt.insert(frozen->at(i), i);
    QHash<QString, qsizetype> rank;
    // Unknown ids rank behind all frozen ones, in normal order. With [b, a] frozen and a normal
    // order of [c, a, b], the ranks are c 2, a 1, b 0, giving [b, a, c]. A frozen id that is no
    // longer a friend does not appear.
    for (qsizetype i = 0; i < ids.size(); ++i)
        rank.insert(ids.at(i), frozenAt.value(ids.at(i), frozen->size() + i));
    std::stable_sort(ids.begin(), ids.end(),
                     [&rank](const QString &a, const QString &b) { return rank.value(a) < rank.value(b); });
    return ids;
}

QStringList visibleOf(const QStringList &order, const QList<Candidate> &friends, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return order;
    QHash<QString, QString> names;
    for (const Candidate &c : friends)
        names.insert(c.userId, c.sortName.toLower());
    QStringList out;
    // An id without a candidate has an empty name here and so never matches.
    for (const QString &id : order)
        if (names.value(id).contains(q))
            out.append(id);
    return out;
}

QStringList sendQueue(const QSet<QString> &selected, const QStringList &order)
{
    QStringList queue;
    for (const QString &id : order)
        if (selected.contains(id))
            queue.append(id);
    QStringList rest;
    for (const QString &id : selected)
        if (!order.contains(id))
            rest.append(id);
    // Set order is arbitrary, so the leftovers are sorted: choosing {x, c, a} with the order [a,
    // b, c] queues a, c, x.
    rest.sort();
    return queue + rest;
}

QString inviteBody(const QString &slug, const QString &code, const QString &channelId, const QString &channelName)
{
    // The values are encoded so that an "&" or "=" in a channel name cannot split the query.
    return links::buildJoinLink(slug) + QStringLiteral("?code=") + links::uri::encodeQueryComponent(code) +
           QStringLiteral("&channel=") + links::uri::encodeQueryComponent(channelId) +
           QStringLiteral("&channel_name=") + links::uri::encodeQueryComponent(channelName);
}

// ---- the run

VoiceInviteRun::VoiceInviteRun(CodeSource code, Sender sender, BodyOf body, QObject *parent)
    : QObject(parent), m_code(std::move(code)), m_sender(std::move(sender)), m_body(std::move(body))
{}

void VoiceInviteRun::setFriends(QList<Candidate> friends)
{
    m_friends = std::move(friends);
    emit changed();
}

void VoiceInviteRun::setRecency(QHash<QString, QDateTime> recency)
{
    m_recency = std::move(recency);
    emit changed();
}

QStringList VoiceInviteRun::order() const
{
    return orderOf(m_friends, m_recency, m_frozen);
}

void VoiceInviteRun::setQuery(QString query)
{
    if (query == m_query)
        return;
    m_query = std::move(query);
    emit changed();
}

void VoiceInviteRun::freeze()
{
    if (!m_frozen)
        m_frozen = order();
}

void VoiceInviteRun::toggle(const QString &userId)
{
    if (m_sent.contains(userId) || m_sending.contains(userId))
        return;
    freeze();
    // remove() tells whether the id was chosen; if it was not, it is added.
    if (!m_selected.remove(userId))
        m_selected.insert(userId);
    emit changed();
}

QCoro::Task<> VoiceInviteRun::send()
{
    if (!canSend())
        co_return;
    // The run may be destroyed during any wait below, so the guard is checked after each co_await
    // before a member is used.
    async::OwnerGuard guard(this);
    freeze();
    // A fixed copy: friends chosen while this send runs are not added to it and stay chosen for
    // the next one.
    const QStringList queue = sendQueue(m_selected, order());
    // All are marked before the first wait, which makes canSend() false and turns a second send()
    // away.
    for (const QString &id : queue)
        m_sending.insert(id);
    m_errorKey.reset();
    emit changed();
    if (!m_inviteCode) {
        std::optional<QString> code;
        try {
            auto asking = m_code();
            code = co_await std::move(asking);
        } catch (...) {
            code.reset();
        }
        if (!guard)
            co_return;
        if (!code || code->isEmpty()) {
            // The choice is kept, so the user can try again; with no code stored, the next send
            // asks for one again.
            m_sending.clear();
            m_errorKey = QString::fromLatin1(kNoCodeKey);
            emit changed();
            co_return;
        }
        m_inviteCode = *code;
    }
    const QString body = m_body(*m_inviteCode);
    for (const QString &id : queue) {
        bool ok = false;
        try {
            auto sending = m_sender(id, body);
            ok = co_await std::move(sending);
        } catch (...) {
            ok = false; // a send that threw is a failed one; the others still go
        }
        if (!guard)
            co_return;
        m_sending.remove(id);
        if (ok) {
            m_selected.remove(id);
            m_sent.insert(id);
        } else {
            // The friend stays chosen for another try. Later successes leave this key in place;
            // the next send clears it.
            m_errorKey = QString::fromLatin1(kFailedKey);
        }
        emit changed();
    }
}

} // namespace voice_invite
