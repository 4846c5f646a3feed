#include "kit/desktop/time_limit.h"

#include <qcoro/qcorosignal.h>

#include <memory>

#include "core/base/caught.h"
#include "core/base/clock.h"

namespace desktop {
namespace {

class Race : public QObject
{
    Q_OBJECT
public:
    void decide(LimitResult result)
    {
        if (m_decided)
            return;
        m_decided = true;
        m_result = result;
        Q_EMIT decided();
    }
    bool isDecided() const { return m_decided; }
    LimitResult result() const { return m_result; }

Q_SIGNALS:
    void decided();

private:
    bool m_decided = false;
    LimitResult m_result{LimitOutcome::timedOut, nullptr};
};

QCoro::Task<> runInto(std::shared_ptr<Race> race, QCoro::Task<> task)
{
    auto running = caught(std::move(task));
    const Caught<void> ran = co_await std::move(running);
    if (ran.error)
        race->decide({LimitOutcome::failed, ran.error});
    else
        race->decide({LimitOutcome::completed, nullptr});
}

} // namespace

QCoro::Task<LimitResult> runWithLimit(QCoro::Task<> task, std::chrono::milliseconds limit, TimerSource &timers)
{
    auto race = std::make_shared<Race>();
    auto timer = timers.start(race.get(), limit, [r = race.get()] { r->decide({LimitOutcome::timedOut, nullptr}); });
    runInto(race, std::move(task));
    if (!race->isDecided())
        co_await qCoro(race.get(), &Race::decided);
    timer->cancel();
    co_return race->result();
}

} // namespace desktop

#include "time_limit.moc"
