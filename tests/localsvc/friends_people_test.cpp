// Friends, blocks and the people directory of the local service, through the program's ApiClient,
// TokenManager and WsClient; the other account listens on a core socket of its own.
#include "core/api/ws_client.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
std::string str(const QString &text)
{
    return text.toStdString();
}

// Slugs of one answers list of a person or listing.
QStringList slugsOf(const Json &answers, const char *list)
{
    QStringList out;
    for (const Json &a : answers[list])
        out << *json::text(a["slug"]);
    return out;
}

QStringList usernamesOf(const Json &page)
{
    QStringList out;
    for (const Json &p : page["people"])
        out << *json::text(p["username"]);
    return out;
}
} // namespace

class TestLocalSvcFriendsPeople : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ada asks Bob: Bob, the program's session, hears "friend_request" on the core socket and
    // accepts; Ada's socket hears "friend_accepted"; Ada removes Bob and Bob hears
    // "friend_removed". Each event reaches only the other user.
    void requestAcceptRemoveReachTheOtherUser()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        const QString bobId = fx.userId(bob);
        const QString base = fx.base();

        fx.useSession(bob);
        WsClient bobWs(testsupport::app().timers(), testsupport::app().tokens(), base);
        bool ready = false;
        QList<Json> requests;
        QList<Json> accepted;
        QList<Json> removed;
        bobWs.on(QStringLiteral("ready")).listen(this, [&](const Json &) { ready = true; });
        bobWs.on(QStringLiteral("friend_request")).listen(this, [&](const Json &f) { requests.append(f); });
        bobWs.on(QStringLiteral("friend_accepted")).listen(this, [&](const Json &f) { accepted.append(f); });
        bobWs.on(QStringLiteral("friend_removed")).listen(this, [&](const Json &f) { removed.append(f); });
        await(bobWs.connect());
        QVERIFY(spinUntil([&] { return ready; }));
        RawCoreSocket adaWs(fx.service->port(), ada.access);
        QVERIFY(adaWs.ready());

        // The name is matched without regard to letter case.
        const Raw sent =
            request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "BOB"}}, ada.access);
        QCOMPARE(sent.status, 201);
        QCOMPARE(sent.body["friend"]["id"], Json(str(bobId)));
        QVERIFY(spinUntil([&] { return !requests.isEmpty(); }));
        QCOMPARE(requests[0]["request"]["friend"]["username"], Json("ada"));

        const Json incoming = await(fx.core->get(QStringLiteral("/friends/requests/incoming")));
        QCOMPARE(incoming["requests"].size(), size_t(1));
        const QString requestId = *json::text(incoming["requests"][0]["id"]);
        QCOMPARE(incoming["requests"][0]["user_id"], Json(str(adaId)));
        QCOMPARE(incoming["requests"][0]["status"], Json("pending"));
        QCOMPARE(request("GET", base + QStringLiteral("/friends/requests/outgoing"), std::nullopt, ada.access)
                     .body["requests"][0]["id"],
                 Json(str(requestId)));
        // Only the addressee accepts.
        QCOMPARE(request("PUT", base + QStringLiteral("/friends/requests/") + requestId + QStringLiteral("/accept"),
                         std::nullopt, ada.access)
                     .status,
                 404);
        await(fx.core->put(QStringLiteral("/friends/requests/") + requestId + QStringLiteral("/accept")));
        QVERIFY(spinUntil([&] { return !adaWs.ofType("friend_accepted").isEmpty(); }));
        QCOMPARE(adaWs.ofType("friend_accepted")[0]["friend"]["friend"]["id"], Json(str(bobId)));
        const Json bobsFriends = await(fx.core->get(QStringLiteral("/friends")));
        QCOMPARE(bobsFriends["friends"].size(), size_t(1));
        QCOMPARE(bobsFriends["friends"][0]["friend"]["id"], Json(str(adaId)));
        QCOMPARE(bobsFriends["friends"][0]["status"], Json("accepted"));

        QCOMPARE(request("DELETE", base + QStringLiteral("/friends/") + bobId, std::nullopt, ada.access).status, 200);
        QVERIFY(spinUntil([&] { return !removed.isEmpty(); }));
        QCOMPARE(removed[0]["user_id"], Json(str(adaId)));
        QCOMPARE(await(fx.core->get(QStringLiteral("/friends")))["friends"].size(), size_t(0));
        QCOMPARE(refusalOf(fx.core->del(QStringLiteral("/friends/") + adaId)),
                 std::make_pair(qint64(404), QStringLiteral("NOT_FRIENDS")));

        // Nobody heard their own actions.
        QVERIFY(requests.size() == 1 && accepted.isEmpty() && removed.size() == 1);
        QVERIFY(adaWs.ofType("friend_request").isEmpty() && adaWs.ofType("friend_removed").isEmpty());
        bobWs.disconnect();
    }

    // Declining and taking back a request; requests that are refused.
    void requestsRefused()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString base = fx.base();
        const auto ask = [&](const Account &from, const char *username) {
            const Raw r =
                request("POST", base + QStringLiteral("/friends/request"), Json{{"username", username}}, from.access);
            return std::make_pair(r.status, *json::text(r.body.value("code", Json(""))));
        };
        using Refusal = std::pair<int, QString>;
        QCOMPARE(ask(ada, "ada"), Refusal(400, QStringLiteral("CANNOT_ADD_SELF")));
        QCOMPARE(ask(ada, "nobody"), Refusal(404, QStringLiteral("USER_NOT_FOUND")));
        QCOMPARE(request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "bob"}}).status, 401);
        QCOMPARE(ask(ada, "bob").first, 201);
        QCOMPARE(ask(ada, "bob"), Refusal(409, QStringLiteral("REQUEST_EXISTS")));
        QCOMPARE(ask(bob, "ada"), Refusal(409, QStringLiteral("REQUEST_EXISTS")));

        // Ada takes it back; Bob may not touch a request that is not his.
        fx.useSession(ada);
        const QString first =
            *json::text(await(fx.core->get(QStringLiteral("/friends/requests/outgoing")))["requests"][0]["id"]);
        await(fx.core->del(QStringLiteral("/friends/requests/") + first));
        QCOMPARE(refusalOf(fx.core->del(QStringLiteral("/friends/requests/") + first)),
                 std::make_pair(qint64(404), QStringLiteral("REQUEST_NOT_FOUND")));
        // Asked again once the wait after taking it back is over, Bob declines.
        QCOMPARE(ask(ada, "bob").first, 429);
        *fx.clock.shiftMs += 11 * 60 * 1000;
        QCOMPARE(ask(ada, "bob").first, 201);
        const QString second =
            *json::text(request("GET", base + QStringLiteral("/friends/requests/incoming"), std::nullopt, bob.access)
                            .body["requests"][0]["id"]);
        QCOMPARE(
            request("DELETE", base + QStringLiteral("/friends/requests/") + second, std::nullopt, bob.access).status,
            200);
        QCOMPARE(await(fx.core->get(QStringLiteral("/friends/requests/outgoing")))["requests"].size(), size_t(0));
    }

    // A block ends the relation (the other user hears "friend_removed"), keeps requests out both
    // ways with the codes the screens act on, and is listed until it is lifted.
    void blockingKeepsRequestsOut()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        const QString bobId = fx.userId(bob);
        const QString base = fx.base();
        QCOMPARE(
            request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "bob"}}, ada.access).status,
            201);
        RawCoreSocket adaWs(fx.service->port(), ada.access);
        QVERIFY(adaWs.ready());

        fx.useSession(bob);
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/friends/block"), Json{{"user_id", str(bobId)}})),
                 std::make_pair(qint64(400), QStringLiteral("CANNOT_ADD_SELF")));
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/friends/block"), Json{{"user_id", "missing"}})),
                 std::make_pair(qint64(404), QStringLiteral("USER_NOT_FOUND")));
        await(fx.core->post(QStringLiteral("/friends/block"), Json{{"user_id", str(adaId)}}));
        QVERIFY(spinUntil([&] { return !adaWs.ofType("friend_removed").isEmpty(); }));
        QCOMPARE(await(fx.core->get(QStringLiteral("/friends/requests/incoming")))["requests"].size(), size_t(0));
        const Json blocked = await(fx.core->get(QStringLiteral("/friends/blocked")));
        QCOMPARE(blocked["blocked"].size(), size_t(1));
        QCOMPARE(blocked["blocked"][0]["friend"]["id"], Json(str(adaId)));
        QCOMPARE(blocked["blocked"][0]["status"], Json("blocked"));

        const Raw theirs =
            request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "bob"}}, ada.access);
        QCOMPARE(theirs.status, 403);
        QCOMPARE(theirs.body["code"], Json("BLOCKED_BY_THEM"));
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/friends/request"), Json{{"username", "ada"}})),
                 std::make_pair(qint64(403), QStringLiteral("BLOCKED_BY_YOU")));
        // Ada's block list is her own.
        QCOMPARE(
            request("GET", base + QStringLiteral("/friends/blocked"), std::nullopt, ada.access).body["blocked"].size(),
            size_t(0));

        await(fx.core->del(QStringLiteral("/friends/blocked/") + adaId));
        QCOMPARE(refusalOf(fx.core->del(QStringLiteral("/friends/blocked/") + adaId)),
                 std::make_pair(qint64(404), QStringLiteral("NOT_BLOCKED")));
        await(fx.core->post(QStringLiteral("/friends/request"), Json{{"username", "ada"}}));
    }

    // Listings, the directory's filters, order and friend states, hiding, visibility and facet
    // counts, against the seeded catalogue.
    void directory()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account cleo = fx.signUp(QStringLiteral("cleo"));
        const QString bobId = fx.userId(bob);
        const QString base = fx.base();
        const auto list = [&](const Account &who, const Json &listing) {
            return request("PUT", base + QStringLiteral("/people/me"), listing, who.access).status;
        };
        QCOMPARE(list(bob, Json{{"langs", {"en", "fr"}}, {"games", {"chess"}}, {"interests", {"music"}}}), 200);
        QCOMPARE(list(cleo, Json{{"langs", {"fr"}}, {"games", {"go"}}}), 200);

        fx.useSession(ada);
        // The catalogue: one facet, searched by label.
        const Json german =
            await(fx.core->get(QStringLiteral("/people/catalogue"), {{QStringLiteral("facet"), QStringLiteral("lang")},
                                                                     {QStringLiteral("q"), QStringLiteral("germ")}}));
        QCOMPARE(german["entries"].size(), size_t(1));
        QCOMPARE(german["entries"][0]["slug"], Json("de"));
        QCOMPARE(await(fx.core->get(QStringLiteral("/people/catalogue"),
                                    {{QStringLiteral("facet"), QStringLiteral("game")},
                                     {QStringLiteral("limit"), QStringLiteral("3")}}))["entries"]
                     .size(),
                 size_t(3));
        QCOMPARE(refusalOf(fx.core->get(QStringLiteral("/people/catalogue"),
                                        {{QStringLiteral("facet"), QStringLiteral("colour")}})),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_FACET")));

        // Ada's own listing: refused without a language or with an answer the catalogue lacks.
        const Json mineBefore = await(fx.core->get(QStringLiteral("/people/me")));
        QCOMPARE(mineBefore["listed"], Json(false));
        QCOMPARE(mineBefore["visible"], Json(true));
        QCOMPARE(refusalOf(fx.core->put(QStringLiteral("/people/me"), Json{{"games", {"chess"}}})),
                 std::make_pair(qint64(400), QStringLiteral("LANG_REQUIRED")));
        QCOMPARE(refusalOf(fx.core->put(QStringLiteral("/people/me"), Json{{"langs", {"en"}}, {"games", {"nope"}}})),
                 std::make_pair(qint64(400), QStringLiteral("UNKNOWN_ANSWER")));
        QCOMPARE(refusalOf(fx.core->put(QStringLiteral("/people/me/visibility"), Json{{"visible", false}})),
                 std::make_pair(qint64(409), QStringLiteral("NOT_LISTED")));
        const Json mine = await(fx.core->put(QStringLiteral("/people/me"), Json{{"langs", {"en", "de"}},
                                                                                {"games", {"chess", "go"}},
                                                                                {"weights", {{"chess", 12}}},
                                                                                {"interests", Json::array()}}));
        QCOMPARE(mine["listed"], Json(true));
        QCOMPARE(slugsOf(mine["answers"], "langs"), (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
        QCOMPARE(mine["answers"]["games"][0]["weight"], Json(12));
        QCOMPARE(mine["answers"]["games"][0]["label"], Json("Chess"));
        QCOMPARE(mine["answers"]["games"][1]["weight"], Json(0));

        // Bob shares en and chess (2), Cleo only go (1); Ada never sees herself.
        await(fx.core->post(QStringLiteral("/friends/request"), Json{{"username", "bob"}}));
        Json page = await(fx.core->get(QStringLiteral("/people"), {{QStringLiteral("limit"), QStringLiteral("48")},
                                                                   {QStringLiteral("offset"), QStringLiteral("0")}}));
        QCOMPARE(usernamesOf(page), (QStringList{QStringLiteral("bob"), QStringLiteral("cleo")}));
        QCOMPARE(page["total"], Json(2));
        QCOMPARE(page["people"][0]["shared_count"], Json(2));
        QCOMPARE(page["people"][0]["friend_state"], Json("pending_out"));
        QCOMPARE(page["people"][1]["friend_state"], Json("none"));
        QCOMPARE(slugsOf(page["people"][0]["answers"], "interests"), QStringList{QStringLiteral("music")});
        QCOMPARE(request("GET", base + QStringLiteral("/people"), std::nullopt, bob.access)
                     .body["people"][0]["friend_state"],
                 Json("pending_in"));

        // Filters: any answer within a facet, every facet given; the text matches names.
        const auto find = [&](const ApiClient::QueryParams &query) {
            return usernamesOf(await(fx.core->get(QStringLiteral("/people"), query)));
        };
        QCOMPARE(find({{QStringLiteral("lang"), QStringLiteral("fr")}, {QStringLiteral("lang"), QStringLiteral("de")}}),
                 (QStringList{QStringLiteral("bob"), QStringLiteral("cleo")}));
        QCOMPARE(find({{QStringLiteral("lang"), QStringLiteral("fr")}, {QStringLiteral("game"), QStringLiteral("go")}}),
                 QStringList{QStringLiteral("cleo")});
        QCOMPARE(find({{QStringLiteral("q"), QStringLiteral("CLE")}}), QStringList{QStringLiteral("cleo")});
        QCOMPARE(find({{QStringLiteral("q"), QStringLiteral("%")}}), QStringList());
        QCOMPARE(
            find({{QStringLiteral("limit"), QStringLiteral("1")}, {QStringLiteral("offset"), QStringLiteral("1")}}),
            QStringList{QStringLiteral("cleo")});

        // Hidden people leave Ada's results only; a hidden listing leaves everyone's.
        await(fx.core->post(QStringLiteral("/people/hide"), Json{{"user_id", str(bobId)}}));
        QCOMPARE(find({}), QStringList{QStringLiteral("cleo")});
        QCOMPARE(usernamesOf(request("GET", base + QStringLiteral("/people"), std::nullopt, cleo.access).body),
                 (QStringList{QStringLiteral("ada"), QStringLiteral("bob")}));
        await(fx.core->del(QStringLiteral("/people/hide/") + bobId));
        QCOMPARE(find({}).size(), 2);
        QCOMPARE(
            request("PUT", base + QStringLiteral("/people/me/visibility"), Json{{"visible", false}}, bob.access).status,
            200);
        QCOMPARE(find({}), QStringList{QStringLiteral("cleo")});
        QCOMPARE(request("GET", base + QStringLiteral("/people/me"), std::nullopt, bob.access).body["visible"],
                 Json(false));

        // Facet counts cover visible listings: en is Ada's only now, fr is Cleo's.
        QHash<QString, qint64> counts;
        const Json facets = await(fx.core->get(QStringLiteral("/people/facets")));
        for (const Json &o : facets["options"])
            counts.insert(*json::text(o["facet"]) + QLatin1Char('/') + *json::text(o["slug"]),
                          o["count"].get<qint64>());
        QCOMPARE(counts.value(QStringLiteral("lang/en")), 1);
        QCOMPARE(counts.value(QStringLiteral("lang/fr")), 1);
        QCOMPARE(counts.value(QStringLiteral("game/go")), 2);
        QVERIFY(!counts.contains(QStringLiteral("game/poker")));
    }

    // The demo seed lists its two accounts in the directory.
    void demoSeedsTheDirectory()
    {
        ServiceFixture fx;
        fx.service->seedDemo();
        const Account eve = fx.signUp(QStringLiteral("eve"));
        fx.useSession(eve);
        const Json page = await(fx.core->get(QStringLiteral("/people")));
        QCOMPARE(usernamesOf(page), (QStringList{QStringLiteral("ada"), QStringLiteral("grace")}));
        QVERIFY(!page["people"][0]["answers"]["langs"].empty());
        QVERIFY(!await(fx.core->get(QStringLiteral("/people/facets")))["options"].empty());
    }
};
VEBRIN_TEST(TestLocalSvcFriendsPeople)

#include "friends_people_test.moc"
