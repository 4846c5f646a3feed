#include "core/focus/app_focus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include "core/base/clock.h"

namespace {
bool isFocusedState(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive;
}

// The application's state means something only once a window of ours is on screen; before that
// it says "inactive" for a program that has simply not shown anything yet.
bool stateIsKnown()
{
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isExposed())
            return true;
    return false;
}
} // namespace

AppFocus::AppFocus(TimerSource &timers, QObject *parent) : QObject(parent), m_timers(timers) {}

AppFocus::~AppFocus()
{
    if (m_pending)
        m_pending->cancel();
    if (m_resumeWaiter)
        m_resumeWaiter->complete();
}

void AppFocus::start()
{
    if (m_started)
        return;
    m_started = true;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (stateIsKnown())
        report(isFocusedState(QGuiApplication::applicationState()));
    connect(app, &QGuiApplication::applicationStateChanged, this, &AppFocus::onApplicationStateChanged);
    app->installEventFilter(this);
}

void AppFocus::onApplicationStateChanged(Qt::ApplicationState state)
{
    report(isFocusedState(state));
}

bool AppFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Every press reaches the application object once per target; only windows count,
        // and a press inside the program means someone is there.
        if (watched->isWindowType())
            report(true);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppFocus::report(bool focused)
{
    if (focused) {
        m_focused = true;
        if (m_pending) {
            m_pending->cancel();
            m_pending.reset();
        }
        m_paused.set(false);
        if (auto waiter = std::exchange(m_resumeWaiter, nullptr))
            waiter->complete();
        return;
    }
    if (!m_focused)
        return;
    m_focused = false;
    if (m_pending)
        m_pending->cancel();
    m_pending = m_timers.start(this, kGracePeriod, [this] {
        m_pending.reset();
        if (!m_focused)
            m_paused.set(true);
    });
}

std::shared_ptr<async::CompletionSignal> AppFocus::whenActive()
{
    if (!m_paused.value()) {
        auto done = std::make_shared<async::CompletionSignal>();
        done->complete();
        return done;
    }
    if (!m_resumeWaiter)
        m_resumeWaiter = std::make_shared<async::CompletionSignal>();
    return m_resumeWaiter;
}
