#pragma once
// The state object of the main window after sign-in: it holds HomeState, changes it only through
// setState() (which re-syncs the voice side and emits changed()), and runs everything the window
// does without widgets: server opening and channel selection, the list load and the restore of
// the last selection, socket reactions, timers, links, payloads and share intake. The window
// (HomeScreen) repaints from changed() and answers the HomeView seam.
//
// Each extension has its own .cpp and its own section below:
//   home_controller.cpp  start/stop, wake, guest, core health, status load, profile warm-up
//   home_data.cpp        server list load, refresh, restore, channel decision, saving, user name
//   home_runtime.cpp     server opening, gone servers, socket pool, voice join/leave, offgrid
//   home_channels.cpp    channel selection
//   home_events.cpp      socket subscriptions and event reactions
//   home_timers.cpp      last seen, idle, unread refresh, voice presence poll, hidden/resumed
//   home_left_panel.cpp  left panel and rail handlers
//   home_links.cpp       message links, openers, push-to-talk keys
//   home_payloads.cpp    notification payloads and round results
//   home_share.cpp       share intake
//
// "Mounted" is an async::OwnerGuard on this object, checked after every co_await; a stale answer
// for a server that is no longer the open one is dropped by the open-server generation.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"
#include "core/context/session_context.h"
#include "core/home/home_state.h"
#include "core/shell/resume_refresh.h"

class HomeView;
class TimerHandle;
class VoiceSession;
namespace media {
class WakeDetector;
}

class HomeController : public QObject
{
    Q_OBJECT
public:
    HomeController(SessionContext &session, HomeView &view, VoiceSession &voice, QObject *parent = nullptr);
    ~HomeController() override;

    const HomeState &state() const { return m_state; }
    // Applies `change`, re-syncs the voice side state and emits changed().
    void setState(const std::function<void(HomeState &)> &change);

    // Null once the session context is gone.
    SessionContext *session() const { return m_session; }
    HomeView &view() const { return m_view; }
    VoiceSession &voice() const { return m_voice; }

    // Registers and starts everything, in the start-up order; returns at once.
    void start();
    // Stops and unregisters everything: no subscription, socket, timer or slot is left.
    void stop();
    bool isStarted() const { return m_started; }

Q_SIGNALS:
    void changed();

    // ======== state, main road (C) ========
public:
    // The open server's generation: raised by each server open.
    quint64 openGeneration() const { return m_openGeneration; }

    // -- home_controller.cpp --
    void onWokeFromSleep(std::chrono::milliseconds away);
    void onGuestStatusChanged();
    void onCoreHealthChanged();
    QCoro::Task<> loadCurrentStatus();
    QCoro::Task<> ensureProfile();
    // The home and discover buttons of the rail.
    void onHomePressed();
    void onDiscoverPressed();
    // Unread moderation notices, oldest first, one dialog after another.
    QCoro::Task<> showModerationNotices();

    // -- home_data.cpp --
    QCoro::Task<> loadServers(std::optional<QString> selectServerId = std::nullopt);
    QCoro::Task<> refreshServers();
    QCoro::Task<> restoreAppState();
    QCoro::Task<> applyChannelForCurrentServer(bool joinLinkedVoice = true);
    void saveAppState();
    QCoro::Task<> loadUsername(bool reset = false);

    // -- home_runtime.cpp --
    QCoro::Task<> openServer(Server server, bool joinLinkedVoice = true,
                             std::optional<Channel> selectChannel = std::nullopt);
    QCoro::Task<> fetchServerAndSetCommunityUrl();
    QCoro::Task<> handleServerGone(QString serverId);
    QCoro::Task<> selectFirstServer();
    void syncCommunityWsPool();
    QCoro::Task<> connectVoice(Json channel);
    QCoro::Task<> leaveVoice();
    QCoro::Task<> disconnectVoice();
    void removeServerFromList(const QString &serverId);

    // -- home_channels.cpp --
    QCoro::Task<> onChannelSelected(Channel channel, std::function<void()> onSelectionChanged = {},
                                    bool openChat = false);

    // -- each extension's share of start() and stop(), defined in that extension's file --
    void startEvents(); // home_events.cpp
    void stopEvents();
    void startTimers(); // home_timers.cpp
    void stopTimers();
    // The resume refresh and the voice presence poll (home_timers.cpp).
    void onAppResumed();
    void startVoicePresencePoll();
    void startLinks(); // home_links.cpp
    void stopLinks();
    void startShare(); // home_share.cpp
    void stopShare();

    ResumeRefreshGate &resumeGate() { return m_resumeGate; }
    media::WakeDetector &wakeDetector() { return *m_wakeDetector; }

private:
    void setSelectedServer(HomeState &state, std::optional<Server> server);

    QPointer<SessionContext> m_session;
    HomeView &m_view;
    VoiceSession &m_voice;
    HomeState m_state;
    bool m_started = false;
    bool m_stopped = false;
    quint64 m_openGeneration = 0;
    ResumeRefreshGate m_resumeGate;
    media::WakeDetector *m_wakeDetector = nullptr; // child
    reactive::Subscription m_wakeSub;
    reactive::Subscription m_guestSub;
    reactive::Subscription m_coreHealthSub;
    reactive::Subscription m_celebrateSub;
    std::shared_ptr<TimerHandle> m_coreRetryTimer;
    std::shared_ptr<TimerHandle> m_nameRetryTimer;

    // ======== events and timers (D) ========
    // filled by D

    // ======== left panel, links, payloads, share (E) ========
    // filled by E
};
