#pragma once
// Game activity: which known game is running on this computer, published as the user's activity
// so friends see it, and the local ledger of play time.
//
// The pipeline: providers each report their latest guess (a snapshot or none); the arbiter picks
// one winner and passes on only changes; the reporter publishes the winner with a settle delay for
// renames and retries for failures. ActivityService owns the pipeline and the two game lists.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/services/activity/activity_native.h"
#include "core/services/games/game_lists.h"

class ActivityService;
class AppModeState;
class Preferences;

// The detected game: "process:" + the normalised process name, and the game's display name.
struct ActivitySnapshot
{
    QString gameKey;
    QString activityName;
    bool operator==(const ActivitySnapshot &) const = default;
};
size_t qHash(const ActivitySnapshot &snapshot, size_t seed = 0) noexcept;

using MaybeSnapshot = std::optional<ActivitySnapshot>;
using SnapshotStream = reactive::Broadcast<MaybeSnapshot>;

// A source of snapshots. Its stream carries its latest guess each time it has one (none: nothing
// detected); after dispose() nothing more is added.
class ActivityProvider : public QObject
{
    Q_OBJECT
public:
    virtual QString id() const = 0;
    virtual int specificity() const = 0; // the higher wins
    virtual bool isAvailable() const = 0;
    virtual SnapshotStream &watch() = 0;
    virtual void dispose() = 0;
    bool isClosed() const { return m_closed; }

protected:
    void emitSnapshot(const MaybeSnapshot &snapshot)
    {
        if (!m_closed)
            m_output.add(snapshot);
    }
    SnapshotStream m_output;
    bool m_closed = false;
};

// Scans the running processes every 45 s (and once right after watch()) for a known game.
class ProcessScanProvider final : public ActivityProvider
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{45000};
    explicit ProcessScanProvider(ActivityService &service) : m_service(service) {}

    QString id() const override { return QStringLiteral("process"); }
    int specificity() const override { return 10; }
    bool isAvailable() const override { return true; }
    SnapshotStream &watch() override;
    void dispose() override;

    // One scan: the first running process that names a game that is not hidden. Every known
    // game met up to it gets one scan interval of play time, hidden ones included.
    QCoro::Task<MaybeSnapshot> pollOnce();

private:
    void schedule();
    QCoro::Task<> tick();

    ActivityService &m_service;
    std::shared_ptr<TimerHandle> m_timer;
};

// The place of a log-file reader of one game's launcher; nothing to read on this platform, so it
// reports itself unavailable and never adds a snapshot.
class RobloxLogProvider final : public ActivityProvider
{
    Q_OBJECT
public:
    QString id() const override { return QStringLiteral("roblox"); }
    int specificity() const override { return 20; }
    bool isAvailable() const override { return false; }
    SnapshotStream &watch() override
    {
        m_closed = true;
        return m_output;
    }
    void dispose() override { m_closed = true; }
};

// Picks one winner among the providers' latest snapshots and passes on changes of the winner.
class ActivityArbiter : public QObject
{
    Q_OBJECT
public:
    // Providers are not owned; unavailable ones are not added.
    void add(ActivityProvider *provider);
    void start();
    void stop();
    void dispose();
    SnapshotStream &snapshots() { return m_snapshots; }

private:
    void onSnapshot(const QString &id, const MaybeSnapshot &snapshot);
    MaybeSnapshot winner() const;

    QList<ActivityProvider *> m_providers;
    QHash<QString, MaybeSnapshot> m_latest;
    QList<reactive::Subscription> m_subscriptions;
    SnapshotStream m_snapshots;
    bool m_closed = false;
    bool m_hasEmitted = false;
    MaybeSnapshot m_lastEmitted;
};

// Publishes the winner: a change of game at once, a rename of the same game after a settle delay,
// failures retried after 10, 20, 30, then every 40 s. A game that failed four times in a row is
// given up until the winner changes; a clear is retried without end.
class ActivityReporter : public QObject
{
    Q_OBJECT
public:
    using Publish = std::function<QCoro::Task<>(MaybeSnapshot)>;
    struct Options
    {
        std::chrono::milliseconds retryBase{10000};
        std::chrono::milliseconds settle{5000};
        int attemptLimit = 4;
        // How long stop() waits for a publish already under way before it clears.
        std::chrono::milliseconds inFlightWait{1000};
    };

    // Settles, retries and the stop's wait run on `timers` (not owned; it must outlive the reporter).
    ActivityReporter(SnapshotStream &source, Publish publish, TimerSource &timers, Options options);
    ActivityReporter(SnapshotStream &source, Publish publish, TimerSource &timers)
        : ActivityReporter(source, std::move(publish), timers, Options{})
    {}
    ~ActivityReporter() override;

    void start();
    // Stops for good. A publish under way is waited for (at most inFlightWait); then, when a game
    // may have reached the server (published, or its publish failed or did not end), one clear
    // is sent, so the server never shows a game after detection stopped.
    QCoro::Task<> stop();

    // Whether the last publish that went through named a game.
    bool hasPublishedLive() const { return m_hasPublished && m_lastPublished.has_value(); }
    int failures() const { return m_failures; }

private:
    void onSnapshot(const MaybeSnapshot &snapshot);
    void drain();
    QCoro::Task<> drainTask();
    void cancelTimer();

    SnapshotStream &m_source;
    Publish m_publish;
    TimerSource &m_timers;
    Options m_options;
    std::optional<reactive::Subscription> m_subscription;
    std::shared_ptr<TimerHandle> m_timer;
    MaybeSnapshot m_latest;
    bool m_hasLatest = false;
    MaybeSnapshot m_lastPublished;
    bool m_hasPublished = false;
    bool m_draining = false;
    bool m_stopped = false;
    int m_failures = 0;
    // A game was sent (whatever came of it) and no clear has gone through since.
    bool m_mayShowGame = false;
    std::shared_ptr<async::CompletionSignal> m_inFlight;
};

// One entry of the play-time ledger.
struct PlaytimeEntry
{
    QDateTime lastSeen;
    double minutes = 0;
};
// A game and its whole minutes played in the last 30 days.
struct PlaytimeRecord
{
    QString game;
    int minutes = 0;
    bool operator==(const PlaytimeRecord &) const = default;
};

namespace playtime {
inline constexpr char kPreferenceKey[] = "game_playtime_minutes";
inline constexpr qint64 kKeepSeconds = 30 * 24 * 3600;
inline constexpr double kMinutesPerScan = 0.75; // one 45 s scan
using Ledger = std::vector<std::pair<QString, PlaytimeEntry>>;
// The stored ledger without entries that are malformed or last seen more than 30 days before `now`.
Ledger readLedger(const std::optional<Json> &stored, const QDateTime &now);
// The ledger as stored: {"<game>": {"min": minutes, "seen": local ISO 8601 date-time}}.
Json encodeLedger(const Ledger &ledger);
} // namespace playtime

class ActivityService : public QObject
{
    Q_OBJECT
public:
    static constexpr char kEnabledKey[] = "share_game_activity";

    // What detection runs on: the program's timers, clock and mode, and its preferences as they
    // are now (tests replace them).
    struct Services
    {
        TimerSource &timers;
        const Clock &clock;
        const AppModeState &mode;
        std::function<Preferences &()> preferences;
    };

    explicit ActivityService(Services services, QObject *parent = nullptr);
    ~ActivityService() override;

    // Starts (or restarts) detection, unless in offgrid mode, switched off, or nothing to publish
    // with.
    QCoro::Task<> start();
    // Stops detection and clears a published game; completes when the reporter has stopped.
    virtual QCoro::Task<> stop();
    bool isRunning() const { return bool(m_reporter); }

    // The "share_game_activity" preference (on when absent).
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // What publishes a snapshot to the server (the presence service's activity record); fails by
    // throwing. Without one, detection does not start.
    void setPublisher(ActivityReporter::Publish publish) { m_publish = std::move(publish); }
    // Receives the activity-live hook when detection starts and an empty function when it stops.
    using LiveHookSink = std::function<void(std::function<bool()>)>;
    void setLiveHookSink(LiveHookSink sink) { m_liveHookSink = std::move(sink); }
    // The native side of "vebrin/activity" (default: process names from /proc, no windows).
    void setNative(std::shared_ptr<activity::ActivityNative> native) { m_native = std::move(native); }

    GameAllowlist &allowlist() { return m_allowlist; }
    GameLibrary &library() { return m_library; }
    ActivityReporter *reporter() const { return m_reporter.get(); }
    ProcessScanProvider *scanProvider() const { return m_scan.get(); }

    // Process lists. Each answers an empty result on any failure.
    QCoro::Task<QStringList> runningProcessNames();
    QCoro::Task<QList<ProcessRecord>> windowedProcesses();
    QCoro::Task<QHash<QString, QString>> gamesAmongWindows(QStringList windowIds);
    // The game a process names, from the loaded allowlist, else the loaded library.
    std::optional<GameRecord> gameForProcess(const QString &processName) const;
    // Loads both game lists.
    QCoro::Task<> loadLists();

    // Play time: one scan interval for `gameName`, and the totals of the last 30 days.
    void recordPlaytime(const QString &gameName);
    QList<PlaytimeRecord> recentPlaytime() const;

    TimerSource &timers() const { return m_services.timers; }

private:
    Preferences &prefs() const;

    Services m_services;
    std::shared_ptr<activity::ActivityNative> m_native;
    GameAllowlist m_allowlist;
    GameLibrary m_library;
    ActivityReporter::Publish m_publish;
    LiveHookSink m_liveHookSink;
    quint64 m_generation = 0;
    std::unique_ptr<ProcessScanProvider> m_scan;
    std::unique_ptr<RobloxLogProvider> m_log;
    std::unique_ptr<ActivityArbiter> m_arbiter;
    std::unique_ptr<ActivityReporter> m_reporter;
};
