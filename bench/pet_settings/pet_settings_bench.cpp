// The pet settings tab as a manager opens it, offscreen: the tab made over a pet already loaded
// (its watch shared with the dialog's) until its first frame is painted. Median and worst of N
// runs after a first one that loads fonts, styles and the coat sheets (printed apart), against
// the target (100 ms). A scripted community server answers the pet, its roles and channels.
// Run: QT_QPA_PLATFORM=offscreen ./bench/pet_settings/bench_pet_settings [--runs N]
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/server.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/server_scope.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace {

// Sets up a signed-in session whose one server is scripted in process, loads roles and pet first,
// then repeatedly builds, shows, paints and deletes the settings tab in one shared window. Loading
// has to finish before the loop, so that the samples hold the tab's own work and not the first
// fetches. The first pass is kept apart, and the worst of the others decides the exit code.
constexpr double kBudgetMs = 100.0;

} // namespace

int main(int argc, char **argv)
{
    // The platform is picked while QApplication is constructed, so this default has to be set
    // before it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    int runs = 20;
    const QStringList args = qapp.arguments();
    // A missing value keeps 20 runs; zero, a negative or a non-number becomes 1, so there is at
    // least one sample to sort and index.
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());
    (new AppearanceHost(testsupport::app().ui().theme(), &qapp))->install();
    installPetPictures(testsupport::app());

    // Declared before the fixture, so it is destroyed after the session that talks to it.
    testpeer::TestPeer community;
    if (!community.listen())
        return 2;
    Json roles = Json::array();
    // Permissions cycle through three values: roles 0, 3, 6 get the first, 1, 4, 7 the second, 2,
    // 5, 8 the third.
    for (int i = 0; i < 40; ++i)
        roles.push_back(Json{{"id", "r" + std::to_string(i)},
                             {"name", "Role " + std::to_string(i)},
                             {"position", i},
                             {"permissions", i % 3 == 0   ? 0x800000
                                             : i % 3 == 1 ? 0x1000000
                                                          : 0x8}});
    community.route("GET", "/roles", testpeer::Reply::json(200, json::dump(Json{{"roles", roles}})));
    community.route("GET", "/channels", testpeer::Reply::json(200, R"({"channels":[{"id":"c1","name":"general"}]})"));
    community.route("GET", "/pet", testpeer::Reply::json(200, R"({"remote":{"pet":{"name":"Miso","coat":"snow",
                        "personality":"Shy","hatched_at":"2026-01-01T00:00:00Z"}},
                        "settings":{"greet":true,"diary":true,"sleep":true,"sleep_from":23,"sleep_to":7,
                        "tz":"Europe/Paris","answers_per_day":20,"visits_open":false},"can":{"manage":true}})"));

    testsupport::SessionFixture fx({.manualTimers = true});
    // The token's subject "me" matches the server's owner_id and the user the scope is made for
    // below.
    testsupport::await(
        fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    SessionContext &session = fx.session();
    // Ties "s1" to the scripted server's address before the pet is watched and reloaded under that
    // id.
    session.pets().noteServerList({{QStringLiteral("s1"), community.baseUrl()}});
    const Server server = Server::fromJson(
        Json{{"id", "s1"}, {"name", "Tea House"}, {"owner_id", "me"}, {"api_url", community.baseUrl().toStdString()}});
    auto &scope = session.serverScopes().scopeFor(CommunityTarget::of(server), QStringLiteral("me"));
    testsupport::await(scope.loadRoles());
    // The dialog's watch: the pet is loaded when the tab opens.
    std::shared_ptr<PetWatch> held = session.pets().watch(QStringLiteral("s1"));
    testsupport::await(session.pets().reload(QStringLiteral("s1")));

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 820);
    window.show();
    std::vector<double> ms;
    double coldMs = 0;
    // One pass more than asked: with 20 runs, 21 tabs are made and 20 are counted.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto *tab = new pets_ui::PetSettingsTab(session, scope, QStringLiteral("s1"), server.name(), {}, &window);
        tab->resize(window.size());
        tab->show();
        // Pending events are handled first, then grab() renders the tab synchronously, so the
        // elapsed time includes a complete paint.
        QApplication::processEvents();
        (void)tab->grab();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        // A tab showing any other view ends the run with code 3 instead of adding a sample.
        if (tab->view() != u"pet")
            return 3;
        if (run == 0)
            coldMs = elapsed;
        else
            ms.push_back(elapsed);
        // Deletion and its leftover events fall outside the timed span and are done before the
        // next tab starts.
        delete tab;
        QApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper middle value: for 20 runs, index 10, the eleventh
    // smallest.
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("pet settings tab, %d runs\n", runs);
    std::printf("%-28s %7.2f ms (not judged)\n", "first tab of the process", coldMs);
    std::printf("%-28s median %7.2f ms  worst %7.2f ms  target < %.0f ms  %s\n", "tab, first paint", median, worst,
                kBudgetMs, worst < kBudgetMs ? "ok" : "OVER");
    benchsupport::figure("pet_settings_tab_first_paint_worst_ms", worst, "ms", "<" + std::to_string(int(kBudgetMs)));
    // The median is only printed; a single run at 100 ms or more gives exit code 1.
    return worst < kBudgetMs ? 0 : 1;
}
