#pragma once
// A Sparks number that counts up: from 0 to its value over 900 ms on an ease-out curve once it
// first shows (it counts only while on screen), and from the number shown to a new value over the same time when it
// changes. White, heaviest weight, tight letter spacing, one line as high as its font. Without motion it shows the
// value at once.
#include <QWidget>

#include "features/sparks/sparks_motion.h"

class Clock;
class FrameTicker;
class TimerSource;

namespace sparks {

inline constexpr int kCountUpMs = 900;
// The number shown `ms` after a count set out from `from` towards `to`.
qint64 countShown(qint64 from, qint64 to, double ms);

} // namespace sparks

class SparksCount : public QWidget
{
    Q_OBJECT

public:
    SparksCount(TimerSource &timers, const Clock &clock, qint64 value, int size, QWidget *parent = nullptr);
    // Counts on `motion`'s timers; without them, or with reduced motion, it stands at its value.
    SparksCount(SparksMotion motion, qint64 value, int size, QWidget *parent = nullptr);

    void setValue(qint64 value);
    qint64 value() const { return m_to; }
    qint64 shown() const { return m_shown; }
    bool counting() const;
    QFont countFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void frame(double dt);
    void sync();

    FrameTicker *m_ticker = nullptr; // none: still
    int m_size;
    bool m_still;
    qint64 m_from = 0;
    qint64 m_to = 0;
    qint64 m_shown = 0;
    double m_ms = 0;
};
