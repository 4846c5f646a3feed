// Server switch benchmark of the home window, in one process with the local service: an account in
// 40 servers, the window open; each switch clicks another server's tile on the rail and times until
// the first row of that server's channel list is painted in the side panel, with the time the
// service spent answering in that span beside it (the program's share is the difference). Median
// of 20 switches over ten servers spread from the top of the rail to its bottom, each tile scrolled
// into view first when it is not.
// Run: ./bench/home/bench_home_switch
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "features/channel_list/channel_list_view.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"

using namespace benchsupport;

namespace {

constexpr int kServers = 40;
constexpr int kSwitches = 20;
constexpr int kTargets = 10; // distinct servers switched to, spread over the whole rail
constexpr double kTargetMs = 100;

// Scrolls the server's tile into view, as the user would, and clicks it; false when the rail has
// no tile for it.
bool clickTile(ServerRail *rail, const QString &serverId)
{
    if (!rail->scrollToTile(serverId))
        return false;
    const std::optional<QRect> box = rail->tileRect(serverId);
    if (!box)
        return false;
    QWidget *target = rail->childAt(box->center());
    if (!target)
        target = rail;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rail, box->center()));
    return true;
}

// Whether `o` is the viewport of a channel list whose painted rows hold one of `rows` (the list
// paints its rows itself: they are no widgets of their own).
bool paintsRowOf(const QObject *o, const QSet<QString> &rows)
{
    for (const QObject *up = o ? o->parent() : nullptr; up; up = up->parent()) {
        const auto *list = qobject_cast<const ChannelListView *>(up);
        if (!list)
            continue;
        if (o != list->rowsView()->viewport())
            return false;
        for (const QString &row : rows)
            if (list->rowRect(row))
                return true;
        return false;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    LocalBench bench;
    if (!bench.started)
        return 1;
    localsvc::LocalService &service = *bench.service;
    const QString base = bench.base();
    const QString access = bench.signIn();
    struct Made
    {
        QString id;
        QSet<QString> rows; // the list rows' accessible ids: "channel-row-" + each channel id
    };
    std::vector<Made> servers;
    for (int i = 0; i < kServers; ++i) {
        const Answer made = call("POST", base + QStringLiteral("/servers"),
                                 Json{{"name", QStringLiteral("Server %1").arg(i + 1).toStdString()}}, access);
        if (made.status != 201) {
            std::fprintf(stderr, "making server %d answered %d\n", i + 1, made.status);
            return 1;
        }
        Made m{text(made.body["server"]["id"]), {}};
        const QString api = text(made.body["server"]["api_url"]);
        const Answer channels = call("GET", api + QStringLiteral("/channels"), std::nullopt, access);
        for (const Json &c : channels.body.value("channels", Json::array()))
            m.rows.insert(QStringLiteral("channel-row-") + text(c.value("id", Json())));
        servers.push_back(m);
    }
    bench.startSession();
    SessionContext &session = testsupport::app().session();

    QWidget window;
    window.resize(1280, 800);
    auto *screen = new HomeScreen(session, &window);
    screen->resize(window.size());
    window.show();
    HomeController &home = screen->controller();
    spinUntil([&] { return !home.state().loadingServers && home.state().servers.size() == kServers; });
    if (home.state().servers.size() != kServers) {
        std::fprintf(stderr, "the server list did not load\n");
        return 1;
    }

    std::vector<double> switchMs, serviceMs;
    bool clicked = true;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSwitches; ++i) {
        // Ten servers from the top of the rail to its bottom in turn (scrolled to where needed), so
        // every other switch returns to a server opened before.
        const Made &target = servers.at(std::size_t(1 + (i % kTargets) * (kServers - 2) / (kTargets - 1)));
        // The user scrolls the tile into view before the click; the time runs from the click.
        screen->rail()->scrollToTile(target.id);
        QCoreApplication::processEvents();
        PaintWatch painted(clock, [&target](const QObject *o) { return paintsRowOf(o, target.rows); });
        const qint64 serviceBefore = service.handlingNs();
        const qint64 start = clock.nsecsElapsed();
        if (!clickTile(screen->rail(), target.id)) {
            // A rail without clickable tiles: open it as the tile's click would.
            clicked = false;
            for (const Server &s : home.state().servers)
                if (s.id() == target.id)
                    async::detach(&home, home.openServer(s), "bench switch");
        }
        spinUntil([&] { return painted.paintedAtNs >= 0; });
        if (painted.paintedAtNs < 0) {
            std::fprintf(stderr, "switch %d: the channel list of %s was not painted\n", i, qPrintable(target.id));
            return 1;
        }
        switchMs.push_back((painted.paintedAtNs - start) / 1e6);
        serviceMs.push_back((service.handlingNs() - serviceBefore) / 1e6);
        spinUntil([] { return false; }, 50); // let the previous server's late answers settle
    }

    const double total = median(switchMs);
    const double svc = median(serviceMs);
    std::printf("home window server switch, %d servers, median of %d switches (%s, %s)\n", kServers, kSwitches,
                qPrintable(QGuiApplication::platformName()), clicked ? "tile clicks" : "opened without the rail");
    std::printf("  click to the side list painted          %8.1f ms   (target: under %.0f)\n", total, kTargetMs);
    figure("click_to_side_list_painted_ms", total, "ms", "<" + std::to_string(int(kTargetMs)));
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    figure("switch_service_share_ms", svc, "ms");
    std::printf("    the program's share                  %8.1f ms\n", total - svc);
    return 0;
}
