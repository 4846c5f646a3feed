// The server's egg on top of its channel list, offscreen over the scripted peer: the card while
// the server has an egg and no pet (its line and pips following the days and the pause), a tap
// opening the egg flow through its hook, no card once it hatched, and none where the egg flow is
// not installed. Keeps dark and light pictures of the card.
#include <QtTest>

#include "../core/channel_list/channel_list_fixture.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/pet_egg_side_card.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

QByteArray eggAnswer(qint64 days, bool paused)
{
    return json::dump(Json{{"remote", {{"egg", {{"lively_days", days}, {"found_by", Json::array()}}}}},
                           {"egg_today", {{"active", 1}, {"paused", paused}}}});
}

} // namespace

class TestPetEggSideCard : public QObject, public testsupport::ChannelListFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QPointer<ChannelListView> view;
    QStringList opened;

    void open(bool installed, const QByteArray &pet)
    {
        QVERIFY(startList());
        peer->route("GET", QStringLiteral("/pet"), Reply::json(200, pet));
        fx->session().pets().noteServerList({{QStringLiteral("s1"), peer->baseUrl()}});
        peer->route("GET", QStringLiteral("/servers/s1/pet"), Reply::json(200, "{}"));
        if (installed)
            petHooks(fx->app()).egg = [this](QWidget *, const QString &server) { opened << server; };
        window = std::make_unique<QWidget>();
        window->resize(320, 700);
        view = new ChannelListView(fx->session(), *list, window.get());
        view->resize(300, 700);
        view->setServer(Server::fromJson(Json{{"id", "s1"}, {"api_url", peer->baseUrl().toStdString()}}));
        window->show();
        startOn(QStringLiteral("s1"));
        waitLoaded();
    }
    void reload() { testsupport::await(fx->session().pets().reload(QStringLiteral("s1"))); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void cleanup()
    {
        window.reset();
        opened.clear();
        stopList();
    }

    void line_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("line");
        QTest::newRow("growing") << qint64(3) << false << "Egg · day 3 of 7";
        QTest::newRow("waiting") << qint64(5) << true << "Egg · paused on day 5";
        QTest::newRow("clamped") << qint64(12) << false << "Egg · day 7 of 7";
    }
    void line()
    {
        QFETCH(qint64, days);
        QFETCH(bool, paused);
        QFETCH(QString, line);
        QCOMPARE(petEggSideLine(days, paused), line);
    }

    // The card comes with the egg, follows its days and pause, opens the flow, and goes once
    // the kitten hatched.
    void cardFollowsTheEgg()
    {
        open(true, eggAnswer(3, false));
        QTRY_COMPARE(view->shownRows().value(0), QStringLiteral("pet-egg-card"));
        const channel_rows::Row &row = view->model().rowAt(0);
        QCOMPARE(row.memberCount, 3);
        QVERIFY(!row.muted);
        QCOMPARE(view->rowRect(QStringLiteral("pet-egg-card"))->height(), kPetEggSideRow);
        testsupport::saveLive(QStringLiteral("pet-egg-side-card"), window.get());
        QTest::mouseClick(view->rowsView()->viewport(), Qt::LeftButton, {},
                          view->rowRect(QStringLiteral("pet-egg-card"))->center());
        QCOMPARE(opened, QStringList{"s1"});

        peer->route("GET", QStringLiteral("/pet"), Reply::json(200, eggAnswer(9, true)));
        reload();
        QTRY_VERIFY(view->model().rowAt(0).muted);
        QCOMPARE(view->model().rowAt(0).memberCount, 7);
        testsupport::saveLive(QStringLiteral("pet-egg-side-card-paused"), window.get());

        peer->route("GET", QStringLiteral("/pet"),
                    Reply::json(200, R"({"remote":{"pet":{"coat":"snow"},"egg":{"lively_days":7}}})"));
        reload();
        QTRY_VERIFY(!view->shownRows().contains(QStringLiteral("pet-egg-card")));
    }

    // Without the egg flow there is nothing to open: no card, and the pet is not asked for.
    void noCardWithoutTheFlow()
    {
        open(false, eggAnswer(3, false));
        QVERIFY(!view->shownRows().contains(QStringLiteral("pet-egg-card")));
        QVERIFY(peer->requests("GET", "/pet").isEmpty());
    }
};

VEBRIN_TEST(TestPetEggSideCard)
#include "pet_egg_side_card_test.moc"
