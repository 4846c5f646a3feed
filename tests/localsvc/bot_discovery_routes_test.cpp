// Public bots on the local service: the directory (public, not kept out of the listing, "q" on
// name and description, limit and offset at and past their edges), a bot's record (public to
// anyone, private to its owner), and installs and grant changes that keep manage-server, grant no
// bit above the installer's or beyond what the bot asked for, and keep another's private bot out.
#include "localsvc_fixture.h"
#include "permissions.h"
#include "test_registry.h"

using namespace svctest;
using localsvc::kAdministrator;
using localsvc::kAttachFiles;
using localsvc::kManageChannels;
using localsvc::kManageMessages;
using localsvc::kManageServer;
using localsvc::kSendMessages;
using localsvc::kViewChannel;

namespace {

// An absent key is read as a null Json, and a value that json::text gives no text for becomes an
// empty string. A failed creation in BotWorld therefore shows up as an empty id in a later
// request, not at the step that failed.
QString textOfBot(const Json &j, const char *key)
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Keeps the order of the answer, so comparisons with a QStringList check order as well as content.
// A value that is not an array gives an empty list, the same as an empty directory, which is why
// discover() compares the status first.
QStringList namesOf(const Json &bots)
{
    QStringList names;
    if (bots.is_array())
        for (const Json &b : bots)
            names << textOfBot(b, "name");
    return names;
}

// Ada owns a server; Mo holds manage-server there (not administrator), Pat only the default role.
// Bob makes the bots: Dice (public), Cards (public, kept out of the listing by staff), Secret
// (private); Ada makes Mine (private).
struct BotWorld
{
    // The steps build on one another: accounts before the server, the server's address before
    // call() is used, members before their role, and bots before the listing ban. Statuses are not
    // checked here, so a step that fails appears as a wrong result in the test that uses this
    // world.
    explicit BotWorld(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        mo = fx.signUp(QStringLiteral("mona"));
        pat = fx.signUp(QStringLiteral("pat"));
        bob = fx.signUp(QStringLiteral("bob"));
        const Raw server = central("POST", "/servers", Json{{"name", "Tea room"}}, ada);
        // call() puts this address in front of its paths, so nothing may go through call() before
        // it is set.
        api = textOfBot(server.body["server"], "api_url");
        // One code serves both joins below.
        const QString code = textOfBot(call("POST", "/invites", Json::object(), ada).body, "code");
        for (const Account *a : {&mo, &pat})
            call("POST", "/members/join", Json{{"code", code}}, *a);
        // The role carries manage-server and send but not kManageMessages. That gap lets the tests
        // tell a bit Mo holds (accepted) from one that Dice asks for but Mo lacks (403).
        const QString managers = textOfBot(
            call("POST", "/roles", Json{{"name", "managers"}, {"permissions", kManageServer | kSendMessages}}, ada)
                .body,
            "id");
        // Mo has joined by now, so the role goes to an existing member.
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(mo), managers), Json::object(), ada);
        // Dice asks for three bits. kManageChannels and kAttachFiles are left out on purpose for
        // the rows where even the owner may not grant a bit the bot did not request.
        dice = make(bob, "Dice", "Rolls dice for the table", true, kAdministrator | kSendMessages | kManageMessages);
        cards = make(bob, "Cards", "Deals cards", true, kSendMessages);
        secret = make(bob, "Secret", "Only for Bob", false, kSendMessages);
        mine = make(ada, "Mine", "Ada's helper", false, kSendMessages | kViewChannel);
        // The account has to exist and be staff before the ban below is sent; staffOf() signs it
        // up at this first use and hands back the same account for the next.
        fx.service->makeStaff(staffOf().email);
        central("PATCH", "/admin/bots/" + cards + "/public-listing-ban", Json{{"banned", true}, {"reason", "spam"}},
                staffOf());
    }
    // An empty access token marks the account as not signed up yet, so the sign-up runs once and
    // later calls return the stored member.
    const Account &staffOf()
    {
        if (staff.access.isEmpty())
            staff = fx.signUp(QStringLiteral("staffer"));
        return staff;
    }
    // Gives back the new bot's id, or an empty string when the answer has none; the status is not
    // looked at.
    QString make(const Account &who, const char *name, const char *description, bool isPublic, qint64 bits)
    {
        return textOfBot(central("POST", "/bots",
                                 Json{{"name", name},
                                      {"description", description},
                                      {"is_public", isPublic},
                                      {"requested_permissions", bits}},
                                 who)
                             .body,
                         "id");
    }
    // For routes under the fixture's own base address: servers, the bot records, the directory and
    // the staff routes.
    Raw central(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, fx.base() + path, body, who.access);
    }
    // For routes of the one server made above, such as its invites, roles and installed bots.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // Asks as Ada whoever the test's caller was, so the state after a refusal is read with the
    // owner's rights and not with those of the account just refused.
    Json installed() { return call("GET", "/bots", std::nullopt, ada).body["bots"]; }

    // Held by reference, so the fixture must outlive the world; the tests declare fx first, and w
    // is then destroyed before it.
    ServiceFixture &fx;
    Account ada, mo, pat, bob, staff;
    QString api, dice, cards, secret, mine;
};

} // namespace

// Each data row starts its own fixture and BotWorld, so installs and grants made by one row cannot
// reach another.
class TestLocalSvcBotDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void discover_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        // Cards is public too, but its listing ban keeps it out, which leaves Dice as the one name
        // a listing can hold.
        QTest::newRow("all public, listed") << "" << 200 << QStringList{"Dice"};
        QTest::newRow("q on the name, any case") << "q=dIcE" << 200 << QStringList{"Dice"};
        QTest::newRow("q on the description") << "q=table" << 200 << QStringList{"Dice"};
        QTest::newRow("q on a private bot's name") << "q=secret" << 200 << QStringList{};
        // %25 is the encoded percent sign. Taken as a pattern it would match every name; taken
        // literally it matches nothing, since no name or description contains one.
        QTest::newRow("q with a wildcard is literal") << "q=%25" << 200 << QStringList{};
        QTest::newRow("limit 1") << "limit=1" << 200 << QStringList{"Dice"};
        QTest::newRow("limit 50") << "limit=50" << 200 << QStringList{"Dice"};
        // 1 and 50 are accepted above; 0 and 51, one step outside on either side, are refused and
        // not clamped.
        QTest::newRow("limit 0") << "limit=0" << 400 << QStringList{};
        QTest::newRow("limit 51") << "limit=51" << 400 << QStringList{};
        QTest::newRow("limit not a number") << "limit=ten" << 400 << QStringList{};
        QTest::newRow("offset 0") << "offset=0" << 200 << QStringList{"Dice"};
        // With a single listed bot, offset 1 is already past the end. That is an empty page with
        // status 200, unlike the negative offset, which is an error.
        QTest::newRow("offset past the end") << "offset=1" << 200 << QStringList{};
        QTest::newRow("offset -1") << "offset=-1" << 400 << QStringList{};
    }
    void discover()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        ServiceFixture fx;
        BotWorld w(fx);
        // Pat has no tie to Bob's bots, so what Pat sees is what a stranger with an account sees.
        // The question mark is added for a non-empty query alone.
        const Raw answer =
            w.central("GET", "/bots/discover" + (query.isEmpty() ? QString() : "?" + query), std::nullopt, w.pat);
        QCOMPARE(answer.status, status);
        // A refused query has no list or total to compare.
        if (status != 200)
            return;
        QCOMPARE(namesOf(answer.body["bots"]), names);
        if (!names.isEmpty()) {
            const Json &dice = answer.body["bots"][0];
            // The directory shows the full request, the administrator bit included, so a reader
            // knows what the bot wants before installing it.
            QCOMPARE(dice["requested_permissions"], Json(kAdministrator | kSendMessages | kManageMessages));
            QCOMPARE(textOfBot(dice, "owner_id"), fx.userId(w.bob));
            QVERIFY(dice.contains("command_count") && dice.contains("server_count"));
            QVERIFY(!dice.contains("key") && !dice.contains("secret"));
        }
        // The total counts matches before limit and offset are applied: "offset=1" returns no
        // names but still a total of 1, while "q=secret" matches nothing and gives 0.
        QCOMPARE(answer.body["total"], Json(query.startsWith(QLatin1String("q=")) ? names.size() : 1));
        // Without an account nothing is listed.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/bots/discover")).status, 401);
    }

    // A public bot is read by anyone; a private one by its owner only, and nobody learns it exists.
    void record_data()
    {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("public, by another") << "dice"
                                            << "pat" << 200;
        // The ban affects the directory, not the record: Cards is absent from discover() but still
        // answers 200 here.
        QTest::newRow("public, listing-banned, by another") << "cards"
                                                            << "pat" << 200;
        // The same 404 as the unknown id below, so the two cases cannot be told apart by status.
        QTest::newRow("private, by another") << "secret"
                                             << "pat" << 404;
        QTest::newRow("private, by its owner") << "secret"
                                               << "bob" << 200;
        QTest::newRow("unknown") << "none"
                                 << "pat" << 404;
    }
    void record()
    {
        QFETCH(QString, bot);
        QFETCH(QString, who);
        QFETCH(int, status);
        ServiceFixture fx;
        BotWorld w(fx);
        // A name without a bot in the world falls through to the literal id "none", which serves
        // the unknown row.
        const QString id = bot == QLatin1String("dice")     ? w.dice
                           : bot == QLatin1String("cards")  ? w.cards
                           : bot == QLatin1String("secret") ? w.secret
                                                            : QStringLiteral("none");
        const Raw answer = w.central("GET", "/bots/" + id, std::nullopt, who == QLatin1String("bob") ? w.bob : w.pat);
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QCOMPARE(textOfBot(answer.body, "id"), id);
            // No commands are registered in this world, so the key has to be an array even when
            // there is nothing to list.
            QVERIFY(answer.body["commands"].is_array());
            QVERIFY(!textOfBot(answer.body, "created_at").isEmpty());
        }
        // Another's bot stays unchangeable whatever it shows.
        QCOMPARE(w.central("PATCH", "/bots/" + w.dice, Json{{"name", "Mine now"}}, w.pat).status, 404);
    }

    // Installs and grant changes: the caller needs manage-server (or more), the bits are defined,
    // held by the caller and asked for by the bot, and another's private bot stays out.
    void install_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("bot");
        QTest::addColumn<qint64>("bits"); // -1: none sent
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("owner, two of three") << "ada"
                                             << "dice" << (kSendMessages | kManageMessages) << 201 << "";
        QTest::newRow("owner, the administrator bit") << "ada"
                                                      << "dice" << kAdministrator << 201 << "";
        // Ada owns the server, so her own rights are not the obstacle: the bit is outside Dice's
        // request, and that is a 400 about the field, not a 403 about the caller.
        QTest::newRow("owner, a bit not asked for") << "ada"
                                                    << "dice" << kManageChannels << 400 << "INVALID_FIELD";
        QTest::newRow("owner, an undefined bit") << "ada"
                                                 << "dice" << (localsvc::kAll + 1) << 400 << "INVALID_FIELD";
        // Dice asked for send but not for view, so leaving the field out must end in kSendMessages
        // alone, which install() checks in the stored grant.
        QTest::newRow("owner, nothing sent: what it asked of view and send") << "ada"
                                                                             << "dice" << -1LL << 201 << "";
        QTest::newRow("manager, a bit it holds") << "mo"
                                                 << "dice" << kSendMessages << 201 << "";
        // Dice did ask for this bit, so the refusal comes from Mo's own rights and carries a
        // different status and code from the row for a bit not asked for.
        QTest::newRow("manager, a bit above its own") << "mo"
                                                      << "dice" << kManageMessages << 403 << "MISSING_PERMISSION";
        // An empty code on a refused row means that the code is not compared, just the status.
        QTest::newRow("plain member") << "pat"
                                      << "dice" << kSendMessages << 403 << "";
        // Owning the server does not help: the bot is Bob's, and being private it stays out even
        // for Ada.
        QTest::newRow("another's private bot") << "ada"
                                               << "secret" << kSendMessages << 403 << "bot_is_private";
        QTest::newRow("one's own private bot") << "ada"
                                               << "mine" << kViewChannel << 201 << "";
    }
    void install()
    {
        QFETCH(QString, who);
        QFETCH(QString, bot);
        QFETCH(qint64, bits);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        BotWorld w(fx);
        const Account &caller = who == QLatin1String("ada") ? w.ada : who == QLatin1String("mo") ? w.mo : w.pat;
        const QString id = bot == QLatin1String("dice") ? w.dice : bot == QLatin1String("secret") ? w.secret : w.mine;
        Json body{{"bot_id", id.toStdString()}};
        // The key is left out for -1, so the service has to choose the grant; sending -1 itself
        // would be a different request.
        if (bits >= 0)
            body["permissions"] = bits;
        const Raw answer = w.call("POST", "/bots/install", body, caller);
        QCOMPARE(answer.status, status);
        if (!code.isEmpty())
            QCOMPARE(textOfBot(answer.body, "code"), code);
        // Read after refusals as well: a refused install must leave the server's list empty, not
        // merely answer with an error.
        const Json listed = w.installed();
        QCOMPARE(listed.size(), size_t(status == 201 ? 1 : 0));
        // The stored grant must equal the bits sent; for the row that sent none, it is
        // kSendMessages.
        if (status == 201)
            QCOMPARE(listed[0]["permissions"], Json(bits >= 0 ? bits : kSendMessages));
    }

    void changeGrant_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<int>("status");
        QTest::newRow("owner, within what it asked") << "ada" << (kAdministrator | kSendMessages) << 200;
        // Send is within the request and attach files is not; one bit outside it refuses the whole
        // change.
        QTest::newRow("owner, a bit not asked for") << "ada" << (kSendMessages | kAttachFiles) << 400;
        QTest::newRow("manager, a bit above its own") << "mo" << kManageMessages << 403;
        // The install in changeGrant() already granted exactly this, so the row rests on the
        // status: a manager may set a grant made up of bits the manager holds.
        QTest::newRow("manager, down to one it holds") << "mo" << kSendMessages << 200;
        // Zero contains no bit above Pat's own, so the 403 can come only from the missing
        // manage-server right.
        QTest::newRow("plain member") << "pat" << 0LL << 403;
    }
    void changeGrant()
    {
        QFETCH(QString, who);
        QFETCH(qint64, bits);
        QFETCH(int, status);
        ServiceFixture fx;
        BotWorld w(fx);
        // The starting grant is kSendMessages, set by the owner. It must succeed, because the
        // change below needs an installed bot and the last check uses this value as the unchanged
        // one.
        QCOMPARE(w.call("POST", "/bots/install", Json{{"bot_id", w.dice.toStdString()}, {"permissions", kSendMessages}},
                        w.ada)
                     .status,
                 201);
        const Account &caller = who == QLatin1String("ada") ? w.ada : who == QLatin1String("mo") ? w.mo : w.pat;
        const Raw answer = w.call("PATCH", "/bots/" + w.dice, Json{{"permissions", bits}}, caller);
        QCOMPARE(answer.status, status);
        // Dice is the single installed bot, hence index 0. After a refusal the grant must still be
        // the one from the install, so a partly applied change would fail here.
        QCOMPARE(w.installed()[0]["permissions"], Json(status == 200 ? bits : kSendMessages));
    }
};

VEBRIN_TEST(TestLocalSvcBotDiscovery)
#include "bot_discovery_routes_test.moc"
