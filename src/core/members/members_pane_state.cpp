/*
 * Keeps a member pane's list and its channel's viewer filter up to date, and emits changed() when
 * either moves. start() and update() take the parameters and launch two coroutines, one for the
 * members and one for the viewers. Presence frames from the community socket and a repeating tick
 * launch further loads. Since parameters can change while a load waits, each load remembers the
 * generation it began in and drops its answer when the target has changed since.
 */
#include "core/members/members_pane_state.h"

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/models/record_rules.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/profile_service.h"

MembersPaneState::MembersPaneState(Services services, QObject *parent) : QObject(parent), m_services(services) {}

// m_quiet exists only after a first presence frame and m_tick only after start(), hence the null
// check.
MembersPaneState::~MembersPaneState()
{
    for (const auto &timer : {m_quiet, m_tick})
        if (timer)
            timer->cancel();
    m_presence.cancel();
    m_botPresence.cancel();
    m_socketEpoch.cancel();
}

// With a channel set, nobody shows until its viewers are known, so people without access don't
// appear for a moment. A preloaded list fills the pane at once, but the members are still loaded
// again.
void MembersPaneState::start(Params params)
{
    m_params = std::move(params);
    m_started = true;
    m_viewers = m_params.channelKey.isEmpty() ? member_rows::ViewerFilter::all() : member_rows::ViewerFilter::nobody();
    if (m_params.preloaded) {
        m_members = *m_params.preloaded;
        m_preloadedData = m_params.preloaded->constData();
        m_loading = false;
    }
    async::detach(this, loadMembers(), "member pane list");
    async::detach(this, loadViewers(), "member pane viewers");
    subscribePresence();
    // A community socket made after the start (opening a server makes one) is heard at once, not
    // from the next tick on: frames sent meanwhile would be lost for up to 30 s.
    m_socketEpoch.cancel();
    m_socketEpoch = m_services.api.communityWsEpoch.listen(this, [this](const qint64 &) { subscribePresence(); });
    scheduleTick();
    Q_EMIT changed();
}

// A new target or reload tick loads both members and viewers. Otherwise a new preloaded list is
// taken over directly, and only a changed channel asks for viewers again.
void MembersPaneState::update(Params params)
{
    if (!m_started) {
        start(std::move(params));
        return;
    }
    const Params old = std::exchange(m_params, std::move(params));
    if (old.target == m_params.target && old.reloadTick == m_params.reloadTick) {
        // The data pointer stands for the list's identity, so passing the same list again costs no
        // comparison of members and no repaint.
        if (m_params.preloaded && m_params.preloaded->constData() != m_preloadedData) {
            m_members = *m_params.preloaded;
            m_preloadedData = m_params.preloaded->constData();
            m_loading = false;
            Q_EMIT changed();
        }
    } else {
        if (!(old.target == m_params.target)) {
            // Loads still waiting for the old target see another number and drop their answers. A
            // reload tick alone doesn't raise it, so answers already on their way stay welcome.
            ++m_generation;
            m_members.clear();
            m_loading = true;
            // Makes loadViewers() treat the channel as a new audience even if its key is the same
            // under the new target.
            m_viewerKey.clear();
        }
        async::detach(this, loadMembers(), "member pane list");
        async::detach(this, loadViewers(), "member pane viewers");
        subscribePresence();
        Q_EMIT changed();
        return;
    }
    if (old.channelKey != m_params.channelKey)
        async::detach(this, loadViewers(), "member pane viewers");
}

void MembersPaneState::resumed()
{
    if (m_started)
        async::detach(this, loadMembers(), "member pane list");
}

// Everything needed after the wait is copied first, as m_params may change meanwhile. The guard is
// tested before any member is touched, since the pane may be gone by then.
QCoro::Task<> MembersPaneState::loadMembers()
{
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const CommunityTarget target = m_params.target;
    if (!target.isValid())
        co_return;
    // Only an empty pane shows that it is loading; a list already on screen is refreshed silently.
    if (m_members.isEmpty() && !m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    ++m_loadsSent;
    auto loading = m_services.members.loadMembers(target);
    ListLoad<Member> load = co_await std::move(loading);
    if (!guard || generation != m_generation)
        co_return;
    // A success with no members empties the list, while a failure with none leaves the present
    // one.
    m_loading = false;
    // A failed load carries the last list the service held of the server, if any.
    if (!load.failed() || !load.items.isEmpty())
        m_members = std::move(load.items);
    Q_EMIT changed();
}

// An empty key means no channel, so everyone shows and nothing is asked. An answer is dropped if
// the channel changed during the wait; the load for the newer channel then sets the flags itself.
QCoro::Task<> MembersPaneState::loadViewers()
{
    async::OwnerGuard guard(this);
    const QString key = m_params.channelKey;
    if (key.isEmpty()) {
        m_viewersFailed = false;
        m_viewersLoading = false;
        m_viewers = member_rows::ViewerFilter::all();
        Q_EMIT changed();
        co_return;
    }
    // Another audience: nobody shows until it is known; the same one stays while it reloads.
    if (key != m_viewerKey)
        m_viewers = member_rows::ViewerFilter::nobody();
    m_viewerKey = key;
    m_viewersLoading = true;
    Q_EMIT changed();
    const quint64 generation = m_generation;
    // A failure comes back as a value instead of an exception, so the code below can fall back and
    // clear the loading flag.
    auto asking = caught(m_services.channels.getChannelViewers(m_params.target, key));
    const Caught<ChannelViewers> result = co_await std::move(asking);
    const std::optional<ChannelViewers> &answer = result.value;
    if (!guard || generation != m_generation || m_params.channelKey != key)
        co_return;
    m_viewersLoading = false;
    if (answer) {
        m_viewersFailed = false;
        m_viewers = answer->all ? member_rows::ViewerFilter::all() : member_rows::ViewerFilter::only(answer->userIds);
    } else {
        qCWarning(lcCommunity).noquote() << "Error loading channel viewers for" << key << ":"
                                         << async::describe(result.error);
        // Stays set until a load succeeds or no channel is selected, and makes each tick ask
        // again.
        m_viewersFailed = true;
        // True only while no audience is known; one from an earlier answer for this channel is
        // kept. Otherwise a public channel shows everyone and any other shows nobody, through an
        // empty set of ids.
        if (!m_viewers.everyone && !m_viewers.ids)
            m_viewers = m_params.channelVisibility == QLatin1String("public") ? member_rows::ViewerFilter::all()
                                                                              : member_rows::ViewerFilter::only({});
    }
    Q_EMIT changed();
}

// May be called at any time: it returns early while already listening on the current socket. On a
// new socket the old listeners are cancelled first. Without a socket m_subscribed stays false, so
// a later call tries again.
void MembersPaneState::subscribePresence()
{
    const std::shared_ptr<WsClient> ws = m_services.api.communityWs;
    if (ws && ws == m_socket.lock() && m_subscribed)
        return;
    m_presence.cancel();
    m_botPresence.cancel();
    m_socket = ws;
    m_subscribed = bool(ws);
    if (!ws)
        return;
    m_presence = ws->on(QStringLiteral("presence_update")).listen(this, [this](const Json &f) { presenceFrame(f); });
    m_botPresence = ws->on(QStringLiteral("bot_presence")).listen(this, [this](const Json &f) { presenceFrame(f); });
}

void MembersPaneState::presenceFrame(const Json &frame)
{
    // The person the frame names is dropped from the profile cache at once (it still holds their
    // old status; a pane made meanwhile reads the cache too); after the burst the whole list
    // reloads once.
    if (const auto id = rules::text(frame, "user_id"); id && !id->isEmpty() && m_services.profiles)
        m_services.profiles->invalidateCache(*id);
    // Each frame restarts the wait, so a burst leads to one load after its last frame. If frames
    // keep coming faster than kPresenceQuiet, the regular tick still reloads the list.
    if (m_quiet)
        m_quiet->cancel();
    QPointer<MembersPaneState> self(this);
    m_quiet = m_services.timers.start(this, kPresenceQuiet, [self] {
        if (self)
            async::detach(self.data(), self->loadMembers(), "member pane list");
    });
}

// Each tick arms the next one, and the chain ends when the pane is gone. It also retries the
// socket subscription and any viewer load that failed.
void MembersPaneState::scheduleTick()
{
    QPointer<MembersPaneState> self(this);
    m_tick = m_services.timers.start(this, kRefresh, [self] {
        if (!self)
            return;
        self->subscribePresence();
        async::detach(self.data(), self->loadMembers(), "member pane list");
        if (self->m_viewersFailed)
            async::detach(self.data(), self->loadViewers(), "member pane viewers");
        self->scheduleTick();
    });
}
