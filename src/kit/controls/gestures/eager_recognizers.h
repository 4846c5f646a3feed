#pragma once
// Pan and scale recognizers that take their gesture the moment a button goes down (or a wheel
// turns), so a scroll view or drag recognizer around the target never gets it. Pan: a mouse drag.
// Scale: a mouse drag moves the focal point at scale 1; the wheel and a touchpad pinch zoom.
#include <QObject>
#include <QPointF>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;
class TimerHandle;
class TimerSource;

class EagerPanGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    explicit EagerPanGestureRecognizer(QWidget *target);

    std::function<void(QPointF pos)> onStart;
    std::function<void(QPointF delta, QPointF pos)> onUpdate;
    std::function<void()> onEnd;

    bool isActive() const { return m_active; }

private:
    bool handle(QWidget *receiver, QEvent *event);

    QWidget *m_target;
    bool m_active = false;
    QPointF m_last;
};

class EagerScaleGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    EagerScaleGestureRecognizer(TimerSource &timers, QWidget *target);

    std::function<void(QPointF focal)> onStart;
    // `scale` since the gesture started; `focalDelta` since the previous update.
    std::function<void(qreal scale, QPointF focalDelta, QPointF focal)> onUpdate;
    std::function<void()> onEnd;

    bool isActive() const { return m_mode != Mode::none; }

    static constexpr qreal kWheelStep = 1.1; // zoom per wheel notch
    static constexpr std::chrono::milliseconds kWheelQuiet{150};

private:
    enum class Mode { none, drag, zoom };
    bool handle(QWidget *receiver, QEvent *event);
    void start(Mode mode, QPointF focal);
    void end();

    TimerSource &m_timers;
    QWidget *m_target;
    Mode m_mode = Mode::none;
    qreal m_scale = 1;
    QPointF m_focal;
    std::shared_ptr<TimerHandle> m_quiet;
};
