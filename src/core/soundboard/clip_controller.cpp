/*
 * Keeps the clip buffer and the member's published attributes in step with the latest state of the
 * call. sync() stores that state and then settles the buffer, the attributes and the availability,
 * in this order. Buffer calls become jobs in one queue that pump() empties one by one; those made
 * through send() carry the generation of their run and do nothing once it has ended. Attributes go
 * out apart from that queue, one publish at a time, with a timer for repeats. Both halves meet in
 * m_started: once the buffer has started, the clipping attribute is wanted, and availability
 * follows when the room shows it.
 */
#include "core/soundboard/clip_controller.h"

#include <algorithm>
#include <utility>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace soundboard {

namespace {

const QString kOn = QStringLiteral("1");

void controllerLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[Clip] ") + line;
}

// The keys are sorted because a QHash has no fixed order; the same attributes thus give the same
// log text, such as {"vebrin.clip": "1", "vebrin.clipping": ""}.
QString describeMap(const ClipAttributes &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    QStringList parts;
    for (const QString &k : keys)
        parts << k + QStringLiteral(": \"") + map.value(k) + u'"';
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

ClipController::ClipController(ClipBuffer &buffer, TimerSource &timers, std::function<void(bool)> available,
                               QObject *parent)
    : QObject(parent), m_buffer(&buffer), m_timers(timers), m_onAvailable(std::move(available))
{
    connect(&buffer, &ClipBuffer::stoppedByItself, this, &ClipController::onStoppedByItself);
}

ClipController::~ClipController()
{
    // The retry callback holds a bare pointer to this object. The stop call for a running buffer
    // is queued by dispose(), not here.
    cancelRetry();
}

void ClipController::sync(bool enabled, ClipCall call)
{
    if (m_disposed)
        return;
    m_call = std::move(call);
    syncBuffer(enabled && m_call.room);
    syncAttributes();
    syncAvailable();
}

void ClipController::syncBuffer(bool want)
{
    const void *room = m_call.room;
    // A change of room ends the old run and falls through to start the next in the same pass. With
    // generation 1 for the old room, stopRunning() makes it 2 and the new run takes 3, so jobs
    // still waiting with 1 are skipped, while the stop goes out ahead of the new run's calls.
    if (m_running && (!want || room != m_runRoom)) {
        stopRunning();
        stopBuffer();
    }
    if (!want)
        return;
    // Failures are counted per room. Switching the buffer off and on within one room does not
    // reach this reset with another room, so the count stays.
    if (room != m_failRoom) {
        m_failRoom = room;
        m_failures = 0;
    }
    if (m_failures >= kFailuresPerRoom)
        return;
    const bool starting = !m_running;
    if (starting) {
        m_running = true;
        m_runRoom = room;
        ++m_generation;
    }
    const qint64 generation = m_generation;
    // A new run sends all three settings, whatever was sent before, and later passes send only
    // what changed. They are queued ahead of start(), so recording begins with the right voices.
    // The m_sent values are noted when a call is queued, not when it succeeds; a failure ends the
    // run, and the next one sends everything again.
    if (starting || m_call.allowed != m_sentIncluded) {
        m_sentIncluded = m_call.allowed;
        send(generation, [b = m_buffer, sids = QStringList(m_sentIncluded.cbegin(), m_sentIncluded.cend())] {
            return b->setIncluded(sids);
        });
    }
    const bool includeLocal = m_call.allowSelf.value_or(false);
    if (starting || includeLocal != m_sentIncludeLocal) {
        m_sentIncludeLocal = includeLocal;
        send(generation, [b = m_buffer, includeLocal] { return b->setIncludeLocal(includeLocal); });
    }
    if (starting || m_call.localMuted != m_sentLocalMuted) {
        m_sentLocalMuted = m_call.localMuted;
        send(generation, [b = m_buffer, muted = m_sentLocalMuted] { return b->setLocalMuted(muted); });
    }
    if (starting)
        send(generation, [this, generation]() -> QCoro::Task<> {
            QPointer<ClipController> self(this);
            QPointer<ClipBuffer> buffer = m_buffer;
            co_await buffer->start();
            if (!self || !buffer || m_generation != generation)
                co_return;
            // Where there is no buffer, start() returns without an error, so only this answer
            // tells whether anything records. If not, m_running stays true and m_started false:
            // nothing is announced, and the start is not repeated on every sync.
            const bool supported = co_await buffer->supported();
            if (!self || m_generation != generation || !supported)
                co_return;
            m_started = true;
            syncAttributes();
            syncAvailable();
        });
}

// Ends the run in the controller's own state only; the callers see to the buffer's stop(). Raising
// the generation is what makes queued send() jobs of this run drop out.
void ClipController::stopRunning()
{
    m_running = false;
    m_started = false;
    m_runRoom = nullptr;
    ++m_generation;
    m_sentIncluded.clear();
    m_sentIncludeLocal = false;
    m_sentLocalMuted = true;
    if (m_available) {
        m_available = false;
        m_availableState.set(false);
        if (m_onAvailable)
            m_onAvailable(false);
    }
}

void ClipController::failed()
{
    // Compared with == so that the line is logged once. After failures 1 and 2 the next sync()
    // starts the buffer again; after the third, syncBuffer() returns early for this room.
    if (++m_failures == kFailuresPerRoom)
        controllerLog(QStringLiteral("failed 3 times in this call, not started again until the next one"));
    stopRunning();
    // m_started is false by now, so this withdraws the clipping attribute.
    syncAttributes();
}

void ClipController::onStoppedByItself()
{
    // A signal that comes after the run has ended must not count as a failure of the room.
    if (!m_running || m_disposed)
        return;
    controllerLog(QStringLiteral("buffer stopped by itself"));
    failed();
    stopBuffer();
}

// The end of a run goes out whatever run comes next; its failure is only logged.
void ClipController::stopBuffer()
{
    enqueue([b = m_buffer]() -> QCoro::Task<> {
        try {
            if (b)
                co_await b->stop();
        } catch (...) {
            controllerLog(QStringLiteral("buffer call failed: ") + async::describe(std::current_exception()));
        }
    });
}

void ClipController::send(qint64 generation, std::function<QCoro::Task<>()> task)
{
    enqueue([this, self = QPointer<ClipController>(this), generation, task = std::move(task)]() -> QCoro::Task<> {
        // Tested when the job's turn comes, not when it is queued, because the run may end while
        // it waits.
        if (!self || !m_buffer || m_generation != generation)
            co_return;
        std::exception_ptr error;
        try {
            co_await task();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error || !self)
            co_return;
        controllerLog(QStringLiteral("buffer call failed, stopped: ") + async::describe(error));
        // The run ended while the call was under way, so its failure does not count against the
        // room.
        if (m_generation != generation || !m_buffer)
            co_return;
        failed();
        QPointer<ClipBuffer> buffer = m_buffer;
        try {
            // Awaited inside this job, not queued, so that the stop reaches the buffer before any
            // job already waiting, such as the settings of a next run.
            co_await buffer->stop();
        } catch (...) {
        }
    });
}

void ClipController::enqueue(Job job)
{
    m_queue.push_back(std::move(job));
    if (m_pumping)
        return;
    // Set before pump() is called, since pump() may run through at once and clear the flag itself.
    // Jobs added while it runs are picked up by its loop.
    m_pumping = true;
    async::detach(this, pump(), "clip buffer queue");
}

QCoro::Task<> ClipController::pump()
{
    QPointer<ClipController> self(this);
    while (self && !m_queue.empty()) {
        // The local keeps the closure alive until the job is done: the job's coroutine reads its
        // captures after it resumes.
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        try {
            co_await job();
        } catch (...) {
            // Swallowing the error keeps the loop going. If it left pump(), m_pumping would stay
            // true and no later job would run.
            if (self)
                controllerLog(QStringLiteral("buffer call failed: ") + async::describe(std::current_exception()));
        }
    }
    if (self)
        m_pumping = false;
}

void ClipController::syncAvailable()
{
    // A started buffer alone is not enough: the room must already show the member's clipping
    // attribute.
    const bool available = m_running && m_started && m_call.attributes.value(QLatin1String(kClippingAttribute)) == kOn;
    if (available == m_available)
        return;
    m_available = available;
    m_availableState.set(available);
    if (m_onAvailable)
        m_onAvailable(available);
}

void ClipController::cancelRetry()
{
    if (const std::shared_ptr<TimerHandle> retry = std::exchange(m_retry, nullptr))
        retry->cancel();
}

void ClipController::syncAttributes()
{
    if (m_disposed)
        return;
    // Without a local participant the publishing history is forgotten, so the next one begins with
    // a full set of tries. m_inFlight is left alone, because the publish under way clears it when
    // it returns.
    if (!m_call.setAttributes) {
        cancelRetry();
        m_lastPublisher = nullptr;
        m_hasLast = false;
        m_lastDesired.clear();
        m_tries = 0;
        m_publishFailed = false;
        m_retryDue = false;
        return;
    }
    const ClipAttributes desired{{QLatin1String(kClipAttribute), m_call.allowSelf.value_or(false) ? kOn : QString()},
                                 {QLatin1String(kClippingAttribute), m_started ? kOn : QString()}};
    ClipAttributes current;
    // An attribute the room does not hold reads as a null string, which is also the value for off,
    // so absent and off count as equal and cause no publish.
    for (auto it = desired.cbegin(); it != desired.cend(); ++it)
        current.insert(it.key(), m_call.attributes.value(it.key()));
    const bool sameTarget = m_hasLast && m_call.publisher == m_lastPublisher && desired == m_lastDesired;
    if (current == desired) {
        if (sameTarget)
            m_publishFailed = false;
        return;
    }
    // Two publishes at once could arrive in the wrong order and leave the older values in the
    // room.
    if (m_inFlight)
        return;
    const bool withdrawing =
        current.value(QLatin1String(kClipAttribute)) == kOn && desired.value(QLatin1String(kClipAttribute)) != kOn;
    if (!sameTarget) {
        cancelRetry();
        m_tries = 0;
    } else if (!(m_publishFailed && m_retryDue && (withdrawing || m_tries < kPublishTries))) {
        return;
    }
    publish(desired, withdrawing);
}

void ClipController::publish(ClipAttributes desired, bool withdrawing)
{
    m_lastPublisher = m_call.publisher;
    m_hasLast = true;
    m_lastDesired = desired;
    m_inFlight = true;
    m_publishFailed = false;
    m_retryDue = false;
    ++m_tries;
    // Copied, because sync() may replace m_call while the publish is under way.
    auto setter = m_call.setAttributes;
    async::detach(
        this,
        [](QPointer<ClipController> self, std::function<QCoro::Task<>(ClipAttributes)> setter, ClipAttributes desired,
           bool withdrawing) -> QCoro::Task<> {
            std::exception_ptr error;
            try {
                co_await setter(desired);
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                co_return;
            self->m_inFlight = false;
            if (!error)
                co_return;
            self->m_publishFailed = true;
            controllerLog(QStringLiteral("could not publish %1 (try %2 of %3): %4")
                              .arg(describeMap(desired))
                              .arg(self->m_tries)
                              .arg(kPublishTries)
                              .arg(async::describe(error)));
            if ((!withdrawing && self->m_tries >= kPublishTries) || self->m_disposed)
                co_return;
            // The wait doubles with each failed try: try 1 gives k = 0 and 2 s, try 3 gives 8 s,
            // and from try 5 on k stays at 4, which is 32 s.
            const int k = std::clamp(self->m_tries - 1, 0, 4);
            self->cancelRetry();
            ClipController *c = self.data();
            self->m_retry = self->m_timers.start(c, kPublishRetry * (1 << k), [c] {
                c->m_retry.reset();
                // Lets syncAttributes() pass for an unchanged target; it compares with the room
                // afresh, so nothing is sent if the values have arrived meanwhile.
                c->m_retryDue = true;
                c->syncAttributes();
            });
        }(QPointer<ClipController>(this), std::move(setter), std::move(desired), withdrawing),
        "clip attributes");
}

QCoro::Task<QVector<float>> ClipController::snapshot()
{
    if (!m_running)
        co_return QVector<float>();
    const qint64 generation = m_generation;
    struct Outcome
    {
        async::CompletionSignal done;
        QVector<float> samples;
        std::exception_ptr error;
    };
    // Shared by the job and the waiting caller, so it lives until the later of the two is done
    // with it.
    auto outcome = std::make_shared<Outcome>();
    // Queued like the other calls, so settings asked for earlier are applied first. A stop queued
    // later waits behind it.
    enqueue([b = m_buffer, outcome]() -> QCoro::Task<> {
        try {
            if (!b)
                throw std::runtime_error("the clip buffer is gone");
            outcome->samples = co_await b->snapshot();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // Reached on success and failure alike; otherwise the caller would wait forever.
        outcome->done.complete();
    });
    QPointer<ClipController> self(this);
    co_await outcome->done.wait();
    if (outcome->error) {
        // The caller gets the error in any case, but only the run that was asked is stopped and
        // charged with it.
        if (self && m_generation == generation) {
            controllerLog(QStringLiteral("snapshot failed, stopped: ") + async::describe(outcome->error));
            failed();
            stopBuffer();
        }
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(outcome->samples);
}

void ClipController::dispose()
{
    if (m_disposed)
        return;
    // Set first, as it turns later calls of sync() and syncAttributes() into no-ops.
    m_disposed = true;
    disconnect(m_buffer, nullptr, this, nullptr);
    cancelRetry();
    if (m_running) {
        // Ends the run without stopRunning(), so the availability callback is not called during
        // teardown.
        m_running = false;
        m_started = false;
        m_runRoom = nullptr;
        ++m_generation;
        stopBuffer();
    }
}

} // namespace soundboard
