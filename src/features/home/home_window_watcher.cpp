#include "features/home/home_window_watcher.h"

#include <QApplication>
#include <QEvent>

HomeWindowWatcher::HomeWindowWatcher(QWidget *widget, std::function<void(Lifecycle)> lifecycle,
                                     std::function<void()> activity, QObject *parent)
    : QObject(parent), m_widget(widget), m_lifecycle(std::move(lifecycle)), m_activity(std::move(activity))
{
    // One filter on the application sees the window's own events and every pointer event of its
    // widgets.
    qApp->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationSuspended:
            report(Lifecycle::paused);
            break;
        case Qt::ApplicationHidden:
            report(Lifecycle::hidden);
            break;
        case Qt::ApplicationInactive:
            // Losing the focus to another program; a hidden or minimised window stays hidden.
            if (m_last != Lifecycle::hidden && m_last != Lifecycle::paused)
                report(Lifecycle::inactive);
            break;
        case Qt::ApplicationActive:
            windowChanged();
            break;
        }
    });
}

HomeWindowWatcher::~HomeWindowWatcher()
{
    qApp->removeEventFilter(this);
}

QWidget *HomeWindowWatcher::window() const
{
    // Looked up each time: the widget is made before the window holds it, and its parents may move
    // into the window after it (the session's root into the main window).
    return m_widget ? m_widget->window() : nullptr;
}

void HomeWindowWatcher::windowChanged()
{
    QWidget *const window = this->window();
    if (!window)
        return;
    const bool hidden = !window->isVisible() || (window->windowState() & Qt::WindowMinimized);
    report(hidden ? Lifecycle::hidden : Lifecycle::resumed);
}

void HomeWindowWatcher::report(Lifecycle lifecycle)
{
    if (m_last == lifecycle)
        return;
    m_last = lifecycle;
    if (m_lifecycle)
        m_lifecycle(lifecycle);
}

bool HomeWindowWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (auto *target = qobject_cast<QWidget *>(watched); target && m_activity) {
            QWidget *const window = this->window();
            if (window && target->window() == window)
                m_activity();
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == window())
            windowChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
