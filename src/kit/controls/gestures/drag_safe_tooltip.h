#pragma once
// A tooltip that shows on mouse hover only: never while a button is held (so it cannot fight a
// long-press drag of its content), and a click dismisses it until the pointer leaves and returns.
#include <QPoint>
#include <QWidget>

#include <chrono>
#include <memory>

class TimerHandle;
class TimerSource;

class DragSafeTooltip : public QWidget
{
    Q_OBJECT
public:
    DragSafeTooltip(TimerSource &timers, const QString &message, QWidget *child, QWidget *parent = nullptr);
    ~DragSafeTooltip() override;

    void setMessage(const QString &message) { m_message = message; }
    QString message() const { return m_message; }
    bool isTooltipShown() const;

    static constexpr std::chrono::milliseconds kHoverDelay{500};

private:
    bool handle(QWidget *receiver, QEvent *event);
    void cancelTimer();
    void hideTip();

    TimerSource &m_timers;
    QString m_message;
    std::shared_ptr<TimerHandle> m_timer;
    bool m_pressed = false;
    bool m_dismissed = false;
    bool m_shown = false;
    QPoint m_lastGlobal;
};
