// A server's wallet and the bot screens, each figure the processor time of every thread, the
// median of its runs:
// - supporters: the wallet tab (720 x 820) over answers ready at once with 1,000 contributors,
//   from its creation to its first whole picture (target: under 150 ms);
// - history: a page of 30 rows answered to the list in its scroll area (720 x 600) painted with
//   it, page after page as the reader scrolls to the end (target: under 16 ms a page);
// - bots: bot discovery's 20 cards over a scripted server, made again for a new column count and
//   painted (target: under 50 ms);
// - picker: the server picker of 100 servers, one check answered, the list sorted and shown again
//   and painted (target: under 2 ms).
// Run: QT_QPA_PLATFORM=offscreen ./bench/wallet/bench_wallet [runs] [section ...]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "../support/build_kind.h"
#include "../support/figure.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_discovery.h"
#include "features/bots/bot_pickers.h"
#include "features/wallet/server_wallet_tab.h"
#include "features/wallet/sparks_history.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "peer_session.h"

namespace {

// Only the difference between two readings means anything. Time the process spends asleep or
// waiting isn't counted, so a wait for an answer costs nothing beyond the work done around it. A
// reading of 2 s and 500,000,000 ns comes back as 2500.0.
double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Takes its own copy to sort, so the caller's list keeps the order of its runs; history() still
// reads its first and last page after asking for the median. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives v[2], which is 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return benchsupport::kMissing;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An empty list has to be caught first, since max_element then returns end(), which must not be
// read.
double worst(const std::vector<double> &v)
{
    return v.empty() ? benchsupport::kMissing : *std::max_element(v.begin(), v.end());
}

// Lets a held answer go when told.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Resumes whatever is waiting on opened() at that moment. The signal isn't remembered: a
    // coroutine that starts waiting afterwards needs another open().
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Several turns, because handling one batch of events can post more, such as a layout request that
// follows new rows. The count is fixed, so it returns even if events keep coming.
void drain(int turns = 3)
{
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
}

// ---- supporters
constexpr int kContributors = 1000;
constexpr QSize kWalletSize(720, 820);

// The figures agree with each other: a balance of 12,345 at 10 a day lasts 1,234 whole days, and
// the running plan is the one on offer. Totals fall by 19 a contributor, from 20,000 to 1,019 for
// the last, so they are distinct, positive and already in descending order. Every seventh
// contributor, from the first, is not public.
ServerWallet bigWallet()
{
    ServerWallet w;
    w.balance = 12'345;
    w.plans = {SparksPlanDef{QStringLiteral("hosting_small"), QStringLiteral("hosting"), 10}};
    w.minStartDays = 7;
    SparksPlan plan;
    plan.plan = QStringLiteral("hosting_small");
    plan.dailyCost = 10;
    plan.state = QStringLiteral("active");
    w.plan = plan;
    w.daysLeft = 1234;
    for (int i = 0; i < kContributors; ++i) {
        SparksContributor c;
        c.userId = QStringLiteral("u-%1").arg(i);
        c.total = 20'000 - 19 * i;
        c.isPublic = i % 7 != 0;
        w.contributors.append(c);
    }
    w.myTotal = 600;
    return w;
}

// Stands in for everything the tab can ask of the outside. The coroutines return without
// suspending, so no network wait enters the figure, and the actions change nothing.
ServerWalletTab::Calls readyWalletCalls(const ServerWallet &wallet)
{
    ServerWalletTab::Calls c;
    c.wallet = [wallet]() -> QCoro::Task<ServerWallet> { co_return wallet; };
    // Answers with a user for each id asked for. Building these users through JSON happens while
    // the clock runs, so its cost is part of the measured time.
    c.profiles = [](QStringList ids) -> QCoro::Task<QHash<QString, User>> {
        QHash<QString, User> out;
        for (const QString &id : ids)
            out.insert(id, User::fromJson(Json{{"id", id.toStdString()},
                                               {"username", ("member_" + id).toStdString()},
                                               {"display_name", ("Member " + id).toStdString()}}));
        co_return out;
    };
    c.me = []() -> QCoro::Task<MySparks> {
        MySparks m;
        m.balance = 40;
        co_return m;
    };
    c.roles = []() -> QCoro::Task<QList<Role>> { co_return QList<Role>{}; };
    c.setShowMe = [](bool) -> QCoro::Task<> { co_return; };
    c.startPlan = [](QString) -> QCoro::Task<> { co_return; };
    c.cancelPlan = []() -> QCoro::Task<> { co_return; };
    c.transfer = [](qint64, QString) -> QCoro::Task<> { co_return; };
    c.checkout = [](QString) -> QCoro::Task<QString> { co_return QString(); };
    c.history = [](std::optional<QString>) -> QCoro::Task<SparksHistoryPage> { co_return SparksHistoryPage{}; };
    c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return false; };
    c.openCheckout = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    c.askAmount = [](QWidget *, qint64, std::optional<qint64>) -> QCoro::Task<std::optional<qint64>> {
        co_return std::nullopt;
    };
    c.confirmStop = [](QWidget *, QString) -> QCoro::Task<bool> { co_return false; };
    c.editLevels = [](QWidget *, QList<SparksLevelConfig>, QList<Role>) -> QCoro::Task<bool> { co_return false; };
    c.celebrate = [](qint64, QString, QString) {};
    c.track = [](QString, Json) {};
    return c;
}

// Each run builds a new tab, so nothing laid out in an earlier one is reused. The clock starts
// before the constructor and stops after the render; destroying the tab falls outside it.
void supporters(SessionContext &session, int runs)
{
    const ServerWallet wallet = bigWallet();
    QImage picture(kWalletSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> firsts;
    int shown = 0;
    for (int run = 0; run < runs; ++run) {
        Server server;
        const double start = processMs();
        auto tab = std::make_unique<ServerWalletTab>(
            session, ServerWalletTab::Input{QStringLiteral("srv-1"), {}, false, QStringLiteral("free"), server},
            readyWalletCalls(wallet));
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->resize(kWalletSize);
        tab->show();
        // Turns the event loop until the first load is counted, at most 50 times, so a load that
        // never finishes can't hang the bench. The extra turn after it handles events the load has
        // posted.
        for (int i = 0; i < 50 && tab->loadCount() == 0; ++i)
            QApplication::processEvents();
        QApplication::processEvents();
        // QWidget::render() isn't virtual, so calling through a QWidget pointer picks it instead
        // of the one the tab declares.
        QWidget *const whole = tab.get(); // the tab's own render() lays out its page
        whole->render(&picture);
        firsts.push_back(processMs() - start);
        shown = int(tab->supporterNames().size());
    }
    std::printf("Wallet tab at %dx%d with %d contributors (%d shown), %d runs\n", kWalletSize.width(),
                kWalletSize.height(), kContributors, shown, runs);
    std::printf("  created to first picture: median %.1f ms, worst %.1f ms (target < 150)\n", median(firsts),
                worst(firsts));
    // The time counts only if the last run listed all 1,000 contributors. Otherwise a half-filled
    // tab, quick to paint, would pass as a good result.
    benchsupport::figure("wallet_1000_contributors_first_picture_ms",
                         shown == kContributors ? median(firsts) : benchsupport::kMissing, "ms", "<150");
}

// ---- history
constexpr int kPages = 20;
constexpr QSize kHistorySize(720, 600);

// Rows are numbered through all pages: with 30 rows a page, page 2 starts at n = 60, so its first
// id is 61 and its time is 60 hours before the newest row's. The amount repeats every three rows
// and the type every four, so the mix repeats every twelve.
SparksHistoryPage historyPage(int index)
{
    SparksHistoryPage page;
    for (int i = 0; i < SparksHistoryPage::kRows; ++i) {
        SparksHistoryItem item;
        const int n = index * SparksHistoryPage::kRows + i;
        item.id = n + 1;
        item.delta = n % 3 ? -25 : 550;
        item.createdAt = QDateTime::fromSecsSinceEpoch(1'767'225'600 - n * 3600, Qt::UTC);
        item.source.type = n % 4 == 0   ? QStringLiteral("gift")
                           : n % 4 == 1 ? QStringLiteral("brazle")
                           : n % 4 == 2 ? QStringLiteral("purchase")
                                        : QStringLiteral("topup");
        item.source.user = QStringLiteral("Supporter %1").arg(n);
        item.source.plan = QStringLiteral("hosting_small");
        item.source.itemName = QStringLiteral("Banner %1").arg(n);
        page.items.append(item);
    }
    // Page 19, the last, carries no cursor, which marks the end. The cursor's text doesn't matter
    // here, as the fetch in history() ignores it and counts its calls.
    if (index + 1 < kPages)
        page.nextCursor = QString::number(index);
    return page;
}

// Plays a reader who scrolls to the end again and again: a page is held at the gate, let go, laid
// out, scrolled to and painted, and the scroll brings the request for the next one.
void history(int runs)
{
    QImage picture(kHistorySize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> pages;
    std::vector<double> laid;  // without the paint
    std::vector<double> later; // every page but a run's first
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        // The gate and the counter are declared before the scroll area, so they outlive the list
        // whose fetch refers to them.
        Gate gate;
        int asked = 0;
        auto fetch = [&](std::optional<QString>) -> QCoro::Task<SparksHistoryPage> {
            // The index is taken before the wait, so `asked` already counts a request that is
            // still held at the gate.
            const int index = asked++;
            co_await qCoro(&gate, &Gate::opened);
            co_return historyPage(index);
        };
        QScrollArea area;
        area.setAttribute(Qt::WA_DontShowOnScreen);
        area.setWidgetResizable(true);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *list = new ServerSparksHistory(fetch, false, page);
        column->addWidget(list);
        column->addStretch(1);
        area.setWidget(page);
        area.resize(kHistorySize);
        area.show();
        drain();
        // Page p is timed only when exactly p + 1 requests have been made; the second page (p = 1)
        // needs asked == 2. If a scroll brings no request the loop ends early, the row count falls
        // short and the figure is reported as missing.
        for (int p = 0; p < kPages && asked == p + 1; ++p) {
            const double start = processMs();
            gate.open();
            // The page's rows laid out and the view painted at the end of the list.
            drain();
            // Must come after the drain: the scroll bar's maximum grows only once the new rows are
            // laid out, and before that this would stop at the old end.
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            laid.push_back(processMs() - start);
            area.render(&picture);
            // Counted from the same start as the layout time, so it includes it.
            pages.push_back(processMs() - start);
            if (p > 0)
                later.push_back(pages.back());
            drain(); // the scroll asks for the next page
        }
        rows = int(list->items().size());
    }
    std::printf("History in a %dx%d scroll area: %d pages of %d (%d rows), %d runs\n", kHistorySize.width(),
                kHistorySize.height(), kPages, SparksHistoryPage::kRows, rows, runs);
    std::printf("  a page answered to painted: median %.2f ms, worst %.2f ms (target < 16)\n", median(pages),
                worst(pages));
    // The first page here is that of the first run and the last page that of the last run, as
    // `pages` holds all runs in order.
    std::printf("  of which the page laid out, before the paint: median %.2f ms; first page %.2f ms, last %.2f ms\n",
                median(laid), pages.empty() ? 0.0 : pages.front(), pages.empty() ? 0.0 : pages.back());
    std::printf("  the pages after a run's first: worst %.2f ms\n", worst(later));
    // Needs the full 20 pages of 30, 600 rows, in the last run.
    benchsupport::figure("wallet_history_page_appended_ms",
                         rows == kPages * SparksHistoryPage::kRows ? median(pages) : benchsupport::kMissing, "ms",
                         "<16");
}

// ---- bots
constexpr int kBots = 20;

// The total equals the number of bots sent, so this one reply is the whole list.
QByteArray discoverPage()
{
    Json bots = Json::array();
    for (int i = 0; i < kBots; ++i)
        bots.push_back(Json{{"id", QStringLiteral("b%1").arg(i).toStdString()},
                            {"name", QStringLiteral("Helper bot %1").arg(i).toStdString()},
                            {"description", "Rolls dice, keeps score for the table and answers questions about "
                                            "the rules of the game being played."},
                            {"command_count", 4 + i % 3},
                            {"server_count", 100 * i},
                            {"requested_permissions", 2048 + 64 + 2}});
    return json::dump(Json{{"bots", bots}, {"total", kBots}});
}

struct BotsBench : testsupport::PeerSession
{
    void run(int runs)
    {
        // Without a server there is nothing to time, but the figure is still reported, as missing,
        // so its name stays in the output.
        if (!startPeerSession()) {
            std::printf("Bot discovery: the scripted server did not listen\n");
            benchsupport::figure("bots_20_cards_ms", benchsupport::kMissing, "ms", "<50");
            return;
        }
        testsupport::await(
            fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        // Both routes are set before the page is made, so its first requests already find their
        // replies.
        peer->route("GET", "/bots/discover", testpeer::Reply::json(200, discoverPage()));
        peer->route("GET", "/bots/mine", testpeer::Reply::json(200, R"({"bots":[],"can_create":true})"));
        auto root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 900);
        auto *page = new bots_ui::BotDiscovery(fx->session(), {}, root.get());
        page->resize(1100, 880);
        root->show();
        // Loading is waited for but not timed. After 10 s the bench goes on with whatever cards
        // there are, and the check on their number below decides whether the figure counts.
        QDeadlineTimer deadline(10'000);
        while ((page->loading() || page->cards().size() != kBots) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QImage picture(QSize(1100, 880), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> builds;
        int cards = int(page->cards().size());
        // The page was loaded at 1100 wide, so the first step, to 900, is already a change, and so
        // is each one after it. Repeating a width would time a resize that rebuilds nothing. The
        // default 5 runs give 10 rebuilds.
        for (int r = 0; r < runs * 2; ++r) {
            const int width = r % 2 ? 1100 : 900; // three columns, then two
            const double start = processMs();
            page->resize(width, 880);
            drain();
            page->render(&picture);
            builds.push_back(processMs() - start);
            // Keeps the lowest count seen, so a single rebuild that lost a card voids the figure.
            cards = std::min(cards, int(page->cards().size()));
        }
        std::printf("Bot discovery with %d bots, %d rebuilds between 2 and 3 columns\n", kBots, runs * 2);
        std::printf("  the cards made again and painted: median %.2f ms, worst %.2f ms (target < 50)\n", median(builds),
                    worst(builds));
        benchsupport::figure("bots_20_cards_ms", cards == kBots ? median(builds) : benchsupport::kMissing, "ms", "<50");
        // The page was given the session, so the widgets go before the session is stopped.
        root.reset();
        stopPeerSession();
    }
};

// ---- picker
constexpr int kServers = 100;

// Holds all the checks back and lets them go one by one, so each sample is the cost of a single
// answer. Five runs give 500 samples.
void picker(int runs)
{
    std::vector<double> sorts;
    std::vector<double> placed; // without the paint
    bool ordered = true;
    for (int run = 0; run < runs; ++run) {
        QList<Server> servers;
        // 37 shares no factor with 100, so the names use each number from 0 to 99 once but out of
        // order: s0 is "Server 0", s1 "Server 37", s2 "Server 74", s3 "Server 11". This leaves the
        // sort real work to do.
        for (int i = 0; i < kServers; ++i)
            servers << Server::fromJson(
                Json{{"id", QStringLiteral("s%1").arg(i).toStdString()},
                     {"name", QStringLiteral("Server %1").arg((i * 37) % kServers).toStdString()},
                     {"owner_id", "me"}});
        Gate gate;
        QList<QString> order;
        int next = -1; // none answered until the first turn
        // Each check waits its turn: one is answered at a time, allowed for every other server.
        auto check = [&](Server s) -> QCoro::Task<bool> {
            // A check's turn is its place in the order of asking, fixed before it first waits.
            const int mine = int(order.size());
            order << s.id();
            // One open() wakes every waiting check, so each must look again and go back to waiting
            // if its turn hasn't come. With next at 0, check 0 returns true and check 1 waits on.
            // A check whose turn has already come when it is asked doesn't wait at all.
            while (next != mine)
                co_await qCoro(&gate, &Gate::opened);
            co_return mine % 2 == 0;
        };
        QWidget root;
        root.setProperty(overlay::kHostProperty, true);
        root.setAttribute(Qt::WA_DontShowOnScreen);
        root.resize(800, 700);
        root.show();
        auto *dialog = new bots_ui::BotServerPicker(check, servers, &root);
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        drain();
        QImage picture(dialog->size(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < kServers; ++i) {
            const qsizetype before = dialog->answers().size();
            const double start = processMs();
            // Moved on before the gate opens, because the woken checks compare against it; the
            // other way round they could read the old turn and go back to waiting.
            ++next;
            gate.open();
            // Stops as soon as the new answer is counted, or after 20 turns. The turn after it
            // lets the dialog handle events that the answer posted.
            for (int turn = 0; turn < 20 && dialog->answers().size() == before; ++turn)
                QApplication::processEvents();
            QApplication::processEvents();
            placed.push_back(processMs() - start);
            dialog->render(&picture);
            sorts.push_back(processMs() - start);
        }
        const QStringList shown = dialog->shownIds();
        // Stays true only while every run ends with 100 servers shown and 100 answers; it compares
        // the counts, not the sequence of ids.
        ordered = ordered && shown.size() == kServers && dialog->answers().size() == kServers;
        delete dialog;
    }
    std::printf("Server picker with %d servers, %d runs of %d answers\n", kServers, runs, kServers);
    std::printf("  an answer to the list sorted and painted: median %.2f ms, worst %.2f ms (target < 2)\n",
                median(sorts), worst(sorts));
    std::printf("  of which the answer placed, before the paint: median %.2f ms\n", median(placed));
    benchsupport::figure("bot_picker_100_servers_resort_ms", ordered ? median(sorts) : benchsupport::kMissing, "ms",
                         "<2");
}

} // namespace

// The first argument is the number of runs and the names of sections start at the second, so
// choosing a section means giving a count first, as in "5 history".
int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchsupport::printBuildKind();
    // atoi gives 0 for text that isn't a number, and max turns that, like a negative count, into 1
    // run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QStringList sections;
    for (int i = 2; i < argc; ++i)
        sections << QString::fromLocal8Bit(argv[i]);
    // With no names given every section runs; a name that matches none runs nothing.
    const auto wanted = [&](const char *name) { return sections.isEmpty() || sections.contains(QLatin1String(name)); };
    if (wanted("supporters") || wanted("history") || wanted("picker")) {
        // Made once for these sections and gone before the bots section, which starts a session of
        // its own.
        testsupport::SessionFixture fx;
        if (wanted("supporters"))
            supporters(fx.session(), runs);
        if (wanted("history"))
            history(runs);
        if (wanted("picker"))
            picker(runs);
    }
    if (wanted("bots"))
        BotsBench().run(runs);
    // The exit code doesn't depend on the targets; the results are in the printed figures.
    return 0;
}

#include "wallet_bench.moc"
