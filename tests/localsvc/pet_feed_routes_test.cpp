// The local service's summoning, feeding and visits: who may call each route (owner,
// administrator, holder of the route's bit, a member without it, an outsider), feeding at the
// price and one below, a repeated request id charged once, the "fed" row posted once, the server
// wallet's hosting reserve; asking a visit, its refusals, the prompt to the host's pet managers,
// the answer and the visiting pet's tricks until the visit ends.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Three separate single bits, sent as role permissions. A role made with one of them doesn't carry
// the others, so a holder row tests exactly the bit its room was built with.
constexpr qint64 kSummonBit = 0x2000000;
constexpr qint64 kFeedBit = 0x1000000;
constexpr qint64 kManageBit = 0x800000;

// Takes the value itself, not an object and a key, and gives an empty string when there is no text
// in it.
QString jsonTextOf(const Json &value)
{
    return json::text(value).value_or(QString());
}

// A server of ada's with a hatched kitten: adm holds an administrator role, hold a role of the
// bit asked for, plain is a member without it, fay is outside.
struct PetRoom
{
    // Has to stay the first member. Members are initialized in the order they are declared, and
    // the accounts below call fx.signUp() in their initializers.
    ServiceFixture fx;
    Account ada = fx.signUp("ada");
    Account adm = fx.signUp("adm");
    Account hold = fx.signUp("hold");
    Account plain = fx.signUp("plain");
    Account fay = fx.signUp("fay");
    QString api;
    QString id;
    QString text;
    QString voice;

    // The order matters: the server must exist before anyone joins, and members must have joined
    // before they are given roles. A bit of 0 gives hold a role without permissions.
    explicit PetRoom(qint64 bit, const char *name = "Room")
    {
        std::tie(api, id) = makeServer(ada, name);
        for (const Account *a : {&adm, &hold, &plain})
            join(api, *a);
        grant(adm, 0x40);
        grant(hold, bit);
        // The constructor makes only the voice channel itself; the text channel is looked up among
        // those the new server already has.
        voice = jsonTextOf(
            call("POST", "/channels", Json{{"name", "Lounge"}, {"type", "voice"}}, ada).body.value("id", Json()));
        const Raw listed = call("GET", "/channels", std::nullopt, ada);
        // Accepts the list either as a bare array or wrapped under "channels".
        const Json list = listed.body.is_array() ? listed.body : listed.body.value("channels", Json::array());
        // Keeps the first text channel found. fedRows() later counts in that channel, so the "fed"
        // rows have to land there.
        for (const Json &c : list)
            if (c.value("type", std::string()) == "text" && text.isEmpty())
                text = jsonTextOf(c.value("id", Json()));
        // The egg comes first because hatching needs one; the tests then start from a pet whose
        // food is 0.
        fx.service->givePetEgg(id);
        fx.service->hatchPet(id);
    }
    // Returns the address first and the id second. Both are QString, so swapping them here or in a
    // std::tie would compile and send requests to the wrong place. The owner is a parameter
    // because Pair also makes a server for bea.
    std::pair<QString, QString> makeServer(const Account &owner, const char *name)
    {
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", name}, {"api_url", ""}, {"is_public", false}}, owner.access);
        return {jsonTextOf(created.body["server"]["api_url"]), jsonTextOf(created.body["server"]["id"])};
    }
    // The invite is made with ada's token, so this only suits servers where ada may invite; Pair
    // writes its own steps for bea's server. The answers aren't checked, and a failed join would
    // show up later as an unexpected status.
    void join(const QString &at, const Account &who)
    {
        const Raw invite = request("POST", at + QStringLiteral("/invites"), Json::object(), ada.access);
        request("POST", at + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, who.access);
    }
    // Makes a fresh role as ada and puts it on the member. The name "r" is reused for each role,
    // so they are told apart by id only.
    void grant(const Account &who, qint64 bits)
    {
        const QString role =
            jsonTextOf(call("POST", "/roles", Json{{"name", "r"}, {"permissions", bits}}, ada).body["id"]);
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), role), Json::object(), ada);
    }
    // Talks to the community address of the room, unlike feedCentral() and sparksOf(), which use
    // the central base.
    Raw call(const char *verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // Any word that isn't listed falls through to fay, so a misspelt caller in a table would
    // quietly be tested as the outsider.
    const Account &caller(const QString &kind) const
    {
        return kind == QLatin1String("owner")    ? ada
               : kind == QLatin1String("admin")  ? adm
               : kind == QLatin1String("holder") ? hold
               : kind == QLatin1String("member") ? plain
                                                 : fay;
    }
    // Pays from the caller's own sparks on the central part. The community route
    // "/pet/feed-server" spends the server's wallet instead.
    Raw feedCentral(const Account &who, const char *pack, const QString &requestId)
    {
        return request("POST", fx.base() + QStringLiteral("/servers/%1/pet/feed").arg(id),
                       Json{{"pack", pack}, {"request_id", requestId}}, who.access);
    }
    // A missing balance reads as -1, which can't be mistaken for an account that has spent
    // everything down to 0.
    qint64 sparksOf(const Account &who)
    {
        return request("GET", fx.base() + QStringLiteral("/billing/sparks/me"), std::nullopt, who.access)
            .body.value("balance", qint64(-1));
    }
    // Read as the owner from the community's answer; -1 means there was no food value, while 0 is
    // a pet that hasn't been fed.
    qint64 food() { return call("GET", "/pet", std::nullopt, ada).body["remote"]["pet"].value("food", qint64(-1)); }
    int fedRows()
    {
        const Raw history = call("GET", QStringLiteral("/channels/%1/messages").arg(text), std::nullopt, ada);
        const Json &list = history.body.is_array() ? history.body : history.body["messages"];
        return int(std::count_if(list.begin(), list.end(), [](const Json &m) {
            return m.is_object() && m.value("pet_event", Json()).value("kind", std::string()) == "fed";
        }));
    }
};

// Shared by the summon, server feeding and visit tables. The same statuses fit all three because
// each test builds its room with the bit its own route asks for.
void callerRows()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("status");
    QTest::newRow("owner") << "owner" << 200;
    QTest::newRow("administrator") << "admin" << 200;
    QTest::newRow("holder") << "holder" << 200;
    QTest::newRow("member without the bit") << "member" << 403;
    QTest::newRow("outsider") << "outsider" << 403;
}

} // namespace

// The access tests run once per caller, each with a new PetRoom, so a pet summoned or fed in one
// row doesn't affect the next.
class TestLocalSvcPetFeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summonAccess_data() { callerRows(); }
    void summonAccess()
    {
        QFETCH(QString, caller);
        QFETCH(int, status);
        PetRoom r(kSummonBit);
        // Checked first because an empty channel id would make the refusals below pass for the
        // wrong reason.
        QVERIFY(!r.voice.isEmpty() && !r.text.isEmpty());
        const Raw called =
            r.call("POST", "/pet/summon", Json{{"kind", "voice"}, {"channel_id", r.voice}}, r.caller(caller));
        QCOMPARE(called.status, status);
        if (status == 200) {
            QCOMPARE(called.body["place"]["kind"], "voice");
            // Read by plain, so it also shows that a member who may not summon the pet can still
            // see where it is.
            QCOMPARE(jsonTextOf(r.call("GET", "/pet", std::nullopt, r.plain).body["place"]["channel_id"]), r.voice);
        }
        // The kind must match the channel, and the channel be one of this server's.
        QCOMPARE(r.call("POST", "/pet/summon", Json{{"kind", "text"}, {"channel_id", r.voice}}, r.ada).status, 403);
        // Both bad targets are sent by the owner, who is allowed to summon, so the 403 must come
        // from the channel and not from a missing permission.
        QCOMPARE(r.call("POST", "/pet/summon", Json{{"kind", "text"}, {"channel_id", "elsewhere"}}, r.ada).status, 403);
    }

    void summonNeedsTheChannel()
    {
        // A holder whose roles cannot write in text channels may not call it to one.
        PetRoom r(kSummonBit | 0x1);
        // Narrowing the default role is needed because its permissions would otherwise add to
        // those of hold's own role and could let hold write after all.
        const Raw roles = r.call("GET", "/roles", std::nullopt, r.ada);
        for (const Json &role : roles.body.is_array() ? roles.body : roles.body["roles"])
            if (role.value("is_default", false))
                r.call("PATCH", QStringLiteral("/roles/%1").arg(jsonTextOf(role["id"])), Json{{"permissions", 0x1}},
                       r.ada);
        // Hold does have the summon bit, so this refusal comes from the channel. The owner's call
        // below, with the same channel, shows that the target itself is valid.
        QCOMPARE(r.call("POST", "/pet/summon", Json{{"kind", "text"}, {"channel_id", r.text}}, r.hold).status, 403);
        QCOMPARE(r.call("POST", "/pet/summon", Json{{"kind", "text"}, {"channel_id", r.text}}, r.ada).status, 200);
    }

    void feedServerAccess_data() { callerRows(); }
    void feedServerAccess()
    {
        QFETCH(QString, caller);
        QFETCH(int, status);
        PetRoom r(kFeedBit);
        // Well above the price, so the status depends on who is calling and not on the money.
        r.fx.service->setServerWallet(r.id, 100);
        const Raw fed = r.call("POST", "/pet/feed-server", Json{{"pack", "snack"}, {"request_id", "req-" + caller}},
                               r.caller(caller));
        QCOMPARE(fed.status, status);
        const bool member = caller != QLatin1String("outsider");
        // The flag a client reads has to agree with what the route really does: true for the three
        // callers who got 200, false for the plain member. The outsider is left out because it
        // isn't a member.
        if (member)
            QCOMPARE(r.call("GET", "/pet", std::nullopt, r.caller(caller)).body["can"]["feed_server"], status == 200);
        if (status == 200) {
            QCOMPARE(fed.body["food"], 50);
            // The same request id again: answered, not charged.
            QCOMPARE(r.call("POST", "/pet/feed-server", Json{{"pack", "snack"}, {"request_id", "req-" + caller}},
                            r.caller(caller))
                         .body["food"],
                     50);
            // The repeated answer could say 50 even if the pet had been fed twice, so the stored
            // value and the number of rows are read as well.
            QCOMPARE(r.food(), 50);
            QCOMPARE(r.fedRows(), 1);
        }
    }

    void feedServerKeepsTheReserve_data()
    {
        QTest::addColumn<qint64>("wallet");
        QTest::addColumn<int>("status");
        // A snack costs 5, so 75 - 5 = 70 leaves exactly the reserve, and being equal is enough.
        QTest::newRow("reserve and the price") << qint64(75) << 200;
        // 74 - 5 = 69 would fall below the reserve of 70, so the feeding is refused although the
        // wallet could pay the price.
        QTest::newRow("one below") << qint64(74) << 409;
    }
    void feedServerKeepsTheReserve()
    {
        QFETCH(qint64, wallet);
        QFETCH(int, status);
        PetRoom r(kFeedBit);
        r.fx.service->setServerWallet(r.id, 100);
        // The reserve comes from the plan's daily cost, so a plan has to be running. The wallet is
        // filled with 100 beforehand so that choosing the plan can succeed.
        QCOMPARE(request("POST", r.fx.base() + QStringLiteral("/billing/sparks/servers/%1/plan").arg(r.id),
                         Json{{"plan", "hosting_small"}}, r.ada.access)
                     .status,
                 200);
        // Set after the plan is taken, so that nothing charged for the plan can shift the exact
        // amount being tested.
        r.fx.service->setServerWallet(r.id, wallet); // a daily cost of 10 keeps 70
        const Raw fed = r.call("POST", "/pet/feed-server", Json{{"pack", "snack"}, {"request_id", "x"}}, r.ada);
        QCOMPARE(fed.status, status);
        if (status == 409) {
            QCOMPARE(fed.body["error"], "hosting");
            // With 74 sparks and a cost of 10 a day, seven whole days are covered and the
            // remaining 4 don't count as another.
            QCOMPARE(fed.body["days_left"], 7);
            // The answer still shows the full 74, so a refusal takes nothing from the wallet.
            QCOMPARE(fed.body["sparks"], wallet);
            QCOMPARE(r.food(), 0);
        }
    }

    void feedMineAtThePrice_data()
    {
        QTest::addColumn<qint64>("sparks");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("left");
        // Five sparks pay for one snack and leave 0; with four the answer is 402 and all four
        // stay.
        QTest::newRow("the price") << qint64(5) << 200 << qint64(0);
        QTest::newRow("one below") << qint64(4) << 402 << qint64(4);
    }
    void feedMineAtThePrice()
    {
        QFETCH(qint64, sparks);
        QFETCH(int, status);
        QFETCH(qint64, left);
        // No feeding bit is handed out: paying with one's own sparks takes membership only, as
        // fay's refusal at the end shows.
        PetRoom r(0);
        r.fx.service->setSparks(r.fx.userId(r.plain), sparks);
        const Raw paid = r.feedCentral(r.plain, "snack", "feed-1");
        QCOMPARE(paid.status, status);
        QCOMPARE(r.sparksOf(r.plain), left);
        QCOMPARE(r.food(), status == 200 ? 50 : 0);
        // The rest needs "feed-1" to be a paid feeding, which is true only in the first row.
        if (status != 200)
            return;
        // A lost answer asked again charges once.
        r.fx.service->setSparks(r.fx.userId(r.plain), 5);
        // The balance was just set back to 5, enough for another snack, so a second charge would
        // go through and show up as 0 in the next check.
        QCOMPARE(r.feedCentral(r.plain, "snack", "feed-1").body["food"], 50);
        QCOMPARE(r.sparksOf(r.plain), 5);
        // A request id belongs to the account that first used it. Ada gets a conflict rather than
        // plain's earlier answer.
        QCOMPARE(r.feedCentral(r.ada, "snack", "feed-1").status, 409); // another's id
        // The community posts the row once.
        CommunitySocket socket(r.api, r.ada.access);
        // The socket is opened before the row is posted, so that the message event can't pass
        // unheard.
        QVERIFY(socket.ready());
        // Two steps are needed here: the central part takes the payment, and the payer then
        // reports the request id to the community, which writes the row. "/pet/feed-server" does
        // both in one call.
        QCOMPARE(r.call("POST", "/pet/fed", Json{{"request_id", "feed-1"}}, r.plain).status, 200);
        const Raw again = r.call("POST", "/pet/fed", Json{{"request_id", "feed-1"}}, r.plain);
        QCOMPARE(again.status, 409);
        QCOMPARE(again.body["error"], "already posted");
        // Ada didn't pay for this id, so the community answers as if it didn't exist, while the
        // payer's repeat gets 409.
        QCOMPARE(r.call("POST", "/pet/fed", Json{{"request_id", "feed-1"}}, r.ada).status, 404);
        QCOMPARE(r.fedRows(), 1);
        // Events arrive on their own time, so the test waits for one instead of looking once.
        QVERIFY(spinUntil([&] { return !socket.ofType("new_message").isEmpty(); }));
        // Outsiders pay nothing.
        QCOMPARE(r.feedCentral(r.fay, "snack", "feed-2").status, 403);
    }
};

// Works with two communities: the pet's home, where a visit is asked for, and the host, where it
// is answered and where the pet performs while away.
class TestLocalSvcPetVisits : public QObject
{
    Q_OBJECT

    // The pet of `r` asks to visit a second server of bea's (whose pet lets visitors in).
    struct Pair
    {
        // Declared first because bea and her member sign up through its fixture. The manage bit
        // makes hold able to ask for visits.
        PetRoom r{kManageBit};
        Account bea = r.fx.signUp("bea");
        // Signed up as "bob" and given no role, so this account stands for an ordinary member of
        // the host.
        Account beaMember = r.fx.signUp("bob");
        QString hostApi;
        QString hostId;
        Pair()
        {
            std::tie(hostApi, hostId) = r.makeServer(bea, "Host");
            // Done by hand because PetRoom::join() invites as ada, who doesn't belong to this
            // server.
            const Raw invite = request("POST", hostApi + QStringLiteral("/invites"), Json::object(), bea.access);
            request("POST", hostApi + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}},
                    beaMember.access);
            r.fx.service->givePetEgg(hostId);
            r.fx.service->hatchPet(hostId, QStringLiteral("snow"));
            // Needed for an ordinary ask to succeed; refusals() closes visits again to see the
            // other answer.
            r.fx.service->setPetVisitsOpen(hostId, true);
        }
        Raw ask(const Account &who) { return r.call("POST", "/pet/visits", Json{{"host_server_id", hostId}}, who); }
        // The address is a parameter so that a test can also send the answer to the wrong
        // community.
        Raw answer(const QString &at, const QString &visit, bool accept, const Account &who)
        {
            return request("POST", at + QStringLiteral("/pet/visits/%1/answer").arg(visit), Json{{"accept", accept}},
                           who.access);
        }
    };

private Q_SLOTS:
    void askAccess_data() { callerRows(); }
    void askAccess()
    {
        QFETCH(QString, caller);
        QFETCH(int, status);
        Pair p;
        // Any member may read the possible hosts. Finding bea's server here also confirms the
        // setup before the access check.
        QCOMPARE(jsonTextOf(p.r.call("GET", "/pet/visit-hosts", std::nullopt, p.r.plain).body["hosts"][0]["id"]),
                 p.hostId);
        QCOMPARE(p.ask(p.r.caller(caller)).status, status);
    }

    void refusals()
    {
        Pair p;
        // Sent directly because ask() always names the host, and this case needs the pet's own
        // server.
        Raw same = p.r.call("POST", "/pet/visits", Json{{"host_server_id", p.r.id}}, p.r.ada);
        QCOMPARE(same.status, 409);
        QCOMPARE(same.body["error"], "same_server");
        p.r.fx.service->setPetVisitsOpen(p.hostId, false);
        Raw closed = p.ask(p.r.ada);
        QCOMPARE(closed.status, 409);
        QCOMPARE(closed.body["error"], "visits_closed");
        // Opened again, otherwise the asks below would be refused for the wrong reason.
        p.r.fx.service->setPetVisitsOpen(p.hostId, true);

        CommunitySocket manager(p.hostApi, p.bea.access);
        CommunitySocket member(p.hostApi, p.beaMember.access);
        // Both sockets must be connected before the ask, or the manager could miss the prompt and
        // the member's silence would prove nothing.
        QVERIFY(manager.ready() && member.ready());
        const Raw asked = p.ask(p.r.ada);
        QCOMPARE(asked.status, 200);
        QCOMPARE(asked.body["state"], "asked");
        const QString visit = jsonTextOf(asked.body["id"]);
        // The first ask is still waiting for an answer, and that alone is enough to block a second
        // one.
        Raw busy = p.ask(p.r.ada);
        QCOMPARE(busy.status, 409);
        QCOMPARE(busy.body["error"], "busy");
        QVERIFY(spinUntil([&] { return !manager.ofType("pet_visit_asked").isEmpty(); }));
        QCOMPARE(jsonTextOf(manager.ofType("pet_visit_asked").last()["visit"]["id"]), visit);
        // The waiting visit is listed at home under the same id that the host's manager received,
        // so both sides speak of one visit.
        QCOMPARE(jsonTextOf(p.r.call("GET", "/pet", std::nullopt, p.r.ada).body["remote"]["visits_out"][0]["id"]),
                 visit);

        // Answered on the host by its pet managers only.
        QCOMPARE(p.answer(p.r.api, visit, true, p.r.ada).body["error"], "not_yours");
        QCOMPARE(p.answer(p.hostApi, visit, true, p.beaMember).status, 403);
        QCOMPARE(p.answer(p.hostApi, visit, true, p.r.fay).status, 403);
        CommunitySocket home(p.r.api, p.r.ada.access);
        // Connected before the visit is accepted, so that the change to "away" is caught.
        QVERIFY(home.ready());
        const Raw in = p.answer(p.hostApi, visit, true, p.bea);
        QCOMPARE(in.status, 200);
        QCOMPARE(in.body["state"], "active");
        // The visit is active by now, so a second answer finds nothing left to decide.
        QCOMPARE(p.answer(p.hostApi, visit, true, p.bea).body["error"], "not_asked");
        // Several pet_state events may arrive, so the newest is examined until it fits. The
        // emptiness test comes first because last() needs at least one entry.
        QVERIFY(spinUntil([&] {
            return !home.ofType("pet_state").isEmpty() && home.ofType("pet_state").last()["place"]["kind"] == "away";
        }));
        // This event reaches the ordinary member, which shows that its socket works and gives
        // meaning to the check below that no prompt came.
        QVERIFY(spinUntil([&] {
            return !member.ofType("pet_state").isEmpty() && member.ofType("pet_state").last()["visitors"].size() == 1;
        }));
        // The member never got the prompt.
        QVERIFY(member.ofType("pet_visit_asked").isEmpty());
        // Even the owner can't call the pet while it is visiting; the channel is valid, so "away"
        // is the only obstacle.
        const Raw summon = p.r.call("POST", "/pet/summon", Json{{"kind", "text"}, {"channel_id", p.r.text}}, p.r.ada);
        QCOMPARE(summon.status, 409);
        QCOMPARE(summon.body["error"], "away");

        // Its tricks on the host until the visit ends.
        const Json trick{{"visit_id", visit.toStdString()}, {"trick", "flip"}};
        // Sent by a member without any role: playing with a visitor needs no pet permission.
        QCOMPARE(request("POST", p.hostApi + QStringLiteral("/pet/visitor-trick"), trick, p.beaMember.access).status,
                 200);
        // Same visit and same caller as the accepted "flip", so the 400 is about the trick itself.
        const Json talking{{"visit_id", visit.toStdString()}, {"trick", "joke"}};
        QCOMPARE(request("POST", p.hostApi + QStringLiteral("/pet/visitor-trick"), talking, p.beaMember.access).status,
                 400);
        p.r.fx.service->endPetVisits(p.r.id);
        // Repeats the request that worked before, so the only difference is that the visit has
        // ended.
        QCOMPARE(request("POST", p.hostApi + QStringLiteral("/pet/visitor-trick"), trick, p.beaMember.access).status,
                 404);
        // The pet doesn't return to a channel by itself; it is back home but hidden until
        // summoned.
        QCOMPARE(p.r.call("GET", "/pet", std::nullopt, p.r.ada).body["place"]["kind"], "hidden");
    }

    void declined()
    {
        Pair p;
        const QString visit = jsonTextOf(p.ask(p.r.ada).body["id"]);
        QCOMPARE(p.answer(p.hostApi, visit, false, p.bea).status, 200);
        // A declined visit leaves the list at home, which is why the next ask isn't answered with
        // "busy".
        QVERIFY(p.r.call("GET", "/pet", std::nullopt, p.r.ada).body["remote"]["visits_out"].empty());
        QCOMPARE(p.ask(p.r.ada).status, 200); // free to ask again
    }
};

// Both classes of this file are listed here, and the single .moc include below serves the two of
// them.
VEBRIN_TEST(TestLocalSvcPetFeed)
VEBRIN_TEST(TestLocalSvcPetVisits)
#include "pet_feed_routes_test.moc"
