#pragma once
// The add-sound timeline: the sound as bars of its waveform (or a time scale without one), the
// chosen window as a box with a handle at each end. Dragging the box moves the window, a handle
// moves that end; Ctrl (or Meta) with the wheel, or a pinch, asks to zoom around the pointer,
// a horizontal scroll (or Shift with the wheel) to pan. It keeps no sound data: its owner hands
// it the lengths, window, view and bars, and sets them again after each callback.
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/soundboard/crop_rules.h"

class CropWindow : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(qint64 start, qint64 end)> changed;
        // None: the sound cannot be zoomed (at most 30 s).
        std::function<void(qreal factor, qint64 anchor)> zoom;
        std::function<void(qint64 deltaMs)> pan;
    };

    explicit CropWindow(Callbacks callbacks, QWidget *parent = nullptr);

    // Every time in ms; `bars` of the visible part in 0..1, none without a waveform.
    void setTimes(qint64 total, qint64 windowStart, qint64 windowEnd, qint64 viewStart, qint64 viewEnd);
    void setBars(std::optional<QList<qreal>> bars);

    // The parts, in this control's coordinates, for tests and the pointer.
    QRectF windowBox() const;
    std::optional<QRectF> handleRect(soundboard::CropGrip grip) const;
    const std::optional<QList<qreal>> &bars() const { return m_bars; }
    QSize sizeHint() const override { return {480, 92}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    soundboard::CropSpan span() const { return {m_total, m_viewStart, m_viewEnd}; }
    std::optional<soundboard::CropGrip> gripAt(const QPointF &p) const;
    void updateCursor(const QPointF &p);

    Callbacks m_callbacks;
    qint64 m_total = 0;
    qint64 m_start = 0;
    qint64 m_end = 0;
    qint64 m_viewStart = 0;
    qint64 m_viewEnd = 0;
    std::optional<QList<qreal>> m_bars;
    // The drag under way: its grip, the window when it began and where the pointer was then.
    std::optional<soundboard::CropGrip> m_grip;
    soundboard::CropWindowMs m_begun;
    qreal m_pressX = 0;
};
