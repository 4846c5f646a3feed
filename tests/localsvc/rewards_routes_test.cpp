// The local service's forge and rewards: a purchase at and past each edge of the balance, refused
// while blocked, unknown, unpriced or owned, a repeated request id charged once, the perk's time
// added to the later of now and its end; wearing only what is owned (profiles show it), a private
// collection shown to its owner alone, quests for members, and a first feedback's reward.
#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// The charge buying() expects for hat:fedora. The edge rows are built on it: 49 sparks are refused
// with 402 and stay, 50 buy the hat and leave 0. A new price in the service has to be repeated
// here.
constexpr qint64 kFedoraPrice = 50;
constexpr qint64 kPerkPrice = 300;
// One day in milliseconds, 86,400,000. The LL suffix keeps the arithmetic in 64 bits, which
// perkTime() needs: its 60 days are 5,184,000,000 ms, more than a 32-bit int holds.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

Json buyBody(const char *item, const char *requestId)
{
    return Json{{"item_id", item}, {"request_id", requestId}};
}

// Searches the owned list of a shop answer, which holds plain item ids such as "hat:fedora". The
// owned list of /rewards/me holds objects with an item_id and a source, so it cannot be passed
// here.
bool owns(const Json &shop, const char *item)
{
    for (const Json &id : shop["owned"])
        if (id == item)
            return true;
    return false;
}

} // namespace

// Each test, and each data row of buying(), makes its own ServiceFixture with new accounts; the
// tests count on starting with empty balances and unused request ids.
class TestLocalSvcRewardsRoutes : public QObject
{
    Q_OBJECT

    static Raw call(ServiceFixture &fx, const QByteArray &verb, const QString &path, const std::optional<Json> &body,
                    const Account &who)
    {
        return request(verb, fx.base() + path, body, who.access);
    }

private Q_SLOTS:
    // Qt Test finds this by its name, buying plus _data, and runs buying() once for each row.
    // QFETCH looks the columns up by these names and types, so a renamed or retyped column has to
    // change in both.
    void buying_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("ownedBefore");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("balanceAfter");
        QTest::newRow("one short") << kFedoraPrice - 1 << "hat:fedora" << false << false << 402 << kFedoraPrice - 1;
        QTest::newRow("the price") << kFedoraPrice << "hat:fedora" << false << false << 200 << qint64(0);
        // 100 is twice the fedora's price, so from this row down a refusal cannot come from the
        // balance.
        QTest::newRow("blocked") << qint64(100) << "hat:fedora" << true << false << 403 << qint64(100);
        QTest::newRow("unknown") << qint64(100) << "hat:nothing" << false << false << 404 << qint64(100);
        QTest::newRow("not sold") << qint64(100) << "hat:party_hat" << false << false << 404 << qint64(100);
        QTest::newRow("owned") << qint64(100) << "hat:fedora" << false << true << 409 << qint64(100);
    }
    void buying()
    {
        QFETCH(qint64, balance);
        QFETCH(QString, item);
        QFETCH(bool, blocked);
        QFETCH(bool, ownedBefore);
        QFETCH(int, status);
        QFETCH(qint64, balanceAfter);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString adaId = fx.userId(ada);
        fx.service->grantSparks(adaId, balance, {});
        // Gives the item without the shop, so the 409 row has no purchase and no used request id
        // behind it, and the refusal can only come from ownership.
        if (ownedBefore)
            QVERIFY(fx.service->grantReward(adaId, item));
        fx.service->blockShop(adaId, blocked);
        const Raw bought = call(fx, "POST", QStringLiteral("/shop/buy"),
                                Json{{"item_id", item.toStdString()}, {"request_id", "r1"}}, ada);
        QCOMPARE(bought.status, status);
        QCOMPARE(fx.service->sparksBalance(adaId), balanceAfter);
        const Json shop = call(fx, "GET", QStringLiteral("/shop"), std::nullopt, ada).body;
        QCOMPARE(shop["balance"], Json(balanceAfter));
        QCOMPARE(shop["blocked"], Json(blocked));
        // Two rows end with the item owned: "the price", which bought it, and "owned", which had
        // it before and must not lose it by the refusal.
        QCOMPARE(owns(shop, item.toUtf8().constData()), status == 200 || ownedBefore);
        if (status == 200) {
            QCOMPARE(bought.body, shop);
            const Json mine = call(fx, "GET", QStringLiteral("/rewards/me"), std::nullopt, ada).body;
            QCOMPARE(mine["owned"][0]["source"], Json("shop"));
            const Json history = call(fx, "GET", QStringLiteral("/billing/sparks/me/history"), std::nullopt, ada).body;
            QCOMPARE(history["items"][0]["delta"], Json(-kFedoraPrice));
        }
    }

    // An answer lost on the way: the same request id again answers the shop without a second
    // charge; the id cannot name another purchase or another buyer.
    void repeatedRequestId()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        // 200 sparks would pay for the hat again, so a second charge would go through and leave
        // 100 instead of 150.
        fx.service->grantSparks(adaId, 200, {});
        // Bob can afford the hat and does not own it, so his 409 below must come from the request
        // id Ada used.
        fx.service->grantSparks(fx.userId(bob), 200, {});
        QCOMPARE(call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("hat:fedora", "r1"), ada).status, 200);
        const Raw again = call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("hat:fedora", "r1"), ada);
        QCOMPARE(again.status, 200);
        QVERIFY(owns(again.body, "hat:fedora"));
        QCOMPARE(fx.service->sparksBalance(adaId), 200 - kFedoraPrice);
        // 409 is also the answer for an owned item, but Ada has no cap; here it means that r1
        // already stands for another item.
        QCOMPARE(call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("hat:cap", "r1"), ada).status, 409);
        QCOMPARE(call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("hat:fedora", "r1"), bob).status, 409);
        QCOMPARE(fx.service->sparksBalance(adaId), 200 - kFedoraPrice);
        // Ada owns the fedora by now, yet the answer is 400 and not 409: an empty request id is
        // refused before ownership is looked at.
        QCOMPARE(call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("hat:fedora", ""), ada).status, 400);
    }

    // Each perk adds 30 days to the later of now and its end; it is never "owned".
    void perkTime()
    {
        ServiceFixture fx;
        // The clock has to stand still before now is read: both purchases and now must share one
        // instant for the exact comparison of the end time.
        fx.clock.freeze();
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString adaId = fx.userId(ada);
        fx.service->grantSparks(adaId, 2 * kPerkPrice, {});
        const qint64 now = fx.clock.fn()();
        QCOMPARE(call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("perk:animated_avatar", "p1"), ada).status, 200);
        const Raw second = call(fx, "POST", QStringLiteral("/shop/buy"), buyBody("perk:animated_avatar", "p2"), ada);
        QCOMPARE(second.status, 200);
        const QDateTime until = QDateTime::fromString(
            QString::fromStdString(second.body["avatar_animated_until"].get<std::string>()), Qt::ISODateWithMs);
        // The first perk runs from now to now + 30 days. At the second purchase that end is later
        // than now, so another 30 days go on top of it: now + 60 days, not now + 30.
        QCOMPARE(until.toMSecsSinceEpoch(), now + 60 * kDayMs);
        QVERIFY(!owns(second.body, "perk:animated_avatar"));
        QCOMPARE(fx.service->sparksBalance(adaId), qint64(0));
        const Json profile = call(fx, "GET", QStringLiteral("/profiles/") + adaId, std::nullopt, ada).body;
        QCOMPARE(profile["avatar_animated_until"], second.body["avatar_animated_until"]);
    }

    // Only what is owned is worn; "" or null takes it off, and profiles show what is worn.
    void wearing()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/hat"), Json{{"hat_id", "fedora"}}, ada).status, 403);
        QVERIFY(fx.service->grantReward(adaId, QStringLiteral("hat:fedora")));
        QVERIFY(!fx.service->grantReward(adaId, QStringLiteral("hat:fedora"))); // once
        QVERIFY(fx.service->grantReward(adaId, QStringLiteral("vehicle:cruiser")));
        const Raw hat = call(fx, "PUT", QStringLiteral("/rewards/me/hat"), Json{{"hat_id", "fedora"}}, ada);
        QCOMPARE(hat.status, 200);
        QCOMPARE(hat.body["worn_hat_id"], Json("fedora"));
        // The hat route takes the bare id, "fedora", while this one takes and returns the whole
        // item id, "vehicle:cruiser".
        const Raw vehicle =
            call(fx, "PUT", QStringLiteral("/rewards/me/vehicle"), Json{{"item_id", "vehicle:cruiser"}}, ada);
        QCOMPARE(vehicle.body["worn_vehicle_id"], Json("vehicle:cruiser"));
        // Read as Bob, so this is what others see. The profile drops the kind from the vehicle:
        // "vehicle:cruiser" shows as "cruiser".
        const Json seen = call(fx, "GET", QStringLiteral("/profiles/") + adaId, std::nullopt, bob).body;
        QCOMPARE(seen["worn_hat_id"], Json("fedora"));
        QCOMPARE(seen["worn_vehicle_id"], Json("cruiser"));
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/weapon"), Json{{"weapon_id", "katana"}}, ada).status, 403);
        // The hat comes off with "" and the vehicle with null, so both forms are covered. Json()
        // is null, the value of a slot with nothing worn.
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/hat"), Json{{"hat_id", ""}}, ada).body["worn_hat_id"],
                 Json());
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/vehicle"), Json{{"item_id", nullptr}}, ada)
                     .body["worn_vehicle_id"],
                 Json());
        QCOMPARE(call(fx, "GET", QStringLiteral("/profiles/") + adaId, std::nullopt, bob).body["worn_hat_id"], Json());
    }

    // A private collection is shown to its owner alone; the introduction is "first" once; seen
    // clears the new marks; quests are for members.
    void collectionsAndMarks()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        const QString patId = fx.userId(c.pat);
        QVERIFY(fx.service->grantReward(patId, QStringLiteral("hat:crown"), QStringLiteral("quorin_kingdom")));
        const Raw shown = call(fx, "GET", QStringLiteral("/rewards/users/") + patId, std::nullopt, c.ada);
        QCOMPARE(shown.status, 200);
        QCOMPARE(shown.body["total"], Json(1));
        QCOMPARE(shown.body["owned"][0]["source"], Json("quorin_kingdom"));
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/visibility"), Json{{"public", false}}, c.pat)
                     .body["collection_public"],
                 Json(false));
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/users/") + patId, std::nullopt, c.ada).status, 403);
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/users/") + patId, std::nullopt, c.pat).status, 200);
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/users/nobody"), std::nullopt, c.pat).status, 404);
        QCOMPARE(call(fx, "PUT", QStringLiteral("/rewards/me/visibility"), Json{{"public", "no"}}, c.pat).status, 400);

        QCOMPARE(call(fx, "POST", QStringLiteral("/rewards/me/onboarded"), std::nullopt, c.pat).body["first"],
                 Json(true));
        QCOMPARE(call(fx, "POST", QStringLiteral("/rewards/me/onboarded"), std::nullopt, c.pat).body["first"],
                 Json(false));
        // The crown still counts as unseen here, although Pat has already opened the collection
        // through /rewards/users; the POST to seen takes the count from 1 to 0.
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/me"), std::nullopt, c.pat).body["unseen_count"], Json(1));
        call(fx, "POST", QStringLiteral("/rewards/me/seen"), std::nullopt, c.pat);
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/me"), std::nullopt, c.pat).body["unseen_count"], Json(0));

        const QString quests = QStringLiteral("/servers/") + c.id + QStringLiteral("/quests");
        QCOMPARE(call(fx, "GET", quests, std::nullopt, c.pat).body["data"], Json::array());
        // Sol is signed in but no member of Pat's server, hence 403; a server that does not exist
        // is 404 even for Pat.
        QCOMPARE(call(fx, "GET", quests, std::nullopt, c.sol).status, 403);
        QCOMPARE(call(fx, "GET", QStringLiteral("/servers/none/quests"), std::nullopt, c.pat).status, 404);
    }

    // The first written feedback earns its reward, which the account hears of; Quorin Kingdom
    // grants its weapon once.
    void grantsAreTold()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // The socket must be ready before the first feedback, or its reward_granted event could be
        // sent with nobody listening.
        RawCoreSocket socket(fx.service->port(), ada.access);
        QVERIFY(socket.ready());
        const Json feedback{{"message", std::string(60, 'x')}};
        QCOMPARE(call(fx, "POST", QStringLiteral("/feedback"), feedback, ada).body["granted"], Json(true));
        // The event travels apart from the HTTP answer and may arrive after it, so the test waits
        // instead of checking at once.
        QVERIFY(spinUntil([&] { return socket.ofType("reward_granted").size() == 1; }));
        QCOMPARE(call(fx, "POST", QStringLiteral("/feedback"), feedback, ada).body["granted"], Json(false));
        const Json mine = call(fx, "POST", QStringLiteral("/rewards/me/quorin-kingdom"), std::nullopt, ada).body;
        QCOMPARE(mine["owned"].size(), std::size_t(2));
        QCOMPARE(mine["owned"][0]["source"], Json("feedback"));
        QCOMPARE(mine["owned"][1]["item_id"], Json("weapon:kings_sword"));
        QVERIFY(spinUntil([&] { return socket.ofType("reward_granted").size() == 2; }));
        call(fx, "POST", QStringLiteral("/rewards/me/quorin-kingdom"), std::nullopt, ada);
        QCOMPARE(call(fx, "GET", QStringLiteral("/rewards/me"), std::nullopt, ada).body["owned"].size(),
                 std::size_t(2));
    }
};

VEBRIN_TEST(TestLocalSvcRewardsRoutes)
#include "rewards_routes_test.moc"
