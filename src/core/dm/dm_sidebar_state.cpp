/*
 * Keeps the conversation list, unread counts and partner profiles as separate members and turns
 * them into rows in one place, remap(). Triggers from sockets, the friend store, encryption status
 * and timers either ask for a load through requestLoad() or change a member and call markDirty(),
 * which queues a single remap(). A load replaces the list and counts, then starts a presence
 * refresh for the partners it found. Every coroutine that waits checks its guard before touching
 * members again, because the object may have been destroyed meanwhile. The service pointer going
 * null marks the end of the session and turns most entry points into no-ops.
 */
#include "core/dm/dm_sidebar_state.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_log.h"
#include "core/models/user.h"
#include "core/services/friend_service.h"
#include "core/services/profile_service.h"

namespace dm {
namespace {

// Gives an empty string for a missing key and for a value of another type, so callers test
// isEmpty() instead of handling a malformed frame.
QString frameText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

DmSidebarState::DmSidebarState(Services services, QObject *parent)
    : QObject(parent), m_friends(services.friends), m_profiles(services.profiles), m_timers(services.timers),
      m_clock(services.clock), m_service(&services.dms)
{
    // A lock of the encryption: the previews shown go back to their envelopes.
    connect(m_service, &DMService::openedDropped, this, [this] {
        for (Conversation &c : m_conversations)
            c = withoutOpened(c);
        markDirty();
    });
    // A partner who renamed themselves is shown under the new name at once.
    m_profileUpdates = m_profiles.updates().listen(this, [this](const User &user) {
        // Profiles of users who take part in no listed conversation are dropped here, so this
        // listener does not fill m_presence with strangers.
        const bool partner = std::any_of(m_conversations.cbegin(), m_conversations.cend(), [&](const Conversation &c) {
            return std::any_of(c.participants().cbegin(), c.participants().cend(),
                               [&](const Participant &p) { return p.userId() == user.id(); });
        });
        if (!partner)
            return;
        m_presence.insert(user.id(), user);
        markDirty();
    });
}

DmSidebarState::~DmSidebarState()
{
    // Subscription and timers are cancelled first, so none of them calls back while the members
    // are being torn down.
    m_profileUpdates.cancel();
    for (const std::shared_ptr<TimerHandle> &t : {m_retryTimer, m_presenceTimer, m_presenceRetryTimer})
        if (t)
            t->cancel();
}

// Empty both when the session is gone and when the service knows no signed-in user; callers treat
// the two alike.
std::optional<QString> DmSidebarState::me() const
{
    return m_service ? m_service->ownUserId() : std::nullopt;
}

void DmSidebarState::start()
{
    if (!m_service)
        return;
    // Asked for as visible (not silent), so if it has to wait behind a running load, the trailing
    // one is visible too.
    requestLoad(false);
    m_blockedSig = QStringList(blockedIds().values()).join(QLatin1Char(','));
    const QPointer<DmSidebarState> self(this);
    FriendStore &friends = m_friends;
    m_subscriptions.push_back(friends.listen(this, [self] {
        if (!self)
            return;
        QStringList ids = self->blockedIds().values();
        // A QSet has no fixed iteration order, so the ids are sorted before joining: b and a give
        // "a,b" either way, and the strings can be compared.
        ids.sort();
        const QString sig = ids.join(QLatin1Char(','));
        if (sig != self->m_blockedSig) {
            self->m_blockedSig = sig;
            self->markDirty();
            self->requestLoad();
        } else {
            self->markDirty(); // the friend requests' count
        }
    }));
    async::detach(this, friends.ensureBlockedLoaded(), "loading the blocked users");
    m_subscriptions.push_back(m_service->previewKeysWarmed().listen(this, [self](const int &) {
        if (self)
            self->requestLoad();
    }));
    // Sealed previews open once the device's encryption is ready.
    if (m_service->encryptionOn())
        m_subscriptions.push_back(
            m_service->e2ee().service().statusStream().listen(this, [self](const crypto::E2eeStatus &status) {
                // Other status changes are ignored; a reload is worth its cost only when sealed
                // previews can now be opened.
                if (self && status == crypto::E2eeStatus::ready)
                    self->requestLoad();
            }));
    if (const std::shared_ptr<WsClient> ws = m_service->api().coreWs) {
        m_subscriptions.push_back(ws->on(QStringLiteral("new_message")).listen(this, [self](const Json &frame) {
            if (self)
                self->onNewMessage(frame);
        }));
        m_subscriptions.push_back(ws->on(QStringLiteral("dm_message_updated")).listen(this, [self](const Json &) {
            if (self)
                self->requestLoad();
        }));
    }
    startPresenceTimer();
}

int DmSidebarState::incomingFriendRequests() const
{
    return m_service ? int(m_friends.incomingCount()) : 0;
}

// The pointer leads into m_rows and is valid only until the next remap() replaces that list, so
// don't keep it across a turn of the event loop or a co_await. The heading is skipped because its
// id names no conversation.
const SidebarRow *DmSidebarState::row(const QString &id) const
{
    for (const SidebarRow &r : m_rows)
        if (r.id == id && r.kind != SidebarRowKind::requestsHeader)
            return &r;
    return nullptr;
}

QSet<QString> DmSidebarState::blockedIds() const
{
    QSet<QString> out;
    if (!m_service)
        return out;
    const FriendStore &friends = m_friends;
    for (const Friend &f : friends.blockedList())
        out.insert(friends.otherId(f));
    return out;
}

// ---- loading ------------------------------------------------------------------------------------

void DmSidebarState::requestLoad(bool silent)
{
    // A load the user asked for shows that it runs at once, also when it waits for a silent one.
    if (!silent && m_conversations.isEmpty() && !m_loading) {
        m_loading = true;
        markDirty();
    }
    // Any number of triggers during a load collapse into one flag. If one of them was visible the
    // trailing load is visible: a silent, a visible and another silent trigger leave
    // m_trailingVisible true.
    if (m_loadRunning) {
        m_trailingLoad = true;
        m_trailingVisible = m_trailingVisible || !silent;
        return;
    }
    async::detach(this, runLoad(), "loading the conversation list");
}

QCoro::Task<> DmSidebarState::runLoad()
{
    if (!m_service)
        co_return;
    // Tested after the co_await below; once it is false no member may be touched.
    async::OwnerGuard guard(this);
    m_loadRunning = true;
    // Numbers this load so that its answer applies only if it is newer than the one last applied.
    // A failed load uses up a number without applying it.
    const quint64 generation = ++m_loadGeneration;
    if (!me()) { // nobody signed in: no rows, the next trigger loads again
        m_loadRunning = false;
        m_loading = false;
        markDirty();
        co_return;
    }
    // Shown at once from the service's last list while the first load runs.
    if (m_conversations.isEmpty() && !m_service->lastConversations().isEmpty()) {
        // m_loadedOnce stays false here, yet remap() shows rows because the list is no longer
        // empty.
        m_conversations = m_service->lastConversations();
        m_loading = false;
        markDirty();
    }
    const QPointer<DmSidebarState> self(this);
    auto muted = m_service->loadMutedConversations();
    // Detached so that the conversation list does not wait for the mute list. The lambda takes its
    // values as parameters, not captures: parameters are kept in the coroutine's frame, while
    // captures would die with the temporary lambda at the first suspension.
    async::detach(
        this,
        [](QPointer<DmSidebarState> self, QCoro::Task<> loading) -> QCoro::Task<> {
            co_await std::move(loading);
            if (self)
                self->markDirty();
        }(self, std::move(muted)),
        "loading muted conversations");

    auto loading = m_service->loadConversations();
    const ListLoad<Conversation> list = co_await std::move(loading);
    if (!guard)
        co_return;
    // Must be cleared before the trailing load is started at the end, or requestLoad() would only
    // set the trailing flag again and nothing would run.
    m_loadRunning = false;
    if (!list.failed() && generation > m_appliedGeneration) {
        m_appliedGeneration = generation;
        m_retryCount = 0;
        m_loadFailed = false;
        m_loadedOnce = true;
        m_conversations = list.items;
        // Counts raised locally since the last load are thrown away in favour of the service's, so
        // this has to come before tellIfAllSeen() looks at them.
        m_unread = unreadAfterLoad(m_conversations, m_selected);
        m_loading = false;
        markDirty();
        tellIfAllSeen();
        Q_EMIT loaded();
        async::detach(this, refreshPresence(), "refreshing the partners' presence");
    } else if (list.failed()) {
        dmLog(QStringLiteral("conversation list did not load: ") + list.failure->logText());
        m_loading = false;
        markDirty();
        scheduleRetry();
    }
    if (m_trailingLoad) {
        const bool visible = m_trailingVisible;
        // Both flags are cleared before the call, so triggers arriving during the next load are
        // recorded afresh.
        m_trailingLoad = false;
        m_trailingVisible = false;
        requestLoad(!visible);
    }
}

void DmSidebarState::scheduleRetry()
{
    // With nothing loaded yet the list says it failed at once (an empty list would read as "no
    // conversations"); the silent retries go on behind it.
    if (!m_loadedOnce && !m_loadFailed) {
        m_loadFailed = true;
        markDirty();
    }
    // The count returns to 0 only after a successful load. Once the retries are used up, failures
    // set no more timers, though other triggers still load.
    if (m_retryCount >= kMaxRetries)
        return;
    ++m_retryCount;
    // Replaces a retry still waiting, for example when another trigger's load failed in between,
    // so two do not run down side by side.
    if (m_retryTimer)
        m_retryTimer->cancel();
    if (!m_service)
        return;
    const QPointer<DmSidebarState> self(this);
    // The wait grows linearly: the third failure in a row waits 3 x 2000 ms = 6 s.
    m_retryTimer = m_timers.start(this, kRetryStep * m_retryCount, [self] {
        if (self)
            self->requestLoad();
    });
}

// ---- presence -----------------------------------------------------------------------------------

void DmSidebarState::startPresenceTimer()
{
    if (!m_service)
        return;
    const QPointer<DmSidebarState> self(this);
    m_presenceTimer = m_timers.start(this, kPresenceEvery, [self] {
        if (!self)
            return;
        async::detach(self, self->refreshPresence(), "refreshing the partners' presence");
        // Each firing arms the next one, whether or not the refresh just started has finished;
        // refreshPresence() turns away an overlapping run itself.
        self->startPresenceTimer();
    });
}

QCoro::Task<> DmSidebarState::refreshPresence()
{
    if (!m_service || m_presenceRunning)
        co_return;
    QStringList ids;
    const QString own = me().value_or(QString());
    // Collects the other side of one-to-one conversations only. A partner who appears in two
    // conversations is asked for once.
    for (const Conversation &c : m_conversations)
        if (!c.isGroup() && !c.isSelf())
            for (const Participant &p : c.participants())
                if (p.userId() != own && !ids.contains(p.userId()))
                    ids.append(p.userId());
    if (ids.isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    m_presenceRunning = true;
    // Unresolved ids are absent from the answer; they leave the cache stale, which retries.
    auto fetching = m_profiles.getProfiles(ids);
    const ProfileMap found = co_await std::move(fetching);
    if (!guard || !m_service)
        co_return;
    const ProfileService *profiles = &m_profiles;
    m_presenceRunning = false;
    // One id without a fresh profile is enough to schedule a retry; the delay falls back to its
    // first value only when all are fresh.
    const bool fresh = std::all_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return profiles->hasFresh(id); });
    if (fresh)
        m_presenceRetryDelay = kPresenceRetryFirst;
    else
        schedulePresenceRetry();
    // Entries without a profile are skipped, so the presence known from an earlier refresh stays.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (it.value()) {
            m_presence.insert(it.key(), *it.value());
            Q_EMIT partnerProfile(it.key(), *it.value());
        }
    if (!found.isEmpty())
        markDirty();
}

void DmSidebarState::schedulePresenceRetry()
{
    // While a retry is waiting, another incomplete refresh neither adds a timer nor lengthens the
    // delay.
    if (!m_service || (m_presenceRetryTimer && m_presenceRetryTimer->isActive()))
        return;
    const QPointer<DmSidebarState> self(this);
    m_presenceRetryTimer = m_timers.start(this, m_presenceRetryDelay, [self] {
        if (self)
            async::detach(self, self->refreshPresence(), "retrying the partners' presence");
    });
    // Doubled after the timer was started, so the new value is for the next retry. After 16000 ms
    // the doubling gives 32000, which is cut to 30000.
    m_presenceRetryDelay = std::min(m_presenceRetryDelay * 2, kPresenceRetryMax);
}

// ---- mapping ------------------------------------------------------------------------------------

void DmSidebarState::markDirty()
{
    // The flag makes several changes in one turn share one queued call. The queue also means that
    // m_rows keeps its old content until the caller has returned to the event loop.
    if (m_mapQueued)
        return;
    m_mapQueued = true;
    QMetaObject::invokeMethod(this, &DmSidebarState::remap, Qt::QueuedConnection);
}

void DmSidebarState::remap()
{
    // Cleared first, so a slot of changed() that alters something queues a new mapping instead of
    // being swallowed.
    m_mapQueued = false;
    if (!m_service)
        return;
    SidebarInput in;
    in.conversations = m_conversations;
    in.me = me();
    in.selectedId = m_selected;
    in.unread = m_unread;
    for (const Conversation &c : m_conversations)
        if (m_service->isConversationMuted(c.id()))
            in.muted.insert(c.id());
    in.blocked = blockedIds();
    in.presence = m_presence;
    // The name the profile service has cached wins; the host's name is used only without one.
    in.ownName = m_profiles.cachedMyName().value_or(m_ownName);
    in.now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    // Nothing to list before the first answer but the loader.
    // Nothing to list before the first answer (the loader, the retry row or "no messages"), nor
    // without an account.
    m_rows = (!m_loadedOnce && m_conversations.isEmpty()) || !in.me ? QList<SidebarRow>() : mapSidebar(in);
    ++m_mapCount;
    Q_EMIT changed();
}

// ---- inputs and actions -------------------------------------------------------------------------

void DmSidebarState::setSelected(const std::optional<QString> &conversationId)
{
    if (conversationId == m_selected)
        return;
    m_selected = conversationId;
    // Clearing the selection, with no id or an empty one, marks nothing as read and only maps the
    // rows again.
    if (conversationId && !conversationId->isEmpty()) {
        m_unread.remove(*conversationId);
        // "self" is the id of the placeholder row, which stands for no conversation yet, so there
        // is nothing to mark on the service.
        if (m_service && *conversationId != QLatin1String("self"))
            async::detach(this, m_service->markAsRead(*conversationId), "marking a conversation read");
        tellIfAllSeen();
    }
    markDirty();
}

void DmSidebarState::tellIfAllSeen()
{
    // Muted conversations don't count: with 2 unread in a muted one and 0 elsewhere the signal
    // still goes out. It is also sent when nothing was unread before, so receivers must cope with
    // repeats.
    for (auto it = m_unread.cbegin(); it != m_unread.cend(); ++it)
        if (it.value() > 0 && !(m_service && m_service->isConversationMuted(it.key())))
            return;
    Q_EMIT unreadSeen();
}

void DmSidebarState::setOwnName(const QString &name)
{
    if (name == m_ownName)
        return;
    m_ownName = name;
    markDirty();
}

std::optional<OpenedConversation> DmSidebarState::open(const QString &id)
{
    const SidebarRow *r = row(id);
    if (!r || r->pendingSelf)
        return std::nullopt;
    // Read before the removal so that the host gets the old badge count, 0 if there was none.
    const int before = m_unread.value(id);
    m_unread.remove(id);
    // r is still valid here because markDirty() only queues the mapping; the result must be built
    // before m_rows is replaced.
    OpenedConversation out = openedConversation(*r, before);
    markDirty();
    tellIfAllSeen();
    return out;
}

QCoro::Task<std::optional<OpenedConversation>> DmSidebarState::openPendingSelf()
{
    // m_openingSelf turns away a second call while the first still waits, so a double click does
    // not ask for the conversation twice.
    if (m_openingSelf || !m_service || !me())
        co_return std::nullopt;
    async::OwnerGuard guard(this);
    m_openingSelf = true;
    auto making = m_service->getOrCreateSelfConversation();
    const std::optional<Conversation> self = co_await std::move(making);
    if (!guard)
        co_return std::nullopt;
    m_openingSelf = false;
    if (!self) {
        Q_EMIT notice(QStringLiteral("dm_self_open_failed"));
        co_return std::nullopt;
    }
    // The new conversation takes the pending row's place.
    m_conversations.prepend(*self);
    // Called directly instead of through markDirty(), because row() on the next line must already
    // find the new conversation.
    remap();
    const SidebarRow *r = row(self->id());
    co_return r ? std::optional<OpenedConversation>(openedConversation(*r, 0)) : std::nullopt;
}

// The id is taken by value, as in the other actions here: the coroutine outlives the call, and a
// reference could dangle after the co_await.
QCoro::Task<> DmSidebarState::toggleMute(QString conversationId)
{
    if (!m_service)
        co_return;
    async::OwnerGuard guard(this);
    const bool muted = m_service->isConversationMuted(conversationId);
    auto changing = muted ? m_service->unmuteConversation(conversationId) : m_service->muteConversation(conversationId);
    markDirty(); // the service changed its set before asking
    const bool ok = co_await std::move(changing);
    if (!guard)
        co_return;
    if (!ok) // the service undid it; say so
        Q_EMIT notice(QStringLiteral("action_failed"));
    markDirty();
}

QCoro::Task<> DmSidebarState::acceptRequest(QString conversationId)
{
    if (!m_service)
        co_return;
    async::OwnerGuard guard(this);
    auto accepting = m_service->acceptRequest(conversationId);
    const bool ok = co_await std::move(accepting);
    if (!guard)
        co_return;
    if (!ok) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return;
    }
    // Nothing is changed locally on success; the row leaves the requests when the reloaded list
    // arrives.
    requestLoad();
}

QCoro::Task<> DmSidebarState::declineRequest(QString conversationId)
{
    if (!m_service)
        co_return;
    async::OwnerGuard guard(this);
    auto declining = m_service->declineRequest(conversationId);
    const bool ok = co_await std::move(declining);
    if (!guard)
        co_return;
    if (!ok) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return;
    }
    // Removed at once so that the declined row does not linger until the reload answers.
    m_conversations.removeIf([&conversationId](const Conversation &c) { return c.id() == conversationId; });
    markDirty();
    requestLoad();
}

void DmSidebarState::onNewMessage(const Json &frame)
{
    // Comes before every check below, so the user's own messages and frames that cannot be read
    // still refresh the list.
    requestLoad();
    const auto it = frame.find("message");
    if (it == frame.end() || !it->is_object())
        return;
    const QString conversationId = frameText(*it, "conversation_id");
    const QString sender = frameText(*it, "sender_id");
    const std::optional<QString> own = me();
    // The user's own messages and those in the selected conversation raise no badge. What is
    // counted here is provisional: the load requested above replaces it with the service's number.
    if (conversationId.isEmpty() || sender.isEmpty() || !own || sender == *own || m_selected == conversationId)
        return;
    // The window's controller rings for direct messages; the list only counts.
    m_unread[conversationId] += 1;
    markDirty();
}

} // namespace dm
