// The forge's shop holder: a load that left before a purchase answered never shows the bought
// item unowned again, refusals reload as the forge needs (a block does not), and a purchase whose
// answer was lost reloads and sends the same request id when the same item is bought again.
#include <QtTest>

#include "core/api/api_client.h"
#include "core/base/json.h"
#include "core/rewards/forge_shop.h"
#include "peer_session.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;

namespace {

QByteArray shopReply(bool owned, qint64 balance)
{
    Json shop{
        {"items", Json::array({Json{{"id", "hat:fedora"}, {"kind", "hat"}, {"ref", "fedora"}, {"price_sparks", 50}}})},
        {"owned", owned ? Json::array({"hat:fedora"}) : Json::array()},
        {"balance", balance}};
    return QByteArray::fromStdString(shop.dump());
}

RewardItem fedora()
{
    return RewardItem::fromJson(Json{{"id", "hat:fedora"}, {"kind", "hat"}, {"ref", "fedora"}, {"price_sparks", 50}});
}

} // namespace

class TestForgeShop : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<rewards::ForgeShop> forge;
    int ids = 0;

    QString sentRequestId(int index)
    {
        const QList<testpeer::Request> sent = peer->requests("POST", "/shop/buy");
        return QString::fromStdString(Json::parse(sent.at(index).body.toStdString())["request_id"].get<std::string>());
    }
    // A purchase the peer never answers, with a short time limit for its request alone: the shop's
    // reload after it is a real answer, which never races that limit.
    QCoro::Task<BuyResult> buyUnanswered(RewardItem item)
    {
        ApiClient &core = *fx->session().api().coreApi;
        const int sent = peer->count("POST", "/shop/buy");
        core.setRequestTimeout(testsupport::scaled(std::chrono::milliseconds(300)));
        QCoro::Task<BuyResult> buying = forge->buy(std::move(item));
        // The limit is the request's from its start: the reload gets the usual one.
        const bool started = QTest::qWaitFor([&] { return peer->count("POST", "/shop/buy") > sent; });
        core.setRequestTimeout(std::chrono::seconds(30));
        if (!started)
            qWarning("the purchase was never sent");
        co_return co_await std::move(buying);
    }
    bool shownOwned() { return forge->shop().read().shop->owned.contains(QStringLiteral("hat:fedora")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        ids = 0;
        forge = std::make_unique<rewards::ForgeShop>(rewards::ShopService(fx->session().api(), fx->app().mode()),
                                                     [this] { return QStringLiteral("id%1").arg(++ids); });
        peer->route("GET", "/shop", Reply::json(200, shopReply(false, 100)));
    }
    void cleanup()
    {
        forge.reset();
        stopPeerSession();
    }

    void staleLoadAfterPurchase()
    {
        await(forge->load());
        QVERIFY(!shownOwned());
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/shop", Reply::json(200, shopReply(false, 100)).heldBy(gate));
        auto loading = forge->load(); // a wallet change, say: it left before the purchase
        QVERIFY(peer->waitForRequests("GET", "/shop", 2));
        peer->route("POST", "/shop/buy", Reply::json(200, shopReply(true, 50)));
        const BuyResult bought = await(forge->buy(fedora()));
        QVERIFY(bought.state);
        QVERIFY(shownOwned());
        gate->open();
        await(std::move(loading));
        QVERIFY(shownOwned());
        QCOMPARE(forge->shop().read().shop->balance, 50);
        // A load that leaves after the purchase shows what it answers.
        peer->route("GET", "/shop", Reply::json(200, shopReply(true, 40)));
        await(forge->load());
        QCOMPARE(forge->shop().read().shop->balance, 40);
        QVERIFY(!forge->keptRequestId(QStringLiteral("hat:fedora")));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("reloads");
        QTest::newRow("too few Sparks") << 402 << 1;
        QTest::newRow("blocked") << 403 << 0;
        QTest::newRow("not for sale") << 404 << 1;
        QTest::newRow("owned") << 409 << 1;
        QTest::newRow("failed") << 500 << 1;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(int, reloads);
        await(forge->load());
        peer->route("GET", "/shop", Reply::json(200, shopReply(status == 409, 10)));
        peer->route("POST", "/shop/buy", Reply::json(status, R"({"error":"no"})"));
        const BuyResult result = await(forge->buy(fedora()));
        QVERIFY(result.error);
        QCOMPARE(peer->count("GET", "/shop"), 1 + reloads);
        QCOMPARE(forge->shop().read().shop->balance, reloads ? 10 : 100);
        QCOMPARE(forge->keptRequestId(QStringLiteral("hat:fedora")).has_value(), status == 500);
    }

    // The answer is lost: the shop reloads, and buying the same item again sends the same id,
    // which the service answers without charging twice; another item gets a new one.
    void lostAnswerKeepsTheRequestId()
    {
        // No answer within the time the client waits: whether the purchase went through is unknown.
        peer->routeOnce("POST", "/shop/buy", Reply::noAnswer());
        peer->route("POST", "/shop/buy", Reply::json(200, shopReply(true, 50)));
        const BuyResult lost = await(buyUnanswered(fedora()));
        QVERIFY(lost.error);
        QCOMPARE(int(*lost.error), int(BuyError::failed));
        QCOMPARE(peer->count("GET", "/shop"), 1);
        QVERIFY(!forge->shop().read().failed);
        const BuyResult again = await(forge->buy(fedora()));
        QVERIFY(again.state);
        QCOMPARE(sentRequestId(1), sentRequestId(0));
        QVERIFY(shownOwned());

        peer->routeOnce("POST", "/shop/buy", Reply::noAnswer());
        await(buyUnanswered(fedora()));
        RewardItem cap = RewardItem::fromJson(Json{{"id", "hat:cap"}, {"kind", "hat"}, {"ref", "cap"}});
        await(forge->buy(cap));
        QCOMPARE(sentRequestId(2), QStringLiteral("id2"));
        QCOMPARE(sentRequestId(3), QStringLiteral("id3"));
    }
};

VEBRIN_TEST(TestForgeShop)
#include "forge_shop_test.moc"
