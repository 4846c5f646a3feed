#pragma once
// The small bars around the message list: the new-messages banner above it, and below it the
// timeout banner that takes the composer's place while the user is timed out.
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "core/models/member.h"

class Clock;
class QLabel;
class QPushButton;
class TimerHandle;
class TimerSource;

// "{count} new messages since {time} on {date}" on the featured gradient, with "mark as read" at
// its end; a click anywhere else jumps to the first unread message.
class NewMessagesBanner : public QWidget
{
    Q_OBJECT
public:
    explicit NewMessagesBanner(QWidget *parent = nullptr);
    void setValues(int count, const QString &time, const QString &date);
    QString text() const;
    QPushButton *markReadButton() const { return m_markRead; }

Q_SIGNALS:
    void jumpRequested();
    void markReadRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_text;
    QPushButton *m_markRead;
};

// Replaces the composer while the user is timed out: a title, the time left counting down each
// second, a line for an automatic timeout, and (for a server owner) a button ending it. Calls
// `expired` once when the time has run out.
class TimeoutBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{1000};

    TimeoutBanner(const MemberTimeout &timeout, bool canEndOwn, TimerSource &timers, const Clock &clock,
                  QWidget *parent = nullptr);
    ~TimeoutBanner() override;
    void setTimeout(const MemberTimeout &timeout);
    QString remainingText() const;
    QPushButton *endButton() const { return m_end; }

Q_SIGNALS:
    void expired();
    void endRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();
    void schedule();

    TimerSource &m_timers;
    const Clock &m_clock;
    MemberTimeout m_timeout;
    QLabel *m_remaining;
    QLabel *m_spam;
    QPushButton *m_end = nullptr;
    std::shared_ptr<TimerHandle> m_timer;
    bool m_expired = false;
};
