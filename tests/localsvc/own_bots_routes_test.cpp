// The bots an account owns on the local service's central part: the list with the access answer,
// creation (key and secret once, the secret kept only as a hash, the limit with its number), the
// owner-only edits, deletion, rotation, transfer and the clan a bot wears, with a table of what a
// real service refuses.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// A missing key, or a value that holds no text, comes back as an empty string. A comparison with
// expected text is therefore safe to write directly, but a test that only checks for a difference
// has to rule out emptiness first.
QString textOfOwnBots(const Json &j, const char *key)
{
    return json::text(j.value(key, Json())).value_or(QString());
}

} // namespace

// Every slot builds its own ServiceFixture, so counts such as one bot or no bots are exact and
// don't depend on the order in which the tests run. refusals() does so once per table row.
class TestLocalSvcOwnBots : public QObject
{
    Q_OBJECT

    Raw call(ServiceFixture &fx, const QByteArray &verb, const QString &path, const std::optional<Json> &body,
             const Account &who)
    {
        // The path is appended to the central base address as it is, so it has to begin with a
        // slash. Routes of a single community live under that server's own api_url and go through
        // request() directly, as clan() does.
        return request(verb, fx.base() + path, body, who.access);
    }
    // Makes a private bot and returns its id, or an empty string when creation fails. The status
    // is only logged here because QCOMPARE leaves the function with a bare return, which a
    // function returning QString can't contain.
    QString create(ServiceFixture &fx, const Account &who, const char *name)
    {
        const Raw made = call(fx, "POST", "/bots", Json{{"name", name}, {"is_public", false}, {"requested_permissions", 0x3}}, who);
        if (made.status != 201)
            qWarning() << "bot creation answered" << made.status << QString::fromStdString(made.body.dump());
        return textOfOwnBots(made.body, "id");
    }

private Q_SLOTS:
    // Creation answers the key and secret once; the list carries the bot without them, with its
    // fields and counts; an edit sends all six fields and an emptied text clears it.
    void createListEdit()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // The name is sent with a space at both ends on purpose: the list further down has to show
        // "Helper", which proves that the service trims it before storing.
        const Raw made = call(fx, "POST", "/bots",
                              Json{{"name", " Helper "}, {"description", "Says hi"}, {"usage", "@Helper hi"},
                                   {"icon_url", "https://pics.example/h.png"}, {"is_public", true},
                                   {"requested_permissions", 0x2003}},
                              ada);
        QCOMPARE(made.status, 201);
        QVERIFY(textOfOwnBots(made.body, "key").startsWith(QStringLiteral("vbk_")));
        // Kept for two later checks: that the list doesn't leak it and that rotation replaces it.
        const QString secret = textOfOwnBots(made.body, "secret");
        QVERIFY(secret.size() >= 32);
        const QString id = textOfOwnBots(made.body, "id");

        const Raw mine = call(fx, "GET", "/bots/mine", std::nullopt, ada);
        QCOMPARE(mine.status, 200);
        // A full account may create and gets an empty reason; guestsAndTransfer() covers the
        // opposite answer.
        QCOMPARE(mine.body["can_create"], Json(true));
        QCOMPARE(mine.body["reason"], Json(""));
        QCOMPARE(mine.body["bots"].size(), size_t(1));
        const Json bot = mine.body["bots"][0];
        QCOMPARE(textOfOwnBots(bot, "name"), QStringLiteral("Helper"));
        QCOMPARE(bot["is_public"], Json(true));
        // The mask must come back unchanged. The edit below sends 0x1, so the two requests ask for
        // different sets.
        QCOMPARE(bot["requested_permissions"], Json(0x2003));
        QCOMPARE(bot["server_count"], Json(0));
        QVERIFY(!bot.contains("secret"));
        QVERIFY(!bot.contains("key"));
        // Searching the whole serialized answer also finds the secret under another field name or
        // nested deeper, which the two key checks above would miss.
        QVERIFY(mine.body.dump().find(secret.toStdString()) == std::string::npos);

        // Name, usage and icon are repeated unchanged, while description, visibility and
        // permissions differ. The description is cleared by an empty string that is present in the
        // body, not by leaving the key out.
        const Raw edited = call(fx, "PATCH", "/bots/" + id,
                                Json{{"name", "Helper"}, {"description", ""}, {"usage", "@Helper hi"},
                                     {"icon_url", "https://pics.example/h.png"}, {"is_public", false},
                                     {"requested_permissions", 0x1}},
                                ada);
        QCOMPARE(edited.status, 200);
        QCOMPARE(edited.body["description"], Json(""));
        QCOMPARE(edited.body["is_public"], Json(false));

        const Raw rotated = call(fx, "POST", "/bots/" + id + "/rotate-secret", std::nullopt, ada);
        QCOMPARE(rotated.status, 200);
        const QString next = textOfOwnBots(rotated.body, "secret");
        // The emptiness check carries weight: an answer without a secret would read as "", which
        // also differs from the old one and would pass the second half alone.
        QVERIFY(!next.isEmpty() && next != secret);

        QCOMPARE(call(fx, "DELETE", "/bots/" + id, std::nullopt, ada).status, 200);
        // A successful status alone wouldn't show that the bot is gone, so the list is read again.
        QCOMPARE(call(fx, "GET", "/bots/mine", std::nullopt, ada).body["bots"].size(), size_t(0));
    }

    // The limit answers its code and the number of bots allowed.
    void limitNamesItsNumber()
    {
        ServiceFixture fx;
        // A limit of 2 keeps the test short: bots one and two fit, the third is over. It has to be
        // set before the bots are made.
        fx.service->setBotLimit(2);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // create() returns an empty id on failure, so a non-empty one means the bot was accepted
        // and counts towards the limit.
        QVERIFY(!create(fx, ada, "One").isEmpty());
        QVERIFY(!create(fx, ada, "Two").isEmpty());
        // Posted through call() because create() would throw away the status and the body that
        // carry the code and the limit.
        const Raw third = call(fx, "POST", "/bots", Json{{"name", "Three"}, {"is_public", false}, {"requested_permissions", 0}}, ada);
        QCOMPARE(third.status, 409);
        QCOMPARE(third.body["code"], Json("too_many_bots"));
        QCOMPARE(third.body["limit"], Json(2));
    }

    // What is refused, and to whom: another account's bot does not exist for the caller.
    void refusals_data()
    {
        // The column types have to match the QFETCH types in refusals(). The verb is wrapped in
        // QByteArray in each row because Qt Test stores a plain string literal as a QString.
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path"); // "{id}": ada's bot
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("who"); // "ada", "bob", "guest", "none"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // An empty code means that only the status is compared for this row.
        QTest::newRow("no token") << QByteArray("GET") << "/bots/mine" << "" << "none" << 401 << "";
        QTest::newRow("guest creates") << QByteArray("POST") << "/bots" << R"j({"name":"G"})j" << "guest" << 403 << "guest_account";
        // Three spaces are not empty as sent; they become an empty name only once trimmed, so this
        // row also covers the order of trimming and checking.
        QTest::newRow("empty name") << QByteArray("POST") << "/bots" << R"j({"name":"   "})j" << "ada" << 400 << "INVALID_FIELD";
        // Three runs of ten letters plus "abc" make 33. They are plain ASCII, so the row can't
        // tell whether characters or bytes are counted.
        QTest::newRow("33 characters") << QByteArray("POST") << "/bots" << R"j({"name":"abcdefghijabcdefghijabcdefghijabc"})j" << "ada" << 400 << "INVALID_FIELD";
        // The name is valid here and in the next row, so the refusal can only come from the second
        // field.
        QTest::newRow("icon not http") << QByteArray("POST") << "/bots" << R"j({"name":"X","icon_url":"javascript:alert(1)"})j" << "ada" << 400 << "INVALID_FIELD";
        // 4294967296 is 2 to the power of 32, a single bit just above the range of an unsigned
        // 32-bit number.
        QTest::newRow("unknown bit") << QByteArray("POST") << "/bots" << R"j({"name":"X","requested_permissions":4294967296})j" << "ada" << 400 << "INVALID_FIELD";
        QTest::newRow("other's edit") << QByteArray("PATCH") << "/bots/{id}" << R"j({"name":"Mine"})j" << "bob" << 404 << "BOT_NOT_FOUND";
        QTest::newRow("other's delete") << QByteArray("DELETE") << "/bots/{id}" << "" << "bob" << 404 << "BOT_NOT_FOUND";
        QTest::newRow("other's rotate") << QByteArray("POST") << "/bots/{id}/rotate-secret" << "" << "bob" << 404 << "BOT_NOT_FOUND";
        // Bob names himself as the receiver, an account that exists in the fixture. The 404 is
        // therefore about the bot, and the code tells it apart from the 404 for an unknown
        // receiver two rows below.
        QTest::newRow("other's transfer") << QByteArray("POST") << "/bots/{id}/transfer" << R"j({"email":"bob@example.test"})j" << "bob" << 404 << "BOT_NOT_FOUND";
        QTest::newRow("other's clan") << QByteArray("GET") << "/bots/{id}/clan" << "" << "bob" << 404 << "BOT_NOT_FOUND";
        QTest::newRow("transfer nobody") << QByteArray("POST") << "/bots/{id}/transfer" << R"j({"email":"nobody@example.test"})j" << "ada" << 404 << "no_such_account";
        // The bot is created but not installed in any server, so a clan can't be worn whatever id
        // is sent.
        QTest::newRow("clan elsewhere") << QByteArray("PUT") << "/bots/{id}/clan" << R"j({"server_id":"nowhere"})j" << "ada" << 409 << "BOT_NOT_IN_COMMUNITY";
    }
    void refusals()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        // Made for every row, even those whose path has no "{id}", because the closing check
        // expects exactly this one bot.
        const QString id = create(fx, ada, "Helper");
        // Stays empty for "none". A guest has no Account from signUp(), so its token is taken from
        // the guest sign-in answer.
        QString bearer;
        if (who == QLatin1String("ada"))
            bearer = ada.access;
        else if (who == QLatin1String("bob"))
            bearer = bob.access;
        else if (who == QLatin1String("guest"))
            bearer = textOfOwnBots(request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}}).body,
                                   "access_token");
        path.replace(QStringLiteral("{id}"), id);
        // An empty body column sends no body at all, which is different from sending an empty JSON
        // object.
        const Raw answer = request(verb, fx.base() + path,
                                   body.isEmpty() ? std::nullopt : std::optional(Json::parse(body.toStdString())), bearer);
        QCOMPARE(answer.status, status);
        if (!code.isEmpty())
            QCOMPARE(textOfOwnBots(answer.body, "code"), code);
        // Nothing refused changed ada's bot.
        const Raw mine = call(fx, "GET", "/bots/mine", std::nullopt, ada);
        // For ada's refused creations the count shows that no second bot was stored; for bob's
        // edit the name check would reveal "Mine".
        QCOMPARE(mine.body["bots"].size(), size_t(1));
        QCOMPARE(textOfOwnBots(mine.body["bots"][0], "name"), QStringLiteral("Helper"));
    }

    // A guest is told why it may not; a transfer to a guest is refused; a transfer hands the bot over.
    void guestsAndTransfer()
    {
        ServiceFixture fx;
        const Raw guest = request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}});
        const Raw listed = request("GET", fx.base() + QStringLiteral("/bots/mine"), std::nullopt,
                                   textOfOwnBots(guest.body, "access_token"));
        // Listing is allowed to a guest and explains the restriction with the word "guest",
        // whereas creating a bot answers 403 with "guest_account".
        QCOMPARE(listed.status, 200);
        QCOMPARE(listed.body["can_create"], Json(false));
        QCOMPARE(listed.body["reason"], Json("guest"));

        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString id = create(fx, ada, "Helper");
        // Spaces and capitals are deliberate: the address must still find bob, so it has to be
        // trimmed and compared without regard to case.
        const Raw moved = call(fx, "POST", "/bots/" + id + "/transfer", Json{{"email", " BOB@example.test "}}, ada);
        QCOMPARE(moved.status, 200);
        QCOMPARE(call(fx, "GET", "/bots/mine", std::nullopt, ada).body["bots"].size(), size_t(0));
        // Both lists are read, since the bot must leave ada and arrive at bob; one check alone
        // would miss a copy or a loss.
        QCOMPARE(call(fx, "GET", "/bots/mine", std::nullopt, bob).body["bots"].size(), size_t(1));
    }

    // The clan choices are the communities the bot is in that give a three-letter tag; wearing
    // one shows in the clans look-up, taking it off empties it.
    void clan()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString id = create(fx, ada, "Helper");
        // The api_url is sent empty and the answer supplies the one used for the community calls
        // below.
        const Raw server = call(fx, "POST", "/servers", Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada);
        const QString serverId = textOfOwnBots(server.body["server"], "id");
        const QString api = textOfOwnBots(server.body["server"], "api_url");
        // Installing goes to the community's own address, not the central one, and ada's token is
        // accepted there as well. Without this step there would be no clan to choose.
        QCOMPARE(request("POST", api + QStringLiteral("/bots/install"), Json{{"bot_id", id.toStdString()}}, ada.access).status, 201);

        const Raw choices = call(fx, "GET", "/bots/" + id + "/clan", std::nullopt, ada);
        QCOMPARE(choices.status, 200);
        QVERIFY(choices.body["worn_server_id"].is_null());
        QCOMPARE(choices.body["choices"].size(), size_t(1));
        // No tag was given when the server was made; "TEA" is the first three letters of "Tea
        // room" in capitals.
        QCOMPARE(textOfOwnBots(choices.body["choices"][0], "clan_tag"), QStringLiteral("TEA"));
        QCOMPARE(call(fx, "GET", "/bots/mine", std::nullopt, ada).body["bots"][0]["server_count"], Json(1));

        QCOMPARE(call(fx, "PUT", "/bots/" + id + "/clan", Json{{"server_id", serverId.toStdString()}}, ada).status, 200);
        // The look-up takes a list of bot ids and answers with an object keyed by bot id, so the
        // entry is found by id rather than by position.
        const Raw worn = call(fx, "POST", "/bots/clans", Json{{"bot_ids", Json::array({id.toStdString()})}}, ada);
        QCOMPARE(textOfOwnBots(worn.body["clans"][id.toStdString()], "clan_tag"), QStringLiteral("TEA"));
        QCOMPARE(call(fx, "DELETE", "/bots/" + id + "/clan", std::nullopt, ada).status, 200);
        QVERIFY(call(fx, "GET", "/bots/" + id + "/clan", std::nullopt, ada).body["worn_server_id"].is_null());
    }
};

// The class is declared in a .cpp file, so the .moc include after this line has to stay; it brings
// in the code that Q_OBJECT needs.
VEBRIN_TEST(TestLocalSvcOwnBots)
#include "own_bots_routes_test.moc"
