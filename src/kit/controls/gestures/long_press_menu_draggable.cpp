#include "kit/controls/gestures/long_press_menu_draggable.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/gestures/subtree_events.h"
#include "core/base/clock.h"

namespace {

constexpr qreal kPreviewDim = 0.54;

qreal distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The full-window dimming layer of the hold preview; the pointer passes through it.
class PreviewLayer : public QWidget
{
public:
    PreviewLayer(QWidget *window, QWidget *content) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        auto *layout = new QVBoxLayout(this);
        if (content) {
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(content, 0, Qt::AlignCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // 255 * 0.54 = 137.7, so the black has alpha 138.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * kPreviewDim)));
    }
};

} // namespace

LongPressMenuDraggable::LongPressMenuDraggable(TimerSource &timers, QWidget *child, QVariant data, QWidget *parent)
    : QWidget(parent), m_timers(timers), m_child(child), m_data(std::move(data))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_events = new SubtreeEvents(this, [this](QWidget *receiver, QEvent *event) { return handle(receiver, event); });
}

LongPressMenuDraggable::~LongPressMenuDraggable()
{
    if (m_hold)
        m_hold->cancel();
    // Preview and feedback are children of the window, which can outlive this widget; the
    // QPointers are null if the window deleted them first.
    removePreview();
    delete m_feedback;
}

void LongPressMenuDraggable::setChildWhenDragging(QWidget *widget)
{
    m_childWhenDragging = widget;
    if (widget) {
        layout()->addWidget(widget);
        // A widget set in the middle of a drag shows at once; otherwise it waits hidden.
        widget->setVisible(m_dragging);
    }
}

bool LongPressMenuDraggable::handle(QWidget *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_dragging)
            return m_dragging;
        m_pressed = true;
        m_pressGlobal = m_lastGlobal = mouse->globalPosition();
        if (m_hold)
            m_hold->cancel();
        m_hold = m_timers.start(this, kHoldDelay, [this] {
            m_hold.reset();
            holdCompleted();
        });
        // The child still gets the press, so its own clicks work as long as no hold completes.
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_lastGlobal = mouse->globalPosition();
        if (!m_dragging) {
            // Moving away before the hold completes is an ordinary drag of the child, not a hold.
            if (m_pressed && m_hold && distance(m_lastGlobal, m_pressGlobal) > kPreviewSlop) {
                m_hold->cancel();
                m_hold.reset();
            }
            return false;
        }
        if (m_feedback)
            m_feedback->move(window()->mapFromGlobal(m_lastGlobal.toPoint()));
        // Measured from the press: an offset of (10, 10) is 14.1 px and keeps the preview, (12,
        // 14) is 18.4 px and removes it. It does not come back if the pointer returns.
        if (m_preview && distance(m_lastGlobal, m_pressGlobal) > kPreviewSlop)
            removePreview();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return m_dragging;
        m_pressed = false;
        if (m_hold) {
            m_hold->cancel();
            m_hold.reset();
        }
        if (!m_dragging)
            return false;
        endDrag(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::ContextMenu:
        event->accept();
        if (!m_dragging && m_onHoldRelease)
            m_onHoldRelease();
        return true;
    default:
        return false;
    }
}

void LongPressMenuDraggable::holdCompleted()
{
    if (!m_pressed)
        return;
    // Set before any movement, so from here the handler consumes moves and releases, even if the
    // hold ends as a menu.
    m_dragging = true;
    if (m_onDragStarted)
        m_onDragStarted();
    showPreview();
    if (m_buildFeedback) {
        QWidget *feedback = m_buildFeedback();
        feedback->setParent(window());
        feedback->setAttribute(Qt::WA_TransparentForMouseEvents);
        feedback->adjustSize();
        // The pointer may have wandered up to 18 px since the press, so the last position counts.
        feedback->move(window()->mapFromGlobal(m_lastGlobal.toPoint()));
        // setParent() hides a widget, hence show(); raise() puts it above the dimming layer.
        feedback->show();
        feedback->raise();
        m_feedback = feedback;
    }
    if (m_childWhenDragging) {
        m_child->hide();
        m_childWhenDragging->show();
    }
}

void LongPressMenuDraggable::showPreview()
{
    removePreview();
    auto *layer = new PreviewLayer(window(), m_buildPreview ? m_buildPreview() : nullptr);
    layer->show();
    layer->raise();
    m_preview = layer;
}

void LongPressMenuDraggable::removePreview()
{
    if (m_preview) {
        m_preview->hide();
        m_preview->deleteLater();
        m_preview = nullptr;
    }
}

void LongPressMenuDraggable::endDrag(const QPoint &globalPos)
{
    m_dragging = false;
    if (m_feedback) {
        m_feedback->hide();
        m_feedback->deleteLater();
        m_feedback = nullptr;
    }
    if (m_childWhenDragging) {
        m_childWhenDragging->hide();
        m_child->show();
    }
    // Reported for a menu hold as well, and before onHoldRelease.
    if (m_onDragEnd)
        m_onDragEnd(DragEndDetails{m_data, window()->mapFromGlobal(globalPos), globalPos});
    if (m_preview) {
        removePreview();
        if (m_onHoldRelease)
            m_onHoldRelease();
    }
}
