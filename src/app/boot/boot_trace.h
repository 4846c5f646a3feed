#pragma once
// The start-up trace: when the process began booting, which step runs now and since when, and
// whether the first frame is up. Every "[boot] " millisecond count is measured from its creation;
// the boot makes one at its first step.
#include <QString>

#include <optional>

#include "core/base/clock.h"

class BootTrace
{
public:
    // A step that runs this long before the first frame counts as stalled.
    static constexpr qint64 kStallAfterMs = 8000;

    // Times the steps on `clock` and watches them on `timers` (neither owned; both outlive it).
    BootTrace(TimerSource &timers, const Clock &clock);

    TimerSource &timers() const { return m_timers; }
    const Clock &clock() const { return m_clock; }

    // Sets the label and restarts the step time; answers the announce line.
    QString step(const QString &name);
    // Changes the label without restarting the step time (the parallel phase).
    void setLabel(const QString &label) { m_label = label; }
    const QString &label() const { return m_label; }

    qint64 sinceStartMs() const { return m_clock.nowMs() - m_bootStartMs; }
    qint64 elapsedMs() const { return m_clock.nowMs() - m_stepStartMs; }

    // The label when the first frame is not up yet and the current step has run 8 s or more.
    std::optional<QString> stalledFor() const;
    QString stallLine() const;

    void firstFrame() { m_firstFrame = true; }
    bool firstFrameMarked() const { return m_firstFrame; }

private:
    TimerSource &m_timers;
    const Clock &m_clock;
    qint64 m_bootStartMs;
    qint64 m_stepStartMs;
    QString m_label = QStringLiteral("start");
    bool m_firstFrame = false;
};

// Prints one boot line to the console.
void bootLog(const QString &line);
