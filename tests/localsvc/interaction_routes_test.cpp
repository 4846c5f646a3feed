// The local service's bot interactions: the scripted bot's command is listed, each of its answers
// (private with buttons, public, deferred on the service's clock, a form and its submission,
// feedback, none at all), and the refusals: another member's interaction, an unknown bot or
// command, a malformed request.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// These tests drive the service over real HTTP as two members of one server, Ada, who creates it,
// and Bob, who joins. The room helper builds that server with a scripted bot, posts interactions
// through run() and reads them back through get(), by the id the post returned. Each test function
// makes its own service and room, so nothing carries over between tests or data rows. The small
// reader here gives an empty string for a key that is missing or holds no text, so a wrong answer
// shows up as a failed comparison.
QString textOfInteractionRoutes(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Setup order matters: the accounts come first, then the server, whose address the join, the
// channel list and the bot all need. The fixture must outlive this object only for the
// constructor, since later calls go through the stored address.
struct BotRoomInteractionRoutes
{
    explicit BotRoomInteractionRoutes(ServiceFixture &fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        // The request leaves api_url empty and the service answers with the address it chose.
        // Every later path is appended to it.
        api = *json::text(created.body["server"]["api_url"]);
        request("POST", api + QStringLiteral("/members/join"), Json::object(), bob.access);
        general = textOfInteractionRoutes(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        // The bot is added to the server named by the last path segment, so an address ending in
        // "/abc" passes "abc".
        botId = fx.service->addScriptedBot(api.section(QLatin1Char('/'), -1));
    }
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    Raw run(const Json &extra, const Account &who)
    {
        Json body{{"bot_id", botId.toStdString()}, {"channel_id", general.toStdString()}};
        // Keys in extra replace the defaults. A row with "bot_id":"nobody" therefore sends
        // "nobody" instead of the real bot, while the valid channel stays in place.
        body.update(extra);
        return call("POST", QStringLiteral("/interactions"), body, who);
    }
    Raw get(const QString &id, const Account &who, const char *tail = "")
    {
        return call("GET", QStringLiteral("/interactions/") + id + QLatin1String(tail), std::nullopt, who);
    }
    // A message of the bot in general (its public answer), whose controls a member may press.
    QString botMessage()
    {
        // The first call makes the bot post publicly and later calls reuse that message id. If no
        // message by the bot is found, the id stays empty and the next call tries again.
        if (m_botMessage.isEmpty()) {
            run(Json{{"type", "command"}, {"command", "demo"}, {"options", {{"mode", "public"}}}}, ada);
            const Raw page = call("GET", QStringLiteral("/channels/%1/messages").arg(general), std::nullopt, ada);
            for (const Json &m : page.body["messages"])
                if (textOfInteractionRoutes(m, "author_id") == botId)
                    m_botMessage = textOfInteractionRoutes(m);
        }
        return m_botMessage;
    }
    // A press of the control `customId` on the bot's message.
    Raw press(const char *customId, const Account &who)
    {
        // botMessage() runs while the body is being built, so the public command, sent as Ada, is
        // finished before the press is posted.
        return run(Json{{"type", "component"}, {"custom_id", customId}, {"message_id", botMessage()}}, who);
    }

    Account ada, bob;
    QString api, general, botId;

private:
    QString m_botMessage;
};

} // namespace

// Qt Test runs the private slots as tests and feeds each function from the slot of the same name
// ending in _data.
class TestLocalSvcInteractions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandIsListed()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        const Json commands =
            r.call("GET", QStringLiteral("/commands?channel_id=") + r.general, std::nullopt, r.bob).body["commands"];
        QCOMPARE(commands.size(), std::size_t(1));
        QCOMPARE(textOfInteractionRoutes(commands[0], "name"), QStringLiteral("demo"));
        QCOMPARE(textOfInteractionRoutes(commands[0], "bot_id"), r.botId);
        QCOMPARE(commands[0]["options"][0]["choices"].size(), std::size_t(6));
    }

    // Message ids exist only once a service runs, so rows write "bot message" as a placeholder
    // that answers() swaps for the real id.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("request"); // merged into bot_id and channel_id
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ephemeralStatus");
        QTest::addColumn<QString>("ephemeralType");
        QTest::newRow("command, private by default")
            << QByteArray(R"({"type":"command","command":"demo"})") << "responded" << 200 << "message";
        QTest::newRow("a button asking for a form")
            << QByteArray(R"({"type":"component","custom_id":"modal","message_id":"bot message"})") << "responded" << 200
            << "modal";
        QTest::newRow("feedback") << QByteArray(R"({"type":"command","command":"demo","options":{"mode":"feedback"}})")
                                  << "responded" << 200 << "feedback";
        // A public answer goes to the channel, so the interaction counts as responded while its
        // private answer is 404. The type stays empty because it is compared only for status 200.
        QTest::newRow("public") << QByteArray(R"({"type":"command","command":"demo","options":{"mode":"public"}})")
                                << "responded" << 404 << "";
        // Here the 404 comes with the state "pending": the press is accepted but the bot gives no
        // answer.
        QTest::newRow("silent") << QByteArray(R"({"type":"component","custom_id":"silent","message_id":"bot message"})") << "pending" << 404 << "";
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, state);
        QFETCH(int, ephemeralStatus);
        QFETCH(QString, ephemeralType);
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        Json body = Json::parse(request.toStdString());
        // Rows without a message_id read as an empty string here and are sent unchanged, which
        // also spares them the extra public command.
        if (body.value("message_id", std::string()) == "bot message")
            body["message_id"] = r.botMessage();
        const Raw posted = r.run(body, r.bob);
        QVERIFY2(posted.status == 200, posted.body.dump().c_str());
        const QString id = textOfInteractionRoutes(posted.body);
        QCOMPARE(textOfInteractionRoutes(r.get(id, r.bob).body, "state"), state);
        const Raw answer = r.get(id, r.bob, "/ephemeral");
        QCOMPARE(answer.status, ephemeralStatus);
        if (ephemeralStatus == 200)
            QCOMPARE(textOfInteractionRoutes(answer.body, "type"), ephemeralType);
        // Nobody else reads it.
        QCOMPARE(r.get(id, r.ada).status, 404);
        // Ada created the server and still gets 404. This check tells most in the rows where Bob
        // has just read the same private answer with 200.
        QCOMPARE(r.get(id, r.ada, "/ephemeral").status, 404);
    }

    void publicAnswerIsAMessage()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        // The button "Tell everyone" of the bot's private answer.
        const QString asked = textOfInteractionRoutes(r.run(Json{{"type", "command"}, {"command", "demo"}}, r.bob).body);
        // The socket must be signed in before the button is pressed, or the new_message frame
        // could be sent while nobody listens.
        CommunitySocket ada(r.api, r.ada.access);
        QVERIFY(ada.ready());
        // This press names the interaction whose private answer holds the button, not a
        // message_id, because a private answer is not a channel message.
        QCOMPARE(
            r.run(Json{{"type", "component"}, {"custom_id", "public"}, {"interaction_id", asked.toStdString()}}, r.bob)
                .status,
            200);
        // The frame travels on another connection than the HTTP answer, so it may arrive later;
        // the wait runs the event loop until it does.
        QVERIFY(spinUntil([&] { return !ada.ofType("new_message").isEmpty(); }));
        // Taking the first frame is enough: this test never calls botMessage(), so no earlier bot
        // message exists.
        QCOMPARE(json::text(ada.ofType("new_message").first()["message"]["author_id"]),
                 std::optional<QString>(r.botId));
        const Json messages =
            r.call("GET", QStringLiteral("/channels/%1/messages").arg(r.general), std::nullopt, r.ada).body;
        // Reading the channel over HTTP shows that the message was also kept, not only sent to
        // open sockets.
        QVERIFY2(messages.dump().find("Everyone can see this answer.") != std::string::npos, messages.dump().c_str());
    }

    void deferredOnTheClock()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        const QString id = textOfInteractionRoutes(r.press("defer", r.bob).body);
        QCOMPARE(textOfInteractionRoutes(r.get(id, r.bob).body, "state"), QStringLiteral("deferred"));
        QCOMPARE(r.get(id, r.bob, "/ephemeral").status, 404);
        *fx.clock.shiftMs += 5000;
        // The shift moves the service's clock five seconds ahead without waiting. The same
        // interaction id goes from "deferred" to "responded", and its private answer from 404 to
        // 200.
        QCOMPARE(textOfInteractionRoutes(r.get(id, r.bob).body, "state"), QStringLiteral("responded"));
        QCOMPARE(r.get(id, r.bob, "/ephemeral").status, 200);
    }

    void formSubmission()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        // The press that asks for the form gives the id that the submission must name as its
        // interaction_id.
        const QString first = textOfInteractionRoutes(r.press("modal", r.bob).body);
        const Raw submitted = r.run(Json{{"type", "modal_submit"},
                                         {"custom_id", "form"},
                                         {"interaction_id", first.toStdString()},
                                         {"fields", Json{{"name", " Bob "}, {"note", ""}}}},
                                    r.bob);
        QCOMPARE(submitted.status, 200);
        // A submission is an interaction of its own, so the thanks are read under its id and not
        // under the first one.
        const Raw answer = r.get(textOfInteractionRoutes(submitted.body), r.bob, "/ephemeral");
        // The name is trimmed, " Bob " becoming "Bob", and the empty note does not stop the
        // submission.
        QCOMPARE(textOfInteractionRoutes(answer.body, "content"), QStringLiteral("Thanks, Bob."));
        // A follow-up must name one of the caller's own interactions.
        QCOMPARE(
            r.run(Json{{"type", "modal_submit"}, {"custom_id", "form"}, {"interaction_id", first.toStdString()}}, r.ada)
                .status,
            404);
    }

    // Malformed requests expect 400, and well-formed ones that name something unknown expect 404.
    // Each row is merged over a real bot and channel id, so those two are valid unless the row
    // replaces them.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown type") << QByteArray(R"({"type":"dance","custom_id":"x"})") << 400;
        QTest::newRow("a component without a custom id") << QByteArray(R"({"type":"component"})") << 400;
        QTest::newRow("an unknown command") << QByteArray(R"({"type":"command","command":"nope"})") << 404;
        QTest::newRow("not a bot") << QByteArray(R"({"type":"component","custom_id":"x","bot_id":"nobody"})") << 404;
        QTest::newRow("fields not an object")
            << QByteArray(R"({"type":"modal_submit","custom_id":"form","fields":[1]})") << 400;
        // The fields are an object this time, but the value 1 is a number, and one such value
        // refuses the whole form.
        QTest::newRow("a field that is no text")
            << QByteArray(R"({"type":"modal_submit","custom_id":"form","fields":{"a":1}})") << 400;
        QTest::newRow("values not a list") << QByteArray(R"({"type":"component","custom_id":"x","values":"a"})") << 400;
        QTest::newRow("a channel of no such server")
            << QByteArray(R"({"type":"component","custom_id":"x","channel_id":"elsewhere"})") << 404;
    }
    void refusals()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotRoomInteractionRoutes r(fx);
        // Bob is a member of the server, so the expected status comes from the request and not
        // from a lack of membership.
        QCOMPARE(r.run(Json::parse(request.toStdString()), r.bob).status, status);
    }
};

VEBRIN_TEST(TestLocalSvcInteractions)
#include "interaction_routes_test.moc"
