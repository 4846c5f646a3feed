// The local service's bot slash commands: a bot replaces its list (for every channel or one), the
// community hears "bot_commands_updated", members read what applies to a channel, and an
// uninstalled bot's commands go with it. Refusals for the wrong caller and malformed lists.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Builds a server with an owner, a member and an installed bot, then replaces the bot's command
// list over HTTP and reads it back as different callers. BotRoom does the setup in its constructor
// and keeps the ids and the server's address, which its call() and names() helpers build on.
// mainRoad follows one list from being set to the bot's removal, with a socket listening for the
// update. refusals sends one bad request per row and checks that nothing was stored. textOf turns
// an absent field into an empty string, so a comparison fails plainly.
QString textOf(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// ada owns the server, bob is an ordinary member and botty is the account installed as the bot.
// The fixture must outlive this object, since the stored address points at its service.
struct BotRoom
{
    explicit BotRoom(ServiceFixture &fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        botty = fx.signUp(QStringLiteral("botty"));
        bottyId = fx.userId(botty);
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        // Has to be set before the first call(), which puts this address in front of each path.
        api = *json::text(created.body["server"]["api_url"]);
        request("POST", api + QStringLiteral("/members/join"), Json::object(), bob.access);
        // A new server already has a channel, and its first one serves as the "general" of the
        // tests. The second is created by hand on the next line.
        general = textOf(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        other = textOf(call("POST", "/channels", Json{{"name", "other"}}, ada).body);
        // botty never joins as a member; this install by the owner is what ties the account to the
        // server.
        call("POST", "/bots/install", Json{{"bot_id", bottyId.toStdString()}}, ada);
    }
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        // path is relative to the server's address and must begin with a slash.
        return request(verb, api + path, body, who.access);
    }
    QStringList names(const QString &query, const Account &who)
    {
        // Keeps the order of the reply, so comparing the result also checks sorting. A reply
        // without a "commands" field gives an empty list.
        QStringList out;
        const Raw reply = call("GET", QStringLiteral("/commands") + query, std::nullopt, who);
        for (const Json &c : reply.body.value("commands", Json::array()))
            out.append(textOf(c, "name"));
        return out;
    }

    Account ada, bob, botty;
    QString bottyId, api, general, other;
};

} // namespace

class TestLocalSvcBotCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainRoad()
    {
        ServiceFixture fx;
        // Checked before BotRoom is built, because its constructor relies on replies from a
        // running service.
        QVERIFY(fx.started);
        BotRoom r(fx);
        // The socket must be connected before the list is set, or bob could miss the event.
        CommunitySocket bob(r.api, r.bob.access);
        QVERIFY(bob.ready());
        // "roll" names no channel and so applies to all of them; "here" is bound to the second
        // channel.
        const Json list{
            {"commands", Json::array({Json{{"name", "roll"},
                                           {"description", "Roll dice"},
                                           {"options", Json::array({Json{{"name", "sides"}, {"type", "integer"}}})}},
                                      Json{{"name", "here"}, {"channel_id", r.other.toStdString()}}})}};
        const Raw put = r.call("PUT", QStringLiteral("/bots/%1/commands").arg(r.bottyId), list, r.botty);
        QVERIFY2(put.status == 200, put.body.dump().c_str());
        // The event arrives on its own after the HTTP reply, so the test waits for it. Only then
        // is first() allowed on the list.
        QVERIFY(spinUntil([&] { return !bob.ofType("bot_commands_updated").isEmpty(); }));
        QCOMPARE(textOf(bob.ofType("bot_commands_updated").first(), "bot_id"), r.bottyId);

        // The commands were sent as roll, here and come back sorted by name. Without a channel in
        // the query, those bound to one channel are listed too.
        QCOMPARE(r.names(QString(), r.bob), (QStringList{"here", "roll"}));
        QCOMPARE(r.names(QStringLiteral("?channel_id=") + r.general, r.bob), QStringList{"roll"});
        QCOMPARE(r.names(QStringLiteral("?channel_id=") + r.other, r.bob), (QStringList{"here", "roll"}));
        // Only "roll" applies to the general channel, so index 0 is sure to be that command.
        const Json roll =
            r.call("GET", QStringLiteral("/commands?channel_id=") + r.general, std::nullopt, r.bob).body["commands"][0];
        QCOMPARE(textOf(roll, "bot_id"), r.bottyId);
        // The bot sent neither its id nor its name with the list; the service adds both to each
        // command it returns.
        QCOMPARE(textOf(roll, "bot_name"), QStringLiteral("botty"));
        QCOMPARE(textOf(roll, "description"), QStringLiteral("Roll dice"));
        QCOMPARE(roll["options"][0].value("name", std::string()), std::string("sides"));
        // roll is const, and [] on a const Json needs the key to exist. The service must therefore
        // send an explicit null for a command without a channel.
        QVERIFY(roll["channel_id"].is_null());

        // A new list replaces the old one; the owner may set it too.
        QCOMPARE(r.call("PUT", QStringLiteral("/bots/%1/commands").arg(r.bottyId),
                        Json{{"commands", Json::array({Json{{"name", "flip"}}})}}, r.ada)
                     .status,
                 200);
        // "here" is gone as well: a new list replaces the commands bound to a channel along with
        // the general ones.
        QCOMPARE(r.names(QString(), r.bob), QStringList{"flip"});
        // Uninstalled, its commands are gone.
        QCOMPARE(r.call("DELETE", QStringLiteral("/bots/") + r.bottyId, std::nullopt, r.ada).status, 200);
        QCOMPARE(r.names(QString(), r.bob), QStringList());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("caller"); // "bob" (a member), "botty" (the bot)
        QTest::addColumn<QString>("bot");    // "botty" or an unknown id
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The list itself is valid, though empty, so the 403 depends on the caller alone.
        QTest::newRow("a member who is not the bot") << "bob"
                                                     << "botty" << QByteArray(R"({"commands":[]})") << 403;
        // bob is not allowed to set commands either, yet the answer is 404 and not 403: an unknown
        // bot is reported ahead of the missing right.
        QTest::newRow("not a bot of the server") << "bob"
                                                 << "nobody" << QByteArray(R"({"commands":[]})") << 404;
        QTest::newRow("no list") << "botty"
                                 << "botty" << QByteArray(R"({"commands":"roll"})") << 400;
        QTest::newRow("a name with a blank") << "botty"
                                             << "botty" << QByteArray(R"({"commands":[{"name":"a b"}]})") << 400;
        QTest::newRow("an empty name") << "botty"
                                       << "botty" << QByteArray(R"({"commands":[{"name":""}]})") << 400;
        // The options are an object here, where a list is required.
        QTest::newRow("options not a list")
            << "botty"
            << "botty" << QByteArray(R"({"commands":[{"name":"x","options":{}}]})") << 400;
        // The command is well formed, so an unknown channel gives 404 and not the 400 of the
        // malformed lists.
        QTest::newRow("a channel of no such server")
            << "botty"
            << "botty" << QByteArray(R"({"commands":[{"name":"x","channel_id":"elsewhere"}]})") << 404;
    }
    void refusals()
    {
        QFETCH(QString, caller);
        QFETCH(QString, bot);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoom r(fx);
        // The real id exists only once the room is built, so the table uses the word "botty" for
        // it. Any other text is sent unchanged.
        const QString botId = bot == QLatin1String("botty") ? r.bottyId : bot;
        // The parsed body is dereferenced directly, so each row must hold valid JSON and be wrong
        // only in its content.
        const Raw put = r.call("PUT", QStringLiteral("/bots/%1/commands").arg(botId), *json::parse(body),
                               caller == QLatin1String("bob") ? r.bob : r.botty);
        QCOMPARE(put.status, status);
        // The bot had no commands before, so an empty list shows that a refused request leaves
        // nothing behind.
        QCOMPARE(r.names(QString(), r.ada), QStringList());
    }
};

VEBRIN_TEST(TestLocalSvcBotCommands)
#include "bot_commands_routes_test.moc"
