/*
 * Holds one server's channel list, fills it from loads, socket frames and the host's params, and
 * turns it into rows for the view. A load fetches channels, categories and permissions side by
 * side; applyLoad then puts them in place, stores a snapshot and starts what depends on them: the
 * message listener, pinned threads and unread counts. Starting, switching server and stopping each
 * raise m_generation, and loads and timers compare it with the value they began with before
 * touching the state. Changes to what is drawn go through changed(), while read-state changes have
 * their own stream. Nothing loads before start().
 */
#include "core/channel_list/channel_list_state.h"

#include <QMetaObject>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/channel_list/channel_list_snapshots.h"
#include "core/channel_list/channel_reorder.h"
#include "core/channel_list/folded_categories.h"
#include "core/channel_list/reorder_saves.h"
#include "core/models/member.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/voice_presence_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/imported_history.h"

namespace {

void listLog(const QString &line)
{
    qCInfo(lcEvents).noquote() << QStringLiteral("[events] channel list: ") + line;
}

// Answers an empty string for a frame that is no object, a missing key or a value json::text
// cannot read, so callers test only for emptiness.
QString textOf(const Json &map, const char *key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : json::text(*it).value_or(QString());
}

} // namespace

ChannelListState::ChannelListState(Services services, ChannelListCallbacks callbacks, QObject *parent)
    : QObject(parent), m_services(services), m_owner(&services.owner), m_callbacks(std::move(callbacks))
{
    // The first listener: once it hears a change, the next change is news again (see changed()).
    m_changesSettled = m_changes.listen(this, [this](const std::monostate &) { m_changePending = false; });
}

ChannelListState::~ChannelListState()
{
    stop();
}

// ---- lifecycle

void ChannelListState::start(ChannelListParams params)
{
    // A second start is ignored; new params for a running list come through update(), which
    // compares them with the old ones.
    if (!m_owner || m_started)
        return;
    m_started = true;
    m_params = std::move(params);
    ++m_generation;
    loadFolded();
    // A stored snapshot fills the list before the load below has answered; the host hears of it on
    // a later turn of the event loop, not from inside its own call to start().
    if (m_services.snapshots.find(m_params.serverId)) {
        applySnapshot(m_params.serverId);
        notifyHostAfterFrame();
    }
    async::detach(this, load(true), "channel list load");
    bindWsSubscriptions();
    async::detach(this, loadInitialVoicePresence(), "channel list presence");
    startPresenceTimer();
    // Count changes go to a stream of their own, so a view can refresh counts in place instead of
    // building the rows again.
    m_readStateSub = m_services.readState.onChange().listen(
        this, [this](const std::monostate &) { m_countChanges.add(std::monostate{}); });
    m_epochSub = m_services.api.communityWsEpoch.listen(this, [this](const qint64 &) { ensureWsSubscriptions(); });
}

void ChannelListState::update(ChannelListParams params)
{
    if (!m_started) {
        start(std::move(params));
        return;
    }
    // The old params are kept because each step below depends on what differs from them.
    const ChannelListParams old = std::exchange(m_params, std::move(params));
    if (old.serverId != m_params.serverId || old.target != m_params.target) {
        switchServer();
    } else {
        // On the same server this does nothing while the socket is the one already bound.
        ensureWsSubscriptions();
        if (old.selectedChannelId != m_params.selectedChannelId)
            subscribeToServerMessages();
    }
    // The participants come from the old params, the last ones that describe the channel the user
    // was still in.
    if (old.connectedVoiceChannelId && !m_params.connectedVoiceChannelId)
        selfLeft(*old.connectedVoiceChannelId, old.voiceParticipants);
    // A new username counts as a mention at once, without waiting for the next member load, which
    // replaces the whole set.
    if (m_params.username && !m_params.username->isEmpty() && m_params.username != old.username)
        m_mentionPatterns.insert(m_params.username->toLower());
    if (m_params.connectedVoiceChannelId) {
        // Queued, so the host is not called back from inside its own update; by then the server
        // may have been switched or the call left, so both are checked again.
        const quint64 gen = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, gen] {
                if (gen == m_generation && m_params.connectedVoiceChannelId)
                    notifyIdentityMaps(*m_params.connectedVoiceChannelId);
            },
            Qt::QueuedConnection);
    }
    changed();
}

void ChannelListState::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Loads and timers still under way see a different generation when they resume and drop their
    // results.
    ++m_generation;
    if (m_retryTimer)
        m_retryTimer->cancel();
    if (m_presenceTimer)
        m_presenceTimer->cancel();
    m_readStateSub.cancel();
    m_epochSub.cancel();
    unsubscribeServerMessages();
    // The listeners are tied to this object, so deleting it ends them all together; deleting a
    // null pointer is harmless when nothing was bound.
    delete m_wsOwner.data();
    m_wsBound = false;
    m_boundWs.reset();
}

// Moves a running list to the server now in m_params. The order matters: the generation rises
// first, so answers for the old server are dropped, then the old state goes, then the cached or
// empty list is shown, and only then do the new load and subscriptions begin.
void ChannelListState::switchServer()
{
    ++m_generation;
    if (m_retryTimer)
        m_retryTimer->cancel();
    // The new server gets its full number of retries, whatever the old one used up.
    m_loadRetries = 0;
    m_folded.clear();
    loadFolded();
    if (m_presenceTimer)
        m_presenceTimer->cancel();
    m_voice.clear();
    unsubscribeServerMessages();
    // Must come before painting: a snapshot brings its own threads, but forgetServerState leaves
    // this map alone, so the old server's threads would otherwise stay.
    m_threadsByChannel.clear();
    paintFromCacheIfAvailable();
    changed();
    async::detach(this, load(true), "channel list load");
    bindWsSubscriptions();
    async::detach(this, loadInitialVoicePresence(), "channel list presence");
    startPresenceTimer();
}

void ChannelListState::paintFromCacheIfAvailable()
{
    if (m_owner && m_services.snapshots.find(m_params.serverId)) {
        applySnapshot(m_params.serverId);
        notifyHostAfterFrame();
    } else {
        // Without a snapshot the list is empty until the load returns, rather than showing the
        // former server's channels and rights.
        forgetServerState();
    }
}

void ChannelListState::forgetServerState()
{
    m_channels.clear();
    m_categories.clear();
    m_permissions = 0;
    m_mentionPatterns.clear();
    m_hasAllAccess = false;
    m_accessiblePrivateIds.clear();
    m_topRolePositions.clear();
}

void ChannelListState::applySnapshot(const QString &serverId)
{
    const auto snapshot = m_services.snapshots.find(serverId);
    if (!snapshot)
        return;
    m_channels = snapshot->channels;
    knowVoiceChannels();
    m_categories = snapshot->categories;
    m_permissions = snapshot->permissions;
    m_mentionPatterns = snapshot->mentionPatterns;
    m_hasAllAccess = snapshot->hasAllAccess;
    m_accessiblePrivateIds = snapshot->accessiblePrivateIds;
    m_threadsByChannel = snapshot->threads;
}

void ChannelListState::notifyHostAfterFrame()
{
    // The call runs on a later turn of the event loop; a switch or stop before then changes the
    // generation and the host hears nothing of the older state.
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            if (gen == m_generation && m_started)
                notifyHost();
        },
        Qt::QueuedConnection);
}

void ChannelListState::notifyHost()
{
    if (m_callbacks.onPermissionsChanged)
        m_callbacks.onPermissionsChanged(m_permissions);
    if (m_callbacks.onVoicePresenceChanged)
        m_callbacks.onVoicePresenceChanged(m_channels, m_voice.presence());
}

void ChannelListState::changed()
{
    // Changes made in one turn of the event loop (a switch makes several) reach the view once;
    // it reads the state as it stands when the news arrives.
    if (m_changePending)
        return;
    // Set before the news is added; the listener made in the constructor clears it on delivery, so
    // a change made after that is announced again.
    m_changePending = true;
    m_changes.add(std::monostate{});
}

std::optional<QString> ChannelListState::userId() const
{
    return m_owner ? m_services.identity.userId : std::nullopt;
}

QString ChannelListState::serverKey() const
{
    // Unread counts are keyed by the server's base address, not by serverId, so each call to the
    // read state here must use this key.
    return ReadStateService::keyOf(m_params.target.baseUrl);
}

// ---- loading

QCoro::Task<> ChannelListState::load(bool shareOpen)
{
    if (!m_owner || !m_started)
        co_return;
    async::OwnerGuard guard(this);
    // Taken before the first co_await, because m_params and m_generation can change while the
    // answers are on their way.
    const quint64 gen = m_generation;
    const QString serverId = m_params.serverId;
    // QCoro tasks begin running when they are created, so making all three before awaiting the
    // first lets the requests overlap; awaited one by one as they are made, they would add up.
    auto channelsTask = m_services.channels.loadChannelsResult(m_params.target, shareOpen);
    auto categoriesTask = m_services.channels.loadCategories(m_params.target);
    auto permissionsTask = computePermissions(serverId, gen);
    const ChannelLoadResult loaded = co_await std::move(channelsTask);
    const ListLoad<Category> categories = co_await std::move(categoriesTask);
    // Permissions must be in place before applyLoad, which reads m_hasAllAccess for the accessible
    // ids and puts the rights and mention patterns into the snapshot.
    co_await std::move(permissionsTask);
    // The guard is tested first: after a co_await this object may be gone, and then reading
    // m_generation would already be invalid.
    if (!guard || gen != m_generation || !m_owner)
        co_return;

    applyLoad(loaded, categories);
}

// Answers false only when the server did not save the move. A move that changes nothing, a stopped
// list and a server switched meanwhile all answer true, since there is no failure to show for the
// current list.
QCoro::Task<bool> ChannelListState::dropChannel(QString channelId, std::optional<QString> targetCategoryId,
                                                qint64 index)
{
    if (!m_owner || !m_started)
        co_return true;
    const auto move = channel_reorder::moveChannel(m_channels, channelId, targetCategoryId, index);
    if (!move || move->placements.isEmpty())
        co_return true;
    async::OwnerGuard guard(this);
    const quint64 gen = m_generation;
    // The new order is drawn before the server has confirmed it, so the dropped channel does not
    // jump back while the request runs.
    m_channels = move->channels;
    changed();
    auto answers = channel_reorder::savePlacements(m_services.channels, m_params.target, move->placements);
    const bool saved = co_await std::move(answers);
    if (!guard || gen != m_generation)
        co_return true;
    // A reload replaces the order shown in advance with the one the server holds, which also
    // covers placements of which only some were saved.
    if (!saved) {
        auto reload = load();
        co_await std::move(reload);
    }
    co_return saved;
}

// Works as dropChannel does, but on the categories: the new order is shown first, then saved, and
// a failed save is followed by a reload.
QCoro::Task<bool> ChannelListState::dropCategory(QString categoryId, qint64 index)
{
    if (!m_owner || !m_started)
        co_return true;
    const auto move = channel_reorder::moveCategory(m_categories, categoryId, index);
    if (!move || move->positions.isEmpty())
        co_return true;
    async::OwnerGuard guard(this);
    const quint64 gen = m_generation;
    m_categories = move->categories;
    changed();
    auto answers = channel_reorder::savePositions(m_services.channels, m_params.target, move->positions);
    const bool saved = co_await std::move(answers);
    if (!guard || gen != m_generation)
        co_return true;
    if (!saved) {
        auto reload = load();
        co_await std::move(reload);
    }
    co_return saved;
}

void ChannelListState::applyLoad(const ChannelLoadResult &loaded, const ListLoad<Category> &categories)
{
    if (!m_owner || !m_started)
        return;
    // One failed half is enough to retry: channels without their categories would leave out those
    // that belong to one. The list shown so far stays as it is.
    if (loaded.failed() || categories.failed()) {
        scheduleRetry();
        return;
    }
    const quint64 gen = m_generation;
    m_loadRetries = 0;
    m_channels = channel_list::sortedByPosition(loaded.channels);
    knowVoiceChannels();
    m_categories = channel_list::sortedByPosition(categories.items);
    // Needs both the new channels and m_hasAllAccess, which computePermissions has set by now.
    buildAccessibleIds();
    // Present when the channel answer brought the pinned threads along; otherwise the threads
    // already shown stay until loadPinnedThreads returns.
    if (loaded.pinnedByParent)
        m_threadsByChannel = *loaded.pinnedByParent;
    changed();
    notifyHost();
    // Stored only after channels, rights, ids and threads are updated, so a later visit to this
    // server paints one consistent state.
    m_services.snapshots.store(m_params.serverId, {m_channels, m_categories, m_permissions, m_mentionPatterns,
                                                   m_hasAllAccess, m_accessiblePrivateIds, m_threadsByChannel});
    // Comes after the threads are in place, because they are message targets too.
    subscribeToServerMessages();
    if (!loaded.pinnedByParent)
        async::detach(this, loadPinnedThreads(gen), "channel list threads");
    async::detach(this, m_services.readState.fetchUnreadCountsForServer(serverKey()), "channel list unread counts");
    // Last, because it calls the host, which may answer with new params; by then this load is
    // fully applied.
    autoSelect();
}

// Waits longer each time: with a step of 2 s the five retries come after 2, 4, 6, 8 and 10 s. Then
// it gives up until a load started elsewhere succeeds or the server is switched, either of which
// sets the count back to 0.
void ChannelListState::scheduleRetry()
{
    if (m_loadRetries >= channel_list::kMaxLoadRetries || !m_owner)
        return;
    ++m_loadRetries;
    // At most one retry is waiting, even when several loads fail close together.
    if (m_retryTimer)
        m_retryTimer->cancel();
    const quint64 gen = m_generation;
    m_retryTimer = m_services.timers.start(this, channel_list::kRetryStep * m_loadRetries, [this, gen] {
        if (gen == m_generation && m_started)
            async::detach(this, load(), "channel list retry");
    });
}

void ChannelListState::autoSelect()
{
    if (!m_callbacks.onChannelSelected || m_channels.isEmpty())
        return;
    // A pending channel goes before the current selection. If it is not in the list, the rules
    // below apply as if none were pending.
    if (m_params.pendingChannelId) {
        for (const Channel &c : std::as_const(m_channels))
            if (c.id() == *m_params.pendingChannelId) {
                m_callbacks.onChannelSelected(c);
                return;
            }
    }
    // Reloads come through here as well, so an existing selection must end it; otherwise each
    // reload would pull the user back to the first channel.
    if (m_params.selectedChannelId)
        return;
    if (const auto first = channel_list::firstAccessibleTextChannel(m_channels))
        m_callbacks.onChannelSelected(*first);
}

QCoro::Task<> ChannelListState::loadPinnedThreads(quint64 gen)
{
    if (!m_owner)
        co_return;
    async::OwnerGuard guard(this);
    QStringList ids;
    // All requests are started in the loop before the first is awaited. ids and loads grow
    // together, so answer i belongs to channel id i.
    std::vector<QCoro::Task<ListLoad<Channel>>> loads;
    for (const Channel &c : std::as_const(m_channels))
        if (c.type() == QLatin1String("text") && channel_list::hasAccess(c)) {
            ids << c.id();
            loads.push_back(m_services.channels.loadThreadsForChannel(m_params.target, c.id()));
        }
    std::vector<ListLoad<Channel>> answers;
    answers.reserve(loads.size());
    for (auto &load : loads) {
        ListLoad<Channel> answer = co_await std::move(load);
        answers.push_back(std::move(answer));
    }
    // The server may have been switched while the threads were read; writing them now would hang
    // them under another server's list.
    if (!guard || gen != m_generation || !m_owner)
        co_return;
    // A channel whose threads could not be read keeps the threads shown for it until now.
    QHash<QString, QList<Channel>> threads;
    for (size_t i = 0; i < answers.size(); ++i) {
        const QString &id = ids.at(qsizetype(i));
        // A failed read and an empty one differ: the first falls back to the old threads, the
        // second yields an empty list, and that channel gets no entry in the map.
        QList<Channel> list = answers[i].failed() ? m_threadsByChannel.value(id) : std::move(answers[i].items);
        if (!list.isEmpty())
            threads.insert(id, std::move(list));
    }
    m_threadsByChannel = threads;
    // applyLoad stored its snapshot before these threads were known, so only that part of it is
    // replaced.
    m_services.snapshots.replaceThreads(m_params.serverId, threads);
    changed();
    // Builds the message targets again, now with the threads just read.
    subscribeToServerMessages();
}

// Sets m_permissions and m_hasAllAccess and, on the way, everything else the member list tells:
// hats, pictures, role positions and mention patterns. The owner's rights need no request; for
// others the members and then the roles are read. Callers use the fields; the answer repeats the
// rights.
QCoro::Task<qint64> ChannelListState::computePermissions(QString serverId, quint64 gen)
{
    const std::optional<QString> uid = userId();
    if (!uid || !m_owner)
        co_return 0;
    async::OwnerGuard guard(this);
    const bool isOwner = m_params.ownerId == *uid;
    // Granted before any request, so the owner keeps all rights even when the member list cannot
    // be read.
    if (isOwner) {
        m_permissions = permissions::kAll;
        m_hasAllAccess = true;
    }
    CommunityTarget target = m_params.target;
    target.serverId = serverId;
    // caught() hands a thrown error back as a value, so it can be logged here and the load
    // awaiting this task goes on.
    auto loading = caught([&] { return m_services.members.loadMembers(target); });
    const Caught<ListLoad<Member>> loaded = co_await std::move(loading);
    if (loaded.error) {
        // Without a member record no right can be shown to hold, so anyone but the owner gets none
        // until a later load succeeds.
        if (guard && gen == m_generation && !isOwner)
            m_permissions = 0;
        listLog(QStringLiteral("permissions could not be computed: ") + logsafe::text(async::describe(loaded.error)));
        co_return guard ? qint64(m_permissions) : 0;
    }
    // A late answer for a former server changes nothing; it only gives back the rights now in
    // force.
    if (!guard || gen != m_generation || !m_owner)
        co_return guard ? m_permissions : 0;
    const ListLoad<Member> &members = *loaded.value;
    // A failed read keeps the hats and member ids known so far; only a real answer replaces them.
    if (!members.failed()) {
        QSet<QString> ids;
        ids.reserve(members.items.size());
        m_memberHats.clear();
        for (const Member &m : members.items) {
            if (m.userId().isEmpty())
                continue;
            ids.insert(m.userId());
            if (const std::optional<QString> hat = m.wornHat())
                m_memberHats.insert(m.userId(), *hat);
        }
        m_voice.setMembers(std::move(ids));
    }
    m_topRolePositions = permissions::topPositionsOfMembers(members.items);
    const Member *own = nullptr;
    const QString serverBase = m_services.api.baseUrlOf(target);
    for (const Member &m : members.items) {
        const std::optional<QString> avatar = m.effectiveAvatarUrl(serverBase);
        // A picture already known for a member is kept, so this list fills gaps and does not
        // replace pictures that came from elsewhere.
        if (!m.userId().isEmpty() && avatar && !avatar->isEmpty() && !m_voice.avatars().contains(m.userId()))
            m_voice.addAvatar(m.userId(), *avatar);
        // The loop goes on after the user's own record is found, because it also collects the
        // pictures of those that follow.
        if (!own && m.userId() == *uid)
            own = &m;
    }
    // A user missing from the member list has no rights, unless they own the server and were given
    // all of them above.
    if (!own) {
        if (!isOwner) {
            m_permissions = 0;
            m_hasAllAccess = false;
        }
        co_return qint64(m_permissions);
    }
    const QStringList patterns = permissions::buildMentionPatterns(own, m_params.username.value_or(QString()));
    m_mentionPatterns = QSet<QString>(patterns.cbegin(), patterns.cend());
    // Done before the owner's early return, so mentions are recognised for owners as for others.
    m_services.mentionPatterns.setPatterns(serverKey(), m_mentionPatterns);
    if (isOwner)
        co_return permissions::kAll;
    // The role every member has is in the role list, not in the member record.
    const Member me = *own;
    auto rolesLoading = m_services.roles.listRoles(target);
    const ListLoad<Role> roles = co_await std::move(rolesLoading);
    if (!guard || gen != m_generation)
        co_return guard ? m_permissions : 0;
    // The first argument can be false because an owner has already returned above.
    const qint64 bits = permissions::effectiveMemberPermissions(false, &me, roles.items);
    // An administrator opens every channel, whatever the single channel says; buildAccessibleIds
    // relies on this flag.
    m_hasAllAccess = (bits & permissions::kAdministrator) != 0;
    m_permissions = bits;
    co_return bits;
}

// With full access each channel is listed, public ones too. Otherwise a channel counts only when
// it is not public and its access is told to be true; a private channel whose access is not told
// stays out here, though channel_list::hasAccess takes it as open.
void ChannelListState::buildAccessibleIds()
{
    m_accessiblePrivateIds.clear();
    for (const Channel &c : std::as_const(m_channels))
        if (m_hasAllAccess || (c.visibility() != QLatin1String("public") && c.hasAccess() == true))
            m_accessiblePrivateIds.insert(c.id());
}

// ---- socket subscriptions

void ChannelListState::bindWsSubscriptions()
{
    // Ends the listeners on the former socket first, so that after a rebind no frame is handled
    // twice.
    delete m_wsOwner.data();
    if (!m_owner)
        return;
    auto *owner = new QObject(this);
    m_wsOwner = owner;
    const std::shared_ptr<WsClient> ws = m_services.api.communityWs;
    m_boundWs = ws;
    // Set even when there is no socket, so ensureWsSubscriptions sees the list as bound to none
    // and rebinds only once a socket appears.
    m_wsBound = true;
    if (!ws)
        return;
    m_services.voicePresence.subscribe(
        owner, [this](const QString &channelId, const QList<Json> &users) { onPresenceUpdate(channelId, users); });
    // Presence frames sent while the socket was down are lost, so each new connection reads the
    // presence afresh.
    ws->connectionStateStream().listen(owner, [this](const WsConnectionState &state) {
        if (state == WsConnectionState::connected && m_started)
            async::detach(this, loadInitialVoicePresence(), "channel list presence");
    });
    ws->on(QStringLiteral("channel_read_update")).listen(owner, [this](const Json &frame) { onReadUpdate(frame); });
    ws->on(QStringLiteral("channel_access_updated")).listen(owner, [this](const Json &) {
        async::detach(this, onAccessUpdated(), "channel list access update");
    });
    // A role's rights or the user's own roles changed: what the list offers follows at once.
    ws->on(QStringLiteral("roles_updated")).listen(owner, [this](const Json &) {
        async::detach(this, onAccessUpdated(), "channel list roles update");
    });
    ws->on(QStringLiteral("member_updated")).listen(owner, [this](const Json &frame) {
        // The user id is read from the "member" object when the frame has one, otherwise from the
        // frame itself.
        const Json *member = json::member(frame, "member");
        const QString userId = textOf(member && member->is_object() ? *member : frame, "user_id");
        // The test for emptiness matters: with nobody signed in the right side is empty too, and a
        // frame without an id would match it.
        if (!userId.isEmpty() && userId == m_services.identity.userId.value_or(QString()))
            async::detach(this, onAccessUpdated(), "channel list own roles update");
    });
    // Thread frames come in several types, so this listens to every message and lets through the
    // common prefix; onThreadEvent then picks the types it handles.
    ws->onMessage().listen(owner, [this](const Json &frame) {
        if (textOf(frame, "type").startsWith(QLatin1String("thread_")))
            onThreadEvent(frame);
    });
}

void ChannelListState::ensureWsSubscriptions()
{
    if (!m_owner || !m_started)
        return;
    const std::shared_ptr<WsClient> current = m_services.api.communityWs;
    // m_boundWs does not keep the socket alive: once the old one is gone, lock() gives null, which
    // differs from any new socket and leads to a rebind.
    if (m_wsBound && m_boundWs.lock() == current)
        return;
    bindWsSubscriptions();
    subscribeToServerMessages();
    async::detach(this, loadInitialVoicePresence(), "channel list presence");
}

void ChannelListState::subscribeToServerMessages()
{
    // The targets are built from nothing each time, so channels and threads that are gone or
    // closed to the user stop being counted.
    unsubscribeServerMessages();
    if (!m_owner || !m_started)
        return;
    for (const Channel &c : std::as_const(m_channels))
        if ((c.type() == QLatin1String("text") || c.isVoice()) && channel_list::hasAccess(c))
            m_messageTargets.insert(c.id(), c);
    for (const QList<Channel> &threads : std::as_const(m_threadsByChannel))
        for (const Channel &t : threads)
            m_messageTargets.insert(t.id(), t);
    const std::shared_ptr<WsClient> ws = m_services.api.communityWs;
    if (!ws || m_messageTargets.isEmpty())
        return;
    // One listener for the whole server, dispatching by channel id: a large server has hundreds
    // of channels, and one listener each would make every new message and every switch away
    // from the server walk all of them.
    auto *owner = new QObject(this);
    m_messageOwner = owner;
    m_messageListener = ws->on(QStringLiteral("new_message")).listen(owner, [this](const Json &frame) {
        const Json *message = json::member(frame, "message");
        const Json *channel = message ? json::member(*message, "channel_id") : nullptr;
        const std::optional<QString> channelId = channel ? json::text(*channel) : std::nullopt;
        if (!channelId)
            return;
        const auto target = m_messageTargets.constFind(*channelId);
        if (target == m_messageTargets.constEnd())
            return;
        // The channel is passed as a copy: handling the message may lead to new subscriptions,
        // which clear m_messageTargets and would leave a reference dangling.
        if (const std::optional<Json> own = messaging::messageOfChannel(frame, *channelId))
            onNewMessage(Channel(*target), *own);
    });
}

void ChannelListState::unsubscribeServerMessages()
{
    delete m_messageOwner.data();
    m_messageListener.cancel();
    m_messageTargets.clear();
}

// Decides what a new message does: the user's own and imported ones do nothing, one in a channel
// being read adds no count, and others raise the unread count and may play a sound.
void ChannelListState::onNewMessage(const Channel &channel, const Json &message)
{
    if (!m_owner || !m_started)
        return;
    const std::optional<QString> uid = userId();
    const QString author = textOf(message, "author_id");
    if (!uid || author == *uid || messages::isImportedHistory(message))
        return;
    ReadStateService &readState = m_services.readState;
    // A selected text channel is being read as it is. A selected voice channel shows its messages
    // only while its chat is open, so it must also be in voiceChatOpenIds.
    const bool beingRead = m_params.selectedChannelId == channel.id() &&
                           (!channel.isVoice() || m_params.voiceChatOpenIds.contains(channel.id()));
    const QString lower = textOf(message, "content").toLower();
    bool mentioned = false;
    if (lower.contains(QLatin1Char('@'))) {
        mentioned = channel_list::mentions(lower, m_params.username, m_mentionPatterns);
        if (mentioned && !beingRead)
            readState.incrementMentionForServer(serverKey(), channel.id());
        // Asked for after any text with an "@", matched here or not and read or not; the increment
        // above is only the local count until that refresh.
        readState.scheduleMentionRefreshForServer(serverKey());
    }
    if (beingRead)
        return;
    readState.incrementUnreadForServer(serverKey(), channel.id());
    // The mention flag is passed on because it can matter to whether the channel may notify; the
    // counts above have been raised either way.
    if (!readState.shouldNotify(serverKey(), channel.id(), mentioned))
        return;
    const bool attachment = !textOf(message, "attachment_url").isEmpty();
    // Only messages that passed the checks above get here, so those read at once or kept quiet
    // leave the last sound's author and time untouched.
    if (message_sound::take(m_lastSoundAuthorId, m_lastSoundAtMs, author, attachment, m_services.clock.nowMs()))
        m_services.sounds().play(SoundType::newMessage);
}

void ChannelListState::onThreadEvent(const Json &frame)
{
    if (!m_owner || !m_started || !frame.is_object())
        return;
    const QString type = textOf(frame, "type");
    static const QStringList kTypes{QStringLiteral("thread_created"), QStringLiteral("thread_pinned"),
                                    QStringLiteral("thread_unpinned"), QStringLiteral("thread_closed")};
    if (!kTypes.contains(type))
        return;
    const auto it = frame.find("thread");
    if (it == frame.end() || !it->is_object())
        return;
    // A socket listener is the edge of a queued call: a thread that does not read ends here
    // (reported), never in Qt's event delivery.
    std::optional<Channel> read;
    try {
        read = Channel::fromJson(*it);
    } catch (...) {
        async::reportError(QStringLiteral("a thread frame of the channel list"), std::current_exception());
        return;
    }
    const Channel thread = std::move(*read);
    // Without a parent there is no channel to hang it under, and without an id a later frame could
    // not find it again.
    if (!thread.parentChannelId() || thread.id().isEmpty())
        return;
    const QString parent = *thread.parentChannelId();
    // Threads hang under a text channel the list has, at most as many as a load keeps.
    const bool underOurs = std::any_of(m_channels.cbegin(), m_channels.cend(), [&parent](const Channel &c) {
        return c.id() == parent && c.type() == QLatin1String("text");
    });
    if (!underOurs)
        return;
    const auto byId = [&thread](const Channel &c) { return c.id() == thread.id(); };
    if (type == QLatin1String("thread_closed") || type == QLatin1String("thread_unpinned")) {
        const auto list = m_threadsByChannel.find(parent);
        if (list != m_threadsByChannel.end()) {
            list->removeIf(byId);
            // An emptied list is removed, so the map holds entries only for channels with threads,
            // as after loadPinnedThreads.
            if (list->isEmpty())
                m_threadsByChannel.erase(list);
        }
    } else {
        QList<Channel> &list = m_threadsByChannel[parent];
        // Removing it before prepending keeps one entry per thread: a thread created and then
        // pinned brings two frames, and the second only moves it to the front.
        list.removeIf(byId);
        list.prepend(thread);
        // New threads go in front, so the cut drops those at the end.
        if (list.size() > ChannelService::kMaxPinnedPerChannel)
            list.resize(ChannelService::kMaxPinnedPerChannel);
    }
    changed();
    // A burst of thread frames asks for the counts once, after it.
    if (m_threadCountsTimer && m_threadCountsTimer->isActive())
        return;
    // A running timer is not pushed back: frames at 0 and 400 ms share the request at 500 ms, and
    // one at 600 ms starts a new wait that ends at 1100 ms.
    const quint64 gen = m_generation;
    m_threadCountsTimer = m_services.timers.start(this, channel_list::kThreadCountsDelay, [this, gen] {
        if (gen != m_generation || !m_started || !m_owner)
            return;
        async::detach(this, m_services.readState.fetchUnreadCountsForServer(serverKey()), "channel list unread counts");
    });
}

void ChannelListState::onReadUpdate(const Json &frame)
{
    const QString channelId = textOf(frame, "channel_id");
    if (m_owner && !channelId.isEmpty())
        m_services.readState.handleReadUpdateForServer(serverKey(), channelId);
}

// Reloads the list after the user's access or roles changed, then moves the selection if the
// selected channel is no longer open to them.
QCoro::Task<> ChannelListState::onAccessUpdated()
{
    if (!m_started)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 gen = m_generation;
    auto reload = load();
    co_await std::move(reload);
    // With no channels at all the selection is left alone, since there is nothing to move it to.
    if (!guard || gen != m_generation || !m_params.selectedChannelId || m_channels.isEmpty())
        co_return;
    for (const Channel &c : std::as_const(m_channels))
        if (c.id() == *m_params.selectedChannelId && channel_list::hasAccess(c))
            co_return;
    if (const auto first = channel_list::firstAccessibleTextChannel(m_channels); first && m_callbacks.onChannelSelected)
        m_callbacks.onChannelSelected(*first);
}

// Frames may have been missed while the app was suspended, so list and presence are read again.
// The generation stays, because server and subscriptions are the same.
void ChannelListState::onAppResumed()
{
    if (!m_started)
        return;
    async::detach(this, load(), "channel list load");
    async::detach(this, loadInitialVoicePresence(), "channel list presence");
}

// ---- permissions

bool ChannelListState::canManageChannels() const
{
    // Either bit is enough, as an administrator has each single right without its own bit being
    // set; the two checks below work the same way.
    return (m_permissions & (permissions::kAdministrator | permissions::kManageChannels)) != 0;
}

bool ChannelListState::canCreateInvite() const
{
    return (m_permissions & (permissions::kAdministrator | permissions::kCreateInvite)) != 0;
}

bool ChannelListState::canMoveMembers() const
{
    return (m_permissions & (permissions::kAdministrator | permissions::kManageMembers)) != 0;
}

bool ChannelListState::canDragMembers(qint64 windowWidth) const
{
    // The limit itself counts as wide: at 992 logical pixels members can be dragged, at 991 they
    // cannot.
    return canMoveMembers() && windowWidth >= channel_list::kNarrowWidth;
}

bool ChannelListState::canActOnMember(const QString &targetUserId) const
{
    // Compares role positions from the last member load; a signed-out user is passed as an empty
    // id.
    return permissions::canActOnMember(userId().value_or(QString()), m_params.ownerId, m_topRolePositions,
                                       targetUserId);
}

// ---- folding

QString ChannelListState::foldedKey(const QString &serverId)
{
    return channel_list::FoldedCategories::key(serverId);
}

void ChannelListState::loadFolded()
{
    m_folded.clear();
    if (m_owner)
        m_folded.load(m_services.preferences(), m_params.serverId);
}

void ChannelListState::toggleFolded(const QString &categoryId)
{
    m_folded.flip(categoryId);
    // The fold shows at once and does not depend on the save: if the preferences cannot be
    // written, it still holds until the folded set is loaded again.
    changed();
    if (m_owner && !m_folded.save(m_services.preferences(), m_params.serverId))
        listLog(QStringLiteral("folded categories kept for this run only"));
}

// ---- drawing

channel_rows::RowList ChannelListState::rows() const
{
    return channel_rows::buildRows(rowInput());
}

// Gathers what buildRows reads, mostly as pointers to this object's own fields. The result is
// therefore a view, not a copy: use it at once, and do not keep it past a change of the state or
// the end of this object.
channel_rows::Input ChannelListState::rowInput() const
{
    channel_rows::Input in;
    in.channels = &m_channels;
    in.categories = &m_categories;
    in.threadsByChannel = &m_threadsByChannel;
    in.voicePresence = &m_voice.presence();
    in.avatars = &m_voice.avatars();
    in.hats = &m_memberHats;
    in.folded = &m_folded.ids();
    in.accessiblePrivateIds = &m_accessiblePrivateIds;
    in.selectedChannelId = m_params.selectedChannelId;
    in.canManageChannels = canManageChannels();
    in.liveChannelId = m_params.connectedVoiceChannelId;
    in.live = &m_params.liveVoiceMembers;
    in.selfUserId = userId();
    in.petSpot = m_params.petSpot;
    if (m_owner) {
        const ReadStateService *readState = &m_services.readState;
        // The key is captured by value, so each lookup made through one input asks about the same
        // server. Without an owner the function stays unset, and the channels count as having
        // nothing unread.
        in.unreadOf = [readState, key = serverKey()](const QString &id) { return readState->channel(key, id); };
    }
    return in;
}
