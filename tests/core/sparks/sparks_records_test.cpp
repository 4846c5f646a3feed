// The Sparks records as the central service sends them: which packs are kept and which one starts
// a plan, a pack's bonus, the wallet's and history's defaults, member levels, amounts out of range,
// error codes and the checkout addresses the browser may open.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "test_registry.h"

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// Keeps the order of the packs, so comparing the keys checks the order as well as the selection.
QStringList keysOf(const QList<SparksPack> &packs)
{
    QStringList out;
    for (const SparksPack &p : packs)
        out.push_back(p.key);
    return out;
}

} // namespace

// Feeds JSON replies to the record parsers and checks where they are strict and where lenient:
// some wrong values throw RecordParseError, others are skipped or replaced by a default. The
// remaining tests cover the rules built on those records: pack choice, bonus, error keys and
// checkout addresses.
class TestSparksRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void packs_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("keys"); // none: the reply fails
        QTest::addColumn<bool>("fails");
        // Three of the four packs are left out without failing the reply; the last is kept with
        // 30.7 cut to 30.
        QTest::newRow("empty key, no or negative Sparks left out")
            << R"({"packs":[{"key":"","sparks":5},{"key":"a","sparks":0},{"key":"b","sparks":-3},{"key":"m","sparks":30.7}]})"
            << QStringList{"m"} << false;
        // A reply without a list of packs is an empty shop, not an error.
        QTest::newRow("no packs") << "{}" << QStringList{} << false;
        QTest::newRow("a text amount") << R"({"packs":[{"key":"m","sparks":"30"}]})" << QStringList{} << true;
        // 1e19 lies just above the signed 64-bit maximum of about 9.22e18.
        QTest::newRow("beyond 64 bits") << R"({"packs":[{"key":"m","sparks":1e19}]})" << QStringList{} << true;
        // The range check covers the price too: the Sparks are valid here, yet the whole reply
        // fails.
        QTest::newRow("below 64 bits") << R"({"packs":[{"key":"m","sparks":5,"amount":-1e300}]})" << QStringList{}
                                       << true;
        // This is 2^64 - 1, which fits an unsigned 64-bit number but not a signed one. A bare cast
        // would make it -1, and the pack would be left out as negative instead of failing the
        // reply.
        QTest::newRow("an unsigned beyond")
            << R"({"packs":[{"key":"m","sparks":18446744073709551615}]})" << QStringList{} << true;
        QTest::newRow("an entry not an object") << R"({"packs":[3]})" << QStringList{} << true;
    }
    void packs()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, keys);
        QFETCH(bool, fails);
        const Json json = Json::parse(reply.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, sparks::packsFromJson(json));
            return;
        }
        const QList<SparksPack> packs = sparks::packsFromJson(json);
        QCOMPARE(keysOf(packs), keys);
        // Only the first row yields a pack, so these two checks are written for its "m".
        if (!packs.isEmpty()) {
            QCOMPARE(packs.front().sparks, 30); // a real is cut toward zero
            QVERIFY(!packs.front().amount);     // no price
        }
    }

    void packToStart_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("dailyCost");
        QTest::addColumn<int>("picked"); // index, -1 for none
        // A week costs 7 * 2 = 14. Both 50 and 14 cover it, and the smallest that does is picked,
        // here with nothing to spare.
        QTest::newRow("a week at 2 a day") << QList<qint64>{10, 50, 14} << qint64(2) << 2;
        // 12 is short of the 14 that a week costs, and no larger pack exists.
        QTest::newRow("none holds a week") << QList<qint64>{10, 12} << qint64(2) << -1;
        QTest::newRow("the first of equals") << QList<qint64>{70, 70} << qint64(10) << 0;
    }
    void packToStart()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, dailyCost);
        QFETCH(int, picked);
        QList<SparksPack> packs;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            packs.push_back({QString::number(i), sizes[i], std::nullopt, {}});
        // Each pack's key is its index in sizes, so the key of the result tells which one was
        // picked.
        const std::optional<SparksPack> pack = sparks::packToStart(packs, dailyCost);
        QCOMPARE(pack ? pack->key.toInt() : -1, picked);
        // A cost whose week does not fit in 64 bits is held by no pack.
        QVERIFY(!sparks::packToStart(packs, std::numeric_limits<qint64>::max() / 2));
    }

    void packBonus_data()
    {
        QTest::addColumn<qint64>("sparks");
        QTest::addColumn<std::optional<qint64>>("amount");
        QTest::addColumn<int>("bonus"); // -1 for none
        // The base rate is one Spark per 10 units of the amount: 10000 gives 1000, and 1100 is 10
        // % more.
        QTest::newRow("10 % over the base rate") << qint64(1100) << std::optional<qint64>(10000) << 10;
        QTest::newRow("4 % is none") << qint64(1040) << std::optional<qint64>(10000) << -1;
        // 1000 gives 100 at the base rate, so 105 is exactly 5 %, the least that counts as a
        // bonus.
        QTest::newRow("5 % is shown") << qint64(105) << std::optional<qint64>(1000) << 5;
        QTest::newRow("no price") << qint64(1100) << std::optional<qint64>() << -1;
        // At a price of 0 the base rate gives 0 Sparks, so there is nothing to compute a
        // percentage from.
        QTest::newRow("a free pack") << qint64(1100) << std::optional<qint64>(0) << -1;
    }
    void packBonus()
    {
        QFETCH(qint64, sparks);
        QFETCH(std::optional<qint64>, amount);
        QFETCH(int, bonus);
        // -1 stands for no bonus, which keeps it apart from a returned bonus of 0.
        QCOMPARE(sparks::packBonus({QStringLiteral("p"), sparks, amount, QStringLiteral("usd")}).value_or(-1), bonus);
    }

    void wallet()
    {
        // A plan that is text and not an object is read as no plan, without an exception. The days
        // fall back to 7 and 3, and without "me" there is no own total.
        const ServerWallet bare = ServerWallet::fromJson(parsed(R"({"plan":"hosting_small","balance":12.9})"));
        QCOMPARE(bare.balance, 12);
        QVERIFY(!bare.plan);
        QCOMPARE(bare.minStartDays, 7);
        QCOMPARE(bare.graceDays, 3);
        QVERIFY(!bare.myTotal);
        QVERIFY(!bare.showMe);

        const ServerWallet full = ServerWallet::fromJson(parsed(
            R"({"me":{},"contributors":[{"user_id":"a","total":5},{"user_id":"b","public":false}],
                "plan":{"plan":"hosting_small","daily_cost":2,"state":"grace"},
                "plans":{"hosting_small":{"kind":"hosting","daily_cost":2}},
                "levels":[{"level":1,"threshold":10}],"moved_to_free_at":"2026-01-02T03:04:05Z"})"));
        // "me" is present but has no total, which gives 0; in the bare wallet above, where "me" is
        // absent, there is no value at all.
        QCOMPARE(full.myTotal, std::optional<qint64>(0));
        // A contributor counts as public unless the reply says otherwise.
        QVERIFY(full.contributors.at(0).isPublic);
        QVERIFY(!full.contributors.at(1).isPublic);
        // A plan in its grace period still counts as live.
        QVERIFY(full.plan && full.plan->isLive());
        QCOMPARE(full.plans.size(), 1);
        QCOMPARE(full.plans.front().kind, QStringLiteral("hosting"));
        QCOMPARE(full.levels.size(), 1); // the wallet keeps any number
        QCOMPARE(full.movedToFreeAt->toSecsSinceEpoch(),
                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());

        // Entries of the wrong type inside contributors or plans do fail the wallet, unlike a plan
        // of the wrong type.
        QVERIFY_THROWS_EXCEPTION(RecordParseError, ServerWallet::fromJson(parsed(R"({"contributors":[1]})")));
        QVERIFY_THROWS_EXCEPTION(RecordParseError, ServerWallet::fromJson(parsed(R"({"plans":{"a":1}})")));
    }

    // A ladder is accepted only with exactly eight valid levels; one fewer or one more gives none.
    void memberLevels_data()
    {
        QTest::addColumn<int>("configs");
        QTest::addColumn<bool>("hasLevels");
        QTest::newRow("seven") << 7 << false;
        QTest::newRow("eight") << 8 << true;
        QTest::newRow("nine") << 9 << false;
    }
    void memberLevels()
    {
        QFETCH(int, configs);
        QFETCH(bool, hasLevels);
        Json levels = Json::array();
        for (int i = 0; i < configs; ++i)
            levels.push_back(Json{{"level", i + 1}, {"threshold", 10 * (i + 1)}});
        // Skipped entries are not counted: the row "seven" sends eight entries and gets no ladder,
        // the row "eight" sends nine and gets one.
        levels.push_back(3); // not an object: skipped
        Json reply{
            {"levels", levels},
            {"members",
             Json::parse(R"([{"user_id":"a","level":3},{"user_id":"b","level":"3"},{"user_id":5,"level":1},7])")}};
        // Of the four members only "a" is kept. A level given as text, an id that is a number and
        // an entry that is no object each drop that entry alone.
        const MemberLevels m = MemberLevels::fromJson(reply);
        QCOMPARE(m.members, (QHash<QString, qint64>{{QStringLiteral("a"), 3}}));
        QCOMPARE(bool(m.levels), hasLevels);
    }

    void mySparks()
    {
        const MySparks m = MySparks::fromJson(parsed(
            R"({"balance":40,"contributions":[{"server_id":"s","thresholds":[1,2,3,4,5,6,7,8]},{"server_id":"t","thresholds":[1,2]}]})"));
        QCOMPARE(m.balance, 40);
        // A threshold's place gives its level: index 7 holds level 8, whose threshold in this
        // reply is also 8. The second contribution has two thresholds and so no ladder.
        const auto ladder = m.contributions.at(0).levelConfig();
        QVERIFY(ladder);
        QCOMPARE(ladder->at(7).level, 8);
        QCOMPARE(ladder->at(7).threshold, 8);
        QVERIFY(!m.contributions.at(1).levelConfig());
        // A threshold given as text fails the whole reply, while a list of the wrong length only
        // means no ladder.
        QVERIFY_THROWS_EXCEPTION(RecordParseError,
                                 MySparks::fromJson(parsed(R"({"contributions":[{"thresholds":[1,"2"]}]})")));
    }

    void history()
    {
        const SparksHistoryPage last = SparksHistoryPage::fromJson(parsed(
            R"({"next_cursor":"","items":[{"id":4,"created_at":"yesterday","delta":-5,"source":{"type":"gift","user":{"name":"Ann"},"debt":1}},2]})"));
        // An empty cursor is read as none, which marks the last page.
        QVERIFY(!last.nextCursor);
        // The bare 2 in the list is skipped, not treated as an error.
        QCOMPARE(last.items.size(), 1);
        const SparksHistoryItem &item = last.items.front();
        // A date that cannot be read becomes the epoch, and the row is kept.
        QCOMPARE(item.createdAt.toMSecsSinceEpoch(), 0);
        QCOMPARE(item.delta, -5);
        QVERIFY(item.source.fromPerson());
        QCOMPARE(item.source.user, std::optional<QString>(QStringLiteral("Ann")));
        QVERIFY(!item.source.debt); // only JSON true
        QCOMPARE(SparksHistoryPage::fromJson(parsed(R"({"next_cursor":"c2"})")).nextCursor,
                 std::optional<QString>(QStringLiteral("c2")));
        // An empty object is still a valid row, with "other" as the type of its source.
        QCOMPARE(SparksHistoryItem::fromJson(parsed("{}")).source.type, QStringLiteral("other"));
    }

    // A page holds the rows it was asked for, however many the reply brings.
    void historyPageKeepsItsRows()
    {
        Json items = Json::array();
        // Stands before the real rows to show that a skipped entry takes up no place: the page
        // still starts with id 1.
        items.push_back("not a row");
        for (int id = 1; id <= 40; ++id)
            items.push_back(Json{{"id", id}, {"delta", 1}});
        const SparksHistoryPage page = SparksHistoryPage::fromJson(Json{{"items", items}, {"next_cursor", "c"}});
        QCOMPARE(page.items.size(), qsizetype(sparks::kHistoryPageSize));
        QCOMPARE(page.items.front().id, 1);
        // The ids count up from 1, so the last row kept has the page size as its id. This holds as
        // long as the page size is not above the 40 rows sent.
        QCOMPARE(page.items.back().id, sparks::kHistoryPageSize);
        // Cutting the surplus rows leaves the cursor as the reply gave it.
        QCOMPARE(page.nextCursor, std::optional<QString>(QStringLiteral("c")));
    }

    void levelConfigJson()
    {
        SparksLevelConfig c{2, 100, {}, QStringLiteral("x"), QStringLiteral("fire"), QStringLiteral("#FF7043")};
        // Comparing the text pins the order of the keys as well, and shows that an unset role adds
        // no key.
        QCOMPARE(c.toJson().dump(),
                 std::string(R"({"level":2,"threshold":100,"name":"x","icon":"fire","color":"#FF7043"})"));
        c.roleId = QStringLiteral("r1");
        // With the role set, the config must come back equal after a round trip through JSON.
        QCOMPARE(SparksLevelConfig::fromJson(c.toJson()), c);
    }

    void errorKeys_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("sales paused") << "SPARKS_SALES_PAUSED"
                                      << "sparks_error_sales_paused";
        // Codes are matched regardless of case.
        QTest::newRow("lower case") << "sparks_blocked"
                                    << "sparks_error_blocked";
        // This key cannot be derived from the code by lowering its case, and neither can the guest
        // key below.
        QTest::newRow("server gone") << "SERVER_INACTIVE"
                                     << "sparks_error_server_gone";
        QTest::newRow("guest") << "GUEST_CANNOT_BUY"
                               << "guest_buy_sparks_prompt";
        QTest::newRow("e-mail") << "EMAIL_NOT_VERIFIED"
                                << "sparks_error_email_not_verified";
        // A code without a Sparks text of its own gives no key; the empty string stands for that.
        QTest::newRow("another code") << "INSUFFICIENT_SPARKS"
                                      << "";
    }
    void errorKeys()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QCOMPARE(sparks::errorKey(std::make_exception_ptr(ApiException(400, QStringLiteral("raw"), code)))
                     .value_or(QString()),
                 key);
    }
    void errorKeyOfOtherFailures()
    {
        // A network failure carries no server code, so there is nothing to map.
        QVERIFY(!sparks::errorKey(std::make_exception_ptr(NetworkException(QStringLiteral("down")))));
        // An ApiException built without a code gives no key either, whatever its status.
        QVERIFY(!sparks::errorKey(std::make_exception_ptr(ApiException(500, QStringLiteral("raw")))));
        // Rethrowing a null exception_ptr is undefined in C++, so it has to be handled before any
        // attempt to inspect it.
        QVERIFY(!sparks::errorKey({}));
    }

    // An address opens if it is https with a host, or plain http to the local machine.
    void checkoutUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://pay.example/c/1" << true;
        // Three slashes leave the host empty, so the scheme alone is not enough.
        QTest::newRow("https without a host") << "https:///c/1" << false;
        QTest::newRow("http elsewhere") << "http://pay.example/c/1" << false;
        QTest::newRow("http on loopback") << "http://127.0.0.1:8080/c" << true;
        QTest::newRow("http on localhost") << "http://localhost/c" << true;
        // QUrl::host() returns a v6 address without its brackets, so a comparison with it needs
        // the bare form.
        QTest::newRow("http on v6 loopback") << "http://[::1]/c" << true;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void checkoutUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(sparks::isOpenableCheckoutUrl(QUrl(url)), opens);
    }
};

VEBRIN_TEST(TestSparksRecords)
#include "sparks_records_test.moc"
