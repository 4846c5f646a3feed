// The local service's kitten: nothing before the egg, the egg and its hatching told on the
// socket, the coat for pet managers only, petting up to five hearts told with its petter, the
// trick gap and the talking tricks' food and daily answers, the zone taken once from a manager,
// and the central copy for members only.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Gives an empty string when the answer has no "code" or it isn't text, so a comparison with an
// expected code fails plainly instead of following a null pointer.
QString codeOf(const Raw &answer)
{
    const Json *code = json::member(answer.body, "code");
    return code ? json::text(*code).value_or(QString()) : QString();
}

// A server of ada's that gus joined; fay is outside.
struct PetServer
{
    ServiceFixture fx;
    Account ada = fx.signUp("ada");
    Account gus = fx.signUp("gus");
    Account fay = fx.signUp("fay");
    QString api;
    QString id;

    // Stops at the joined members: there is no egg yet and the clock isn't frozen, so each test
    // sets up as much of the kitten as it needs.
    PetServer()
    {
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        id = json::text(created.body["server"]["id"]).value_or(QString());
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access);
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, gus.access);
    }
    Raw trick(const Account &who, const char *trick)
    {
        return request("POST", api + QStringLiteral("/pet/trick"), Json{{"trick", trick}}, who.access);
    }
    // Moves the service's clock just over two seconds, enough for the same member's next trick to
    // be accepted.
    void nextTrickWindow() { *fx.clock.shiftMs += 2001; }
};

} // namespace

class TestLocalSvcPet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eggHatchAndCoat()
    {
        PetServer p;
        QVERIFY(!p.api.isEmpty());
        // Without an egg a member gets 404, but an outsider gets 403, so fay doesn't learn whether
        // there is a pet.
        QCOMPARE(request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.gus.access).status, 404);
        QCOMPARE(request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.fay.access).status, 403);

        p.fx.service->givePetEgg(p.id);
        const Raw egg = request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.gus.access);
        QCOMPARE(egg.status, 200);
        // Before hatching "egg" is an object and "pet" is null; hatching swaps the two. The api
        // nests them under "remote", while the central answer has them at its top level.
        QVERIFY(egg.body["remote"]["pet"].is_null());
        QVERIFY(egg.body["remote"]["egg"].is_object());
        QCOMPARE(p.trick(p.gus, "flip").status, 404); // nothing hatched yet

        const QString central = p.fx.base() + QStringLiteral("/servers/%1/pet").arg(p.id);
        QCOMPARE(request("GET", central, std::nullopt, p.fay.access).status, 403);
        QVERIFY(request("GET", central, std::nullopt, p.gus.access).body["egg"].is_object());

        CommunitySocket socket(p.api, p.gus.access);
        QVERIFY(socket.ready());
        // An unknown coat is refused and leaves the egg as it was, so the next call can still
        // hatch it.
        QVERIFY(!p.fx.service->hatchPet(p.id, QStringLiteral("plaid")));
        QVERIFY(p.fx.service->hatchPet(p.id, QStringLiteral("snow")));
        QVERIFY(spinUntil([&] { return !socket.ofType("pet_state").isEmpty(); }));
        QCOMPARE(socket.ofType("pet_state").last()["coat"], "snow");
        const Raw hatched = request("GET", central, std::nullopt, p.gus.access);
        QCOMPARE(hatched.body["pet"]["coat"], "snow");
        QVERIFY(hatched.body["egg"].is_null());

        const QString coat = p.api + QStringLiteral("/pet/coat");
        // The same coat is accepted from ada below, so this refusal is about gus's permission and
        // not about the value.
        const Raw refused = request("PUT", coat, Json{{"coat", "void"}}, p.gus.access);
        QCOMPARE(refused.status, 403);
        QCOMPARE(codeOf(refused), QStringLiteral("MISSING_PERMISSION"));
        QCOMPARE(request("PUT", coat, Json{{"coat", "plaid"}}, p.ada.access).status, 400);
        QCOMPARE(request("PUT", coat, Json{{"coat", "void"}}, p.ada.access).status, 200);
        QCOMPARE(
            request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.gus.access).body["remote"]["pet"]["coat"],
            "void");
    }

    void pettingStopsAtFiveHearts()
    {
        PetServer p;
        p.fx.service->givePetEgg(p.id);
        p.fx.service->hatchPet(p.id, QStringLiteral("ginger"));
        CommunitySocket socket(p.api, p.ada.access);
        QVERIFY(socket.ready());
        qint64 hearts = 0;
        // Only the last answer is kept: six pettings would make six hearts without the limit, and
        // five are expected.
        for (int i = 0; i < 6; ++i)
            hearts = request("POST", p.api + QStringLiteral("/pet/pet"), std::nullopt, p.gus.access).body["hearts"];
        QCOMPARE(hearts, 5);
        // The sixth petting adds no heart but is still told, so there is one event for each
        // request.
        QVERIFY(spinUntil([&] { return socket.ofType("pet_petted").size() == 6; }));
        QCOMPARE(socket.ofType("pet_petted").last()["by"], p.fx.userId(p.gus).toStdString());
        // Hearts belong to the member who pets, so ada's bond stays at 0 although gus has filled
        // his.
        QCOMPARE(request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.ada.access).body["my_bond"]["hearts"],
                 0);
    }

    void tricksKeepTheirGapFoodAndAnswers()
    {
        PetServer p;
        p.fx.clock.freeze();
        p.fx.service->givePetEgg(p.id);
        p.fx.service->hatchPet(p.id, QStringLiteral("ginger"));
        // An unknown trick doesn't start the gap: the flip that follows at the same frozen instant
        // is accepted.
        QCOMPARE(p.trick(p.gus, "moonwalk").status, 400);
        QCOMPARE(p.trick(p.gus, "flip").status, 200);
        const Raw tooSoon = p.trick(p.gus, "spin");
        QCOMPARE(tooSoon.status, 429);
        QCOMPARE(p.trick(p.ada, "spin").status, 200); // the gap is each member's own
        p.nextTrickWindow();
        // No food has been given so far, so a talking trick is turned down as hungry, although
        // flip and spin went through.
        const Raw hungry = p.trick(p.gus, "joke");
        QCOMPARE(hungry.body["reason"], "hungry");

        p.fx.service->setPetFood(p.id, 30);
        // Each joke costs one food: the first leaves 29 and the twentieth 10. Starting with 30
        // keeps food in the bowl when the twenty daily answers are used up.
        for (int i = 0; i < 20; ++i) {
            p.nextTrickWindow();
            const Raw said = p.trick(p.gus, "joke");
            QCOMPARE(said.status, 200);
            QCOMPARE(said.body["food"], 29 - i);
        }
        p.nextTrickWindow();
        // This is the twenty-first talking trick. Food is still at 10 and isn't charged, so the
        // refusal comes from the daily limit and not from hunger, and a poem shares that limit
        // with the jokes.
        const Raw limit = p.trick(p.gus, "poem");
        QCOMPARE(limit.body["card"], "limit");
        QCOMPARE(limit.body["food"], 10);
        QCOMPARE(p.trick(p.gus, "flip").status, 429); // the refused answer counted as a trick
        p.nextTrickWindow();
        QCOMPARE(p.trick(p.gus, "flip").body["food"], 10); // moves cost nothing
    }

    void zoneIsTakenOnceFromAManager()
    {
        PetServer p;
        // The egg is enough here: the pet's settings, the zone among them, can be read before
        // hatching.
        p.fx.service->givePetEgg(p.id);
        const QString pet = p.api + QStringLiteral("/pet?tz=");
        // The zone is appended to the address as it stands, so callers pass its slash already
        // encoded as %2F.
        const auto zoneAfter = [&](const Account &who, const char *tz) {
            return request("GET", pet + QLatin1String(tz), std::nullopt, who.access).body["settings"]["tz"];
        };
        // A plain member's claim is ignored and doesn't use up the single chance: ada's Paris is
        // still taken afterwards, and only her second claim is dropped.
        QCOMPARE(zoneAfter(p.gus, "Asia%2FTokyo"), "UTC");
        QCOMPARE(zoneAfter(p.ada, "Europe%2FParis"), "Europe/Paris");
        QCOMPARE(zoneAfter(p.ada, "Asia%2FTokyo"), "Europe/Paris");
    }
};

VEBRIN_TEST(TestLocalSvcPet)
#include "pet_routes_test.moc"
