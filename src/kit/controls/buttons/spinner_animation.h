#pragma once
// The phase of a spinner (0..1, one cycle every 1.4 s) for a widget that paints one: runs only
// while the widget is shown and the spinner is wanted, and repaints the widget on every step.
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;

namespace kit {

class SpinnerAnimation : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 1400;

    explicit SpinnerAnimation(QWidget *owner);

    // Whether the owner shows a spinner at all.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    qreal phase() const { return m_phase; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QPointer<QWidget> m_owner;
    QVariantAnimation m_animation;
    bool m_wanted = false;
    qreal m_phase = 0;
};

} // namespace kit
