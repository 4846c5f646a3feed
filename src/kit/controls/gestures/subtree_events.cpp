/*
 * Filters events for a root widget and its descendants and passes them to one handler. watch()
 * installs the filter down the tree, ChildAdded extends it to newcomers, and seenBefore()
 * recognises the copy of a pointer event that a parent receives after its child.
 */
#include "kit/controls/gestures/subtree_events.h"

#include <QChildEvent>
#include <QPointerEvent>
#include <QWidget>

SubtreeEvents::SubtreeEvents(QWidget *root, Handler handler)
    : QObject(root), m_root(root), m_handler(std::move(handler))
{
    watch(root);
}

void SubtreeEvents::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    // Installing the same filter again on an object does not make it run twice, so watch() may
    // repeat.
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool SubtreeEvents::seenBefore(QEvent *event)
{
    auto *pointer = static_cast<QPointerEvent *>(event);
    const QPointF global = pointer->pointCount() > 0 ? pointer->point(0).globalPosition() : QPointF();
    const bool same = event->type() == m_lastType && pointer->timestamp() == m_lastTimestamp && global == m_lastGlobal;
    m_lastType = event->type();
    m_lastTimestamp = pointer->timestamp();
    m_lastGlobal = global;
    return same;
}

bool SubtreeEvents::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType() && child != this)
            watch(child);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        // A copy gets the verdict of the first delivery without calling the handler again.
        if (seenBefore(event))
            return m_lastConsumed;
        m_lastConsumed = m_handler(static_cast<QWidget *>(watched), event);
        return m_lastConsumed;
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
        // These come to the handler from the root alone; a child's own copy passes through
        // untouched.
        if (watched == m_root)
            return m_handler(static_cast<QWidget *>(watched), event);
        return false;
    default:
        return false;
    }
}
