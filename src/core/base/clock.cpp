#include "core/base/clock.h"

#include <QPointer>
#include <QTimer>

namespace {
class QtTimerHandle final : public TimerHandle
{
public:
    explicit QtTimerHandle(QTimer *timer) : m_timer(timer) {}
    ~QtTimerHandle() override { cancel(); }
    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

class QtTimerSource final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        // "After `delay`", not before: a coarse timer may fire up to 5 % early, which shortens
        // every least time built on it (a premiere's 1.2 s ran 1.14 s).
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [timer, fn = std::move(fn)] {
            timer->deleteLater();
            fn();
        });
        timer->start(delay);
        return std::make_shared<QtTimerHandle>(timer);
    }
};
} // namespace

std::unique_ptr<TimerSource> makeQtTimerSource() { return std::make_unique<QtTimerSource>(); }
