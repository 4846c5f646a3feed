// Figures for a server's settings dialog, as the server's owner, offscreen:
//   general tab   the dialog made on the general tab until its first frame is painted;
//   tab switch    a row tap to the new tab painted (the first visit of a tab builds its page).
// Median and worst of N runs after a first one that loads fonts and styles (printed apart),
// against the targets (150 ms, 50 ms). The server answers nothing
// (its address refuses), so only the dialog's own work is timed.
// Run: ./bench/server_settings/bench_server_settings [--runs N]
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/server.h"
#include "core/server_settings/settings_tabs.h"
#include "features/server_settings/server_settings_dialog.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

constexpr double kFirstPaintBudgetMs = 150.0;
constexpr double kSwitchBudgetMs = 50.0;

struct Figures
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void print(const char *name, const char *key, const Figures &f, double budget)
{
    std::printf("%-28s median %7.2f ms  worst %7.2f ms  target < %.0f ms  %s\n", name, f.median(), f.worst(), budget,
                f.worst() < budget ? "ok" : "OVER");
    benchsupport::figure(key, f.worst(), "ms", "<" + std::to_string(int(budget)));
}

// One painted frame of `widget`, as the screen would get it.
void paintFrame(QWidget *widget)
{
    QApplication::processEvents();
    (void)widget->grab();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 10;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());
    (new AppearanceHost(testsupport::app().ui().theme(), &app))->install();

    testsupport::SessionFixture fx({.manualTimers = true});
    testsupport::await(
        fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    Json tags = Json::array();
    for (int i = 0; i < 12; ++i)
        tags.push_back("tag-" + std::to_string(i));
    const Server server = Server::fromJson(Json{{"id", "s1"},
                                                {"name", "Tea House"},
                                                {"slug", "tea-house"},
                                                {"owner_id", "me"},
                                                {"is_public", true},
                                                {"description", "Leaves, cups and long afternoons."},
                                                {"tags", tags},
                                                {"api_url", "http://127.0.0.1:9"}});
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1280, 900);
    window.show();

    Figures firstPaint;
    Figures tabSwitch;
    double coldMs = 0; // the first dialog of the process: fonts and styles loaded then
    const QList<int> visits{server_settings::kNotificationsTab, server_settings::kMembersTab,
                            server_settings::kGeneralTab, server_settings::kNotificationsTab};
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto *dialog = new ServerSettingsDialog(fx.session(), server,
                                                ServerSettingsOptions{.initialTab = server_settings::kGeneralTab},
                                                &window);
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        paintFrame(dialog);
        if (run == 0)
            coldMs = double(clock.nsecsElapsed()) / 1e6;
        else
            firstPaint.add(clock.nsecsElapsed());
        for (int id : visits) {
            clock.restart();
            dialog->selectTab(id);
            paintFrame(dialog);
            tabSwitch.add(clock.nsecsElapsed());
        }
        delete dialog;
        QApplication::processEvents();
    }
    std::printf("server settings, %d runs\n", runs);
    std::printf("%-28s %7.2f ms (not judged)\n", "first dialog of the process", coldMs);
    print("general tab, first paint", "general_tab_first_paint_worst_ms", firstPaint, kFirstPaintBudgetMs);
    print("tab switch", "tab_switch_worst_ms", tabSwitch, kSwitchBudgetMs);
    // Measured beside these once their tabs exist: 1,000 invites listed (< 100 ms) and overlay
    // drags on a 4000 x 3000 picture (worst frame < 16 ms).
    std::printf("%-28s not measured in this build\n", "1,000 invites");
    std::printf("%-28s not measured in this build\n", "overlay drags");
    const bool ok = firstPaint.worst() < kFirstPaintBudgetMs && tabSwitch.worst() < kSwitchBudgetMs;
    return ok ? 0 : 1;
}
