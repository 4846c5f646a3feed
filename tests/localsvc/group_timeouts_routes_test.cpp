// The local service's group timeouts: everyone below the caller or one role's holders, counted
// by a dry run before anything changes; moderators, bots and the owner left out; a lift ends only
// what a group timeout gave. Refusals for a missing permission and an unknown role.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Gives an empty string when the field is missing or isn't text, so a failed setup call leaves an
// empty id here and the test fails at a later request that uses it.
QString textOfGroupTimeoutsRoutes(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// A room with one person for each case the counts must tell apart: ada owns it, mo holds Mods, dan
// holds Crew, bob has no role and botty is a bot.
struct RoomGroupTimeoutsRoutes
{
    explicit RoomGroupTimeoutsRoutes(ServiceFixture &fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        dan = fx.signUp(QStringLiteral("dan"));
        mo = fx.signUp(QStringLiteral("mona"));
        botty = fx.signUp(QStringLiteral("botty"));
        bobId = fx.userId(bob);
        danId = fx.userId(dan);
        // Sent straight to the service's base address, since call() puts api in front of its path
        // and api is known only from this reply.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        api = *json::text(created.body["server"]["api_url"]);
        // ada isn't in this list because she made the server, and botty is installed below instead
        // of joining.
        for (const Account *who : {&bob, &dan, &mo})
            request("POST", api + QStringLiteral("/members/join"), Json::object(), who->access);
        call("POST", "/bots/install", Json{{"bot_id", fx.userId(botty).toStdString()}}, ada);
        channel = textOfGroupTimeoutsRoutes(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        mods = textOfGroupTimeoutsRoutes(
            call("POST", "/roles", Json{{"name", "Mods"}, {"permissions", 0x40000}}, ada).body);
        crew = textOfGroupTimeoutsRoutes(
            call("POST", "/roles", Json{{"name", "Crew"}, {"permissions", 0}, {"position", 1}}, ada).body);
        // bob is given neither role, which makes him the member a timeout for Crew must not touch.
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(mo), mods), Json::object(), ada);
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(danId, crew), Json::object(), ada);
    }
    // The path is appended to api as it stands, so it must begin with a slash and may carry a
    // query. GET and DELETE calls pass no body.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // A reply without a count gives -1, so it can't pass for a real count of 0, which the last
    // lift in roleAndSingleTimeouts expects.
    qint64 affected(const Raw &reply) { return reply.body.value("affected", qint64(-1)); }
    // The probe for a timeout: 201 means the account may speak, while the tests take 400 or above
    // as silenced.
    int post(const Account &who, const QString &text)
    {
        return call("POST", QStringLiteral("/channels/%1/messages").arg(channel), Json{{"content", text}}, who).status;
    }

    Account ada, bob, dan, mo, botty;
    QString bobId, danId, api, channel, mods, crew;
};

} // namespace

class TestLocalSvcGroupTimeouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyoneAfterADryRun()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RoomGroupTimeoutsRoutes r(fx);
        const Json hour{{"duration_seconds", 3600}, {"reason", "raid"}, {"dry_run", true}};
        const Raw dry = r.call("POST", "/timeouts/everyone", hour, r.ada);
        QVERIFY2(dry.status == 200, dry.body.dump().c_str());
        QCOMPARE(r.affected(dry), qint64(2)); // bob and dan; mo moderates, botty is a bot
        // bob can still write after being counted, which shows that the dry run set nothing.
        QCOMPARE(r.post(r.bob, QStringLiteral("still here")), 201);

        // A copy with just the flag turned, so the dry and the real call ask for the same thing
        // and their counts can be compared.
        Json real = hour;
        real["dry_run"] = false;
        QCOMPARE(r.affected(r.call("POST", "/timeouts/everyone", real, r.ada)), qint64(2));
        QVERIFY(r.post(r.bob, QStringLiteral("quiet now")) >= 400);
        QCOMPARE(r.post(r.mo, QStringLiteral("moderators go on")), 201);

        // A lift has no body, so the dry-run flag travels in the query. The count of 2 must leave
        // both timeouts standing, as the next post checks.
        QCOMPARE(r.affected(r.call("DELETE", "/timeouts/everyone?dry_run=1", std::nullopt, r.ada)), qint64(2));
        QVERIFY(r.post(r.bob, QStringLiteral("still quiet")) >= 400);
        // Still 2, because the dry lift before it ended nothing.
        QCOMPARE(r.affected(r.call("DELETE", "/timeouts/everyone", std::nullopt, r.ada)), qint64(2));
        QCOMPARE(r.post(r.bob, QStringLiteral("back")), 201);
    }

    void roleAndSingleTimeouts()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RoomGroupTimeoutsRoutes r(fx);
        const Json tenMinutes{{"duration_seconds", 600}};
        // dan is the one holder of Crew, hence 1.
        QCOMPARE(r.affected(r.call("POST", QStringLiteral("/timeouts/roles/") + r.crew, tenMinutes, r.ada)), qint64(1));
        QVERIFY(r.post(r.dan, QStringLiteral("hm")) >= 400);
        QCOMPARE(r.post(r.bob, QStringLiteral("not in the role")), 201);
        // The role's lift, counted first; a timeout given to bob alone stays through every lift.
        QCOMPARE(r.call("POST", QStringLiteral("/members/%1/timeout").arg(r.bobId), tenMinutes, r.ada).status, 200);
        const QString crewTimeouts = QStringLiteral("/timeouts/roles/") + r.crew;
        QCOMPARE(r.affected(r.call("DELETE", crewTimeouts + QStringLiteral("?dry_run=1"), std::nullopt, r.ada)),
                 qint64(1));
        QVERIFY(r.post(r.dan, QStringLiteral("still quiet")) >= 400);
        QCOMPARE(r.affected(r.call("DELETE", crewTimeouts, std::nullopt, r.ada)), qint64(1));
        QCOMPARE(r.post(r.dan, QStringLiteral("back")), 201);
        // dan's timeout went with the role's lift and bob's was given to him alone, so no group
        // timeout is left to end and the count is 0.
        QCOMPARE(r.affected(r.call("DELETE", "/timeouts/everyone", std::nullopt, r.ada)), qint64(0));
        QVERIFY(r.post(r.bob, QStringLiteral("still out")) >= 400);
        QCOMPARE(r.call("DELETE", "/timeouts/roles/nope", std::nullopt, r.ada).status, 404);
        // The moderator counts only the members below its role.
        const Raw byMo = r.call("POST", "/timeouts/everyone", Json{{"duration_seconds", 60}, {"dry_run", true}}, r.mo);
        // bob and dan again, although bob is still under his own timeout: having one already
        // doesn't take a member out of the count.
        QCOMPARE(r.affected(byMo), qint64(2));
    }

    // The body is kept as JSON text and parsed in refusals(). An empty error means that the row
    // checks the status alone.
    void refusals_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // The body is valid and bob has no role, so the missing permission is what gets refused.
        QTest::newRow("no permission") << "bob"
                                       << "/timeouts/everyone"
                                       << R"({"duration_seconds":60})" << 403 << "";
        // Sent as the owner, so that the answer is about the role and not about permissions.
        QTest::newRow("unknown role") << "ada"
                                      << "/timeouts/roles/nope"
                                      << R"({"duration_seconds":60})" << 404 << "role not found";
        // A dry run needs a length too, even though it would set nothing.
        QTest::newRow("no length") << "ada"
                                   << "/timeouts/everyone"
                                   << R"({"dry_run":true})" << 400 << "";
        // 99999999 seconds is about 1157 days. The row shows that such a length is refused, not
        // where the limit lies.
        QTest::newRow("length too long") << "ada"
                                         << "/timeouts/everyone"
                                         << R"({"duration_seconds":99999999})" << 400 << "";
    }

    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RoomGroupTimeoutsRoutes r(fx);
        // A name other than ada acts as bob, so a row for a third account needs a change here.
        const Raw reply =
            r.call("POST", path, Json::parse(body.toStdString()), who == QLatin1String("ada") ? r.ada : r.bob);
        QCOMPARE(reply.status, status);
        if (!error.isEmpty())
            QCOMPARE(textOfGroupTimeoutsRoutes(reply.body, "error"), error);
        // bob is among those a timeout for everyone would reach, so his post shows that the
        // refused request had no effect.
        QCOMPARE(r.post(r.bob, QStringLiteral("nothing changed")), 201);
    }
};

VEBRIN_TEST(TestLocalSvcGroupTimeouts)
#include "group_timeouts_routes_test.moc"
