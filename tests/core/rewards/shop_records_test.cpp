// The forge's records and calls: the shop read tolerantly where the wire allows and refused where
// a value has the wrong kind, another user's collection that never fails, and a purchase's
// refusals mapped by status alone (a lost connection is a failure like a 500).
#include <QtTest>

#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/models/rewards.h"
#include "core/rewards/shop_service.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

// Lets the tests write JSON with single quotes instead of escaped double ones. Every single quote
// is replaced, so the text cannot contain an apostrophe.
Json parsed(const char *text)
{
    QString quoted = QString::fromLatin1(text);
    quoted.replace(QLatin1Char('\''), QLatin1Char('"'));
    return Json::parse(quoted.toStdString());
}

// Only a record refusal becomes nullopt. Any other exception still reaches the test, so a typing
// slip in the JSON is not mistaken for a refused shop.
std::optional<ShopState> shopOf(const char *text)
{
    try {
        return ShopState::fromJson(parsed(text));
    } catch (const RecordParseError &) {
        return std::nullopt;
    }
}

// A complete small shop, used both as the answer to loading it and as the answer to a successful
// purchase.
const char kShop[] = "{'items':[{'id':'hat:fedora','kind':'hat','ref':'fedora','price_sparks':50}],'owned':[],"
                     "'balance':100}";

} // namespace

class TestShopRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that are refused still fill the last three columns, but the test stops before it reads
    // them.
    void shop_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<qint64>("price"); // of the first item; -1 none
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("blocked");
        // Prices and balances are cut to whole Sparks, not rounded: 12.9 gives 12 and, in the next
        // row, 7.5 gives 7.
        QTest::newRow("a price of 12.9") << "{'items':[{'id':'a','price_sparks':12.9}]}" << true << qint64(12)
                                         << qint64(0) << false;
        QTest::newRow("a balance of 7.5")
            << "{'items':[{'id':'a'}],'balance':7.5}" << true << qint64(-1) << qint64(7) << false;
        // A text in place of the flag reads as not blocked and does not refuse the shop, in
        // contrast to a text in place of a number.
        QTest::newRow("blocked as a text")
            << "{'items':[{'id':'a'}],'blocked':'true'}" << true << qint64(-1) << qint64(0) << false;
        QTest::newRow("blocked") << "{'items':[{'id':'a'}],'blocked':true}" << true << qint64(-1) << qint64(0) << true;
        QTest::newRow("sort_order as a text")
            << "{'items':[{'id':'a','sort_order':'3'}]}" << false << qint64(-1) << qint64(0) << false;
        // The sort order is stricter than the price: a fraction is refused here where the price
        // would be cut.
        QTest::newRow("sort_order as a fraction")
            << "{'items':[{'id':'a','sort_order':1.5}]}" << false << qint64(-1) << qint64(0) << false;
        QTest::newRow("price as a text") << "{'items':[{'id':'a','price_sparks':'5'}]}" << false << qint64(-1)
                                         << qint64(0) << false;
        QTest::newRow("balance as a text")
            << "{'items':[{'id':'a'}],'balance':'5'}" << false << qint64(-1) << qint64(0) << false;
        QTest::newRow("a numeric name") << "{'items':[{'id':'a','name':5}]}" << false << qint64(-1) << qint64(0)
                                        << false;
        QTest::newRow("items not a list") << "{'items':{}}" << false << qint64(-1) << qint64(0) << false;
        QTest::newRow("owned not a list")
            << "{'items':[{'id':'a'}],'owned':'a'}" << false << qint64(-1) << qint64(0) << false;
    }
    void shop()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parses);
        QFETCH(qint64, price);
        QFETCH(qint64, balance);
        QFETCH(bool, blocked);
        const std::optional<ShopState> shop = shopOf(reply.toLatin1().constData());
        QCOMPARE(shop.has_value(), parses);
        // A refused shop has nothing more to compare, and reading through the empty optional would
        // be undefined.
        if (!shop)
            return;
        QCOMPARE(shop->items.at(0).priceSparks().value_or(-1), price);
        QCOMPARE(shop->balance, balance);
        QCOMPARE(shop->blocked, blocked);
    }

    // Covers what the shop drops or replaces without being refused: entries that are no objects,
    // missing fields, odd metadata, repeated ids and an unreadable date.
    void shopLeniency()
    {
        const std::optional<ShopState> shop =
            shopOf("{'items':[{'id':'x','kind':'hat','ref':'fedora'},5,null,"
                   "{'id':'perk:animated_avatar','kind':'perk','metadata':[1]},{'id':'h2','kind':'hat'},"
                   "{'id':'perk:animated_avatar','name':'second'}],"
                   "'owned':['x','x',3,null],'avatar_animated_until':'soon'}");
        QVERIFY(shop);
        // Six entries go in; the 5 and the null are dropped. The two perks with the same id both
        // stay, which leaves four.
        QCOMPARE(shop->items.size(), 4);
        const RewardItem &bare = shop->items.at(0);
        QCOMPARE(bare.name(), QString());
        QCOMPARE(bare.rarity(), QStringLiteral("common"));
        QCOMPARE(bare.sortOrder(), 0);
        QVERIFY(!bare.priceSparks());
        QVERIFY(bare.isHat() && !bare.isWeapon() && !bare.isVehicle());
        // Metadata given as a list is replaced by empty metadata, and the item itself is kept.
        QVERIFY(shop->items.at(1).metadata().empty());
        // The repeated "x" collapses in the set, and the number and the null are skipped.
        QCOMPARE(shop->owned, QSet<QString>{QStringLiteral("x")});
        QVERIFY(!shop->avatarAnimatedUntil);
        // Of two entries with the perk's id the first is taken. The second has no kind, so the
        // kind tells them apart.
        QCOMPARE(shop->animatePerk()->kind(), QStringLiteral("perk"));
        const QList<RewardItem> hats = shop->ofKind(QStringLiteral("hat"));
        QCOMPARE(hats.size(), 2);
        // Filtering by kind keeps the order of the reply, so "h2" comes after "x".
        QCOMPARE(hats.at(1).id(), QStringLiteral("h2"));

        // Neither items nor owned is given here: a missing list is read as empty, while one of the
        // wrong type is refused.
        const std::optional<ShopState> animated = shopOf("{'avatar_animated_until':'2026-03-01T10:00:00Z'}");
        QVERIFY(animated && animated->items.isEmpty());
        QCOMPARE(*animated->avatarAnimatedUntil, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        QVERIFY(!animated->animatePerk());
    }

    void collection()
    {
        const RewardCollection c = RewardCollection::fromJson(
            parsed("{'owned':[{'item_id':'hat:fedora','kind':'hat','ref':'fedora'},7,"
                   "{'item_id':5},{'item_id':'banner:red','kind':'banner','ref':'red','source':'quorin_kingdom'},"
                   "{'item_id':'weapon:dagger','kind':'weapon','ref':'dagger'}],'total':'many'}"));
        // Five entries go in. The bare 7 and the entry whose item_id is a number are dropped,
        // which leaves the hat, the banner and the dagger.
        QCOMPARE(c.owned().size(), 3);
        QCOMPARE(c.hats().size(), 1);
        QCOMPARE(c.weapons().at(0).ref(), QStringLiteral("dagger"));
        QVERIFY(c.weapons().at(0).isWeapon());
        QVERIFY(c.vehicles().isEmpty());
        // Decided by the source of a grant, not by what the item is: the banner below is the same
        // but has no source, and there the answer is no.
        QVERIFY(c.inQuorinKingdom());
        // The total is taken from its own field and not counted from the three grants kept; a text
        // there reads as 0.
        QCOMPARE(c.total(), 0);
        const RewardCollection banners = RewardCollection::fromJson(
            parsed("{'owned':[{'item_id':'banner:red','kind':'banner','ref':'red'}],'total':4.0}"));
        QVERIFY(banners.hats().isEmpty() && banners.weapons().isEmpty() && banners.vehicles().isEmpty());
        QVERIFY(!banners.inQuorinKingdom());
        QCOMPARE(banners.total(), 4);
        // An owned field of the wrong type gives an empty collection here, although the same
        // mistake refuses a shop.
        QVERIFY(RewardCollection::fromJson(parsed("{'owned':{}}")).owned().isEmpty());
    }
};

// Each call makes a new service over the session's API and mode, so nothing can carry over from
// one call to the next except what the session holds.
class TestShopService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    rewards::ShopService service() { return rewards::ShopService(fx->session().api(), fx->app().mode()); }

private Q_SLOTS:
    void init() { QVERIFY(startPeerSession()); }
    void cleanup() { stopPeerSession(); }

    void load()
    {
        peer->route("GET", "/shop", Reply::json(200, parsed(kShop).dump().c_str()));
        const std::optional<ShopState> shop = await(service().load());
        QVERIFY(shop);
        QCOMPARE(shop->balance, 100);
        peer->route("GET", "/shop", Reply::json(200, R"({"items":[{"id":"a","sort_order":"3"}]})"));
        // The request succeeded, but its record is refused. The caller gets nothing, just as after
        // the 500 that follows.
        QVERIFY(!await(service().load()));
        peer->route("GET", "/shop", Reply::json(500, R"({"error":"x"})"));
        QVERIFY(!await(service().load()));
        // A 200 without any body must not count as unreadable.
        peer->route("GET", "/shop", Reply::empty(200));
        const std::optional<ShopState> empty = await(service().load());
        QVERIFY(empty && empty->items.isEmpty()); // an empty shop, not a failure
    }

    // Every refusal carries the same body, so the status is the only thing that can select the
    // error.
    void buy_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<int>("error");  // -1: bought
        QTest::newRow("bought") << 200 << -1;
        QTest::newRow("402") << 402 << int(BuyError::notEnoughSparks);
        QTest::newRow("403") << 403 << int(BuyError::blocked);
        QTest::newRow("404") << 404 << int(BuyError::notForSale);
        QTest::newRow("409") << 409 << int(BuyError::alreadyOwned);
        QTest::newRow("500") << 500 << int(BuyError::failed);
        QTest::newRow("connection lost") << 0 << int(BuyError::failed);
    }
    void buy()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        peer->route("POST", "/shop/buy",
                    status == 0 ? Reply::drop()
                                : Reply::json(status, status == 200 ? QByteArray::fromStdString(parsed(kShop).dump())
                                                                    : QByteArray(R"({"error":"no"})")));
        const BuyResult result = await(service().buy(QStringLiteral("hat:fedora"), QStringLiteral("r1")));
        // Exactly one of state and error is set. Checking both sides catches a result that has
        // neither or both.
        QCOMPARE(result.state.has_value(), error < 0);
        QCOMPARE(result.error.has_value(), error >= 0);
        if (result.error)
            QCOMPARE(int(*result.error), error);
        // The request is on record even when the connection drops, since the peer hangs up instead
        // of replying.
        const Json sent = Json::parse(peer->requests("POST", "/shop/buy").value(0).body.toStdString());
        // The request id must arrive as the caller gave it, and the body must hold nothing beyond
        // these two fields.
        QCOMPARE(sent, Json({{"item_id", "hat:fedora"}, {"request_id", "r1"}}));
    }

    void offgridSendsNothing()
    {
        // The route would answer with a readable empty shop, so a load that did go out would
        // succeed and be noticed.
        peer->route("GET", "/shop", Reply::json(200, "{}"));
        fx->app().mode().enterOffgrid();
        QVERIFY(!await(service().load()));
        // Offgrid is reported with the same error as a lost connection, so a caller needs no extra
        // case for it.
        QCOMPARE(int(*await(service().buy(QStringLiteral("a"), QStringLiteral("r"))).error), int(BuyError::failed));
        QCOMPARE(peer->count("GET", "/shop") + peer->count("POST", "/shop/buy"), 0);
    }
};

// Both classes of this source are registered separately, and the one moc include below serves them
// together.
VEBRIN_TEST(TestShopRecords)
VEBRIN_TEST(TestShopService)
#include "shop_records_test.moc"
