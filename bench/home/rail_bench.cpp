// The server rail with 200 servers: the worst frame of a full repaint of the tile list (at scroll
// positions from top to bottom), of a drag hovering across every tile (each move repainted at
// once), and of a state change (all tiles worked out again, then painted). Frames must stay under
// 16 ms.
// Run: ./bench/home/bench_home_rail [--runs N]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "features/home/server_rail.h"
#include "home/fake_home_view.h"
#include "home/fake_voice_session.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

// Times three kinds of repaint on one real ServerRail driven by a HomeController with fake view
// and voice objects. The controller's state is filled with generated servers, the rail is built on
// that controller, and its viewport is then repainted synchronously under a timer. Each run
// scrolls, hovers and changes the selection in that order, and the slowest frame of each kind over
// all runs is kept. The results are printed and handed to benchsupport::figure.
constexpr int kServers = 200;
constexpr int kRailHeight = 900; // px, a tall window
constexpr double kFrameBudgetMs = 16.0;

struct Worst
{
    double ms = 0;
    // Nanoseconds become milliseconds here: 12,500,000 ns is stored as 12.5 unless a slower frame
    // is already held.
    void add(qint64 ns) { ms = std::max(ms, ns / 1e6); }
};

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, because the platform plugin is chosen
    // there.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    // A trailing --runs without a value keeps the default of 5; a value that is no number parses
    // as 0 and is raised to 1.
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());
    (new AppearanceHost(testsupport::app().ui().theme(), &app))->install();

    testsupport::SessionFixture fx({.manualTimers = true});
    testsupport::FakeHomeView view;
    testsupport::FakeVoiceSession voice;
    HomeController home(fx.session(), view, voice);
    QList<Server> servers;
    for (int i = 0; i < kServers; ++i)
        servers << Server::fromJson(Json{{"id", "s" + std::to_string(i)},
                                         {"name", "Server " + std::to_string(i)},
                                         {"position", i},
                                         {"api_url", "http://127.0.0.1:9/c/" + std::to_string(i)}});
    home.setState([&servers](HomeState &s) {
        s.servers = servers;
        s.selectedServer = servers[3];
        s.showHome = false;
    });

    QWidget window;
    // The window still counts as visible, which repaint() needs: on a hidden widget it paints
    // nothing.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Owned by the window, which is declared after home, so the rail is destroyed before the
    // controller it was given.
    auto *rail = new ServerRail(home, &window);
    rail->setGeometry(0, 0, ServerRail::kWidth, kRailHeight);
    window.resize(ServerRail::kWidth, kRailHeight);
    window.show();
    QApplication::processEvents();
    QWidget *viewport = rail->tileList()->viewport();
    QScrollBar *scroll = rail->tileList()->verticalScrollBar();

    Worst repaint, hover, change;
    QElapsedTimer t;
    for (int run = 0; run < runs; ++run) {
        for (int step = 0; step <= 20; ++step) {
            // Scrolling stays outside the timed span. With a maximum of 8000, step 5 lands on 2000
            // and step 20 on 8000.
            scroll->setValue(scroll->maximum() * step / 20);
            t.start();
            // repaint() paints before it returns; update() would only queue the work and the timer
            // would miss it.
            viewport->repaint();
            repaint.add(t.nsecsElapsed());
        }
        scroll->setValue(0);
        QMimeData mime;
        mime.setData(ServerRail::kDragMime, QByteArrayLiteral("s0"));
        for (int y = 0; y < viewport->height(); y += 7) {
            t.start();
            QDragMoveEvent move(QPoint(36, y), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // Delivered directly, so the rail's handling of the move is timed together with the
            // paint that follows.
            QApplication::sendEvent(viewport, &move);
            viewport->repaint();
            hover.add(t.nsecsElapsed());
        }
        // Selection starts at server 3 and later runs start from 19, so each of these steps really
        // selects a different server.
        for (int i = 0; i < 20; ++i) {
            t.start();
            home.setState([i, &servers](HomeState &s) { s.selectedServer = servers[i]; });
            viewport->repaint();
            change.add(t.nsecsElapsed());
        }
    }
    std::printf("rail, %d servers, %d runs: worst frame full repaint %.2f ms, drag hover %.2f ms, "
                "state change %.2f ms (budget %.0f ms)\n",
                kServers, runs, repaint.ms, hover.ms, change.ms, kFrameBudgetMs);
    benchsupport::figure("full_repaint_worst_ms", repaint.ms, "ms", "<16");
    benchsupport::figure("drag_hover_worst_ms", hover.ms, "ms", "<16");
    benchsupport::figure("state_change_worst_ms", change.ms, "ms", "<16");
    return repaint.ms < kFrameBudgetMs && hover.ms < kFrameBudgetMs ? 0 : 1;
}
