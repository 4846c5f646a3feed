#pragma once
// A hold-for-menu control that doubles as a drag source. Holding the mouse button for 500 ms
// shows a dimmed preview; releasing without moving away opens the owner's menu; moving more than
// 18 px turns the hold into a drag. A right click or the menu key opens the menu at once.
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class SubtreeEvents;
class TimerHandle;
class TimerSource;

struct DragEndDetails
{
    QVariant data;
    QPoint windowPos;
    QPoint globalPos;
};

class LongPressMenuDraggable : public QWidget
{
    Q_OBJECT
public:
    LongPressMenuDraggable(TimerSource &timers, QWidget *child, QVariant data, QWidget *parent = nullptr);
    ~LongPressMenuDraggable() override;

    QWidget *child() const { return m_child; }
    QVariant data() const { return m_data; }

    // Shown under the pointer while dragging (its top-left corner at the pointer).
    void setFeedbackBuilder(std::function<QWidget *()> build) { m_buildFeedback = std::move(build); }
    // Shown in place of the child during a drag.
    void setChildWhenDragging(QWidget *widget);
    // The content of the hold preview, centred on the dimmed window.
    void setPreviewBuilder(std::function<QWidget *()> build) { m_buildPreview = std::move(build); }
    void setOnDragStarted(std::function<void()> fn) { m_onDragStarted = std::move(fn); }
    void setOnDragEnd(std::function<void(const DragEndDetails &)> fn) { m_onDragEnd = std::move(fn); }
    // The hold ended without the pointer moving away, or a right click: open the menu here.
    void setOnHoldRelease(std::function<void()> fn) { m_onHoldRelease = std::move(fn); }

    bool isDragging() const { return m_dragging; }
    // The dimming layer of the hold preview, while it is shown.
    QWidget *previewLayer() const { return m_preview; }
    QWidget *feedback() const { return m_feedback; }

    static constexpr std::chrono::milliseconds kHoldDelay{500};
    static constexpr qreal kPreviewSlop = 18; // px the pointer may move before the preview goes

private:
    bool handle(QWidget *receiver, QEvent *event);
    void holdCompleted();
    void showPreview();
    void removePreview();
    void endDrag(const QPoint &globalPos);

    TimerSource &m_timers;
    QWidget *m_child;
    QPointer<QWidget> m_childWhenDragging;
    QVariant m_data;
    std::function<QWidget *()> m_buildFeedback;
    std::function<QWidget *()> m_buildPreview;
    std::function<void()> m_onDragStarted;
    std::function<void(const DragEndDetails &)> m_onDragEnd;
    std::function<void()> m_onHoldRelease;

    SubtreeEvents *m_events;
    std::shared_ptr<TimerHandle> m_hold;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_feedback;
};
