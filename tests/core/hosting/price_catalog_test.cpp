// The price catalogue: how prices are read and written with their currency, and its one load per
// session that simultaneous callers share, keeping a non-empty answer and asking again after an
// empty one.
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/services/price_catalog.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;

// QObject has to stay the first base, since moc accepts it nowhere else in the list.
class TestPriceCatalog : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test and each data row, so the request counts checked below
    // start from a fresh session.
    void init() { QVERIFY(startPeerSession()); }
    void cleanup() { stopPeerSession(); }

    void money_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        // 500 cents divide evenly by 100, so the decimals are dropped: "$5", while 499 in the next
        // row keeps them.
        QTest::newRow("whole dollars") << qint64(500) << "usd" << "$5";
        QTest::newRow("cents") << qint64(499) << "usd" << "$4.99";
        QTest::newRow("euro") << qint64(1999) << "eur" << "€19.99";
        QTest::newRow("pound") << qint64(1000) << "gbp" << "£10";
        QTest::newRow("zloty after") << qint64(2000) << "pln" << "20 zł";
        // A code with no sign of its own is put in capitals after the number, and its trailing
        // zero stays: 1050 gives "10.50 CHF".
        QTest::newRow("other code") << qint64(1050) << "chf" << "10.50 CHF";
        // Cents below ten are padded to two digits: 1001 is 10 and 01, never "$10.1".
        QTest::newRow("one cent") << qint64(1001) << "usd" << "$10.01";
        // Amounts are in the currency's smallest unit, and a yen has none smaller.
        QTest::newRow("yen whole") << qint64(500) << "jpy" << "500 JPY";
        QTest::newRow("won") << qint64(1250) << "krw" << "1250 KRW";
    }
    void money()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QCOMPARE(PriceCatalog::money(amount, currency), text);
    }

    void reading()
    {
        // Of the four entries, "x" is not an object and "y" has a null amount. Both are skipped
        // without spoiling the two good ones.
        const PriceCatalog c = PriceCatalog::fromJson(Json::parse(
            R"({"prices":{"hosting_small_monthly":{"amount":1200},"hosting_small_yearly":{"amount":12.9,"currency":"EUR"},"x":5,"y":{"amount":null}}})"));
        QCOMPARE(c.prices().size(), 2);
        QCOMPARE(c.prices().value(QStringLiteral("hosting_small_monthly")), (Price{1200, QStringLiteral("usd")}));
        // A fraction is cut rather than rounded, 12.9 to 12, and the currency code is lowered to
        // "eur". The entry above has no currency and becomes "usd".
        QCOMPARE(c.prices().value(QStringLiteral("hosting_small_yearly")), (Price{12, QStringLiteral("eur")}));
        // Product and period are joined with an underscore to find "hosting_small_monthly". An
        // unknown pair gives an empty string, not a zero price.
        QCOMPARE(c.amountOnly(QStringLiteral("hosting_small"), QStringLiteral("monthly")), QStringLiteral("$12"));
        QCOMPARE(c.amountOnly(QStringLiteral("hosting_medium"), QStringLiteral("yearly")), QString());
        QVERIFY(PriceCatalog::fromJson(Json::object()).isEmpty());
        // Out of range is held at the largest amount rather than read as anything.
        const PriceCatalog huge = PriceCatalog::fromJson(Json::parse(R"({"prices":{"a":{"amount":1e60},"b":{"amount":-1e60}}})"));
        QCOMPARE(huge.prices().value(QStringLiteral("a")).amount, std::numeric_limits<qint64>::max());
        QCOMPARE(huge.prices().value(QStringLiteral("b")).amount, std::numeric_limits<qint64>::min());
        // An amount given as text throws, unlike the null above that is merely skipped.
        QVERIFY_THROWS_EXCEPTION(std::exception, PriceCatalog::fromJson(Json::parse(R"({"prices":{"a":{"amount":"5"}}})")));
    }

    void oneLoadShared()
    {
        auto &prices = fx->session().prices();
        peer->route("GET", "/billing/prices", Reply::json(200, R"({"prices":{"hosting_small_monthly":{"amount":500}}})"));
        // Both loads start before either is awaited. Awaiting the first one here would only test
        // the kept answer, not the sharing of a running request.
        auto first = prices.load();
        auto second = prices.load();
        const PriceCatalog a = testsupport::await(std::move(first));
        const PriceCatalog b = testsupport::await(std::move(second));
        QCOMPARE(peer->count("GET", "/billing/prices"), 1);
        QCOMPARE(a.amountOnly(QStringLiteral("hosting_small"), QStringLiteral("monthly")), QStringLiteral("$5"));
        QCOMPARE(b.prices(), a.prices());
        // Kept: a third caller asks nothing.
        const PriceCatalog c = testsupport::await(prices.load());
        QCOMPARE(c.prices(), a.prices());
        QCOMPARE(peer->count("GET", "/billing/prices"), 1);
        QVERIFY(prices.cached().has_value());
    }

    void anEmptyAnswerIsAskedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no prices") << 200 << QByteArray("{}");
        QTest::newRow("a failure") << 500 << QByteArray(R"({"error":"down"})");
        // The reader throws on this amount, and load() must turn that into an empty catalogue
        // instead of passing the exception on.
        QTest::newRow("a malformed amount") << 200 << QByteArray(R"({"prices":{"a":{"amount":"5"}}})");
    }
    void anEmptyAnswerIsAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto &prices = fx->session().prices();
        peer->route("GET", "/billing/prices", Reply::json(status, body));
        QVERIFY(testsupport::await(prices.load()).isEmpty());
        // An empty result is not cached, so the next load sends a second request and the count
        // reaches 2.
        QVERIFY(!prices.cached());
        QVERIFY(testsupport::await(prices.load()).isEmpty());
        QCOMPARE(peer->count("GET", "/billing/prices"), 2);
    }

    void offgridAsksNothing()
    {
        fx->app().mode().enterOffgrid();
        // The route does offer a price, so an empty catalogue together with a count of 0 shows
        // that the request was never sent.
        peer->route("GET", "/billing/prices", Reply::json(200, R"({"prices":{"a":{"amount":5}}})"));
        QVERIFY(testsupport::await(fx->session().prices().load()).isEmpty());
        QCOMPARE(peer->count("GET", "/billing/prices"), 0);
    }
};

VEBRIN_TEST(TestPriceCatalog)
#include "price_catalog_test.moc"
