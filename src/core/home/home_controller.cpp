// The home state's own members: start and stop, wake from sleep, the guest flag, the central
// service's health, the first loads of the status and the profile, the home and discover buttons
// and the unread moderation notices.
#include "core/home/home_controller.h"

#include "core/analytics/analytics.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/reports/report_rules.h"
#include "core/servers/server_entry.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/home/home_view.h"
#include "core/home/voice_session.h"
#include "core/rewards/reward_celebrator.h"
#include "core/rewards/reward_unlock_queue.h"
#include "core/rewards/rewards_state.h"
#include "core/services/activity/activity_service.h"
#include "core/services/app_mode.h"
#include "core/services/community/moderation_service.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/services/reward_service.h"
#include "core/shell/core_health.h"
#include "core/sparks/sparks_credits.h"
#include "core/utils/links/pending_join.h"
#include "core/utils/media/wake_detector.h"
#include "core/voice/voice_state.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kCoreRetry = 15s; // between probes while the central service is unreachable
// Local copy of the status the user picked. loadCurrentStatus() reads it as the fallback and
// overwrites it when the presence service has a pick.
const QString kManualStatusKey = QStringLiteral("manual_status");
} // namespace

// Only prepares state. Nothing is subscribed, loaded or timed until start(), so a controller that
// is built but never started has nothing to undo.
HomeController::HomeController(SessionContext &session, HomeView &view, VoiceSession &voice, QObject *parent)
    : QObject(parent), m_app(session.app()), m_session(&session), m_view(view), m_voice(voice),
      m_wakeDetector(new media::WakeDetector(m_app.timers(), m_app.clock()))
{
    // The parent link gives the detector its owner. Children are deleted after the destructor
    // body, so stop() can still dispose it there.
    m_wakeDetector->setParent(this);
    m_state.showHome = !m_app.offgridMode();
    m_state.lastActivityAtMs = m_app.nowMs();
    // The session's call outlives the home windows: a window made during one shows it under its
    // server.
    if (m_voice.isConnected() || m_voice.isJoining())
        m_state.voiceServerId = m_voice.serverId();
}

// stop() returns at once when the controller never started or was already stopped, so an earlier
// explicit stop() does no harm here.
HomeController::~HomeController()
{
    stop();
}

// Emits changed() once per call, even when `change` altered nothing. Put edits that belong
// together into one call, or listeners see the state half changed.
void HomeController::setState(const std::function<void(HomeState &)> &change)
{
    // These are taken first because `change` edits m_state in place. They tell a server that has
    // just become ready from one that already was: loading going from true to false with server
    // and channel set marks it ready, while a switch from one channel to another on the same
    // loaded server does not.
    const bool channelsWereLoading = m_state.channelsLoading;
    const QString serverBefore = m_state.selectedServer ? m_state.selectedServer->id() : QString();
    const bool channelBefore = m_state.selectedChannel.has_value();
    change(m_state);
    // The selected server has come to show with its channels: whoever waits to uncover it may.
    if (!m_state.channelsLoading && m_state.selectedServer && m_state.selectedChannel &&
        (channelsWereLoading || !channelBefore || serverBefore != m_state.selectedServer->id()))
        m_app.serverEntry().markReady(m_state.selectedServer->id());
    // The voice side follows the session: a server the voice session left is no longer shown as
    // the voice server.
    if (!m_voice.isConnected() && !m_voice.isJoining() && m_state.voiceServerId && !m_state.connectingVoiceChannelId)
        m_state.voiceServerId.reset();
    // Sent last, so listeners already see the voice server cleared.
    Q_EMIT changed();
}

void HomeController::setSelectedServer(HomeState &state, std::optional<Server> server)
{
    state.selectedServer = std::move(server);
}

bool HomeController::isOffgrid() const
{
    return m_app.offgridMode();
}

// Works once per object: m_started stays true after stop(), so a stopped controller cannot be
// started again. The loads are detached and finish in their own time, in no fixed order.
void HomeController::start()
{
    if (m_started || m_stopped || !m_session)
        return;
    m_started = true;
    SessionContext &session = *m_session;

    // The listener is in place before the detector starts, so the first wake already has a
    // receiver.
    m_wakeSub =
        m_wakeDetector->onWake().listen(this, [this](const std::chrono::milliseconds &away) { onWokeFromSleep(away); });
    m_wakeDetector->start();
    m_guestSub =
        session.app().tokens().isGuestNotifier().listen(this, [this](const bool &) { onGuestStatusChanged(); });

    startLinks();

    CoreHealth &health = session.app().coreHealth();
    // Subscribed before the probe is launched, so the probe's result reaches the handler.
    m_coreHealthSub = health.state().listen(this, [this](const CoreHealthState &) { onCoreHealthChanged(); });
    async::detach(this, health.probe(), "home core health probe");
    // Handles the health as it stands now, without waiting for a change: if the service is already
    // unreachable, the retry timer is armed here.
    onCoreHealthChanged();

    // The join targets earlier screens left behind apply to this home screen only.
    std::optional<QString> joinedServerId;
    // Must come before loadServers(): a QCoro task runs at once up to its first suspension, and
    // the load may need the pending channel and message. They are written straight into m_state,
    // so no changed() goes out for them.
    if (const auto joined = m_app.pendingJoin().takeJoined()) {
        joinedServerId = joined->serverId;
        m_state.pendingChannelId = joined->channel;
        m_state.pendingMessageId = joined->message;
    }
    async::detach(this, loadServers(joinedServerId), "home server load");
    async::detach(this, ensureProfile(), "home profile warm-up");
    // The view may call back after this object is gone, hence the QPointer instead of a plain
    // `this`.
    m_view.afterFirstFrame([guard = QPointer<HomeController>(this)] {
        if (guard)
            async::detach(guard, guard->showModerationNotices(), "home moderation notices");
    });
    async::detach(this, loadCurrentStatus(), "home status load");
    async::detach(this, loadUsername(), "home name load");
    if (auto activity = m_session->app().activityPtr())
        async::detach(this, activity->start(), "home activity start");

    startEvents();
    startTimers();
    startShare();
    startCalls();

    startRewards();
}

// m_stopped is set before any teardown, so handlers that test it do nothing if they are called
// while the parts below shut down.
void HomeController::stop()
{
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    stopLinks();
    m_wakeSub.cancel();
    m_wakeDetector->dispose();
    m_guestSub.cancel();
    m_coreHealthSub.cancel();
    if (m_coreRetryTimer)
        m_coreRetryTimer->cancel();
    m_coreRetryTimer.reset();
    if (m_nameRetryTimer)
        m_nameRetryTimer->cancel();
    m_nameRetryTimer.reset();
    // Detached without this object as owner, unlike the start: stop() may be running in the
    // destructor, and the activity's shutdown should not hang on an object about to go.
    if (auto activity = m_session ? m_session->app().activityPtr() : nullptr)
        async::detach(activity->stop(), "home activity stop");
    stopTimers();
    stopEvents();
    stopRewards();
    stopShare();
    stopCalls();
    // The call is the session's: it goes on without this window and ends with the session.
}

// Acts only while the window runs and is visible. The gate is asked after those checks and can
// still turn the wake down, in which case the refresh, the presence poll and the voice resync are
// all skipped.
void HomeController::onWokeFromSleep(std::chrono::milliseconds away)
{
    if (!m_started || m_stopped || m_appHidden)
        return;
    if (!m_resumeGate.wake(m_app.nowMs()))
        return;
    // The cast drops the fraction: 90500 ms is logged as 90s.
    qCInfo(lcHome).noquote() << QStringLiteral("[resume] the app was away for %1s, refreshing")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(away).count());
    onAppResumed();
    startVoicePresencePoll();
    m_voice.resync(QStringLiteral("wake"));
}

// Matters only when the user is no longer a guest: the name is read again and the member lists are
// told to reload. A change to guest does nothing here.
void HomeController::onGuestStatusChanged()
{
    if (!m_session || m_session->app().tokens().isGuest())
        return;
    async::detach(this, loadUsername(), "home name load");
    // A counter rather than a flag, so each bump is a new value and nobody has to reset it.
    setState([](HomeState &s) { ++s.membersReloadTick; });
}

// Keeps at most one retry waiting while the service is unreachable, and drops it on any other
// state. The repaint signal goes out first, even when the session is gone.
void HomeController::onCoreHealthChanged()
{
    Q_EMIT changed();
    if (!m_session)
        return;
    if (m_session->app().coreHealth().state().value().reachability == CoreReachability::unreachable) {
        // A repeated report does not push the wait back: with reports at 0 s and 10 s, the probe
        // still goes out at 15 s.
        if (m_coreRetryTimer && m_coreRetryTimer->isActive())
            return;
        m_coreRetryTimer = m_app.timers().start(this, kCoreRetry, [this] {
            // Cleared before the probe, so that if its result brings this handler back, no old
            // timer stands in the way of arming the next one.
            m_coreRetryTimer.reset();
            if (m_session)
                async::detach(this, m_session->app().coreHealth().probe(true, true), "home core health probe");
        });
        return;
    }
    if (m_coreRetryTimer)
        m_coreRetryTimer->cancel();
    m_coreRetryTimer.reset();
}

// Settles the status in this order: the service's pick, the stored preference, then "online". With
// no pick and "busy" stored it is "busy"; with "online" picked and "busy" stored it is "online",
// and the preference is overwritten. A failed read or a missing profile ends the task with the
// state untouched.
QCoro::Task<> HomeController::loadCurrentStatus()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Watched apart from the guard: the guard covers this object, the pointer covers the session,
    // and either can go during a wait.
    QPointer<SessionContext> session = m_session;
    Preferences &prefs = session->app().preferences();
    const std::optional<QString> stored = prefs.string(kManualStatusKey);
    // Logs a failure; true when there was one.
    const auto failed = [](std::exception_ptr error) {
        if (error)
            qCWarning(lcHome).noquote() << "Error loading current status: " + async::describe(error);
        return bool(error);
    };
    auto profileTask = caught([&session] { return session->profiles().getMyProfile(); });
    const Caught<std::optional<User>> profile = co_await std::move(profileTask);
    // failed() stands first so that an error is logged even when the window has gone in the
    // meantime.
    if (failed(profile.error) || !guard || !session)
        co_return;
    auto pickedTask = caught([&session] { return session->presence().loadPickedStatus(); });
    const Caught<std::optional<QString>> pickedStatus = co_await std::move(pickedTask);
    if (failed(pickedStatus.error) || !guard || !session)
        co_return;
    const std::optional<QString> &picked = *pickedStatus.value;
    // Done before the profile check, so the preference follows the service's pick even when there
    // is no profile.
    if (picked)
        (void)prefs.setValue(kManualStatusKey, *picked);
    if (!*profile.value)
        co_return;
    const QString status = picked.value_or(stored.value_or(QStringLiteral("online")));
    setState([&](HomeState &s) {
        s.status = status;
        s.pickedStatus = status;
    });
    // "offline" is shown but not sent from here. The session owns the send, so it does not depend
    // on this window. The lambda takes its values as parameters because those are copied into the
    // coroutine frame, while captures would die with the temporary lambda.
    if (status != QLatin1String("offline"))
        async::detach(
            session,
            [](QPointer<SessionContext> session, QString status) -> QCoro::Task<> {
                if (session)
                    co_await session->presence().updateUserStatus(status);
            }(session, status),
            "home status send");
}

// Called for its effect: the returned profile is not used, and a failure is only logged. Without a
// user id there is nothing to ask for.
QCoro::Task<> HomeController::ensureProfile()
{
    async::OwnerGuard guard(this);
    if (!m_session || !m_session->identity().userId)
        co_return;
    auto task = caught([this] { return m_session->profiles().getMyProfile(); });
    const Caught<std::optional<User>> ensured = co_await std::move(task);
    if (ensured.error)
        qCWarning(lcHome).noquote() << "Error ensuring profile: " + async::describe(ensured.error);
}

// Clears every selection and any cached restore in one setState(), so the window repaints once.
// The voice server is left alone, so a running call stays shown.
void HomeController::onHomePressed()
{
    setState([this](HomeState &s) {
        s.showHome = true;
        s.showDiscover = false;
        s.showFriendsView = true;
        setSelectedServer(s, std::nullopt);
        s.selectedChannel.reset();
        s.selectedConversation.reset();
        s.restoringFromCache = false;
        s.restoringServerId.reset();
        s.dmUnreadCount = 0;
    });
    saveAppState();
}

void HomeController::onDiscoverPressed()
{
    setState([this](HomeState &s) {
        // Discover is a pane within the home area, so showHome is set as well and only the friends
        // view gives way.
        s.showDiscover = true;
        s.showHome = true;
        s.showFriendsView = false;
        s.discoverTabIndex = 0;
        setSelectedServer(s, std::nullopt);
        s.selectedChannel.reset();
        s.selectedConversation.reset();
    });
    saveAppState();
}

// Shows one dialog at a time and marks a notice read only after its dialog has finished. If the
// window or session goes while a dialog is open, that notice stays unread.
QCoro::Task<> HomeController::showModerationNotices()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    QPointer<SessionContext> session = m_session;
    auto loading = session->moderation().unreadNotices();
    const ListLoad<ModerationNotice> notices = co_await std::move(loading);
    // A failed read is logged by the load; the notices stay unread and come at the next start.
    // The newest (the list's last) shows first; one without an id or facts never shows.
    for (const ModerationNotice &notice : reports::noticeOrder(notices.items)) {
        // Covers the wait that came before: the load on the first round, the marking of the
        // previous notice on later ones.
        if (!guard || !session)
            co_return;
        auto shown = m_view.showModerationNotice(notice);
        co_await std::move(shown);
        if (!guard || !session)
            co_return;
        auto marking = session->moderation().markNoticeRead(notice.id);
        co_await std::move(marking);
    }
}

// ---- reward pop-ups: one celebrator from start to stop, fed by the session's moments; a run
// starts after the first frame, on every celebration the reward announcer asks for and after a
// quest's Sparks, and shows its pop-ups through HomeView::showRewardUnlock.

namespace {

// The rewards shown now, else the answer of a new load; none when there are none to show.
QCoro::Task<std::optional<Rewards>> celebratedRewards(QPointer<rewards::RewardsState> state)
{
    if (!state)
        co_return std::nullopt;
    {
        // The inner block ends the life of this reference before reload(), which may change what
        // it refers to. Only settled rewards are taken, neither loading nor failed, and they are
        // handed out as a copy.
        const rewards::RewardsView &shown = state->rewards().read();
        if (shown.rewards && !shown.loading && !shown.failed) {
            std::optional<Rewards> copy = shown.rewards;
            co_return copy;
        }
    }
    co_await state->reload();
    if (!state || state->rewards().read().failed)
        co_return std::nullopt;
    std::optional<Rewards> copy = state->rewards().read().rewards;
    co_return copy;
}

// A free function taking its arguments by value, like those around it: the coroutine frame holds
// its own copies, so the task does not depend on the hook lambda that started it.
QCoro::Task<> wearCelebratedHat(QPointer<rewards::RewardsState> state, QString ref)
{
    if (state)
        co_await state->wearHat(ref);
}

QCoro::Task<> markCelebratedSeen(QPointer<rewards::RewardsState> state)
{
    if (state)
        co_await state->markSeen();
}

QCoro::Task<std::optional<bool>> markCelebrationOnboarded(QPointer<rewards::RewardsState> state)
{
    // None means the rewards state is gone or was withheld, which differs from an answer of false.
    if (!state)
        co_return std::nullopt;
    co_return co_await state->markOnboarded();
}

QCoro::Task<bool> noRewardPopup()
{
    co_return false;
}

bool inRewardCall(const voice::VoiceSessionState &state)
{
    // Connecting and rejoining count as well, so a short drop (connected false, rejoining true)
    // does not end the call for the rewards.
    return state.connected || state.connecting || state.rejoining;
}

} // namespace

// Wires the session's reward objects to this window through hooks. The hooks hold QPointers, since
// window and session can go while a run is waiting.
void HomeController::startRewards()
{
    if (!m_session || isOffgrid())
        return;
    SessionContext &session = *m_session;
    QPointer<rewards::RewardsState> state(&session.rewards());
    rewards::RewardMoments &moments = session.rewardMoments();
    QPointer<SparksCelebrations> sparks(&session.sparksCelebrations());
    QPointer<rewards::RewardMoments> momentsPtr(&moments);
    QPointer<HomeController> self(this);
    // A plain pointer is enough here, as the application context outlives the session.
    AppContext *app = &m_app;

    rewards::RewardCelebrator::Hooks hooks;
    hooks.hostShown = [self] { return self && !self->m_stopped; };
    // Offgrid mode is asked at each call. Passing a null state yields a finished task with no
    // rewards, so both branches return the same type.
    hooks.loadRewards = [state, self] {
        return self && !self->isOffgrid() ? celebratedRewards(state) : celebratedRewards(nullptr);
    };
    hooks.wearHat = [state](QString ref) { return wearCelebratedHat(state, std::move(ref)); };
    hooks.markSeen = [state] { return markCelebratedSeen(state); };
    hooks.markOnboarded = [state, self] {
        return self && !self->isOffgrid() ? markCelebrationOnboarded(state) : markCelebrationOnboarded(nullptr);
    };
    hooks.showQueue = [self, sparks,
                       momentsPtr](QList<RewardGrant> grants,
                                   rewards::UnlockCallbacks callbacks) -> QCoro::Task<std::optional<QString>> {
        // Answers with no result when a host is gone. The lambda captures nothing and is called on
        // the spot; the grants travel as its parameter.
        if (!self || !sparks || !momentsPtr)
            return [](QList<RewardGrant>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }(grants);
        // The queue gets a test it can repeat between pop-ups, since the window may stop while one
        // is showing.
        rewards::UnlockQueueHosts hosts{*sparks, *momentsPtr, [self] { return self && !self->m_stopped; },
                                        [self](RewardGrant grant, int more) {
                                            return self ? self->m_view.showRewardUnlock(std::move(grant), more)
                                                        : noRewardPopup();
                                        }};
        return rewards::showRewardUnlockQueue(std::move(hosts), std::move(grants), std::move(callbacks));
    };
    hooks.capture = [app](const QString &event, Json properties) {
        async::detach(app->analytics().capture(event, std::move(properties)), "reward analytics");
    };
    m_celebrator = new rewards::RewardCelebrator(moments, std::move(hooks), this);

    // The call state and the first voice join of the session's voice.
    const voice::VoiceStateRecord &record = m_voice.voiceState();
    // Seeded from the current state, so a call that was already running when the window opened is
    // not counted as a new join.
    m_wasInVoice = record.state().connected;
    moments.inCall().set(inRewardCall(record.state()));
    m_rewardsVoiceSub = connect(&record, &voice::VoiceStateRecord::changed, this, [this, momentsPtr] {
        if (!momentsPtr)
            return;
        const voice::VoiceSessionState &now = m_voice.voiceState().state();
        momentsPtr->inCall().set(inRewardCall(now));
        // Reacts to the step from not connected to connected: the sequence false, true, true notes
        // one join. m_wasInVoice is updated afterwards, or the step could not be seen.
        if (now.connected && !m_wasInVoice)
            momentsPtr->noteVoiceJoined();
        m_wasInVoice = now.connected;
    });

    connect(&session.app().rewards(), &RewardService::celebrationRequested, this, [this] { maybeCelebrateRewards(); });
    m_view.afterFirstFrame([self] {
        if (self)
            self->maybeCelebrateRewards();
    });
}

void HomeController::maybeCelebrateRewards()
{
    // Requests can arrive after stop(), for example from the first-frame callback, and by then the
    // celebrator is null.
    if (m_stopped || !m_celebrator || isOffgrid())
        return;
    // A failed run ends here, logged under its name; the next request starts afresh.
    async::detach(m_celebrator, m_celebrator->celebrate(), "reward celebration");
}

void HomeController::stopRewards()
{
    // Does nothing if startRewards() returned early, because the connection is then empty.
    disconnect(m_rewardsVoiceSub);
    if (m_session) {
        disconnect(&m_session->app().rewards(), nullptr, this, nullptr);
        // The moments belong to the session and outlive this window, so the flag must not stay set
        // with nobody here to update it.
        m_session->rewardMoments().inCall().set(false);
    }
    if (m_celebrator) {
        m_celebrator->dispose();
        // Deferred to the event loop, so code of the celebrator still on the call stack can return
        // first. Clearing the pointer makes later celebration requests do nothing.
        m_celebrator->deleteLater();
        m_celebrator = nullptr;
    }
}
