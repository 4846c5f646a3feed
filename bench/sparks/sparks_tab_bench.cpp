// The My Sparks tab painted with 9 server wallets: from the tab's creation over answers that are
// ready at once (4 packs, 12 servers, 9 wallets, 30 history rows) to its first whole picture at
// 820 x 900, and a repaint of that picture. Processor time of every thread (target: the first
// picture at most 150 ms).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../support/figure.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "features/sparks/my_sparks_tab.h"
#include "session_fixture.h"

namespace {

// Sizes both the tab and the image it is rendered into, so one render covers the picture exactly,
// with no strip left over or cut off.
constexpr QSize kTabSize(820, 900);
constexpr int kServers = 12;

// Only the difference between two readings means anything. The clock counts the processor time of
// all the process's threads and stands still while they sleep, so waiting is not in the figures. 2
// s and 500000000 ns read as 2500 ms.
double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// None of these coroutines awaits anything, so each runs to its co_return when called. The lambdas
// capture nothing and take their parameters by value, so a coroutine never refers back to a lambda
// that has gone.
MySparksTab::Calls readyCalls()
{
    MySparksTab::Calls c;
    c.me = []() -> QCoro::Task<MySparks> {
        MySparks mine;
        mine.balance = 1250;
        for (int i = 0; i < kServers; ++i) {
            MySparksContribution given;
            given.serverId = QStringLiteral("srv-%1").arg(i);
            // Totals grow with the index and no two are equal: 100 for srv-0, 400 for srv-1, up to
            // 14400 for srv-11.
            given.total = 100 * (i + 1) * (i + 1);
            mine.contributions.append(given);
        }
        co_return mine;
    };
    c.packs = []() -> QCoro::Task<QList<SparksPack>> {
        QList<SparksPack> packs;
        const std::pair<const char *, qint64> sizes[] = {{"s", 100}, {"m", 550}, {"l", 1200}, {"xl", 2600}};
        for (const auto &[key, sparks] : sizes) {
            SparksPack p;
            p.key = QString::fromLatin1(key);
            p.sparks = sparks;
            p.amount = sparks * 9;
            p.currency = QStringLiteral("usd");
            packs.append(p);
        }
        co_return packs;
    };
    c.servers = []() -> QCoro::Task<std::optional<QList<MySparksTab::ServerEntry>>> {
        // The ids must be spelled as in `me` above, since they are what ties a contribution to a
        // server's name.
        QList<MySparksTab::ServerEntry> out;
        for (int i = 0; i < kServers; ++i)
            out.append({QStringLiteral("srv-%1").arg(i), QStringLiteral("Server number %1").arg(i)});
        co_return out;
    };
    c.wallet = [](QString id) -> QCoro::Task<ServerWallet> {
        ServerWallet w;
        SparksPlanDef hosting;
        hosting.kind = QStringLiteral("hosting");
        hosting.dailyCost = 2;
        w.plans = {hosting};
        w.minStartDays = 7;
        // Only the last digit counts, so srv-10 gets the balance of srv-0 and srv-11 that of
        // srv-1. The id must not be empty.
        w.balance = id.back().digitValue();
        // Odd last digits (srv-1, 3, 5, 7, 9 and 11) get an active plan with 12 days left; the
        // others keep the wallet's default plan, so both kinds are painted.
        if (id.back().digitValue() % 2) {
            SparksPlan plan;
            plan.state = QStringLiteral("active");
            w.plan = plan;
            w.daysLeft = 12;
        }
        co_return w;
    };
    c.history = []() -> QCoro::Task<SparksHistoryPage> {
        SparksHistoryPage page;
        for (int i = 0; i < 30; ++i) {
            SparksHistoryItem item;
            item.id = i;
            // Every third row, from row 0, is a top-up of 550; the other 20 of the 30 are gifts of
            // -25 that also name a server. Row 13 wraps round to "Server number 1".
            item.delta = i % 3 ? -25 : 550;
            item.source.type = i % 3 ? QStringLiteral("gift") : QStringLiteral("topup");
            if (i % 3)
                item.source.server = QStringLiteral("Server number %1").arg(i % kServers);
            item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i * 3600, Qt::UTC);
            page.items.append(item);
        }
        co_return page;
    };
    c.checkout = [](QString) -> QCoro::Task<QString> { co_return QString(); };
    c.give = [](QString, qint64, QString) -> QCoro::Task<> { co_return; };
    c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return false; };
    c.openBrowser = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    c.askAmount = [](QWidget *, qint64) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
    c.track = [](QString, Json) {};
    return c;
}

// Takes the value at the nearest rank. `v` is a copy, so sorting leaves the caller's run order
// alone. With 10 values, q = 0.5 gives index 5 and q = 1 gives index 9. The list must hold at
// least one value, which the minimum of one run in main provides.
double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plug-in while QApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    testsupport::SessionFixture fx;
    QImage picture(kTabSize, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> firsts;
    std::vector<double> repaints;
    int statuses = 0;
    for (int run = 0; run < runs; ++run) {
        // Read before the options and calls are made, so building them counts towards the first
        // picture.
        const double start = processMs();
        MySparksTab::Options options;
        options.onOpenForge = [](QWidget *) {};
        // The tab is destroyed at the end of the round, after both readings, so each round builds
        // a new one and its destruction is not timed.
        auto tab = std::make_unique<MySparksTab>(fx.session(), readyCalls(), options);
        // Has to be set before show(), which then makes the widget visible to Qt without putting a
        // window on the screen.
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->resize(kTabSize);
        tab->show();
        // The answers are ready at once; the wallets' page is laid at the next turns.
        for (int i = 0; i < 50 && (!tab->loaded() || tab->serverStatuses().value(0).isEmpty()); ++i)
            QApplication::processEvents();
        // The loop above gives up after 50 turns, and the round is measured all the same; the
        // count of statuses printed at the end tells whether they came.
        QApplication::processEvents();
        QWidget *const whole = tab.get(); // the tab's own render() lays out its page
        whole->render(&picture);
        firsts.push_back(processMs() - start);
        const QStringList shown = tab->serverStatuses();
        statuses = int(std::count_if(shown.cbegin(), shown.cend(), [](const QString &s) { return !s.isEmpty(); }));
        const double again = processMs();
        whole->render(&picture);
        repaints.push_back(processMs() - again);
    }
    std::printf("My Sparks tab at %dx%d: %d servers, %d of them with a wallet's status, %d runs\n", kTabSize.width(),
                kTabSize.height(), kServers, statuses, runs);
    std::printf("  created to first picture: first %.1f ms, median %.1f ms, worst %.1f ms (target <= 150)\n",
                firsts.front(), at(firsts, 0.5), at(firsts, 1));
    std::printf("  a repaint of the whole tab: median %.2f ms, worst %.2f ms\n", at(repaints, 0.5), at(repaints, 1));
    // The worst round is held to the target, not the median, so one slow round is enough to miss
    // it.
    benchsupport::figure("tab_9_wallets_first_picture_ms", at(firsts, 1), "ms", "<=150");
    benchsupport::figure("tab_repaint_median_ms", at(repaints, 0.5), "ms");
    return 0;
}
