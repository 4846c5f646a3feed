// The local service's shared world game: players join to hold a city and act on it with the
// game's refusals, every change reaches the joined players' core sockets as a tick, and an ended
// round leaves one result per player, pushed once and listed until it is marked seen.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// One test plays a round over HTTP as two accounts, Ada acting and Bea mostly watching. Ada's
// requests go through a small helper that turns an answer into one comparable string, while Bea's
// core socket gathers what is pushed. The steps build on one another: the cities handed out on
// joining decide which acts are refused, and city 2 must be captured before the tick and the
// round's result are checked.
class TestLocalSvcQuorinWorld : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void world()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        // Ready before anyone joins, so a tick or result pushed during the round is not missed by
        // a late connection.
        RawCoreSocket beaCore(fx.service->port(), bea.access);
        QVERIFY(beaCore.ready());
        const QString base = fx.base() + QStringLiteral("/quorin-world");
        // Joins status and error code into one string. An accepted act has no error, so it reads
        // "200 " with the space kept; a refusal reads like "409 not_joined".
        const auto act = [&](const Account &who, const char *kind, std::optional<Json> body = std::nullopt) {
            Raw r = request("POST", base + QLatin1Char('/') + QLatin1String(kind), body, who.access);
            return QStringLiteral("%1 %2").arg(r.status).arg(json::text(r.body["error"]).value_or(QString()));
        };

        QCOMPARE(act(ada, "muster", Json{{"city", 1}}), QStringLiteral("409 not_joined"));
        QCOMPARE(act(ada, "join"), QStringLiteral("200 "));
        QCOMPARE(act(bea, "join"), QStringLiteral("200 "));
        Raw snapshot = request("GET", base, std::nullopt, ada.access);
        QCOMPARE(snapshot.body["state"]["cities"].size(), std::size_t(12));
        QVERIFY(snapshot.body.contains("map"));
        QVERIFY(!request("GET", base + QStringLiteral("?map=0"), std::nullopt, ada.access).body.contains("map"));
        const int mine = snapshot.body["me"]["cities"][0].get<int>(); // 1; bea holds 2
        QCOMPARE(mine, 1);

        QCOMPARE(act(ada, "muster", Json{{"city", 2}}), QStringLiteral("409 not_your_city"));
        QCOMPARE(act(ada, "muster", Json{{"city", 1}, {"count", 0}}), QStringLiteral("400 bad_count"));
        QCOMPARE(act(ada, "attack", Json{{"from", 1}, {"to", 4}, {"count", 2}}), QStringLiteral("409 not_adjacent"));
        // City 2 is Bea's at this point: a move there is refused, while an attack on it is
        // accepted below.
        QCOMPARE(act(ada, "move", Json{{"from", 1}, {"to", 2}, {"count", 2}}), QStringLiteral("409 no_way"));
        QCOMPARE(act(ada, "attack", Json{{"from", 1}, {"to", 1}, {"count", 2}}), QStringLiteral("409 not_adjacent"));
        QCOMPARE(act(ada, "muster", Json{{"city", 1}, {"count", 20}}), QStringLiteral("200 "));
        // Takes city 2 from Bea, which is why the same attack repeated next is refused as
        // friendly_city.
        QCOMPARE(act(ada, "attack", Json{{"from", 1}, {"to", 2}, {"count", 25}}), QStringLiteral("200 "));
        QCOMPARE(act(ada, "attack", Json{{"from", 1}, {"to", 2}, {"count", 1}}), QStringLiteral("409 friendly_city"));
        QCOMPARE(act(ada, "watch"), QStringLiteral("200 "));
        // Ticks arrive in their own time, so the wait rereads the latest one until it shows the
        // capture. The array counts from 0 and the cities from 1: index 1 is city 2.
        QVERIFY(spinUntil([&] {
            const QList<Json> ticks = beaCore.ofType("quorin_world_tick");
            return !ticks.isEmpty() && ticks.last()["cities"][1]["owner"] == fx.userId(ada).toStdString();
        }));

        fx.service->endQuorinWorldRound();
        QVERIFY(spinUntil([&] { return beaCore.ofType("quorin_world_result").size() == 1; }));
        Json pushed = beaCore.ofType("quorin_world_result").first()["result"];
        Raw listed = request("GET", base + QStringLiteral("/results"), std::nullopt, bea.access);
        QCOMPARE(listed.body["results"].size(), std::size_t(1));
        QCOMPARE(listed.body["results"][0]["gameId"], pushed["gameId"]);
        const QString gameId = *json::text(pushed["gameId"]);
        QCOMPARE(
            request("POST", base + QStringLiteral("/results/%1/seen").arg(gameId), std::nullopt, bea.access).status,
            200);
        QCOMPARE(request("GET", base + QStringLiteral("/results"), std::nullopt, bea.access).body["results"].size(),
                 std::size_t(0));
        QCOMPARE(request("GET", base + QStringLiteral("/games"), std::nullopt, ada.access).body.size(), std::size_t(1));
    }
};

VEBRIN_TEST(TestLocalSvcQuorinWorld)
#include "quorin_world_routes_test.moc"
