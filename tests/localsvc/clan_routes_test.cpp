// The local service's clan routes: the tag on the server record, the fortress style and the clan
// banner. Members read; only the owner changes anything (an administrator or a holder of
// manage-server is refused like any member); each bound at and past its edge.
#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"

using namespace svctest;

// Each data row gets a fresh fixture and server, so tags, balances and owned banners start from
// the same state.
class TestLocalSvcClanRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reads for members, changes for the owner alone.
    void whoMay_data()
    {
        // "read" is the status expected of both listings and "change" that of all five changes, so
        // a row describes one kind of caller completely.
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("change");
        QTest::newRow("owner") << "ada" << 200 << 200;
        QTest::newRow("administrator") << "adam" << 200 << 403;
        QTest::newRow("manage server") << "mia" << 200 << 403;
        QTest::newRow("member without the bit") << "pat" << 200 << 403;
        QTest::newRow("not a member") << "sol" << 403 << 403;
        QTest::newRow("guest") << "guest" << 403 << 403;
    }
    void whoMay()
    {
        QFETCH(QString, who);
        QFETCH(int, read);
        QFETCH(int, change);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        // The wallet and the unlocked style are ample for the changes below, so a 403 can come
        // only from who is asking and not from a lack of funds or a locked style.
        fx.service->setClanTreasury(c.id, 1000, {QStringLiteral("gothic")});
        // Guests do not go through signUp(); the access token is the one field the requests need,
        // so the rest stays empty.
        Account guest;
        guest.access = RankedServer::textOf(
            request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}}).body,
            "access_token");
        const Account &caller = who == QLatin1String("guest") ? guest : c.byName(who);
        QCOMPARE(c.central("GET", "/fortress-styles", std::nullopt, caller).status, read);
        QCOMPARE(c.central("GET", "/banners", std::nullopt, caller).status, read);
        // The order counts for the owner: red is taken before it is flown, because flying a banner
        // the clan does not own gives 404. For the other callers red is still not owned at the
        // last step, yet they must get 403, so the check of the caller comes before that of the
        // banner.
        QCOMPARE(c.central("PATCH", "", Json{{"clan_tag", "TEA"}}, caller).status, change);
        QCOMPARE(c.central("PUT", "/fortress-style", Json{{"style", "gothic"}}, caller).status, change);
        QCOMPARE(c.central("POST", "/banners/free", Json{{"banner_id", "red"}}, caller).status, change);
        QCOMPARE(c.central("POST", "/banners/buy", Json{{"banner_id", "stars"}, {"request_id", "r1"}}, caller).status,
                 change);
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", "red"}}, caller).status, change);
        // The state is read as Ada whoever made the changes, since a guest or an outsider could
        // not read it.
        const Json record = c.central("GET", "", std::nullopt, c.ada).body;
        const Json banners = c.central("GET", "/banners", std::nullopt, c.ada).body;
        const Json fortress = c.central("GET", "/fortress-styles", std::nullopt, c.ada).body;
        if (change == 200) {
            QCOMPARE(record["clan_tag"], Json("TEA"));
            QCOMPARE(record["clan_banner_id"], Json("red"));
            // The extra parentheses keep the comma inside the braces from being taken as one
            // between macro arguments.
            QCOMPARE(banners["owned"], (Json{"red", "stars"}));
            // 1000 less 200 for stars; red was free, and it used up the free choice, as the next
            // check shows.
            QCOMPARE(banners["balance"], Json(800));
            QCOMPARE(banners["free_available"], Json(false));
            QCOMPARE(fortress["active"], Json("gothic"));
            QCOMPARE(fortress["is_owner"], Json(true));
            // The bought banner is a purchase in the wallet's history; the free one is not.
            const Json history =
                request("GET",
                        fx.base() + QStringLiteral("/billing/sparks/servers/") + c.id + QStringLiteral("/history"),
                        std::nullopt, c.ada.access)
                    .body;
            // Neither the free banner nor the balance set by the fixture appears in the history,
            // so the purchase is the one entry.
            QCOMPARE(history["items"].size(), std::size_t(1));
            QCOMPARE(history["items"][0]["delta"], Json(-200));
            QCOMPARE(history["items"][0]["source"]["type"], Json("purchase"));
            QCOMPARE(history["items"][0]["source"]["item_name"], Json("Stars banner"));
            QVERIFY(history["items"][0]["source"]["user"]["name"].is_string());
        } else {
            // A refused caller must leave no trace: no tag, no banner, no active style and the
            // full 1000 still in the wallet.
            QVERIFY(record["clan_tag"].is_null());
            QCOMPARE(banners["owned"], Json::array());
            QCOMPARE(banners["balance"], Json(1000));
            QVERIFY(fortress["active"].is_null());
        }
        // Asked by an owner with a valid account, so the 404 is about the server id.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/servers/unknown/banners"), std::nullopt, c.ada.access).status,
                 404);
    }

    // Each bound at and past its edge; every request by the owner.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("tail");
        // The rest of the path after the server's own address; an empty tail means the server
        // record itself.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("tag of 3") << QByteArray("PATCH") << "" << R"({"clan_tag":"AB1"})" << 200;
        // An empty tag takes the tag away, so it is accepted although its length is not 3.
        QTest::newRow("tag removed") << QByteArray("PATCH") << "" << R"({"clan_tag":""})" << 200;
        QTest::newRow("tag of 2") << QByteArray("PATCH") << "" << R"({"clan_tag":"AB"})" << 400;
        QTest::newRow("tag of 4") << QByteArray("PATCH") << "" << R"({"clan_tag":"ABCD"})" << 400;
        QTest::newRow("tag lower-case") << QByteArray("PATCH") << "" << R"({"clan_tag":"ab1"})" << 400;
        // Well-formed but carried by Sol's second server, hence a conflict (409) and not a
        // malformed value (400).
        QTest::newRow("tag taken") << QByteArray("PATCH") << "" << R"({"clan_tag":"OLD"})" << 409;
        QTest::newRow("tag not a text") << QByteArray("PATCH") << "" << R"({"clan_tag":12})" << 400;
        QTest::newRow("style unlocked") << QByteArray("PUT") << "/fortress-style" << R"({"style":"roman"})" << 200;
        QTest::newRow("plain look") << QByteArray("PUT") << "/fortress-style" << R"({"style":""})" << 200;
        // A style that exists but is not unlocked is a conflict; the next row's unknown name is a
        // bad request.
        QTest::newRow("style locked") << QByteArray("PUT") << "/fortress-style" << R"({"style":"desert"})" << 409;
        QTest::newRow("style unknown") << QByteArray("PUT") << "/fortress-style" << R"({"style":"classic"})" << 400;
        QTest::newRow("style missing") << QByteArray("PUT") << "/fortress-style" << R"({})" << 400;
        // The wallet is set to 500 and this banner costs exactly that, so spending the whole
        // balance must work.
        QTest::newRow("buy at the balance") << QByteArray("POST") << "/banners/buy"
                                            << R"({"banner_id":"aurora","request_id":"a"})" << 200;
        // The body equals that of the row above. The 402 sends bounds() down its separate branch,
        // where it is the status of a further purchase and not of this one.
        QTest::newRow("same purchase twice, then past the balance")
            << QByteArray("POST") << "/banners/buy" << R"({"banner_id":"aurora","request_id":"a"})" << 402;
        // A banner that is not sold gets the same 404 as an unknown one in the next row.
        QTest::newRow("buy not on sale") << QByteArray("POST") << "/banners/buy"
                                         << R"({"banner_id":"vice","request_id":"v"})" << 404;
        QTest::newRow("buy unknown") << QByteArray("POST") << "/banners/buy"
                                     << R"({"banner_id":"plaid","request_id":"p"})" << 404;
        // Blue was taken as the free banner during setup, so buying it again is refused before any
        // money is spent.
        QTest::newRow("buy owned") << QByteArray("POST") << "/banners/buy"
                                   << R"({"banner_id":"blue","request_id":"b"})" << 409;
        QTest::newRow("buy without request id") << QByteArray("POST") << "/banners/buy"
                                                << R"({"banner_id":"stars"})" << 400;
        // The text is built with 65 letters, a length at which the request id is refused.
        QTest::newRow("request id of 65") << QByteArray("POST") << "/banners/buy"
                                          << QString(R"({"banner_id":"stars","request_id":"%1"})").arg(QString(65, 'r'))
                                          << 400;
        // bounds() skips its own free banner for this tail, so the free choice is still open here.
        QTest::newRow("free plain") << QByteArray("POST") << "/banners/free" << R"({"banner_id":"green"})" << 200;
        QTest::newRow("free not plain") << QByteArray("POST") << "/banners/free" << R"({"banner_id":"stars"})" << 404;
        QTest::newRow("fly owned") << QByteArray("PUT") << "/banner" << R"({"banner_id":"blue"})" << 200;
        // No banner flies at this point, and taking down nothing still succeeds.
        QTest::newRow("take down") << QByteArray("PUT") << "/banner" << R"({"banner_id":""})" << 200;
        QTest::newRow("fly not owned") << QByteArray("PUT") << "/banner" << R"({"banner_id":"stars"})" << 404;
    }
    void bounds()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, tail);
        QFETCH(QString, body);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        // A second server of Sol's carries "OLD"; Ada's owns blue (its free banner) and holds
        // exactly the price of the dearest banner.
        const QString other = RankedServer::textOf(
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Other"}}, c.sol.access).body["server"]);
        // Has to happen before the row's request, or the tag would still be available.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/servers/") + other, Json{{"clan_tag", "OLD"}}, c.sol.access)
                     .status,
                 200);
        fx.service->setClanTreasury(c.id, 500, {QStringLiteral("roman")});
        // The free choice can be used once per server. Taking blue here would spoil the rows that
        // test that very route; the others need it for "buy owned" and "fly owned".
        if (tail != QLatin1String("/banners/free"))
            QCOMPARE(c.central("POST", "/banners/free", Json{{"banner_id", "blue"}}, c.ada).status, 200);
        // Rows hold raw JSON text, which lets them leave out keys or send a number where a text
        // belongs.
        const Json sent = Json::parse(body.toStdString());
        if (status == 402) {
            // The same request id again is the same purchase: answered, charged once.
            QCOMPARE(c.central(verb, tail, sent, c.ada).status, 200);
            QCOMPARE(c.central(verb, tail, sent, c.ada).status, 200);
            // 500 less 500 is 0. A second charge would have failed for lack of funds, so two
            // answers of 200 and this balance together show a single charge.
            QCOMPARE(c.central("GET", "/banners", std::nullopt, c.ada).body["balance"], Json(0));
            // Another purchase now finds the wallet short.
            QCOMPARE(c.central("POST", "/banners/buy", Json{{"banner_id", "storm"}, {"request_id", "s"}}, c.ada).status,
                     status);
            // The row's own request has been sent twice already, and its expected status was used
            // for the other purchase.
            return;
        }
        QCOMPARE(c.central(verb, tail, sent, c.ada).status, status);
    }

    // A member wearing the clan's tag (here its owner) wears its flying banner on their profile
    // until they hide it.
    void wornBanner_data()
    {
        QTest::addColumn<bool>("wearsClan");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("worn"); // the profile's banner afterwards, "" for null
        QTest::newRow("hidden") << true << R"({"shown":false})" << 200 << "";
        QTest::newRow("shown again") << true << R"({"shown":true})" << 200 << "red";
        // A refused body must not alter the state: the banner was showing before and stays red.
        QTest::newRow("shown missing") << true << R"({})" << 400 << "red";
        QTest::newRow("shown a text") << true << R"({"shown":"no"})" << 400 << "red";
        // The banner flies, but Ada does not wear the clan, so there is nothing to show or hide.
        QTest::newRow("no clan worn") << false << R"({"shown":true})" << 409 << "";
    }
    void wornBanner()
    {
        QFETCH(bool, wearsClan);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, worn);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        // Tag, owned banner and flown banner have to be in place before the clan is worn, because
        // the checks below expect the red banner to appear at once.
        QCOMPARE(c.central("PATCH", "", Json{{"clan_tag", "TEA"}}, c.ada).status, 200);
        QCOMPARE(c.central("POST", "/banners/free", Json{{"banner_id", "red"}}, c.ada).status, 200);
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", "red"}}, c.ada).status, 200);
        // Asks the service anew at each call, so the same expression shows the state before and
        // after a change.
        const auto profile = [&] {
            return request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, c.ada.access).body;
        };
        // Flying a banner on the server is not enough; it reaches the profile only once the member
        // wears the clan.
        QVERIFY(profile()["worn_banner_id"].is_null());
        if (wearsClan) {
            // Wearing takes two requests: the first names the server on the profile, the second
            // goes to the server's own member route. The banner is checked after both.
            QCOMPARE(
                request("PUT", fx.base() + QStringLiteral("/profiles/me/clan"), Json{{"server_id", c.id}}, c.ada.access)
                    .status,
                200);
            QCOMPARE(c.community("PUT", "/members/me/clan", Json::object(), c.ada).status, 200);
            QCOMPARE(profile()["worn_banner_id"], Json("red"));
            // Hidden first so that showing it is a real change and not a repeat of the current
            // state. The tag is compared as a QByteArray, which compares the text and not the
            // pointers.
            if (QTest::currentDataTag() == QByteArray("shown again"))
                QCOMPARE(request("PUT", fx.base() + QStringLiteral("/rewards/me/clan-banner"), Json{{"shown", false}},
                                 c.ada.access)
                             .status,
                         200);
        }
        const Raw answer = request("PUT", fx.base() + QStringLiteral("/rewards/me/clan-banner"),
                                   Json::parse(body.toStdString()), c.ada.access);
        QCOMPARE(answer.status, status);
        // An empty column stands for a JSON null, which is what the profile sends when no banner
        // is worn.
        const Json expected = worn.isEmpty() ? Json() : Json(worn.toStdString());
        // The refused rows are checked through the profile below, where the earlier state must
        // remain.
        if (status == 200)
            QCOMPARE(answer.body["worn_banner_id"], expected);
        QCOMPARE(profile()["worn_banner_id"], expected);
        // A missing banner does not by itself mean hidden: the row "hidden" gives true, while "no
        // clan worn" has no banner either and gives false.
        QCOMPARE(profile()["clan_banner_hidden"], Json(wearsClan && worn.isEmpty()));
        // Others see the same banner on the member's profile.
        const Json seen =
            request("GET", fx.base() + QStringLiteral("/profiles/") + fx.userId(c.ada), std::nullopt, c.pat.access)
                .body;
        QCOMPARE(seen["worn_banner_id"], expected);
        // Taken down, it is worn by nobody.
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", ""}}, c.ada).status, 200);
        // Ada still wears the clan here; taking the banner down on the server is enough to clear
        // it from the profile.
        QVERIFY(profile()["worn_banner_id"].is_null());
    }
    // A change of what a member's banner shows goes out as "banners_changed" to the member and to
    // those who share a server with them; a refused or idle change, and strangers, hear nothing.
    // Wearing the clan or a hat tells the same people that the member's profile changed.
    void wearingReachesWhoShareAServer()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        QCOMPARE(c.central("PATCH", "", Json{{"clan_tag", "TEA"}}, c.ada).status, 200);
        QCOMPARE(c.central("POST", "/banners/free", Json{{"banner_id", "red"}}, c.ada).status, 200);
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", "red"}}, c.ada).status, 200);
        // Connected after the tag and banner are set, so the counts below start from zero with
        // Pat's changes.
        RawCoreSocket adaWs(fx.service->port(), c.ada.access);
        RawCoreSocket patWs(fx.service->port(), c.pat.access);
        RawCoreSocket solWs(fx.service->port(), c.sol.access);
        // All three must be ready before anything changes, or a frame could be missed and the
        // counts would be off.
        QVERIFY(adaWs.ready() && patWs.ready() && solWs.ready());
        const std::string pat = fx.userId(c.pat).toStdString();
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/me/servers/") + c.id, Json::object(), c.pat.access).status,
            201);

        QCOMPARE(
            request("PUT", fx.base() + QStringLiteral("/profiles/me/clan"), Json{{"server_id", c.id}}, c.pat.access)
                .status,
            200);
        QCOMPARE(c.community("PUT", "/members/me/clan", Json::object(), c.pat).status, 200);
        // Waits for exactly one frame; the two requests that make Pat wear the clan must not
        // announce the banner twice.
        QVERIFY(spinUntil([&] { return adaWs.ofType("banners_changed").size() == 1; }));
        // The frame maps user ids to banner ids, so it names just the member whose banner changed.
        QCOMPARE(adaWs.ofType("banners_changed")[0]["banners"], (Json{{pat, "red"}}));
        QVERIFY(spinUntil([&] { return adaWs.ofType("member_updated").size() == 1; }));
        QCOMPARE(adaWs.ofType("member_updated")[0]["user_id"], Json(pat));
        // The hat is granted first so that Pat owns what the next request puts on.
        QVERIFY(fx.service->grantReward(fx.userId(c.pat), QStringLiteral("hat:fedora")));
        QCOMPARE(request("PUT", fx.base() + QStringLiteral("/rewards/me/hat"), Json{{"hat_id", "fedora"}}, c.pat.access)
                     .status,
                 200);
        // The second such frame is for the hat; the first was for wearing the clan.
        QVERIFY(spinUntil([&] { return adaWs.ofType("member_updated").size() == 2; }));
        QVERIFY(spinUntil([&] { return patWs.ofType("banners_changed").size() == 1; }));

        // Red is flying already, so this succeeds without a frame, and the refused request after
        // it must be silent too.
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", "red"}}, c.ada).status, 200); // no change
        QCOMPARE(c.central("PUT", "/banner", Json{{"banner_id", ""}}, c.pat).status, 403);
        QCOMPARE(
            request("PUT", fx.base() + QStringLiteral("/rewards/me/clan-banner"), Json{{"shown", false}}, c.pat.access)
                .status,
            200);
        QVERIFY(spinUntil([&] { return patWs.ofType("banners_changed").size() == 2; }));
        // Index 1 is the frame after the one for wearing. Had the idle or the refused change sent
        // something, that frame would stand here instead of the null that means no banner.
        QCOMPARE(patWs.ofType("banners_changed")[1]["banners"], (Json{{pat, nullptr}}));
        QVERIFY(spinUntil([&] { return adaWs.ofType("banners_changed").size() == 2; }));

        // Sol shares no server: the friend request he hears comes after anything sent before it.
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/friends/request"), Json{{"username", "sol"}}, c.ada.access)
                .status,
            201);
        // Waiting for a frame that must come gives the emptiness checks below their meaning:
        // without it they could pass simply because nothing had arrived yet.
        QVERIFY(spinUntil([&] { return !solWs.ofType("friend_request").isEmpty(); }));
        QVERIFY(solWs.ofType("banners_changed").isEmpty());
        QVERIFY(solWs.ofType("member_updated").isEmpty());
        // One frame for wearing and one for hiding; a third would mean that the idle or refused
        // change was announced.
        QCOMPARE(adaWs.ofType("banners_changed").size(), 2);
    }
};

VEBRIN_TEST(TestLocalSvcClanRoutes)
#include "clan_routes_test.moc"
