// Figures for the invites tab of a server's settings with 1,000 invites held: the time from
// making the page to its list painted, median and worst of the runs (target: median under
// 100 ms).
//   ./bench_server_settings_invites [--runs N]
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "core/server_settings/server_scope.h"
#include "features/server_settings/invites_page.h"
#include "kit/controls/toasts/dialog_toast_host.h"

using namespace benchsupport;

namespace {
constexpr int kInvites = 1000;
constexpr int kDefaultRuns = 15;
constexpr double kTargetMs = 100;
} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    const int runs = runsOf(app.arguments(), kDefaultRuns);
    LocalBench bench;
    if (!bench.started)
        return 1;
    const QString token = bench.signIn();
    const Answer created = call("POST", bench.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, token);
    const QString serverId = text(created.body["server"]["id"]);
    const QString apiUrl = text(created.body["server"]["api_url"]);
    const QString me = text(call("GET", bench.base() + QStringLiteral("/profiles/me"), std::nullopt, token).body["id"]);
    // Every third invite gets a use limit and the rest a far expiry date, 334 and 666 of the
    // 1,000, so the list holds both kinds of row. The answers are not looked at here; the count
    // after loading shows whether all were made.
    for (int i = 0; i < kInvites; ++i)
        call("POST", apiUrl + QStringLiteral("/invites"),
             i % 3 == 0 ? Json{{"max_uses", 5}} : Json{{"expires_at", "2099-01-01T00:00:00.000Z"}}, token);
    bench.startSession();
    SessionContext &session = bench.fx.session();
    server_settings::ServerScope &scope =
        session.serverScopes().scopeFor(CommunityTarget::atUrl(apiUrl, serverId), me);
    // Loaded before any page exists, so the runs time a page opening over invites already held,
    // not the first fetch.
    await(scope.loadInvites());
    if (!scope.invites() || scope.invites()->size() != kInvites) {
        // Prints -1 when no list was loaded at all, which tells that case from an empty list.
        std::fprintf(stderr, "the service held %lld invites, not %d\n",
                     qlonglong(scope.invites() ? scope.invites()->size() : -1), kInvites);
        return 1;
    }

    auto *content = new QWidget;
    DialogToastHost host(content, false);
    host.resize(900, 700);
    host.show();
    std::vector<double> wall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        // The painted list draws on its viewport.
        PaintWatch painted(clock, [](const QObject *o) {
            // Matches by the parent's name, since the paint event goes to the viewport, a child of
            // the named list.
            return o->parent() && o->parent()->objectName() == QStringLiteral("invite_rows");
        });
        // Started after the watch is in place, so the figure covers building, sizing and showing
        // the page up to the list's paint.
        clock.start();
        auto *page = new server_settings::InvitesPage({session, scope, host}, content);
        page->resize(host.size());
        page->show();
        spinUntil([&] { return painted.paintedAtNs >= 0; });
        // Still negative means the wait ended without a paint. The run stops here, as a negative
        // time would spoil the median.
        if (painted.paintedAtNs < 0) {
            std::fprintf(stderr, "the list was never painted\n");
            return 1;
        }
        wall.push_back(painted.paintedAtNs / 1e6);
        // Its invite load ends before the next page is made.
        spinUntil([&] { return !scope.invites() || scope.invites()->size() == kInvites; });
        delete page;
        // Handles events left over from the deleted page now, so they are not counted in the next
        // run's time.
        QCoreApplication::processEvents();
    }
    const double med = median(wall);
    // The verdict compares the median with the target; the worst is only shown. A missed target
    // still exits with 0, and 1 is kept for runs that could not be measured.
    std::printf("invites tab, %d invites, %d runs: painted median %.1f ms, worst %.1f ms (target under %.0f ms: %s)\n",
                kInvites, runs, med, *std::max_element(wall.begin(), wall.end()), kTargetMs,
                med < kTargetMs ? "met" : "missed");
    benchsupport::figure("invites_painted_median_ms", med, "ms", "<" + std::to_string(int(kTargetMs)));
    return 0;
}
