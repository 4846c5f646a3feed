// The home state's upkeep while its window lives: the 30 s heartbeat with the idle check, the 30 s
// unread refresh of all servers, the 15 s voice presence poll, the catch-up after the window comes
// back, the direct-message unread count and the unread dot of the tray icon. The polls stop while
// the window is hidden; the heartbeat goes on.
#include "core/home/home_controller.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/home/home_view.h"
#include "core/home/idle_status.h"
#include "core/sound/sound_notification_service.h"
#include "core/home/voice_session.h"
#include "core/services/friend_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/pending_server_url.h"
#include "core/services/presence_service.h"
#include "core/utils/format/status_helper.h"

namespace {

// Keeps status, unread counts and voice presence current through three timers that rearm
// themselves, and reacts to the window being hidden or resumed. startTimers arms the heartbeat and
// the unread refresh; the voice poll has its own start. m_stopped and m_appHidden decide what may
// be armed, so they must be up to date before a start method is called. Status changes go into
// HomeState first, then through updateSoundMute and publishStatus, where a sequence number lets
// only the latest send record its outcome. Network work runs in detached coroutines, so a tick
// does not wait for it.
const QString kOffline = QStringLiteral("offline");
const QString kManualStatusSetting = QStringLiteral("manual_status");

// Takes both arguments by value so the coroutine owns them. A batch may start it late, when the
// session is already gone.
QCoro::Task<> refreshOneServer(QPointer<SessionContext> session, QString serverKey)
{
    if (!session)
        co_return;
    auto refresh = session->readState().refreshServer(serverKey);
    co_await std::move(refresh);
}

} // namespace

// ---- start and stop --------------------------------------------------------------------------

void HomeController::startTimers()
{
    if (!m_session)
        return;
    // Zero means that no activity was recorded yet; idle time then counts from now instead of from
    // the epoch.
    if (m_state.lastActivityAtMs == 0) {
        const qint64 now = m_session->app().nowMs();
        setState([now](HomeState &s) { s.lastActivityAtMs = now; });
    }
    startLastSeenUpdater();
    startUnreadRefreshTimer();
}

void HomeController::stopTimers()
{
    for (auto *timer : {&m_lastSeenTimer, &m_unreadRefreshTimer, &m_voicePresenceTimer})
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    // The dot goes with the window that showed it.
    if (m_shownUnreadDot.value_or(false) && m_session && m_unreadDot)
        m_unreadDot(false);
    // Back to unknown, so the next updateTaskbarBadge reports its value even if that is false.
    m_shownUnreadDot.reset();
}

// ---- periodic timers -------------------------------------------------------------------------

void HomeController::startPeriodic(std::shared_ptr<TimerHandle> &timer, std::chrono::milliseconds interval,
                                   void (HomeController::*tick)())
{
    if (timer)
        timer->cancel();
    timer.reset();
    if (!m_session || m_stopped)
        return; // a closed window starts nothing again
    // The callback keeps the address of the slot, so rearming replaces the handle in the same
    // place; capturing timer by value would only copy the handle. Callers must therefore pass a
    // member of this controller, not a local.
    std::shared_ptr<TimerHandle> *slot = &timer;
    // Repetition comes from the callback arming the next round itself, so the checks for a session
    // and for m_stopped are made again before each round.
    timer = m_session->app().timers().start(this, interval, [this, slot, interval, tick] {
        startPeriodic(*slot, interval, tick); // the next tick first: a tick may restart its timer
        (this->*tick)();
    });
}

void HomeController::startLastSeenUpdater()
{
    startPeriodic(m_lastSeenTimer, kLastSeenInterval, &HomeController::lastSeenTick);
}

void HomeController::startUnreadRefreshTimer()
{
    // Cancelled here as well, because startPeriodic, which also cancels, is not reached while the
    // window is hidden.
    if (m_unreadRefreshTimer) {
        m_unreadRefreshTimer->cancel();
        m_unreadRefreshTimer.reset();
    }
    if (!m_appHidden)
        startPeriodic(m_unreadRefreshTimer, kUnreadRefreshInterval, &HomeController::unreadRefreshTick);
}

void HomeController::startVoicePresencePoll()
{
    if (m_voicePresenceTimer) {
        m_voicePresenceTimer->cancel();
        m_voicePresenceTimer.reset();
    }
    if (m_stopped)
        return;
    // Polls at once, so a new start does not wait a whole interval for its first result. A hidden
    // window still gets this one poll, but no timer.
    pollAllVoicePresence();
    if (!m_appHidden)
        startPeriodic(m_voicePresenceTimer, kVoicePresenceInterval, &HomeController::voicePresenceTick);
}

void HomeController::lastSeenTick()
{
    // Runs first because it may change m_state.status, and the heartbeat below has to carry the
    // new value.
    checkIdleStatus();
    if (m_state.status != kOffline)
        publishStatus(m_state.status);
    else if (m_offlineUnsent)
        publishStatus(kOffline); // "offline" is not a heartbeat, but one that failed goes again
}

void HomeController::unreadRefreshTick()
{
    prefetchAllServerUnread();
}

void HomeController::voicePresenceTick()
{
    pollAllVoicePresence();
}

void HomeController::pollAllVoicePresence()
{
    if (!m_stopped)
        async::detach(this, pollVoicePresenceOfAllServers(), "polling voice presence");
}

void HomeController::prefetchAllServerUnread()
{
    if (!m_stopped)
        async::detach(this, refreshUnreadOfAllServers(), "refreshing unread counts");
}

// ---- the window's life -----------------------------------------------------------------------

void HomeController::onLifecycleChanged(Lifecycle lifecycle)
{
    if (!m_session)
        return;
    const qint64 now = m_session->app().nowMs();
    switch (lifecycle) {
    case Lifecycle::hidden:
    case Lifecycle::paused:
        // Records when the window went out of sight; the same gate is asked on resume whether the
        // full refresh is due.
        m_resumeGate.hidden(now);
        m_appHidden = true;
        m_session->readState().flushMarkReads();
        m_leftForeground = true;
        for (auto *timer : {&m_unreadRefreshTimer, &m_voicePresenceTimer})
            if (*timer) {
                (*timer)->cancel();
                timer->reset();
            }
        return;
    // The window has only lost the foreground here, so the timers and m_appHidden stay as they
    // are.
    case Lifecycle::inactive:
        m_leftForeground = true;
        return;
    case Lifecycle::detached:
        return;
    case Lifecycle::resumed:
        break;
    }
    // Must come before the timers are started: startUnreadRefreshTimer and startVoicePresencePoll
    // arm nothing while this is true.
    m_appHidden = false;
    publishStatus(m_state.status);
    async::detach(this, syncPickedStatus(), "syncing the picked status");
    startLastSeenUpdater();
    startUnreadRefreshTimer();
    startVoicePresencePoll();
    m_voice.resync(QStringLiteral("resume"));
    applyPendingPushPayload(); // a notification that brought the program back
    // The steps above run on each resume; the gate decides from the two times whether the fuller
    // refresh follows.
    if (m_resumeGate.visible(now))
        onAppResumed();
    // Nothing to recover of voice media while the session carries none.
    m_leftForeground = false;
}

void HomeController::onAppResumed()
{
    async::detach(this, runAppResumed(), "refreshing after resume");
}

QCoro::Task<> HomeController::runAppResumed()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    setState([](HomeState &s) { s.refreshingAfterResume = true; });
    m_resumeRefresh.notifyAppResumed();
    // The direct-message count and the friends are awaited one after the other, and the guard is
    // tested after each because the window may close in between.
    auto dmCount = fetchDmUnreadCount();
    co_await std::move(dmCount);
    if (!guard || !m_session)
        co_return;
    auto friends = m_session->friends().refresh(true);
    co_await std::move(friends);
    if (!guard)
        co_return;
    prefetchAllServerUnread();
    async::detach(this, checkRoundResults(), "checking round results after resume");
    // refreshingAfterResume covers only the awaited loads. The unread refresh and the round
    // results are detached and may still be running when it drops.
    setState([](HomeState &s) {
        ++s.membersReloadTick;
        s.refreshingAfterResume = false;
    });
}

// ---- idle and status -------------------------------------------------------------------------

void HomeController::onUserActivity()
{
    if (!m_session)
        return;
    // A local copy for idle::onActivity to move forward. If it comes back unchanged there is
    // nothing to store, which spares a state change on such input.
    qint64 last = m_state.lastActivityAtMs;
    const idle::Change change = idle::onActivity(m_session->app().nowMs(), last, m_state.autoAway);
    if (last == m_state.lastActivityAtMs)
        return;
    setState([last](HomeState &s) { s.lastActivityAtMs = last; });
    if (change != idle::Change::endAway)
        return;
    const QString picked = m_state.pickedStatus;
    // Status and autoAway change together, so no listener sees the picked status still marked as
    // set by idleness.
    setState([picked](HomeState &s) {
        s.autoAway = false;
        s.status = picked;
    });
    updateSoundMute();
    publishStatus(picked);
}

void HomeController::checkIdleStatus()
{
    if (!m_session)
        return;
    // Voice state goes into the idle check, since someone in a call may leave the window untouched
    // for long.
    const bool inVoice = idle::activeInVoice(m_voice.isConnected(), m_voice.isDeafened(), m_voice.isMicEnabled(),
                                             m_voice.isPushToTalk());
    const idle::Change change = idle::check(m_session->app().nowMs(), m_state.lastActivityAtMs, m_state.pickedStatus,
                                            m_state.autoAway, inVoice);
    if (change == idle::Change::none)
        return;
    // pickedStatus itself is not changed here. With online picked, going idle shows away, and the
    // end of idleness brings online back.
    const QString status = change == idle::Change::goAway ? QStringLiteral("away") : m_state.pickedStatus;
    setState([change, status](HomeState &s) {
        s.autoAway = change == idle::Change::goAway;
        s.status = status;
    });
    // Must follow the setState, because updateSoundMute reads m_state.status.
    updateSoundMute();
    publishStatus(status);
}

QCoro::Task<> HomeController::syncPickedStatus()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto load = m_session->presence().loadPickedStatus();
    const std::optional<QString> picked = co_await std::move(load);
    // No answer, or the same pick as here, changes nothing, so an away set by idleness also stays
    // in place.
    if (!guard || !m_session || !picked || *picked == m_state.pickedStatus)
        co_return;
    if (!m_session->app().preferences().setValue(kManualStatusSetting, Json(*picked)))
        qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] the picked status was kept for this run only");
    const QString status = *picked;
    // A different pick replaces the shown status too and ends any automatic away.
    setState([status](HomeState &s) {
        s.status = status;
        s.pickedStatus = status;
        s.autoAway = false;
    });
    updateSoundMute();
    if (status != kOffline)
        publishStatus(status);
}

void HomeController::updateSoundMute()
{
    if (!m_session)
        return;
    // Each status other than busy passes false, so leaving busy lifts the mute again.
    m_session->app().sounds().muteNotificationSounds(m_state.status == QLatin1String("busy"));
    // The member list shows the new status.
    setState([](HomeState &s) { ++s.membersReloadTick; });
}

void HomeController::publishStatus(const QString &status)
{
    if (!m_session)
        return;
    m_session->presence().ownStatus().remember(status, m_app.nowMs());
    // The number is raised before the task starts, so sends still under way are outdated from this
    // moment.
    async::detach(this, publishStatusTask(status, ++m_statusSequence), "publishing the status");
}

QCoro::Task<> HomeController::publishStatusTask(QString status, quint64 sequence)
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto sending = m_session->presence().updateUserStatus(status);
    const bool sent = co_await std::move(sending);
    // If online was sent as 7 and offline as 8, a late reply to 7 finds 8 here and cannot
    // overwrite the outcome of the offline send.
    if (!guard || sequence != m_statusSequence)
        co_return; // a later status decides
    // True only after an offline that failed to go out, which makes lastSeenTick send it again. A
    // successful send or any other status clears it.
    m_offlineUnsent = status == kOffline && !sent;
}

// ---- unread counts ---------------------------------------------------------------------------

QCoro::Task<> HomeController::refreshUnreadOfAllServers()
{
    if (!m_session)
        co_return;
    const QList<Server> rail = railOrder();
    const QPointer<SessionContext> session = m_session;
    // Holds functions instead of started tasks, so a request begins only when its batch is due.
    std::vector<std::function<QCoro::Task<>()>> jobs;
    for (const Server &server : std::as_const(rail)) {
        const QString url = server.apiUrl();
        // Servers that are offline, have no address or still have a pending one are left out.
        if (!server.online() || url.isEmpty() || server_urls::isPendingUrl(url))
            continue;
        // The job holds copies and no pointer to the controller, so it stays valid if the window
        // closes between batches.
        jobs.emplace_back([session, url] { return refreshOneServer(session, url); });
    }
    const QPointer<HomeController> self(this);
    // The last argument is the condition for going on: it turns false once the controller is gone.
    auto batches = async::runInBatches(std::move(jobs), kUnreadBatchSize, [self] { return !self.isNull(); });
    co_await std::move(batches);
}

QCoro::Task<> HomeController::fetchDmUnreadCount()
{
    if (!m_dmHooks.pingingUnread)
        co_return;
    async::OwnerGuard guard(this);
    auto load = m_dmHooks.pingingUnread();
    const std::optional<int> count = co_await std::move(load);
    // Without a count the last known number stays on show.
    if (!guard || !count)
        co_return;
    const int unread = *count;
    setState([unread](HomeState &s) { s.dmUnreadCount = unread; });
    m_view.afterFirstFrame([self = QPointer<HomeController>(this)] {
        if (self)
            self->updateTaskbarBadge();
    });
}

bool HomeController::hasAnyUnread() const
{
    // Tested before the session because this count lies in the state; one unread direct message
    // already decides the answer.
    if (m_state.dmUnreadCount >= 1)
        return true;
    if (!m_session)
        return false;
    const ReadStateService &readState = m_session->readState();
    for (const Server &server : std::as_const(m_state.servers)) {
        // The channel being read there: none in the home area; the open channel of the open
        // server, unless it is a voice channel whose chat is closed.
        std::optional<QString> beingRead;
        if (!m_state.showHome && m_state.selectedServer && m_state.selectedServer->id() == server.id() &&
            m_state.selectedChannel) {
            const Channel &channel = *m_state.selectedChannel;
            if (!channel.isVoice() || m_state.openVoiceChats.contains(channel.id()))
                beingRead = channel.id();
        }
        // The channel being read is passed along so that it does not light the dot by itself. The
        // first server with a hit ends the search.
        if (readState.hasUnmutedUnreadForServer(server.apiUrl(), beingRead))
            return true;
    }
    return false;
}

void HomeController::updateTaskbarBadge()
{
    if (!m_session)
        return;
    const bool dot = hasAnyUnread();
    // An empty m_shownUnreadDot equals neither true nor false, so the first call gets through;
    // later calls do so only when the value changes.
    if (m_shownUnreadDot == dot)
        return;
    m_shownUnreadDot = dot;
    if (m_unreadDot)
        m_unreadDot(dot);
}
