// The local service's Sparks: a transfer at and past each edge of the balance, a repeated request
// id charged once, the level ladder changed by the owner alone under the editor's rules, the
// levels members then hold, a guest's checkout refused, and a paid checkout credited once.
#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Builds the eight-level body that the level routes are given here. Only the first level varies;
// the other seven are fixed, starting at 100, so a first threshold under 100 keeps the ladder
// rising and exactly 100 ties with level 2, which the "not rising" row relies on.
Json ladder(qint64 firstThreshold = 50, const std::string &firstName = "", const std::string &firstRole = "")
{
    const qint64 thresholds[8] = {firstThreshold, 100, 250, 500, 1000, 2500, 5000, 10000};
    Json out = Json::array();
    for (int i = 0; i < 8; ++i) {
        // Level numbers count from 1 while the array counts from 0: index 0 with the default
        // threshold becomes level 1 at 50, index 7 becomes level 8 at 10000.
        Json level{{"level", i + 1},
                   {"threshold", thresholds[i]},
                   {"name", i == 0 ? firstName : ""},
                   {"icon", ""},
                   {"color", ""}};
        // Without a role the key is left out altogether rather than sent as an empty string.
        if (i == 0 && !firstRole.empty())
            level["role_id"] = firstRole;
        out.push_back(level);
    }
    return out;
}

} // namespace

// Each test and each data row starts its own ServiceFixture, so balances, request ids and ladders
// never carry over. That is why short ids such as "r1" or "p" can be reused between tests.
class TestLocalSvcSparksRoutes : public QObject
{
    Q_OBJECT

    static Raw sparks(ServiceFixture &fx, const QByteArray &verb, const QString &path, const std::optional<Json> &body,
                      const Account &who)
    {
        // The path is appended as it stands, so it has to bring its own leading slash and any
        // query. The token is the one stored in the account, which decides whom the service sees
        // as the caller.
        return request(verb, fx.base() + QStringLiteral("/billing/sparks") + path, body, who.access);
    }

private Q_SLOTS:
    // The amount travels as JSON text because a number column could not hold every row: "1.5"
    // parses to a fraction and "\"5\"" to a string, and both must be refused for their type.
    void transfer_data()
    {
        QTest::addColumn<QString>("amount"); // as JSON
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("balanceAfter");
        QTest::newRow("nothing") << "0" << 400 << qint64(100);
        QTest::newRow("one") << "1" << 200 << qint64(99);
        QTest::newRow("the whole balance") << "100" << 200 << qint64(0);
        // The amount is well formed but not covered, so the answer is 402 and not the 400 of the
        // malformed rows. Nothing is taken in part: all 100 stay with the giver.
        QTest::newRow("one past the balance") << "101" << 402 << qint64(100);
        QTest::newRow("a fraction") << "1.5" << 400 << qint64(100);
        QTest::newRow("a text") << "\"5\"" << 400 << qint64(100);
        QTest::newRow("negative") << "-5" << 400 << qint64(100);
    }
    // Sends one transfer against a balance of exactly 100, then checks it from three sides: the
    // giver's balance, the server's wallet and the giver's history. A refusal has to leave all
    // three as they were.
    void transfer()
    {
        QFETCH(QString, amount);
        QFETCH(int, status);
        QFETCH(qint64, balanceAfter);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        const QString pat = fx.userId(c.pat);
        fx.service->grantSparks(pat, 100, {});
        Json body{{"server_id", c.id.toStdString()}, {"request_id", "r1"}};
        // Parsed instead of assigned as a string, so that the JSON type written in the row reaches
        // the service unchanged.
        body["amount"] = Json::parse(amount.toStdString());
        QCOMPARE(sparks(fx, "POST", "/transfer", body, c.pat).status, status);
        QCOMPARE(fx.service->sparksBalance(pat), balanceAfter);
        const Json wallet = sparks(fx, "GET", "/servers/" + c.id, std::nullopt, c.ada).body;
        // What left the giver must have arrived in the wallet, which started empty. For the row
        // "1" pat keeps 99 and the wallet holds 100 - 99 = 1; for a refused row it holds 100 - 100
        // = 0.
        QCOMPARE(wallet["balance"], Json(100 - balanceAfter));
        const Json history = sparks(fx, "GET", "/me/history", std::nullopt, c.pat).body;
        // The grant is an entry of its own, so a refused transfer still shows one item.
        QCOMPARE(history["items"].size(), std::size_t(status == 200 ? 2 : 1)); // the grant, the gift
        // Nobody outside the server gives to it or reads its wallet.
        fx.service->grantSparks(fx.userId(c.sol), 10, {});
        // sol was just granted 10 and offers 1, so the refusal cannot come from a lack of Sparks.
        // The same 404 as for the two reads keeps the server's existence from showing.
        QCOMPARE(sparks(fx, "POST", "/transfer",
                        Json{{"server_id", c.id.toStdString()}, {"amount", 1}, {"request_id", "s"}}, c.sol)
                     .status,
                 404);
        QCOMPARE(sparks(fx, "GET", "/servers/" + c.id, std::nullopt, c.sol).status, 404);
        QCOMPARE(sparks(fx, "GET", "/servers/" + c.id + "/history", std::nullopt, c.sol).status, 404);
    }

    // A give whose answer was lost is sent again with its request id: it answers without charging
    // again; the id with another amount is refused. The owner hears of the gift once.
    void repeatedRequestChargesOnce()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        // The owner's socket has to be open and ready before the first transfer, or the frame
        // counted below could go out with nobody listening.
        RawCoreSocket owner(fx.service->port(), c.ada.access);
        QVERIFY(owner.ready());
        const QString pat = fx.userId(c.pat);
        fx.service->grantSparks(pat, 100, {});
        const Json give{{"server_id", c.id.toStdString()}, {"amount", 30}, {"request_id", "again"}};
        QCOMPARE(sparks(fx, "POST", "/transfer", give, c.pat).status, 200);
        // The very same body again: the answer is 200 as before, yet the balance checked next is
        // 100 - 30 = 70 and not 40.
        QCOMPARE(sparks(fx, "POST", "/transfer", give, c.pat).status, 200);
        QCOMPARE(fx.service->sparksBalance(pat), 70);
        Json other = give;
        other["amount"] = 31;
        // An id stays bound to its first amount. Charging 31, or answering 200 for it, would leave
        // the sender with a wrong idea of what was given.
        QCOMPARE(sparks(fx, "POST", "/transfer", other, c.pat).status, 409);
        QCOMPARE(sparks(fx, "POST", "/transfer", give, c.mia).status, 409); // another giver's id
        // Frames arrive on their own time, so the test spins until the owner's socket has one
        // instead of reading it at once.
        QVERIFY(spinUntil([&] { return owner.ofType("sparks_received").size() == 1; }));
        const Json heard = owner.ofType("sparks_received").front();
        QCOMPARE(heard["amount"], Json(30));
        QCOMPARE(heard["server_id"], Json(c.id.toStdString()));
        const Json levels = sparks(fx, "GET", "/servers/" + c.id + "/member-levels", std::nullopt, c.pat).body;
        QVERIFY(levels["members"].empty()); // 30 is below the first level
        // The giver's total counts the repeated request once as well: 30, not 60.
        QCOMPARE(sparks(fx, "GET", "/servers/" + c.id, std::nullopt, c.pat).body["me"]["total"], Json(30));
    }

    // The two refusals differ on purpose: someone inside the server learns that they may not
    // (403), someone outside gets the answer for a server that is not there (404). Being an
    // administrator is not enough to change the ladder.
    void levelsWhoMay_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << "ada" << 200;
        QTest::newRow("administrator") << "adam" << 403;
        QTest::newRow("member") << "pat" << 403;
        QTest::newRow("not a member") << "sol" << 404;
    }
    void levelsWhoMay()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        // The ladder starts at 25, the amount pat gives below, so whether the change took hold can
        // be read from pat's level and not only from the status.
        QCOMPARE(sparks(fx, "PUT", "/servers/" + c.id + "/levels", Json{{"levels", ladder(25)}}, c.byName(who)).status,
                 status);
        // A member who gave 25 holds level 1 only on the ladder that starts at 25.
        fx.service->grantSparks(fx.userId(c.pat), 25, {});
        // Runs for the refused rows too, and succeeds there: the gift does not depend on who was
        // allowed to change the ladder.
        QCOMPARE(sparks(fx, "POST", "/transfer",
                        Json{{"server_id", c.id.toStdString()}, {"amount", 25}, {"request_id", "p"}}, c.pat)
                     .status,
                 200);
        const Json levels = sparks(fx, "GET", "/servers/" + c.id + "/member-levels", std::nullopt, c.mia).body;
        // After a refused change the gift of 25 reaches no level and the member list is empty. The
        // answer has a "levels" key only in the row where the owner's ladder was stored.
        QCOMPARE(levels["members"].size(), std::size_t(status == 200 ? 1 : 0));
        QCOMPARE(levels.contains("levels"), status == 200);
    }

    // Each row bends one rule and keeps the rest valid, so that a 400 points to that rule. The
    // rows with an empty first column go through ladder(); the last one brings its own JSON.
    void levelRules_data()
    {
        QTest::addColumn<QString>("levels"); // empty: the ladder built in the test
        QTest::addColumn<int>("firstThreshold");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("firstRole"); // "admin", "crew" or ""
        QTest::addColumn<int>("status");
        QTest::newRow("the lowest") << "" << 25 << ""
                                    << "" << 200;
        QTest::newRow("24 is too low") << "" << 24 << ""
                                       << "" << 400;
        // 100 equals the fixed threshold of level 2. Equal neighbours are refused, so the
        // thresholds have to rise strictly.
        QTest::newRow("not rising") << "" << 100 << ""
                                    << "" << 400;
        // Each star takes three bytes in UTF-8, so this name is 72 bytes long and still accepted,
        // while 25 plain letters in the next row are refused. The limit of 24 is therefore counted
        // in characters, not bytes.
        QTest::newRow("24 emoji") << "" << 50 << QString(24, QChar(0x2605)) << "" << 200;
        QTest::newRow("25 letters") << "" << 50 << QString(25, QLatin1Char('a')) << "" << 400;
        // Only three characters long, so the length cannot be the reason: the invisible character
        // is what gets the name refused.
        QTest::newRow("a zero-width space") << "" << 50 << QString::fromUtf8("a\u200Bb") << "" << 400;
        QTest::newRow("a role it may grant") << "" << 50 << ""
                                             << "crew" << 200;
        QTest::newRow("an administrator role") << "" << 50 << ""
                                               << "admin" << 400;
        // The thresholds rise from 50 as they should; what is missing is the eighth level. The 0
        // for firstThreshold goes unused because the levels text is not empty.
        QTest::newRow("seven levels")
            << R"([{"threshold":50},{"threshold":100},{"threshold":250},{"threshold":500},{"threshold":1000},{"threshold":2500},{"threshold":5000}])"
            << 0 << ""
            << "" << 400;
    }
    void levelRules()
    {
        QFETCH(QString, levels);
        QFETCH(int, firstThreshold);
        QFETCH(QString, firstName);
        QFETCH(QString, firstRole);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        QString roleId;
        // The role must exist in this server before a level can name it. The two role rows differ
        // only in the permissions, 0x40 against 1, so that value alone decides between 400 and
        // 200.
        if (firstRole == QLatin1String("crew") || firstRole == QLatin1String("admin"))
            roleId = RankedServer::textOf(
                c.community("POST", "/roles",
                            Json{{"name", "r"}, {"permissions", firstRole == QLatin1String("admin") ? 0x40 : 1}}, c.ada)
                    .body);
        // ladder() drops an empty role id without a word, and the "crew" row would then pass with
        // no role in its body. This check stops the test if creating the role failed.
        if (!firstRole.isEmpty())
            QVERIFY(!roleId.isEmpty());
        const Json body{{"levels", levels.isEmpty()
                                       ? ladder(firstThreshold, firstName.toStdString(), roleId.toStdString())
                                       : Json::parse(levels.toStdString())}};
        // Sent as the owner, so that the status speaks for the ladder and not for the caller's
        // rank.
        QCOMPARE(sparks(fx, "PUT", "/servers/" + c.id + "/levels", body, c.ada).status, status);
    }

    // The owner's sync grants the role of a level reached and takes it from one who no longer
    // reaches it; nobody else may sync.
    void levelRoleSync()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        const QString role = RankedServer::textOf(
            c.community("POST", "/roles", Json{{"name", "patron"}, {"permissions", 0}}, c.ada).body);
        // Only level 1 carries the role, at 50. The 60 given below lands between 50 and 100, so
        // pat holds level 1 and nothing higher.
        QCOMPARE(sparks(fx, "PUT", "/servers/" + c.id + "/levels", Json{{"levels", ladder(50, "", role.toStdString())}},
                        c.ada)
                     .status,
                 200);
        const QString pat = fx.userId(c.pat);
        fx.service->grantSparks(pat, 60, {});
        QCOMPARE(sparks(fx, "POST", "/transfer",
                        Json{{"server_id", c.id.toStdString()}, {"amount", 60}, {"request_id", "p"}}, c.pat)
                     .status,
                 200);
        // pat has earned the role at this point and is still refused, and the owner's sync after
        // it still finds one member to change.
        QCOMPARE(c.community("POST", "/sparks/level-roles/sync", std::nullopt, c.pat).status, 403);
        const Raw synced = c.community("POST", "/sparks/level-roles/sync", std::nullopt, c.ada);
        QCOMPARE(synced.status, 200);
        QCOMPARE(synced.body["members_changed"], Json(1));
        // Granted once: a second sync changes nobody.
        QCOMPARE(c.community("POST", "/sparks/level-roles/sync", std::nullopt, c.ada).body["members_changed"], Json(0));
        // Level 1 moves to 70: 60 no longer reaches it, and the role goes (once).
        QCOMPARE(sparks(fx, "PUT", "/servers/" + c.id + "/levels", Json{{"levels", ladder(70, "", role.toStdString())}},
                        c.ada)
                     .status,
                 200);
        // Storing the new ladder does not take the role away by itself: the sync that follows is
        // the one that counts a changed member, and the next one finds nothing left to do.
        QCOMPARE(c.community("POST", "/sparks/level-roles/sync", std::nullopt, c.ada).body["members_changed"], Json(1));
        QCOMPARE(c.community("POST", "/sparks/level-roles/sync", std::nullopt, c.ada).body["members_changed"], Json(0));
    }

    // A guest buys nothing; an account's paid checkout is credited once, and it hears of it once.
    void checkout()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Raw guest = request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}});
        const QString guestToken = QString::fromStdString(guest.body.value("access_token", std::string()));
        const Raw refused =
            request("POST", fx.base() + QStringLiteral("/billing/sparks/checkout"), Json{{"pack", "m"}}, guestToken);
        // The guest holds a token of their own, so the answer is 403 with a code that names the
        // reason.
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.body["code"], Json("GUEST_CANNOT_BUY"));

        const Account ann = fx.signUp(QStringLiteral("ann"));
        RawCoreSocket socket(fx.service->port(), ann.access);
        QVERIFY(socket.ready());
        const Raw started = sparks(fx, "POST", "/checkout", Json{{"pack", "m"}}, ann);
        QCOMPARE(started.status, 200);
        const QString url = QString::fromStdString(started.body["checkout_url"].get<std::string>());
        // Completing a checkout works once per session: the second call with the same url and the
        // call with an unknown session both return false. Pack "m" is worth 30, so a double credit
        // would show as 60 in the balance below.
        QVERIFY(fx.service->completeCheckout(url));
        QVERIFY(!fx.service->completeCheckout(url));
        QVERIFY(!fx.service->completeCheckout(fx.base() + QStringLiteral("/billing/portal-page?session=unknown")));
        QCOMPARE(fx.service->sparksBalance(fx.userId(ann)), 30);
        QVERIFY(spinUntil([&] { return socket.ofType("sparks_credited").size() == 1; }));
        QCOMPARE(socket.ofType("sparks_credited").front()["sparks"], Json(30));
        QCOMPARE(socket.ofType("sparks_credited").front()["pack"], Json("m"));
        QCOMPARE(sparks(fx, "GET", "/me", std::nullopt, ann).body["balance"], Json(30));
        // A grant comes as its own frame type with its note, apart from the sparks_credited frame
        // of a purchase.
        fx.service->grantSparks(fx.userId(ann), 100, QStringLiteral("for the quiz"));
        QVERIFY(spinUntil([&] { return socket.ofType("sparks_granted").size() == 1; }));
        QCOMPARE(socket.ofType("sparks_granted").front()["note"], Json("for the quiz"));
    }

    // The page limit is 30, both as the largest value accepted and as the default. The item count
    // of the refused rows is never read, because the test returns before it.
    void historyPages_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("items");
        QTest::newRow("thirty at most") << "?limit=30" << 200 << 30;
        QTest::newRow("thirty-one refused") << "?limit=31" << 400 << 0;
        QTest::newRow("a bad cursor") << "?before=x" << 400 << 0;
        QTest::newRow("the default") << "" << 200 << 30;
    }
    void historyPages()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(int, items);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ann = fx.signUp(QStringLiteral("ann"));
        // 35 entries are five more than a full page, so the first page holds 30 and the cursor has
        // to lead to the remaining 5.
        for (int i = 0; i < 35; ++i)
            fx.service->grantSparks(fx.userId(ann), 1, {});
        const Raw page = sparks(fx, "GET", "/me/history" + query, std::nullopt, ann);
        QCOMPARE(page.status, status);
        if (status != 200)
            return;
        QCOMPARE(page.body["items"].size(), std::size_t(items));
        // get() throws if the cursor is null, so this line also requires that a first page with
        // more behind it names where to go on.
        const QString cursor = QString::fromStdString(page.body["next_cursor"].get<std::string>());
        const Raw rest = sparks(fx, "GET", "/me/history?before=" + cursor, std::nullopt, ann);
        QCOMPARE(rest.body["items"].size(), std::size_t(5));
        // A null cursor marks the last page.
        QVERIFY(rest.body["next_cursor"].is_null());
    }
};

VEBRIN_TEST(TestLocalSvcSparksRoutes)
#include "sparks_routes_test.moc"
