#include "kit/desktop/window_manager.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <stdexcept>

QtWindowManager::QtWindowManager(QWidget *window)
{
    if (window)
        attach(window);
}

void QtWindowManager::attach(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window ? window->window() : nullptr;
    if (m_window)
        m_window->installEventFilter(this);
}

QWidget *QtWindowManager::requireWindow() const
{
    if (!m_window)
        throw std::runtime_error("no window is attached");
    return m_window.data();
}

QCoro::Task<> QtWindowManager::ensureInitialized()
{
    requireWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow()
{
    QWidget *window = requireWindow();
    const Qt::WindowStates special = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
    if (window->windowState() & special)
        window->setWindowState(window->windowState() & ~special);
    co_return;
}

QCoro::Task<> QtWindowManager::show()
{
    QWidget *window = requireWindow();
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::hide()
{
    requireWindow()->hide();
    co_return;
}

QCoro::Task<> QtWindowManager::focus()
{
    QWidget *window = requireWindow();
    window->raise();
    window->activateWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::restore()
{
    QWidget *window = requireWindow();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    co_return;
}

QCoro::Task<> QtWindowManager::maximize()
{
    requireWindow()->showMaximized();
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMinimized()
{
    co_return requireWindow()->isMinimized();
}

QCoro::Task<> QtWindowManager::setSkipTaskbar(bool skip)
{
    // Qt has no skip-taskbar hint of its own; a tool window is what desktops keep off the taskbar.
    QWidget *window = requireWindow();
    if (window->windowFlags().testFlag(Qt::Tool) == skip)
        co_return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::Tool, skip);
    if (visible)
        window->show(); // changing the flags hides the window
    co_return;
}

QCoro::Task<> QtWindowManager::setPreventClose(bool prevent)
{
    // Kept for a window attached later, too.
    m_preventClose = prevent;
    co_return;
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (m_preventClose) {
            event->ignore();
            Q_EMIT windowEvent(WindowEvent::close);
            return true;
        }
        break;
    case QEvent::WindowActivate:
        Q_EMIT windowEvent(WindowEvent::focus);
        break;
    case QEvent::WindowDeactivate:
        Q_EMIT windowEvent(WindowEvent::blur);
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates now = m_window->windowState();
        const auto gained = [&](Qt::WindowState s) { return !(before & s) && (now & s); };
        const auto lost = [&](Qt::WindowState s) { return (before & s) && !(now & s); };
        if (gained(Qt::WindowMinimized))
            Q_EMIT windowEvent(WindowEvent::minimize);
        if (lost(Qt::WindowMinimized))
            Q_EMIT windowEvent(WindowEvent::restore);
        if (gained(Qt::WindowMaximized))
            Q_EMIT windowEvent(WindowEvent::maximize);
        if (lost(Qt::WindowMaximized))
            Q_EMIT windowEvent(WindowEvent::unmaximize);
        if (gained(Qt::WindowFullScreen))
            Q_EMIT windowEvent(WindowEvent::enterFullScreen);
        if (lost(Qt::WindowFullScreen))
            Q_EMIT windowEvent(WindowEvent::leaveFullScreen);
        break;
    }
    case QEvent::Resize:
        Q_EMIT windowEvent(WindowEvent::resize);
        break;
    case QEvent::Move:
        Q_EMIT windowEvent(WindowEvent::move);
        break;
    default:
        break;
    }
    return false;
}
