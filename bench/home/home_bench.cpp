// Home window benchmark, in one process with the local service: an account in 200 servers, the
// server list in the cache and a saved selection (a server and one of its channels). Each start
// makes a new home window and times, from its construction, the first paint of a rail tile (the
// cached list drawn before the central service answers) and the moment the saved channel is
// selected again, with the time the service spent answering in that span beside it (the
// program's share is the difference). Then, with 1,000 conversations on the service, the share
// sheet: from the request to open it to its first painted frame, and the ranking of its recent
// section and conversations alone.
// Run: ./bench/home/bench_home [--runs N] [--ranking-only]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/home/conversations_source.h"
#include "core/home/home_controller.h"
#include "core/home/share_ranking.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/home/share_destination_sheet.h"

using namespace benchsupport;

namespace {

constexpr int kServers = 200;
constexpr int kSavedServer = 137; // the saved selection: the 138th server of the list

} // namespace

constexpr int kConversations = 1000;
constexpr int kRecents = 50; // the most the recent destinations keep

// The share sheet's ranking and direct-message order over 1,000 conversations (each with a last
// message) and a full list of recent destinations, as the sheet computes them (the conversations
// scored once, both orders read from that); the median time of one ranking of both.
double shareRankingMs(int runs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<Conversation> conversations;
    for (int i = 0; i < kConversations; ++i) {
        const QString at = QDateTime::fromMSecsSinceEpoch(now - qint64(i * 7919 % kConversations) * 60000, Qt::UTC)
                               .toString(Qt::ISODateWithMs);
        conversations << Conversation::fromJson(
            Json{{"id", QStringLiteral("d%1").arg(i).toStdString()},
                 {"updated_at", at.toStdString()},
                 {"last_message", {{"id", "m"}, {"content", "hi"}, {"created_at", at.toStdString()}}}});
    }
    QList<RecentDestination> recents;
    for (int i = 0; i < kRecents; ++i)
        recents << RecentDestination{i % 2 ? RecentDestination::Kind::dm : RecentDestination::Kind::channel,
                                     QStringLiteral("s%1").arg(i), QStringLiteral("d%1").arg(i * 13), now - i * 1000};
    std::vector<double> times;
    for (int run = 0; run < std::max(runs, 20); ++run) {
        // Fresh copies each run: a conversation keeps its parsed times once read.
        const QList<Conversation> fresh = [&] {
            QList<Conversation> copy;
            for (const Conversation &c : conversations)
                copy << Conversation::fromJson(c.toJson());
            return copy;
        }();
        QElapsedTimer timer;
        timer.start();
        const auto scored = home::share::scoreConversations(fresh, recents);
        const auto ranked = home::share::rankShareDestinations(scored, recents);
        const auto dms = home::share::sortShareDms(scored);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (ranked.isEmpty() || dms.size() != kConversations)
            std::fprintf(stderr, "ranking gave %lld targets and %lld conversations\n", qlonglong(ranked.size()),
                         qlonglong(dms.size()));
    }
    return median(times);
}

// The share sheet over `host`: from the request to open it (the joined servers and the account's
// conversations on the service) to its first painted frame, median of `runs` openings after one
// not counted. Each opening waits until every list answered and then dismisses the sheet, so the
// next one starts from a quiet service.
double shareSheetFirstFrameMs(SessionContext &session, const QList<Server> &servers, int runs)
{
    QWidget host;
    host.resize(1280, 800);
    host.show();
    spinUntil([&host] { return host.isVisible(); });
    const auto conversations = std::make_shared<home::CentralConversationsSource>(session.dms());
    PendingShare share;
    share.text = QStringLiteral("https://example.test/shared-link");
    QElapsedTimer clock;
    clock.start();
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        PaintWatch paint(clock, [](const QObject *o) {
            return o->objectName() == QLatin1String("share-bottom-sheet") ||
                   o->objectName() == QLatin1String("share-destination-sheet");
        });
        bool ended = false;
        const qint64 asked = clock.nsecsElapsed();
        auto picking = [](QWidget *on, SessionContext &s, QList<Server> list,
                          std::shared_ptr<home::ConversationsSource> source, PendingShare what,
                          bool *done) -> QCoro::Task<> {
            co_await ShareDestinationSheet::pick(on, s, std::move(list), std::move(source), std::move(what));
            *done = true;
        }(&host, session, servers, conversations, share, &ended);
        spinUntil([&paint] { return paint.paintedAtNs >= 0; });
        auto *sheet = host.findChild<ShareDestinationSheet *>();
        spinUntil([sheet] { return !sheet || sheet->isLoaded(); });
        if (paint.paintedAtNs < 0 || !sheet || !sheet->isLoaded()) {
            std::fprintf(stderr, "share sheet run %d: %s\n", run,
                         paint.paintedAtNs < 0 ? "no frame was painted" : "its lists never answered");
            return -1;
        }
        if (run == 0) {
            const qsizetype listed =
                sheet->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^share-conversation-"))).size();
            if (listed != kConversations)
                std::fprintf(stderr, "the share sheet lists %lld conversations\n", qlonglong(listed));
        }
        sheet->reject();
        spinUntil([&ended, &host] { return ended && !host.findChild<ShareDestinationSheet *>(); });
        if (run > 0)
            times.push_back((paint.paintedAtNs - asked) / 1e6);
    }
    return median(times);
}

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    const int runs = runsOf(app.arguments(), 10);
    // The share sheet's ranking alone, without the window.
    if (app.arguments().contains(QStringLiteral("--ranking-only"))) {
        const double ranking = shareRankingMs(runs);
        std::printf("share sheet ranking, %d conversations, %d recents %8.3f ms   (target: under 2)\n", kConversations,
                    kRecents, ranking);
        figure("share_ranking_median_ms", ranking, "ms", "<2");
        return 0;
    }

    LocalBench bench;
    if (!bench.started)
        return 1;
    localsvc::LocalService &service = *bench.service;
    // One confirmed account in 200 servers of its own.
    const QString base = bench.base();
    const QString access = bench.signIn();
    QString savedServer;
    QString savedApi;
    for (int i = 0; i < kServers; ++i) {
        const Answer made = call("POST", base + QStringLiteral("/servers"),
                                 Json{{"name", QStringLiteral("Server %1").arg(i + 1).toStdString()}}, access);
        if (made.status != 201) {
            std::fprintf(stderr, "making server %d answered %d\n", i + 1, made.status);
            return 1;
        }
        if (i == kSavedServer) {
            savedServer = text(made.body["server"]["id"]);
            savedApi = text(made.body["server"]["api_url"]);
        }
    }
    // The saved channel is the second text channel, so neither the first-channel rule nor the
    // server's own last channel picks it by chance.
    const Answer made =
        call("POST", savedApi + QStringLiteral("/channels"), Json{{"name", "restored"}, {"type", "text"}}, access);
    const QString savedChannel = text(made.body["id"]);
    if (savedChannel.isEmpty()) {
        std::fprintf(stderr, "the saved channel was not made (%d)\n", made.status);
        return 1;
    }
    bench.startSession();
    SessionContext &session = testsupport::app().session();
    Preferences &prefs = testsupport::app().preferences();
    (void)prefs.setValue(QStringLiteral("showHome"), false);
    (void)prefs.setValue(QStringLiteral("selectedServerId"), savedServer);
    (void)prefs.setValue(QStringLiteral("selectedChannelId"), savedChannel);
    (void)prefs.setValue(QStringLiteral("lastChannel_") + savedServer, savedChannel);

    std::vector<double> railMs, channelMs, serviceMs;
    QList<Server> joined; // the servers as the last window listed them, for the share sheet
    QElapsedTimer clock;
    clock.start();
    // Run 0 fills the server list cache and is not counted.
    for (int run = 0; run <= runs; ++run) {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        // The rail paints its tiles itself, in its list's viewport: the first paint of that
        // viewport while it holds tiles.
        HomeScreen *screen = nullptr;
        PaintWatch railPaint(clock, [&screen](const QObject *o) {
            return screen && o == screen->rail()->tileList()->viewport() && !screen->rail()->shownOrder().isEmpty();
        });
        const qint64 serviceBefore = service.handlingNs();
        const qint64 built = clock.nsecsElapsed();
        screen = new HomeScreen(session, window.get());
        screen->resize(window->size());
        window->show();
        HomeController *home = &screen->controller();
        qint64 restoredAtNs = -1;
        qint64 serviceAtRestore = 0;
        const auto restored = [&] {
            return home->state().selectedChannel && home->state().selectedChannel->id() == savedChannel;
        };
        QObject::connect(home, &HomeController::changed, home, [&] {
            if (restoredAtNs < 0 && restored()) {
                restoredAtNs = clock.nsecsElapsed();
                serviceAtRestore = service.handlingNs();
            }
        });
        spinUntil([&] { return restoredAtNs >= 0 && railPaint.paintedAtNs >= 0; });
        if (restoredAtNs < 0 || railPaint.paintedAtNs < 0) {
            std::fprintf(stderr, "run %d: %s\n", run,
                         railPaint.paintedAtNs < 0 ? "no rail tile was painted" : "the saved channel was not restored");
            return 1;
        }
        if (run > 0) {
            railMs.push_back((railPaint.paintedAtNs - built) / 1e6);
            channelMs.push_back((restoredAtNs - built) / 1e6);
            serviceMs.push_back((serviceAtRestore - serviceBefore) / 1e6);
        }
        if (run == runs)
            joined = home->state().servers;
        window.reset();
        spinUntil([] { return false; }, 200); // let the closed window's sockets settle
    }

    const double channel = median(channelMs);
    const double svc = median(serviceMs);
    std::printf("home window benchmark, %d servers, median of %d starts (%s)\n", kServers, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  start to the cached rail painted        %8.1f ms   (target: under 50)\n", median(railMs));
    figure("start_to_cached_rail_ms", median(railMs), "ms", "<50");
    std::printf("  start to the restored channel           %8.1f ms   (target: under 250)\n", channel);
    figure("start_to_restored_channel_ms", channel, "ms", "<250");
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    figure("start_service_share_ms", svc, "ms");
    std::printf("    the program's share                  %8.1f ms\n", channel - svc);

    const QString userId = session.identity().userId.value_or(QString());
    if (service.seedConversations(userId, kConversations) != kConversations) {
        std::fprintf(stderr, "the conversations were not seeded\n");
        return 1;
    }
    const double sheet = shareSheetFirstFrameMs(session, joined, runs);
    if (sheet < 0)
        return 1;
    std::printf("  share sheet, %d servers and %d conversations: request to first frame %8.1f ms   (target: under "
                "100)\n",
                int(joined.size()), kConversations, sheet);
    figure("share_sheet_first_frame_ms", sheet, "ms", "<100");
    const double ranking = shareRankingMs(runs);
    std::printf("  share sheet ranking, %d conversations, %d recents %8.3f ms   (target: under 2)\n", kConversations,
                kRecents, ranking);
    figure("share_ranking_median_ms", ranking, "ms", "<2");
    return 0;
}
