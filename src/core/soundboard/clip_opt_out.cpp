/*
 * Holds the member's consent in memory and keeps the device copy and the central value in step
 * with it. load() takes its value from read() and sets a timer when nothing is known; set() shows
 * the value first, then writes it to the device with an unsynced mark, and pushToCore() clears
 * that mark once the central write went through. Each set() raises m_generation: a read begun
 * earlier then no longer changes the shown value, and a push begun earlier no longer clears the
 * mark.
 */
#include "core/soundboard/clip_opt_out.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"

namespace soundboard {

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

void clipLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[Clip] ") + line;
}

QString describeError(const std::exception_ptr &error)
{
    return async::describe(error);
}

} // namespace

ClipOptOut::ClipOptOut(TimerSource &timers, ClipOptOutStore store, QObject *parent)
    : QObject(parent), m_timers(timers), m_store(std::move(store)), m_allow(std::nullopt)
{}

ClipOptOut::~ClipOptOut()
{
    cancelRetry();
}

void ClipOptOut::cancelRetry()
{
    if (const std::shared_ptr<TimerHandle> retry = std::exchange(m_retry, nullptr))
        retry->cancel();
}

// The first entry with the key decides, and a null value counts as none. A value that is no string
// is taken as its JSON text, so a bare true becomes "true" and compares like the stored string.
std::optional<QString> ClipOptOut::valueFrom(const Json &response)
{
    const Json *data = json::member(response, "data");
    if (!data || !data->is_array())
        return std::nullopt;
    for (const Json &entry : *data) {
        if (!entry.is_object() || entry.value("key", Json()) != Json(kClipConsentKey))
            continue;
        const Json value = entry.value("value", Json());
        if (value.is_null())
            return std::nullopt;
        if (value.is_string())
            return QString::fromStdString(value.get<std::string>());
        return QString::fromStdString(value.dump());
    }
    return std::nullopt;
}

QCoro::Task<> ClipOptOut::load()
{
    return loadAttempt(0);
}

QCoro::Task<> ClipOptOut::loadAttempt(int attempt)
{
    QPointer<ClipOptOut> self(this);
    // A new load replaces a retry that is still waiting, so two chains of attempts do not run side
    // by side.
    cancelRetry();
    const qint64 generation = m_generation;
    const Read got = co_await read();
    if (!self || generation != m_generation)
        co_return; // a `set` came meanwhile and wins
    if (got.known) {
        // Known but without a value means nobody has ever stored one: the comparison is false, and
        // consent counts as not given.
        m_allow.set(got.value == kTrue);
        co_return;
    }
    // Attempts 0, 1 and 2 each set a timer; attempt 3 is the last read.
    if (attempt >= kRetries)
        co_return;
    m_retry = m_timers.start(this, kRetryDelay * (1 << attempt), [this, attempt] {
        m_retry.reset();
        async::detach(this, loadAttempt(attempt + 1), "clip consent retry");
    });
}

QCoro::Task<ClipOptOut::Read> ClipOptOut::read()
{
    QPointer<ClipOptOut> self(this);
    // Copied, because the hooks are still called after awaits during which this object may be
    // destroyed.
    const ClipOptOutStore store = m_store;
    // Taken before the reads, so that a set() during them keeps the push below from clearing the
    // newer value's mark.
    const qint64 generation = m_generation;
    const std::optional<QString> local = co_await store.readLocal(QString::fromLatin1(kClipConsentKey));
    const bool unsynced = (co_await store.readLocal(QString::fromLatin1(kClipUnsyncedKey))) == kTrue;
    if (store.offgrid && store.offgrid())
        co_return Read{true, local};
    // A mark without a local value leaves nothing to push, so the central value is read as usual.
    if (!unsynced || !local) {
        try {
            const std::optional<QString> central = co_await store.readCore();
            co_return Read{true, central ? central : local};
        } catch (...) {
            clipLog(QStringLiteral("could not read voice_allow_clip from Core: ") +
                    describeError(std::current_exception()));
            // With a local copy the failed request still yields an answer; without one the result
            // is unknown, and loadAttempt() tries again.
            co_return Read{local.has_value(), local};
        }
    }
    // A local change waits to reach the central service: it wins, and goes there now.
    if (self)
        async::detach(this, pushToCore(*local, generation), "clip consent push");
    co_return Read{true, local};
}

QCoro::Task<> ClipOptOut::set(bool value)
{
    QPointer<ClipOptOut> self(this);
    const qint64 generation = ++m_generation;
    cancelRetry();
    m_allow.set(value);
    const QString text = value ? kTrue : kFalse;
    const ClipOptOutStore store = m_store;
    const bool offgrid = store.offgrid && store.offgrid();
    bool stored = co_await store.writeLocal(QString::fromLatin1(kClipConsentKey), text);
    // The write stands left of && so that it runs even if the first one failed. The mark is set
    // before the push: if the push does not get through, a later read() finds it and pushes again.
    if (!offgrid)
        stored = (co_await store.writeLocal(QString::fromLatin1(kClipUnsyncedKey), kTrue)) && stored;
    if (!stored)
        clipLog(QStringLiteral("could not save voice_allow_clip on this device"));
    if (offgrid || !self)
        co_return;
    co_await pushToCore(text, generation);
}

QCoro::Task<> ClipOptOut::pushToCore(QString value, qint64 generation)
{
    QPointer<ClipOptOut> self(this);
    const ClipOptOutStore store = m_store;
    try {
        co_await store.writeCore(value);
    } catch (...) {
        clipLog(QStringLiteral("could not save voice_allow_clip to Core, kept on this device: ") +
                describeError(std::current_exception()));
        co_return;
    }
    // After a newer set() the mark belongs to that value and stays until its own push succeeds.
    if (self && generation == m_generation)
        co_await store.writeLocal(QString::fromLatin1(kClipUnsyncedKey), kFalse);
}

} // namespace soundboard
