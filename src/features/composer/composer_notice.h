#pragma once
// A line above the composer for a while (red for a failure): what a command did or why it could
// not. A newer text replaces the one showing and starts its time again.
#include <QLabel>

#include <chrono>
#include <memory>

class TimerHandle;
class TimerSource;

class ComposerNotice : public QLabel
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLife{6000};

    explicit ComposerNotice(TimerSource &timers, QWidget *parent = nullptr);
    ~ComposerNotice() override;

    void showText(const QString &text, bool error);

private:
    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_timer;
};
