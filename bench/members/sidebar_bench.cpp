// The member pane offscreen, over a server of 5,000 members (a third with a coloured role, a tenth
// playing a game, 40 bots) and, in the same run, of 500 members built the same way:
//   first paint    a new pane handed the loaded list up to its first painted frame (target under
//                  50 ms, and under 1.5x the 500-member figure); the list comes with the store the
//                  member service makes as a list arrives, whose making is printed apart;
//   rows           member_rows::buildRows (filter, grouping, ladder, signatures) alone (under 10 ms);
//   scrolling      every frame of a scroll from top to bottom in 40 px steps (mean under 4 ms,
//                  worst under 16 ms);
//   reload         a new list in which 100 members changed their status, up to the painted frame
//                  (under 16 ms).
// Medians over rounds, best in brackets.
//   QT_QPA_PLATFORM=offscreen ./bench/bench_members_sidebar [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/held_context.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/members/member_rows.h"
#include "core/models/member.h"
#include "core/services/community/member_store.h"
#include "features/members/members_sidebar.h"

namespace {

constexpr int kBig = 5000;
constexpr int kSmall = 500;
constexpr int kBots = 40;
constexpr int kChanged = 100;
constexpr int kScrollStep = 40; // px
constexpr int kDefaultRounds = 15;

std::string iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// `count` members; the bots are spread through the list, `offlineFrom` of the people flipped.
QList<Member> serverOf(int count, const QDateTime &now, int flipped = 0)
{
    const int bots = count == kBig ? kBots : kBots / 10;
    const Json everyone{{"id", "everyone"}, {"name", "everyone"}, {"position", 0}, {"is_default", true}};
    QList<Member> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const bool bot = i % (count / bots) == 7;
        std::string status = i % 2 == 0 ? "online" : (i % 5 == 1 ? "busy" : "offline");
        if (i < flipped * 2 && i % 2 == 0)
            status = "offline"; // 100 of the online people went offline
        Json profile{{"id", "user-" + n},
                     {"username", "user" + n},
                     {"display_name", "Person " + n},
                     {"status", status},
                     {"last_seen", iso(now.addSecs(-(i % 7200)))}};
        if (i % 10 == 3) {
            profile["activity_name"] = "Chess " + std::to_string(i % 12);
            profile["activity_updated_at"] = iso(now.addSecs(-60));
        }
        if (i % 9 == 4)
            profile["status_message"] = "Back at six";
        Json roles = Json::array({everyone});
        if (i % 3 == 0)
            roles.push_back(Json{{"id", "r" + std::to_string(i % 6)},
                                 {"name", "Regulars " + std::to_string(i % 6)},
                                 {"color", i % 6 == 0 ? "#3498DB" : "#E67E22"},
                                 {"position", 1 + i % 6}});
        Json m{{"user_id", "user-" + n}, {"profiles", profile}, {"roles", roles}, {"is_bot", bot}};
        if (bot)
            m["bot_online"] = i % 2 == 0;
        if (i == 1)
            m["role"] = "owner";
        out.append(Member::fromJson(m));
    }
    return out;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The UI thread's processor time in ms: on a shared machine the figure to trust.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A stretch timed both ways.
struct Stopwatch
{
    QElapsedTimer wall;
    double cpuStart = 0;
    Stopwatch() { restart(); }
    void restart()
    {
        cpuStart = cpuMs();
        wall.start();
    }
    double wallMs() const { return ms(wall); }
    double processorMs() const { return cpuMs() - cpuStart; }
};

struct Figure
{
    double median = 0;
    double best = 0;
    double mean = 0;
    double worst = 0;
};

Figure figureOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    Figure f;
    f.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.best = v.front();
    f.worst = v.back();
    return f;
}

members::MembersSidebar *newPane(SessionContext &session, QWidget &host)
{
    members::MembersPaneInputs in;
    in.target = CommunityTarget::atUrl(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("s1"));
    in.permissions = 0x40;
    in.ownerId = QStringLiteral("user-1");
    auto *pane = new members::MembersSidebar(session, in, &host);
    pane->setGeometry(0, 0, members::MembersSidebar::kWidth, 900);
    pane->show();
    QApplication::processEvents();
    return pane;
}

struct Sample
{
    double wall = 0;
    double processor = 0;
    double taking = 0; // processor time of setMembers alone
};

// A new pane given the list, to its first painted frame. The list comes with its store, made as
// the member service makes it when a list arrives.
Sample firstPaint(SessionContext &session, QWidget &host, const std::shared_ptr<const MemberStore> &list)
{
    members::MembersSidebar *pane = newPane(session, host);
    QWidget *viewport = pane->view()->viewport();
    Sample s;
    Stopwatch t;
    pane->setMembers(list);
    s.taking = t.processorMs();
    const int before = pane->paintedRows();
    viewport->repaint();
    s.wall = t.wallMs();
    s.processor = t.processorMs();
    if (pane->paintedRows() == before)
        std::printf("no frame showed the list\n");
    delete pane;
    QApplication::processEvents();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vebrin.*=false"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    benchsupport::HeldContext held;
    AppContext &context = *held.context;
    SessionContext &session = context.session();
    const QDateTime now = context.clock().now();
    const QList<Member> big = serverOf(kBig, now);
    const QList<Member> small = serverOf(kSmall, now);
    const QList<Member> flipped = serverOf(kBig, now, kChanged);
    // What the member service does as each list arrives, before any pane sees it.
    QElapsedTimer storing;
    storing.start();
    const auto bigStore = std::make_shared<const MemberStore>(big);
    const double storeMs = ms(storing);
    const auto smallStore = std::make_shared<const MemberStore>(small);
    const auto flippedStore = std::make_shared<const MemberStore>(flipped);

    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1280, 900);
    host.show();

    // Warm up fonts and the painter once.
    firstPaint(session, host, smallStore);
    // For a profiler: the big list's first paint alone, many times.
    if (qEnvironmentVariableIsSet("MEMBERS_BENCH_FIRST_PAINT_ONLY")) {
        for (int r = 0; r < rounds; ++r)
            firstPaint(session, host, bigStore);
        return 0;
    }
    std::vector<double> bigFirst, smallFirst, bigCpu, smallCpu, bigTaking, smallTaking, rowsTimes;
    for (int r = 0; r < rounds; ++r) {
        const Sample s = firstPaint(session, host, smallStore);
        smallFirst.push_back(s.wall);
        smallCpu.push_back(s.processor);
        smallTaking.push_back(s.taking);
        const Sample b = firstPaint(session, host, bigStore);
        bigFirst.push_back(b.wall);
        bigCpu.push_back(b.processor);
        bigTaking.push_back(b.taking);
    }
    member_rows::Input input;
    input.members = big;
    input.now = now;
    input.selfId = QStringLiteral("user-0");
    size_t shown = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const member_rows::Rows rows = member_rows::buildRows(input);
        rowsTimes.push_back(ms(t));
        shown = size_t(rows.rows.size());
    }

    members::MembersSidebar *pane = newPane(session, host);
    QWidget *viewport = pane->view()->viewport();
    QScrollBar *bar = pane->view()->verticalScrollBar();
    pane->setMembers(bigStore);
    viewport->repaint();
    std::vector<double> frames;
    for (int at = 0; at <= bar->maximum(); at += kScrollStep) {
        QElapsedTimer t;
        t.start();
        bar->setValue(at);
        viewport->repaint();
        frames.push_back(ms(t));
    }
    // A second scroll: heights are measured once per look and width, so this one is all cached.
    std::vector<double> again;
    for (int at = bar->maximum(); at >= 0; at -= kScrollStep) {
        QElapsedTimer t;
        t.start();
        bar->setValue(at);
        viewport->repaint();
        again.push_back(ms(t));
    }

    std::vector<double> reloads, reloadsCpu;
    int repainted = 0;
    bar->setValue(0);
    for (int r = 0; r < rounds * 2; ++r) {
        const auto &next = r % 2 == 0 ? flippedStore : bigStore;
        Stopwatch t;
        pane->setMembers(next);
        viewport->repaint();
        reloads.push_back(t.wallMs());
        reloadsCpu.push_back(t.processorMs());
        repainted = pane->lastRepainted();
    }

    const Figure fb = figureOf(bigFirst);
    const Figure fs = figureOf(smallFirst);
    const Figure fr = figureOf(rowsTimes);
    const Figure fscroll = figureOf(frames);
    const Figure fagain = figureOf(again);
    const Figure freload = figureOf(reloads);
    const Figure fbCpu = figureOf(bigCpu);
    const Figure fsCpu = figureOf(smallCpu);
    const Figure fbTake = figureOf(bigTaking);
    const Figure fsTake = figureOf(smallTaking);
    const Figure freloadCpu = figureOf(reloadsCpu);
    std::printf("member pane: %d members (a third with a coloured role, a tenth playing, %d bots), %zu rows, "
                "%d px wide, %d rounds\n",
                kBig, kBots, shown, members::MembersSidebar::kWidth, rounds);
    std::printf("  first paint of the loaded list: %d members %.3f ms [%.3f] (target under 50 ms); %d members "
                "%.3f ms [%.3f]; ratio %.2f (target under 1.5)\n",
                kBig, fb.median, fb.best, kSmall, fs.median, fs.best, fs.median > 0 ? fb.median / fs.median : 0.0);
    benchsupport::figure("first_paint_big_median_ms", fb.median, "ms", "<50");
    benchsupport::figure("first_paint_big_to_small_ratio",
                         fs.median > 0 ? fb.median / fs.median : benchsupport::kMissing, "x", "<1.5");
    std::printf("    processor time: %d members %.3f ms [%.3f], %d members %.3f ms [%.3f]; ratio %.2f; "
                "setMembers alone %.3f and %.3f ms\n",
                kBig, fbCpu.median, fbCpu.best, kSmall, fsCpu.median, fsCpu.best,
                fsCpu.median > 0 ? fbCpu.median / fsCpu.median : 0.0, fbTake.median, fsTake.median);
    std::printf("    the member service's store of the %d members, made as the list arrives: %.3f ms\n", kBig,
                storeMs);
    std::printf("  rows and signatures (buildRows): %.3f ms [%.3f] (target under 10 ms)\n", fr.median, fr.best);
    benchsupport::figure("build_rows_median_ms", fr.median, "ms", "<10");
    std::printf("  scrolling (%zu frames of %d px): mean %.3f ms, worst %.3f ms (targets under 4 and 16 ms)\n",
                frames.size(), kScrollStep, fscroll.mean, fscroll.worst);
    benchsupport::figure("scroll_frame_mean_ms", fscroll.mean, "ms", "<4");
    benchsupport::figure("scroll_frame_worst_ms", fscroll.worst, "ms", "<16");
    std::printf("    back up, heights cached: mean %.3f ms, worst %.3f ms\n", fagain.mean, fagain.worst);
    std::printf("  reload with %d statuses changed, to the painted frame: %.3f ms [%.3f], worst %.3f ms "
                "(target under 16 ms); rows repainted by the last %d\n",
                kChanged, freload.median, freload.best, freload.worst, repainted);
    benchsupport::figure("reload_to_painted_median_ms", freload.median, "ms", "<16");
    std::printf("    processor time: %.3f ms [%.3f], worst %.3f ms\n", freloadCpu.median, freloadCpu.best,
                freloadCpu.worst);
    delete pane;
    testsupport::setApp(nullptr);
    return 0;
}
