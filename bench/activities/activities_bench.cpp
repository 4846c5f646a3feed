// Figures for the games beside a voice room, offscreen, on the program's web window module:
//   - post to page: a message posted to the port until the page's receive function runs (wall
//     time, p95 over 200 posts 20 ms apart);
//   - idle drain: an open window with an idle page, polled every 33 ms for 10 s: processor time
//     of all threads of this process and of the web engine's processes, as a share of one core;
//   - 25 players with hats and weapons: until every picture is drawn (on workers; wall time and
//     processor time of all threads), the longest the UI thread was held at once (a list made
//     again with its JSON at every picture that came), and the list again from the caches;
//   - reopen to "init": the window closed and opened again until the new page has its "init";
//   - peer round trip: two pages over one room (in process, without the media server), a message
//     to the other page and its answer back (wall time, p50 over 50).
// Run: QT_QPA_PLATFORM=offscreen build-bench/bench/activities/bench_activities
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "../support/build_kind.h"
#include "../support/figure.h"
#include "../support/process_time.h"
#include "core/activities/activity_adapter.h"
#include "core/activities/activity_controller.h"
#include "core/activities/activity_window.h"
#include "core/activities/activity_window_module.h"
#include "core/base/clock.h"
#include "core/voice_view/bubble_link.h"
#include "features/voice/activities/activity_players.h"

using namespace activities;

namespace {

// The bench's page: it answers "init" with "inited", keeps when each "bench" message arrived
// (against the time the host stamped on it), answers a peer's ping with a pong and keeps the
// round trip of its own pings.
constexpr const char *kPage = R"(<!DOCTYPE html><html><body><script>
const post = (m) => window.VebrinActivity.postMessage(JSON.stringify(m));
const now = () => performance.timeOrigin + performance.now();
window.lat = []; window.rtt = []; const sentAt = {};
window.vebrinActivityReceive = (text) => {
  const at = now();
  const value = JSON.parse(text);
  for (const m of (Array.isArray(value) ? value : [value])) {
    if (m.t === 'x' && m.name === 'bench') lat.push(at - m.at);
    else if (m.t === 'init') post({t: 'x', name: 'inited'});
    else if (m.t === 'net.recv') {
      const d = JSON.parse(m.data);
      if (d.ping !== undefined) post({t: 'net.send', data: JSON.stringify({pong: d.ping}), reliable: true});
      else if (d.pong !== undefined) rtt.push(at - sentAt[d.pong]);
    }
  }
};
window.ping = (n) => { sentAt[n] = now(); post({t: 'net.send', data: JSON.stringify({ping: n}), reliable: true}); };
post({t: 'ready'});
</script></body></html>)";

double wallMs()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) /
           1000.0;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return benchsupport::kMissing;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Every process below this one (the web engine's), by their parent ids.
QList<qint64> descendants()
{
    QHash<qint64, qint64> parent;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parent.insert(pid, fields[1].toLongLong());
    }
    QList<qint64> out{qint64(::getpid())};
    for (qsizetype i = 0; i < out.size(); ++i)
        for (auto it = parent.cbegin(); it != parent.cend(); ++it)
            if (it.value() == out[i])
                out << it.key();
    return out.mid(1);
}

double cpuOf(const QList<qint64> &pids)
{
    double sum = 0;
    for (qint64 pid : pids)
        sum += std::max(0.0, benchsupport::cpuSecondsOf(pid));
    return sum;
}

class BenchAdapter final : public ActivityAdapter
{
public:
    void onX(const QString &name, const Json &) override
    {
        if (name == QLatin1String("inited"))
            ++inits;
    }
    int inits = 0;
};

// One end of the room's data topic; what it sends reaches the other end from its identity.
class PairedLink final : public voice_view::ActivityLink
{
public:
    explicit PairedLink(QString identity) : m_identity(std::move(identity)) {}
    void send(const QString &text, bool) override
    {
        if (other && other->m_receiver)
            other->m_receiver(m_identity, text);
    }
    void setReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    void close() override { m_receiver = nullptr; }
    PairedLink *other = nullptr;

private:
    QString m_identity;
    Receiver m_receiver;
};

// A page window with its controller, as the activity view runs one.
struct Game
{
    Game(ActivityWindowHost &host, TimerSource &timers, const QString &me, std::unique_ptr<PairedLink> link)
        : window(&host, timers, port, {QStringLiteral("Bench"), QStringLiteral("bench")})
    {
        ActivityController::Options o;
        o.activity = QStringLiteral("chess");
        controller = std::make_unique<ActivityController>(o, adapter, port);
        controller->setLink(std::move(link), me);
        ActivityPlayer self;
        self.id = me;
        self.name = me;
        self.avatar = QStringLiteral("data:,");
        controller->setSelf(self);
    }
    ~Game() { controller->dispose(); }
    std::optional<QString> evaluate(ActivityWindow *w, const QString &script)
    {
        std::optional<std::optional<QString>> result;
        w->evaluate(script, [&result](std::optional<QString> r) { result = r; });
        spinUntil([&] { return result.has_value(); }, 5000);
        return result ? *result : std::nullopt;
    }
    ActivityPort port;
    BenchAdapter adapter;
    std::unique_ptr<ActivityController> controller;
    ActivityWindowLink window;
};

// Hands out the real windows and keeps the newest.
class TapHost final : public ActivityWindowHost
{
public:
    explicit TapHost(ActivityWindowHost &real) : m_real(real) {}
    void open(const ActivityWindowConfig &config, Opened opened) override
    {
        m_real.open(config, [this, opened = std::move(opened)](std::unique_ptr<ActivityWindow> w) {
            last = w.get();
            opened(std::move(w));
        });
    }
    ActivityWindow *last = nullptr;

private:
    ActivityWindowHost &m_real;
};

std::vector<double> numbers(const std::optional<QString> &text)
{
    std::vector<double> out;
    const auto value = text ? json::parse(text->toUtf8()) : std::nullopt;
    if (value && value->is_array())
        for (const Json &v : *value)
            if (v.is_number())
                out.push_back(v.get<double>());
    return out;
}

void players()
{
    static const char *kHats[] = {"fedora", "sombrero",  "stetson",    "top_hat", "beret",  "cap", "cat_ears",
                                  "crown",  "party_hat", "graduation", "beanie",  "wizard", "halo"};
    static const char *kWeapons[] = {"wooden_sword", "dagger", "sword", "spear", "axe", "katana", "trident"};
    QList<ActivityPerson> persons;
    for (int i = 0; i < 25; ++i) {
        ActivityPerson p;
        p.id = QStringLiteral("u%1").arg(i);
        p.name = QStringLiteral("Member %1").arg(i);
        p.color = QColor::fromHsv((i * 37) % 360, 160, 220);
        p.hatId = QString::fromLatin1(kHats[i % std::size(kHats)]);
        p.tint = HatTint{QColor::fromHsv((i * 53) % 360, 200, 230), QColor::fromHsv((i * 97) % 360, 200, 120)};
        p.weaponId = QString::fromLatin1(kWeapons[i % std::size(kWeapons)]);
        persons << p;
    }
    // As the activity view does: every picture that comes makes the list again and its JSON.
    double longest = 0, buildLongest = 0;
    int lists = 0;
    QList<ActivityPlayer> latest;
    ActivityPlayers *cache = nullptr;
    const auto list = [&] {
        // Processor time of the UI thread: what a busy machine's preemption adds is not the code's.
        const double held = threadCpuMs();
        latest = cache->build(persons);
        buildLongest = std::max(buildLongest, threadCpuMs() - held);
        const std::string text = json::dump(activityPlayersJson(latest)).toStdString();
        ++lists;
        longest = std::max(longest, threadCpuMs() - held);
        return text.size();
    };
    ActivityPlayers players([&] { list(); });
    cache = &players;
    const double cpu0 = benchsupport::cpuSecondsOf(::getpid());
    QElapsedTimer since;
    since.start();
    list();
    const auto complete = [&] {
        if (latest.size() != 25)
            return false;
        for (const ActivityPlayer &p : latest)
            if (!p.hat || !p.weapon)
                return false;
        return true;
    };
    spinUntil([&] { return complete() && !players.drawing(); }, 20000);
    const double builtMs = double(since.nsecsElapsed()) / 1e6;
    const double cpuMs = (benchsupport::cpuSecondsOf(::getpid()) - cpu0) * 1000.0;
    const QList<ActivityPlayer> first = latest;
    const double cached0 = threadCpuMs();
    const QList<ActivityPlayer> again = players.build(persons);
    const double cachedCpu = threadCpuMs() - cached0;
    std::printf("players: 25 with hats and weapons %s in %.0f ms (%.0f ms of processor time, all threads), %d lists;"
                " same list again: %s\n",
                complete() ? "drawn" : "NOT drawn", builtMs, cpuMs, lists, again == first ? "equal" : "DIFFERENT");
    benchsupport::figure("players_25_built_wall", complete() ? builtMs : benchsupport::kMissing, "ms", "<=500");
    benchsupport::figure("players_25_built_cpu", cpuMs, "ms", "-");
    std::printf("players: the longest list alone %.2f ms, with its JSON %.2f ms\n", buildLongest, longest);
    benchsupport::figure("players_25_ui_blocked", longest, "ms", "<=8");
    benchsupport::figure("players_25_cached_cpu", cachedCpu, "ms", "<=1");
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    benchsupport::printBuildKind();
    std::printf("figures: processor time unless named wall\n");
    players();

    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bench"));
    QFile page(root.filePath(QStringLiteral("bench/index.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write(kPage) < 0)
        return 1;
    page.close();
    ModuleWindowHost module(QStringLiteral(VEBRIN_ACTIVITY_MODULE_PATH), root.path());
    TapHost host(module);
    const std::unique_ptr<TimerSource> timers = makeQtTimerSource();

    auto linkA = std::make_unique<PairedLink>(QStringLiteral("a"));
    auto linkB = std::make_unique<PairedLink>(QStringLiteral("b"));
    linkA->other = linkB.get();
    linkB->other = linkA.get();
    Game a(host, *timers, QStringLiteral("a"), std::move(linkA));
    a.window.launch();
    if (!spinUntil([&] { return a.adapter.inits == 1; }, 60000)) {
        std::printf("the page did not start\n");
        return 1;
    }
    ActivityWindow *windowA = host.last;

    // Post to page: one message per turn, 20 ms apart.
    for (int i = 0; i < 200; ++i) {
        a.port.post(Json{{"t", "x"}, {"name", "bench"}, {"n", i}, {"at", wallMs()}});
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::vector<double> lat;
    spinUntil(
        [&] {
            lat = numbers(a.evaluate(windowA, QStringLiteral("JSON.stringify(lat)")));
            return lat.size() >= 200;
        },
        5000);
    std::printf("post to page: %zu of 200 arrived, p50 %.2f ms\n", lat.size(), percentile(lat, 0.5));
    benchsupport::figure("post_to_page_p95_wall", lat.size() == 200 ? percentile(lat, 0.95) : benchsupport::kMissing,
                         "ms", "<=20");

    // Idle drain: nothing posted either way for 10 s.
    const QList<qint64> engine = descendants();
    const double self0 = benchsupport::cpuSecondsOf(::getpid()), engine0 = cpuOf(engine);
    QElapsedTimer idle;
    idle.start();
    {
        // The event loop waits (no spinning): only the drain timer and the page wake it.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = double(idle.elapsed()) / 1000.0;
    const double selfShare = (benchsupport::cpuSecondsOf(::getpid()) - self0) / seconds * 100.0;
    const double engineShare = (cpuOf(engine) - engine0) / seconds * 100.0;
    std::printf("idle drain: this process %.2f %%, the web engine's %lld processes %.2f %% of a core\n", selfShare,
                static_cast<long long>(engine.size()), engineShare);
    benchsupport::figure("idle_drain_program", selfShare, "%core", "<=2");
    benchsupport::figure("idle_drain_with_engine", selfShare + engineShare, "%core", "-");

    // Peer round trip: page A pings page B, B answers.
    Game b(host, *timers, QStringLiteral("b"), std::move(linkB));
    b.window.launch();
    if (!spinUntil([&] { return b.adapter.inits == 1; }, 30000)) {
        std::printf("the second page did not start\n");
        return 1;
    }
    for (int i = 0; i < 50; ++i) {
        a.evaluate(windowA, QStringLiteral("ping(%1)").arg(i));
        std::vector<double> got;
        spinUntil(
            [&] {
                got = numbers(a.evaluate(windowA, QStringLiteral("JSON.stringify(rtt)")));
                return int(got.size()) > i;
            },
            2000);
    }
    const std::vector<double> rtt = numbers(a.evaluate(windowA, QStringLiteral("JSON.stringify(rtt)")));
    std::printf("peer round trip: %zu of 50, p95 %.1f ms\n", rtt.size(), percentile(rtt, 0.95));
    benchsupport::figure("peer_round_trip_p50_wall", rtt.size() == 50 ? percentile(rtt, 0.5) : benchsupport::kMissing,
                         "ms", "<=100");

    // Reopen to "init": the window closed, then opened again by the button's road.
    std::vector<double> reopen;
    for (int i = 0; i < 5; ++i) {
        const int before = b.adapter.inits;
        ActivityWindow *open = host.last;
        open->close();
        spinUntil([&] { return !b.window.launched(); }, 5000);
        QElapsedTimer since;
        since.start();
        b.window.launch();
        if (spinUntil([&] { return b.adapter.inits == before + 1; }, 10000))
            reopen.push_back(double(since.nsecsElapsed()) / 1e6);
    }
    std::printf("reopen to init: %zu of 5, worst %.0f ms\n", reopen.size(),
                reopen.empty() ? 0.0 : *std::max_element(reopen.begin(), reopen.end()));
    benchsupport::figure("reopen_to_init_wall", reopen.size() == 5 ? percentile(reopen, 0.5) : benchsupport::kMissing,
                         "ms", "<=1500");
    return 0;
}
