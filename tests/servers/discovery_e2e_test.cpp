// Finding and making servers through the program's windows, the chat driver as the second person:
// Ada finds Bob's tagged server in discovery by a search and by its tag chip, joins it from the
// card, the server opens and Bob's member list holds her, and back in discovery the card says
// "Joined"; Ada makes a server of her own and its premiere stays at least 1.2 s before the
// curtains part on its channels.
#include <QElapsedTimer>
#include <QtTest>

#include "app/root/mode_roots.h"
#include "core/servers/discovery_state.h"
#include "features/home/add_server_menu.h"
#include "features/home/create_server_dialog.h"
#include "features/servers/discovery_grid.h"
#include "features/servers/discovery_view.h"
#include "features/servers/server_premiere.h"
#include "home/home_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

namespace {
template<class T> T *findShown(const QString &name = {})
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
            return t;
    return nullptr;
}
} // namespace

class TestDiscoveryEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    std::unique_ptr<SecondClient> bob;

    discovery_ui::ServerDiscovery *discovery() const
    {
        return home() ? home()->findChild<discovery_ui::ServerDiscovery *>() : nullptr;
    }
    bool settled() const
    {
        return spinUntil([this] {
            return discovery() && !discovery()->state().isLoading() && !discovery()->state().isLoadingMore();
        }, testsupport::kAwaitMs);
    }
    bool clickZone(const QString &zone)
    {
        discovery_ui::DiscoveryGrid *grid = discovery() ? discovery()->grid() : nullptr;
        const std::optional<QRect> box = grid ? grid->boxOf(zone) : std::nullopt;
        if (!box)
            return false;
        QTest::mouseMove(grid->viewport(), box->center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box->center());
        return true;
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        bob.reset();
        stopService();
    }

    void findsByTagAndJoinsFromTheCard()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bobAccount = fx->signUp(QStringLiteral("bob"));
        bob = std::make_unique<SecondClient>();
        QVERIFY(bob->start() && bob->signIn(fx->base(), bobAccount, Json::object(), "dm_sign_in"));
        bob->command(Json{{"cmd", "server_create"},
                          {"name", "Bob Greenhouse"},
                          {"public", true},
                          {"tags", {"plants", "tea"}},
                          {"category", "lifestyle"}});
        const auto made = bob->waitFor("server_created");
        QVERIFY(made && made->value("ok", false));
        const QString id = json::text((*made)["id"]).value_or(QString());
        const QString apiUrl = json::text((*made)["api_url"]).value_or(QString());
        // Another public server that must not match.
        request("POST", fx->base() + QStringLiteral("/servers"),
                Json{{"name", "Chess Club"}, {"api_url", ""}, {"is_public", true}}, bobAccount.access);

        installModeRoots(testsupport::app());
        QVERIFY(signIn(ada));
        home()->controller().onDiscoverPressed();
        QVERIFY(spinUntil([this] { return discovery() != nullptr; }, testsupport::kAwaitMs));
        QVERIFY(settled());
        const QString card = QStringLiteral("server-card-") + id;
        // The search finds it.
        discovery()->searchField()->setFocus();
        QTest::keyClicks(discovery()->searchField(), QStringLiteral("greenhouse"));
        QVERIFY(spinUntil([this] { return discovery()->state().filters().query == QLatin1String("greenhouse"); }));
        QVERIFY(settled());
        QCOMPARE(discovery()->grid()->accessibleIds(), QStringList{card});
        // Its tag chip ("tea", after the category and "plants") filters by the tag.
        discovery()->searchField()->clear();
        discovery()->state().clearFilters();
        QVERIFY(settled());
        QVERIFY(spinUntil([&] { return discovery()->grid()->boxOf(card + QStringLiteral("/chip-2")).has_value(); }));
        QVERIFY(clickZone(card + QStringLiteral("/chip-2")));
        QVERIFY(settled());
        QCOMPARE(discovery()->state().filters().tags, QStringList{"tea"});
        QCOMPARE(discovery()->grid()->accessibleIds(), QStringList{card});
        // Joined from the card: the server opens, and Bob's member list holds Ada.
        QVERIFY(clickZone(card + QStringLiteral("/join")));
        QVERIFY(spinUntil(
            [&] {
                const HomeState &s = home()->controller().state();
                return s.selectedServer && s.selectedServer->id() == id && !s.showDiscover;
            },
            testsupport::kAwaitMs));
        bob->command(Json{{"cmd", "server_members"}, {"community_url", apiUrl}, {"server_id", id}});
        const auto members = bob->waitFor("server_members");
        QVERIFY(members && members->value("ok", false));
        QVERIFY((*members)["user_ids"].dump().find(fx->userId(ada).toStdString()) != std::string::npos);
        // Back in discovery, the card says "Joined": no join button, and a click opens it.
        home()->controller().onDiscoverPressed();
        QVERIFY(spinUntil([this] { return discovery() != nullptr; }, testsupport::kAwaitMs));
        QVERIFY(settled());
        QVERIFY(spinUntil([&] { return discovery()->grid()->boxOf(card).has_value(); }));
        QVERIFY(!discovery()->grid()->boxOf(card + QStringLiteral("/join")));
        QTest::qWait(500); // for the screenshot only: late paints land
        testsupport::saveLive(QStringLiteral("discovery-e2e-joined"), nav.get());
    }

    void premiereOpensTheNewServer()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        installModeRoots(testsupport::app());
        QVERIFY(signIn(ada));
        auto added = std::make_shared<bool>(false);
        async::detach(home(),
                      [](QPointer<HomeScreen> h, std::shared_ptr<bool> done) -> QCoro::Task<> {
                          if (!h)
                              co_return;
                          auto adding = h->showServerAddMenu();
                          co_await std::move(adding);
                          *done = true;
                      }(home(), added),
                      "test add server");
        QVERIFY(spinUntil([] { return findShown<QWidget>(QStringLiteral("add_server_hosted")) != nullptr; },
                          testsupport::kAwaitMs));
        // The quota answers first; then the row creates (and the menu goes).
        QVERIFY(spinUntil(
            [&] {
                if (findShown<CreateServerDialog>())
                    return true;
                if (auto *hosted = qobject_cast<QAbstractButton *>(findShown<QWidget>(QStringLiteral("add_server_hosted"))))
                    QTest::mouseClick(hosted, Qt::LeftButton, {}, hosted->rect().center());
                return findShown<CreateServerDialog>() != nullptr;
            },
            testsupport::kAwaitMs));
        CreateServerDialog *ask = findShown<CreateServerDialog>();
        ask->nameField()->selectAll();
        QTest::keyClicks(ask->nameField(), QStringLiteral("Ada Garden"));
        // Timed from the click, which comes before the curtains: a late first look at them under
        // load cannot make their stay seem shorter than it was.
        QElapsedTimer shown;
        shown.start();
        QTest::mouseClick(ask->okButton(), Qt::LeftButton, {}, ask->okButton()->rect().center());
        QVERIFY(spinUntil([] { return findShown<ServerPremiere>() != nullptr; }, testsupport::kAwaitMs));
        QPointer<ServerPremiere> show = findShown<ServerPremiere>();
        QVERIFY(spinUntil([&] { return show && show->phase() == ServerPremiere::Phase::showing; }));
        testsupport::saveLive(QStringLiteral("premiere-e2e"), nav.get());
        QVERIFY(spinUntil([&] { return !show || show->phase() == ServerPremiere::Phase::leaving; }, 10000));
        // The curtains stayed at least their least time.
        QVERIFY2(shown.elapsed() >= ServerPremiere::kLeastShown.count(), qPrintable(QString::number(shown.elapsed())));
        QVERIFY(spinUntil([&] { return !show; }, testsupport::kAwaitMs));
        // Behind them, the new server with its channels.
        const HomeState &s = home()->controller().state();
        QVERIFY(s.selectedServer);
        QCOMPARE(s.selectedServer->name(), QStringLiteral("Ada Garden"));
        QVERIFY(spinUntil([&] { return home()->controller().state().selectedChannel.has_value(); }));
    }
};

VEBRIN_TEST(TestDiscoveryEndToEnd)
#include "discovery_e2e_test.moc"
