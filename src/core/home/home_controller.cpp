#include "core/home/home_controller.h"

#include "core/context/session_context.h"
#include "core/home/home_view.h"
#include "core/home/voice_session.h"
#include "core/utils/media/wake_detector.h"

HomeController::HomeController(SessionContext &session, HomeView &view, VoiceSession &voice, QObject *parent)
    : QObject(parent), m_session(&session), m_view(view), m_voice(voice), m_wakeDetector(new media::WakeDetector)
{
    m_wakeDetector->setParent(this);
}

HomeController::~HomeController()
{
    stop();
}

void HomeController::setState(const std::function<void(HomeState &)> &change)
{
    change(m_state);
    Q_EMIT changed();
}

void HomeController::setSelectedServer(HomeState &state, std::optional<Server> server)
{
    state.selectedServer = std::move(server);
}

void HomeController::start()
{
    if (m_started || m_stopped)
        return;
    m_started = true;
    startLinks();
    startEvents();
    startTimers();
    startShare();
}

void HomeController::stop()
{
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    stopLinks();
    stopTimers();
    stopEvents();
    stopShare();
}

void HomeController::onWokeFromSleep(std::chrono::milliseconds) {}
void HomeController::onGuestStatusChanged() {}
void HomeController::onCoreHealthChanged() {}
QCoro::Task<> HomeController::loadCurrentStatus()
{
    co_return;
}
QCoro::Task<> HomeController::ensureProfile()
{
    co_return;
}
void HomeController::onHomePressed() {}
void HomeController::onDiscoverPressed() {}
QCoro::Task<> HomeController::showModerationNotices()
{
    co_return;
}
