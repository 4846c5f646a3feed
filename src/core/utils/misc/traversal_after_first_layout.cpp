/*
 * Swallows traversal keys through an application-wide event filter until the window has been
 * exposed and a zero-delay timer has then fired. The install call starts the watch, the first
 * exposure schedules the release, and the release removes the filter.
 */
#include "core/utils/misc/traversal_after_first_layout.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace {

bool isTraversalKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

TraversalAfterFirstLayout::TraversalAfterFirstLayout(QObject *parent) : QObject(parent) {}

void TraversalAfterFirstLayout::install(QWindow *window)
{
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_window = window;
    // An already exposed window may send no further expose event, so the release is scheduled at
    // once.
    if (window && window->isExposed())
        firstFrameShown();
}

void TraversalAfterFirstLayout::firstFrameShown()
{
    // Further exposures before the timer fires must not queue a second release.
    if (m_laidOut || m_scheduled)
        return;
    m_scheduled = true;
    // Posted behind the layout and paint events of the frame now being built; `this` as context
    // drops the call when the filter is gone.
    QTimer::singleShot(0, this, [this] {
        m_laidOut = true;
        if (auto *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    });
}

bool TraversalAfterFirstLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (m_laidOut)
        return false;
    if (event->type() == QEvent::Expose && m_window && watched == m_window && m_window->isExposed())
        firstFrameShown();
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true stops the event before its receiver sees it; other keys pass through.
        if (isTraversalKey(key->key()))
            return true;
    }
    return false;
}
