/*
 * Detects the running game, publishes it and books play time. ActivityService::start ends an
 * earlier run, loads the game lists and builds a chain: providers emit snapshots, the arbiter
 * keeps the latest of each and passes on the most specific when it changes, and the reporter
 * publishes that with a settling delay and retries. The process scan calls back into the service
 * for lists, names and play time. Much of this runs in coroutines, where an owner guard tells
 * after a co_await whether the object still exists. ActivityService::stop takes the chain down
 * from the arbiter through the providers to the reporter.
 */
#include "core/services/activity/activity_service.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/api/request_failure.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/services/app_mode.h"

namespace {

void activityLog(const QString &line)
{
    qCInfo(lcActivity).noquote() << line;
}

QString asText(const Json &value)
{
    // Text is taken as it is and null becomes empty; any other value is kept in its JSON form
    // instead of being dropped.
    if (const auto s = json::text(value))
        return *s;
    if (value.is_null())
        return {};
    return json::dumpText(value);
}

QString failure(std::exception_ptr error)
{
    return async::describe(error);
}

constexpr auto kSeenFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

std::optional<QDateTime> parseSeen(const QString &text)
{
    // The form with milliseconds is tried first and the plain one second, so a stored time may
    // have either.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

size_t qHash(const ActivitySnapshot &snapshot, size_t seed) noexcept
{
    // Equal snapshots must hash alike, so a field may be added here only if their comparison uses
    // it too.
    return qHashMulti(seed, snapshot.gameKey, snapshot.activityName);
}

// ---- ProcessScanProvider --------------------------------------------------------------------

SnapshotStream &ProcessScanProvider::watch()
{
    // Calling this again while the timer exists just returns the stream, and after dispose it no
    // longer starts anything.
    if (!m_timer && !m_closed) {
        schedule();
        // The first scan runs right after the current task instead of waiting for the interval.
        QMetaObject::invokeMethod(
            this, [this] { async::detach(this, tick(), "process scan"); }, Qt::QueuedConnection);
    }
    return m_output;
}

void ProcessScanProvider::schedule()
{
    // The next round is set up before the scan begins, so neither a slow scan nor a failed one
    // holds up the series.
    m_timer = m_service.timers().start(this, kInterval, [this] {
        schedule();
        async::detach(this, tick(), "process scan");
    });
}

void ProcessScanProvider::dispose()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_closed = true;
}

QCoro::Task<> ProcessScanProvider::tick()
{
    async::OwnerGuard guard(this);
    const MaybeSnapshot found = co_await pollOnce();
    if (!guard)
        co_return;
    // pollOnce answers a failed scan with an empty snapshot too, so listeners see a failure as no
    // game running.
    emitSnapshot(found);
}

QCoro::Task<MaybeSnapshot> ProcessScanProvider::pollOnce()
{
    async::OwnerGuard guard(this);
    // Logs a failure; true when there was one.
    const auto scanFailed = [](std::exception_ptr error) {
        if (error)
            activityLog(QStringLiteral("ActivityService: process scan failed: ") + failure(error));
        return bool(error);
    };
    auto loading = caught(m_service.loadLists());
    const Caught<void> loaded = co_await std::move(loading);
    if (scanFailed(loaded.error) || !guard)
        co_return std::nullopt;
    auto listing = caught(m_service.runningProcessNames());
    const Caught<QStringList> names = co_await std::move(listing);
    if (scanFailed(names.error) || !guard)
        co_return std::nullopt;
    // The first known game that is not hidden ends the search. Play time is booked before the
    // hidden check, so with hidden A, then B, then C running, A and B get time, B is reported and
    // C gets nothing in this scan.
    for (const QString &name : *names.value) {
        const QString process = games::normalizeProcessName(name);
        if (process.isEmpty())
            continue;
        const std::optional<GameRecord> game = m_service.gameForProcess(process);
        if (!game)
            continue;
        m_service.recordPlaytime(game->name);
        if (m_service.library().isHidden(game->name))
            continue;
        co_return ActivitySnapshot{QStringLiteral("process:") + process, game->name};
    }
    co_return std::nullopt;
}

// ---- ActivityArbiter ------------------------------------------------------------------------

void ActivityArbiter::add(ActivityProvider *provider)
{
    // Providers have to be added before start, which subscribes to those present at that moment.
    // The arbiter keeps plain pointers, so a provider must outlive its use here.
    if (provider && provider->isAvailable())
        m_providers << provider;
}

void ActivityArbiter::start()
{
    for (ActivityProvider *provider : std::as_const(m_providers)) {
        const QString id = provider->id();
        m_subscriptions << provider->watch().listen(
            this, [this, id](const MaybeSnapshot &snapshot) { onSnapshot(id, snapshot); });
    }
}

void ActivityArbiter::stop()
{
    for (reactive::Subscription &subscription : m_subscriptions)
        subscription.cancel();
    m_subscriptions.clear();
}

void ActivityArbiter::dispose()
{
    stop();
    m_closed = true;
}

void ActivityArbiter::onSnapshot(const QString &id, const MaybeSnapshot &snapshot)
{
    m_latest.insert(id, snapshot);
    const MaybeSnapshot next = winner();
    // An empty m_lastEmitted could mean "no game" or "nothing sent yet". The flag tells them
    // apart, so the first result goes out even when it is empty.
    if (m_hasEmitted && next == m_lastEmitted)
        return;
    m_hasEmitted = true;
    m_lastEmitted = next;
    if (!m_closed)
        m_snapshots.add(next);
}

MaybeSnapshot ActivityArbiter::winner() const
{
    MaybeSnapshot best;
    int bestRank = 0;
    for (const ActivityProvider *provider : m_providers) {
        const MaybeSnapshot latest = m_latest.value(provider->id());
        if (!latest)
            continue;
        // Only a higher rank replaces the current best, so between equal ranks the provider added
        // first wins. Testing for an empty best lets the first snapshot win at any rank, even zero
        // or below.
        if (!best || provider->specificity() > bestRank) {
            best = latest;
            bestRank = provider->specificity();
        }
    }
    return best;
}

// ---- ActivityReporter -----------------------------------------------------------------------

ActivityReporter::ActivityReporter(SnapshotStream &source, Publish publish, TimerSource &timers, Options options)
    : m_source(source), m_publish(std::move(publish)), m_timers(timers), m_options(options)
{}

ActivityReporter::~ActivityReporter()
{
    if (m_subscription)
        m_subscription->cancel();
    cancelTimer();
}

void ActivityReporter::start()
{
    // A stopped reporter does not start again; the service builds a new one for each run.
    if (m_subscription || m_stopped)
        return;
    m_subscription = m_source.listen(this, [this](const MaybeSnapshot &snapshot) { onSnapshot(snapshot); });
}

void ActivityReporter::cancelTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void ActivityReporter::onSnapshot(const MaybeSnapshot &snapshot)
{
    if (m_stopped)
        return;
    const auto keyOf = [](const MaybeSnapshot &s) { return s ? std::optional<QString>(s->gameKey) : std::nullopt; };
    // A change of game, including from or to none, is sent at once. A change within the same game
    // waits for the settling time, and a timer that is already running stays, since drainTask
    // reads m_latest when it fires and so sends the newest state.
    const bool gameChanged = !m_hasLatest || keyOf(m_latest) != keyOf(snapshot);
    m_latest = snapshot;
    m_hasLatest = true;
    // A new snapshot gets the full number of attempts again, whatever happened to the one before
    // it.
    m_failures = 0;
    if (gameChanged) {
        cancelTimer();
        drain();
    } else if (!m_timer) {
        m_timer = m_timers.start(this, m_options.settle, [this] {
            m_timer.reset();
            drain();
        });
    }
}

void ActivityReporter::drain()
{
    async::detach(this, drainTask(), "ActivityReporter publish");
}

QCoro::Task<> ActivityReporter::drainTask()
{
    // One drain runs at a time. A second call can simply return, because the running loop compares
    // m_latest again after each success and sends whatever has arrived meanwhile.
    if (m_draining || m_stopped || !m_hasLatest)
        co_return;
    m_draining = true;
    auto inFlight = std::make_shared<async::CompletionSignal>();
    m_inFlight = inFlight;
    async::OwnerGuard guard(this);
    while (!m_stopped) {
        if (m_hasPublished && m_latest == m_lastPublished)
            break;
        // m_latest may change during the co_await, so the copy records what was really sent; it
        // becomes m_lastPublished afterwards.
        const MaybeSnapshot sending = m_latest;
        // Set before the call, because a publish that fails may still have taken effect. It is
        // cleared again only after an empty snapshot was published without an error.
        if (sending)
            m_mayShowGame = true;
        auto publishing = caught([this, &sending] { return m_publish(sending); });
        const Caught<void> published = co_await std::move(publishing);
        const std::exception_ptr error = published.error;
        // The owner is gone here, so only the locals in this frame may be used; the shared signal
        // still has to complete for whoever waits on it.
        if (!guard) {
            inFlight->complete();
            co_return;
        }
        if (!error) {
            m_failures = 0;
            m_lastPublished = sending;
            m_hasPublished = true;
            if (!sending)
                m_mayShowGame = false;
            continue;
        }
        ++m_failures;
        qCInfo(lcActivity).noquote()
            << QStringLiteral("ActivityReporter: publish failed (attempt %1): %2").arg(m_failures).arg(failure(error));
        if (m_stopped)
            break;
        // The limit applies to showing a game. An empty snapshot is retried without limit, so that
        // an ended game does not stay on display. After giving up no timer is left, and a new
        // snapshot starts the attempts afresh.
        if (sending && m_failures >= m_options.attemptLimit) {
            m_draining = false;
            inFlight->complete();
            co_return;
        }
        // A snapshot that came in during the publish may have started the settling timer; the
        // retry replaces it and will send the latest state anyway.
        cancelTimer();
        // The delay grows with the failures in a row: one, two, three and then four times
        // retryBase, so the fifth failure waits no longer than the fourth.
        const int factor = std::clamp(m_failures, 1, 4);
        m_timer = m_timers.start(this, m_options.retryBase * factor, [this] {
            m_timer.reset();
            drain();
        });
        // Cleared before the signal completes, so whoever is woken by it finds no drain in
        // progress. If it stayed set, the retry's drain would return at once.
        m_draining = false;
        inFlight->complete();
        co_return;
    }
    m_draining = false;
    inFlight->complete();
}

QCoro::Task<> ActivityReporter::stop()
{
    // Set first, so that a publish in progress is the loop's last and no snapshot, timer or drain
    // begins another while this waits.
    m_stopped = true;
    if (m_subscription)
        m_subscription->cancel();
    cancelTimer();
    async::OwnerGuard guard(this);
    const std::shared_ptr<async::CompletionSignal> inFlight = m_inFlight;
    if (m_draining && inFlight && !inFlight->isDone()) {
        // The gate opens when the publish in progress ends or when inFlightWait has passed,
        // whichever is first, so a publish that hangs cannot hold up the stop. It is also the
        // context of the connection and the timer, which therefore end with it.
        auto gate = std::make_shared<async::CompletionSignal>();
        QObject::connect(inFlight.get(), &async::CompletionSignal::completed, gate.get(),
                         [g = gate.get()] { g->complete(); });
        const auto limit = m_timers.start(gate.get(), m_options.inFlightWait, [g = gate.get()] { g->complete(); });
        co_await gate->wait();
        limit->cancel();
        if (!guard)
            co_return;
    }
    // Needed only if a game may still be on display. This last clear is tried once; a failure is
    // logged and leaves m_mayShowGame set.
    if (m_mayShowGame) {
        auto clearing = caught([this] { return m_publish(std::nullopt); });
        const Caught<void> cleared = co_await std::move(clearing);
        if (cleared.error)
            activityLog(QStringLiteral("ActivityReporter: final clear failed: ") + failure(cleared.error));
        else if (guard)
            m_mayShowGame = false;
        if (!guard)
            co_return;
    }
    m_lastPublished = std::nullopt;
}

// ---- play-time ledger -----------------------------------------------------------------------

namespace playtime {

Ledger readLedger(const std::optional<Json> &stored, const QDateTime &now)
{
    Ledger out;
    if (!stored)
        return out;
    std::optional<Json> root;
    // The ledger may be stored as JSON text, the form recordPlaytime writes, or directly as an
    // object. Anything else reads as an empty ledger.
    if (const auto textValue = json::text(*stored)) {
        if (textValue->isEmpty())
            return out;
        root = json::parse(textValue->toUtf8());
    } else {
        root = *stored;
    }
    if (!root || !root->is_object())
        return out;
    for (auto it = root->begin(); it != root->end(); ++it) {
        // A damaged entry is skipped by itself, so the other games keep their time.
        if (!it->is_object())
            continue;
        const Json *seen = json::member(*it, "seen");
        const Json *min = json::member(*it, "min");
        if (!seen || !min || !min->is_number())
            continue;
        const auto seenText = json::text(*seen);
        if (!seenText)
            continue;
        const auto lastSeen = parseSeen(*seenText);
        // An entry exactly kKeepSeconds old still stays, and one dated in the future has a
        // negative age and stays too. Since recordPlaytime writes back what was read here, the
        // next booking removes dropped entries from storage as well.
        if (!lastSeen || lastSeen->secsTo(now) > kKeepSeconds)
            continue;
        out.emplace_back(QString::fromStdString(it.key()), PlaytimeEntry{*lastSeen, min->get<double>()});
    }
    return out;
}

Json encodeLedger(const Ledger &ledger)
{
    Json out = Json::object();
    // The time is written as local time without an offset, and parseSeen reads such a text as
    // local time again.
    for (const auto &[game, entry] : ledger)
        out[game.toStdString()] =
            Json{{"min", entry.minutes}, {"seen", entry.lastSeen.toLocalTime().toString(QLatin1String(kSeenFormat))}};
    return out;
}

} // namespace playtime

// ---- ActivityService ------------------------------------------------------------------------

ActivityService::ActivityService(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_native(std::make_shared<activity::ProcActivityNative>()),
      m_library(m_services.preferences)
{}

ActivityService::~ActivityService() = default;

Preferences &ActivityService::prefs() const
{
    return m_services.preferences();
}

bool ActivityService::isEnabled() const
{
    const auto value = prefs().value(QString::fromLatin1(kEnabledKey));
    // The setting counts as on unless a real false is stored; a missing value or one of another
    // type leaves detection enabled.
    return !value || !value->is_boolean() || value->get<bool>();
}

void ActivityService::setEnabled(bool enabled)
{
    if (!prefs().setValue(QString::fromLatin1(kEnabledKey), enabled))
        activityLog(QStringLiteral("ActivityService: the setting could not be saved; it holds for this run"));
}

QCoro::Task<> ActivityService::loadLists()
{
    std::vector<std::function<QCoro::Task<>()>> loads;
    loads.emplace_back([this] { return m_allowlist.load(); });
    loads.emplace_back([this] { return m_library.load(); });
    // The limit equals the number of loads, so the two may run side by side; both have to end
    // before the caller goes on.
    co_await async::runLimited(std::move(loads), 2);
}

QCoro::Task<> ActivityService::start()
{
    if (m_services.mode.offgrid())
        co_return;
    if (!isEnabled())
        co_return;
    if (!m_publish) {
        activityLog(QStringLiteral("ActivityService: nothing publishes activity yet; detection stays off"));
        co_return;
    }
    async::OwnerGuard guard(this);
    co_await stop();
    if (!guard)
        co_return;
    // stop and start both raise the number, so a start that was overtaken while loading can tell.
    // If a first start holds 2, a second one raises it to 3 in stop and to 4 here, and the first
    // then gives up without building a second chain.
    const quint64 generation = ++m_generation;
    co_await loadLists();
    if (!guard || generation != m_generation)
        co_return;

    m_scan = std::make_unique<ProcessScanProvider>(*this);
    m_log = std::make_unique<RobloxLogProvider>();
    m_arbiter = std::make_unique<ActivityArbiter>();
    m_arbiter->add(m_scan.get());
    m_arbiter->add(m_log.get());
    // The reporter gets a reference to the arbiter's stream, so the arbiter has to exist first.
    m_reporter = std::make_unique<ActivityReporter>(m_arbiter->snapshots(), m_publish, m_services.timers);
    m_reporter->start();
    // The hook can be called after the reporter has been deleted; the QPointer is then null and
    // the answer is false.
    if (m_liveHookSink)
        m_liveHookSink([reporter = QPointer<ActivityReporter>(m_reporter.get())] {
            return reporter && reporter->hasPublishedLive();
        });
    // Comes last, so that the reporter is already listening when the providers deliver their first
    // snapshot.
    m_arbiter->start();
}

QCoro::Task<> ActivityService::stop()
{
    ++m_generation;
    if (m_liveHookSink && m_reporter)
        m_liveHookSink({});
    // The arbiter goes before the providers because it holds plain pointers to them and
    // subscriptions to their streams.
    if (m_arbiter)
        m_arbiter->dispose();
    m_arbiter.reset();
    if (m_scan)
        m_scan->dispose();
    m_scan.reset();
    if (m_log)
        m_log->dispose();
    m_log.reset();
    // Moved out of the member before the co_await, so a start or stop that runs meanwhile finds no
    // reporter and does not stop this one twice.
    std::unique_ptr<ActivityReporter> reporter = std::move(m_reporter);
    if (!reporter)
        co_return;
    // The reporter outlives this service's frame if the service goes first; it is freed once stopped.
    ActivityReporter *stopping = reporter.release();
    co_await stopping->stop();
    stopping->deleteLater();
}

QCoro::Task<QStringList> ActivityService::runningProcessNames()
{
    // The local pointer keeps the back end alive during the call even if the service goes away. No
    // member is used after the co_await, so no owner guard is needed.
    const std::shared_ptr<activity::ActivityNative> native = m_native;
    auto listing = caught([&] { return native->invokeMethod(QStringLiteral("getRunningProcessNames"), Json()); },
                          [](const Json &answer) {
                              QStringList out;
                              if (answer.is_array())
                                  for (const Json &item : answer)
                                      out << asText(item);
                              return out;
                          });
    const Caught<QStringList> listed = co_await std::move(listing);
    // A failure ends as an empty list, so a process scan then finds no game instead of reporting
    // an error.
    if (listed.error) {
        qCDebug(lcActivity).noquote() << "ActivityService: process list failed:" << failure(listed.error);
        co_return QStringList();
    }
    co_return *listed.value;
}

QCoro::Task<QList<ProcessRecord>> ActivityService::windowedProcesses()
{
    const std::shared_ptr<activity::ActivityNative> native = m_native;
    async::OwnerGuard guard(this);
    auto listing = caught([&] { return native->invokeMethod(QStringLiteral("getWindowedProcesses"), Json()); },
                          [](const Json &answer) {
                              QList<ProcessRecord> out;
                              if (answer.is_array())
                                  for (const Json &item : answer) {
                                      if (!item.is_object())
                                          continue;
                                      const Json *process = json::member(item, "process");
                                      const QString processText = process ? asText(*process) : QString();
                                      // A window without a process name is of no use for matching
                                      // a game and is left out; a missing title just becomes
                                      // empty.
                                      if (processText.trimmed().isEmpty())
                                          continue;
                                      const Json *title = json::member(item, "title");
                                      out << ProcessRecord{processText, title ? asText(*title) : QString()};
                                  }
                              return out;
                          });
    const Caught<QList<ProcessRecord>> listed = co_await std::move(listing);
    if (listed.error)
        qCDebug(lcActivity).noquote() << "ActivityService: window list failed:" << failure(listed.error);
    QList<ProcessRecord> out = listed.value.value_or(QList<ProcessRecord>());
    // When the window list fails or is empty, the plain process names stand in for it with empty
    // titles. ProcActivityNative always takes this way, since it throws for the window list. The
    // guard matters because the next call uses this object.
    if (!out.isEmpty() || !guard)
        co_return out;
    const QStringList names = co_await runningProcessNames();
    for (const QString &name : names)
        out << ProcessRecord{name, QString()};
    co_return out;
}

QCoro::Task<QHash<QString, QString>> ActivityService::gamesAmongWindows(QStringList windowIds)
{
    QHash<QString, QString> out;
    if (windowIds.isEmpty())
        co_return out;
    const std::shared_ptr<activity::ActivityNative> native = m_native;
    async::OwnerGuard guard(this);
    // Logs a failure; true when there was one.
    const auto ownersFailed = [](std::exception_ptr error) {
        if (error)
            qCDebug(lcActivity).noquote() << "ActivityService: window owners failed:" << failure(error);
        return bool(error);
    };
    Json ids = Json::array();
    for (const QString &id : windowIds)
        ids.push_back(id);
    auto asking = caught([&] { return native->invokeMethod(QStringLiteral("getWindowProcessNames"), ids); });
    const Caught<Json> answer = co_await std::move(asking);
    // The error is tested first because the value is read only after a call that succeeded. An
    // empty answer also returns here, before the lists are loaded for nothing.
    if (ownersFailed(answer.error) || !guard || !answer.value->is_object() || answer.value->empty())
        co_return out;
    auto loading = caught(loadLists());
    const Caught<void> loaded = co_await std::move(loading);
    if (ownersFailed(loaded.error) || !guard)
        co_return out;
    // Windows whose process is not a known game get no entry, so the result may be smaller than
    // the list of ids.
    for (auto it = answer.value->begin(); it != answer.value->end(); ++it)
        if (const auto game = gameForProcess(asText(*it)))
            out.insert(QString::fromStdString(it.key()), game->name);
    co_return out;
}

std::optional<GameRecord> ActivityService::gameForProcess(const QString &processName) const
{
    const QString process = games::normalizeProcessName(processName);
    if (process.isEmpty())
        return std::nullopt;
    // The allowlist is asked first, so its record wins when the user's library also knows the
    // process. A library match carries a name and leaves the record's first field empty.
    const auto it = m_allowlist.games().constFind(process);
    if (it != m_allowlist.games().constEnd())
        return *it;
    if (const auto name = m_library.nameFor(process))
        return GameRecord{std::nullopt, *name};
    return std::nullopt;
}

void ActivityService::recordPlaytime(const QString &gameName)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_services.clock.nowMs());
    // The whole ledger is read, changed and written back with no co_await in between, so two
    // bookings on this thread cannot overwrite each other's time.
    playtime::Ledger ledger = playtime::readLedger(prefs().value(QString::fromLatin1(playtime::kPreferenceKey)), now);
    const auto at = std::find_if(ledger.begin(), ledger.end(), [&](const auto &e) { return e.first == gameName; });
    // Every call adds one scan's worth of minutes, however long ago the last one was, so the total
    // depends on the scan running at its regular interval.
    if (at != ledger.end())
        at->second = PlaytimeEntry{now, at->second.minutes + playtime::kMinutesPerScan};
    else
        ledger.emplace_back(gameName, PlaytimeEntry{now, playtime::kMinutesPerScan});
    if (!prefs().setValue(QString::fromLatin1(playtime::kPreferenceKey),
                          json::dumpText(playtime::encodeLedger(ledger))))
        activityLog(
            QStringLiteral("ActivityService: playtime write failed: the preferences file could not be written"));
}

QList<PlaytimeRecord> ActivityService::recentPlaytime() const
{
    QList<PlaytimeRecord> out;
    for (const auto &[game, entry] : playtime::readLedger(prefs().value(QString::fromLatin1(playtime::kPreferenceKey)),
                                                          QDateTime::fromMSecsSinceEpoch(m_services.clock.nowMs()))) {
        // Rounding comes before the test, so 0.4 minutes is left out and 0.5 shows as 1. The cap
        // of 2e9 keeps the conversion within the range of int.
        const double rounded = std::round(entry.minutes);
        if (rounded > 0 && std::isfinite(rounded))
            out << PlaytimeRecord{game, int(std::min(rounded, 2e9))};
    }
    // A stable sort keeps games with equal minutes in the order of the ledger.
    std::stable_sort(out.begin(), out.end(),
                     [](const PlaytimeRecord &a, const PlaytimeRecord &b) { return a.minutes > b.minutes; });
    return out;
}
