// The result keys of moderation, roles, bots, staff actions and the audit log, against a
// scripted server; every key a screen is handed has a text.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/shared_get_epoch.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/community/staff_service.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Builds the error body of a scripted server. The code is left out entirely when none is given, so
// rows without one test how a refusal is read from its status or error text alone.
QByteArray refusal(const char *error, const char *code = nullptr)
{
    Json body{{"error", error}};
    if (code)
        body["code"] = code;
    return json::dump(body);
}
// A missing text is recognised by tr returning the key unchanged. A failing QVERIFY2 returns from
// this helper and not from its caller, so the test goes on to its next line but is still marked as
// failed.
void verifyTranslated(const QString &key)
{
    QVERIFY2(i18n::tr(key) != key, qPrintable(key));
}
} // namespace

// Each test scripts one or more replies on the peer, calls a service of the session and compares
// the key, code or text that comes back. The services differ in how they report: some return a
// result with a key, some an optional code, createBot and the audit log throw. Many tests also
// check the body or query the peer received, and finish by looking up the text of the key. init
// signs in "me" and points the community address at the peer, and without that order no call would
// reach the scripted routes as this user.
class TestCommunityKeys : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SessionContext &session() { return fx->session(); }
    // Addresses the peer directly by its URL, with s1 as the server id. It is built at each call
    // because the peer belongs to the running test.
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        // Comes last because it needs both the session and the running peer, whose address it sets
        // as the current community.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
    }
    void cleanup() { stopPeerSession(); }

    void groupTimeoutKeys_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("affected");
        QTest::addColumn<QString>("key"); // empty: success
        // A count that arrives as 3.0 is accepted as 3, so a server that writes its numbers as
        // fractions does not lose it.
        QTest::newRow("counted") << 200 << QByteArray(R"({"affected":3.0})") << qint64(3) << "";
        QTest::newRow("no count") << 200 << QByteArray("{}") << qint64(0) << "";
        // The status 404 has two meanings and the error text tells them apart: the role is gone,
        // or, as in the next row, the server does not know the route at all.
        QTest::newRow("role not found") << 404 << refusal("role not found") << qint64(0) << "cmd_member_not_found";
        QTest::newRow("other 404") << 404 << refusal("no route") << qint64(0) << "cmd_group_unsupported";
        QTest::newRow("405") << 405 << refusal("x") << qint64(0) << "cmd_group_unsupported";
        // Carries the same text as the 404 above but a different key, so the status is looked at
        // before the text.
        QTest::newRow("403") << 403 << refusal("role not found") << qint64(0) << "cmd_group_forbidden";
        QTest::newRow("500") << 500 << refusal("boom") << qint64(0) << "timeout_failed";
    }
    void groupTimeoutKeys()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, affected);
        QFETCH(QString, key);
        // Setting and lifting get the same reply, since both calls have to turn it into the same
        // count and key.
        peer->route("POST", "/timeouts/everyone", Reply::json(status, reply));
        peer->route("DELETE", "/timeouts/roles/r1", Reply::json(status, reply));
        // No role id means everyone, which selects the path /timeouts/everyone; the lift below
        // names r1 and goes to the path of that role.
        const GroupTimeoutResult set =
            await(session().moderation().timeoutGroup(target(), std::nullopt, 600, "raid", true));
        const GroupTimeoutResult lift =
            await(session().moderation().clearGroupTimeout(target(), QStringLiteral("r1"), true));
        // One loop checks both results, so a mapping changed for one of the calls alone fails
        // here.
        for (const GroupTimeoutResult &r : {set, lift}) {
            QCOMPARE(r.affected, affected);
            QCOMPARE(r.errorKey.value_or(QString()), key);
        }
        // The dry run is in the body of a timeout, in the query of a lift.
        QCOMPARE(*json::parse(peer->requests("POST", "/timeouts/everyone").first().body),
                 (Json{{"duration_seconds", 600}, {"reason", "raid"}, {"dry_run", true}}));
        QVERIFY(peer->requests("POST", "/timeouts/everyone").first().query.isEmpty());
        QCOMPARE(peer->requests("DELETE", "/timeouts/roles/r1").first().query, QStringLiteral("dry_run=1"));
        // Successful rows have an empty key, for which there is no text to look up.
        if (!key.isEmpty())
            verifyTranslated(key);
    }

    void roleMoveAndIconErrors()
    {
        // Replies set with routeOnce are used up in the order they were added, and then the
        // lasting route answers. The three moves below therefore get 403, 400 and 200.
        peer->routeOnce("POST", "/roles/r1/move", Reply::json(403, refusal("above you")));
        peer->routeOnce("POST", "/roles/r1/move", Reply::json(400, refusal("Bad role order")));
        peer->route("POST", "/roles/r1/move", Reply::json(200, R"({"roles":[{"id":"r2"},{"id":"r1"}]})"));
        const RoleMoveResult refused = await(session().roles().moveRole(target(), "r1", "r2"));
        // The error of a move is text ready to show, not a key: a 403 gives the translated
        // sentence.
        QCOMPARE(refused.error.value_or(QString()), i18n::tr(QStringLiteral("role_move_above_you")));
        QVERIFY(!refused.roles);
        verifyTranslated(QStringLiteral("role_move_above_you"));
        // For a 400 the words of the server are passed on as they are, since they say what was
        // wrong with the order.
        QCOMPARE(await(session().roles().moveRole(target(), "r1", "r2")).error.value_or(QString()),
                 QStringLiteral("Bad role order"));
        const RoleMoveResult moved = await(session().roles().moveRole(target(), "r1", "r2"));
        QVERIFY(!moved.error);
        // A successful move returns the complete new list of roles, both r2 and r1, and not just
        // the one that moved.
        QCOMPARE(moved.roles->size(), 2);
        QCOMPARE(*json::parse(peer->requests("POST", "/roles/r1/move").first().body), (Json{{"below_id", "r2"}}));

        peer->route("PATCH", "/roles/r1", Reply::json(413, refusal("icon too large")));
        const RoleIconResult icon = await(session().roles().setRoleIcon(target(), "r1",
                                                                        "https:"
                                                                        "//x/i.png"));
        // As with the refused order, the server's own words reach the caller, and no role comes
        // with them.
        QCOMPARE(icon.error.value_or(QString()), QStringLiteral("icon too large"));
        QVERIFY(!icon.role);
        // Lists without their key are empty, not failures.
        peer->route("GET", "/roles", Reply::json(200, "{}"));
        const ListLoad<Role> roles = await(session().roles().listRoles(target()));
        QVERIFY(!roles.failed());
        QVERIFY(roles.items.isEmpty());
    }

    void botKeys_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("limit"); // -1: none
        // The bot limit is recognised in two places: here the error text itself is too_many_bots,
        // in the next row it is the code. The status differs as well, 400 and 403, so it does not
        // decide. The number is optional and read when the reply has it.
        QTest::newRow("limit with count") << 400 << QByteArray(R"({"error":"too_many_bots","limit":5})") << "bot_limit_reached" << qint64(5);
        QTest::newRow("limit by code") << 403 << QByteArray(R"({"error":"x","code":"too_many_bots"})") << "bot_limit_reached" << qint64(-1);
        // A 400 that is not about the limit means the input was rejected, while any status without
        // a rule of its own falls back to the general action_failed.
        QTest::newRow("rejected") << 400 << refusal("bad name") << "bot_create_rejected" << qint64(-1);
        QTest::newRow("other") << 500 << refusal("boom") << "action_failed" << qint64(-1);
    }
    void botKeys()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, key);
        QFETCH(qint64, limit);
        peer->route("POST", "/bots", Reply::json(status, reply));
        // createBot lets a failure out as an exception, and createRefusal turns it into a key and
        // a limit. It takes an exception_ptr, so the test catches everything and leaves the
        // sorting to it.
        std::exception_ptr raised;
        try {
            await(session().bots().createBot("B", QString(), QString(), QString(), true, 0));
        } catch (...) {
            raised = std::current_exception();
        }
        // Stops the test if nothing was thrown, so createRefusal is not handed an empty pointer.
        QVERIFY(raised);
        const BotRefusal r = createRefusal(raised);
        QCOMPARE(r.key, key);
        QCOMPARE(r.limit.value_or(-1), limit);
        // The three empty texts passed to createBot do not appear in the body at all, while the
        // flag and the zero for permissions are sent.
        QCOMPARE(*json::parse(peer->requests("POST", "/bots").first().body),
                 (Json{{"name", "B"}, {"is_public", true}, {"requested_permissions", 0}}));
        verifyTranslated(key);
    }

    void botInstallAndClanKeys()
    {
        // The first call uses up the refusal and every later one succeeds, so the order of the two
        // installs below matters.
        peer->routeOnce("POST", "/bots/install", Reply::json(403, refusal("private", "bot_is_private")));
        peer->route("POST", "/bots/install", Reply::json(200, "{}"));
        const auto code = await(session().bots().installBotOnServer(target(), "b1"));
        // Installing returns the raw code of the refusal and no key; installRefusalKey is the
        // separate step that turns it into one.
        QCOMPARE(code.value_or(QString()), QStringLiteral("bot_is_private"));
        QCOMPARE(installRefusalKey(*code), QStringLiteral("bot_install_private"));
        // Spaces around a code are ignored. A code without a rule, such as "network" in the next
        // line, becomes the general action_failed.
        QCOMPARE(installRefusalKey(QStringLiteral(" bots_not_enabled ")), QStringLiteral("bot_install_not_enabled"));
        QCOMPARE(installRefusalKey(QStringLiteral("network")), QStringLiteral("action_failed"));
        // Here an empty optional means success, the reverse of the loads that return a value when
        // they succeed.
        QVERIFY(!await(session().bots().installBotOnServer(target(), "b1", 8)).has_value());
        QCOMPARE(*json::parse(peer->requests("POST", "/bots/install").last().body), (Json{{"bot_id", "b1"}, {"permissions", 8}}));

        // Both refusals have status 409, so the code alone can separate them. The replies are
        // consumed in this order, and the two calls below expect their keys in the same one.
        peer->routeOnce("PUT", "/bots/b1/clan", Reply::json(409, refusal("no tag", "CLAN_NO_TAG")));
        peer->routeOnce("PUT", "/bots/b1/clan", Reply::json(409, refusal("not in", "BOT_NOT_IN_COMMUNITY")));
        QCOMPARE(await(session().bots().setBotClan("b1", "s1")).value_or(QString()), QStringLiteral("bot_clan_refused_no_tag"));
        QCOMPARE(await(session().bots().setBotClan("b1", "s1")).value_or(QString()), QStringLiteral("bot_clan_refused_not_in"));
        // Unlike installing, a transfer returns the finished key, so there is no mapping step in
        // between.
        peer->routeOnce("POST", "/bots/b1/transfer", Reply::json(404, refusal("x", "no_such_account")));
        peer->routeOnce("POST", "/bots/b1/transfer", Reply::json(400, refusal("x", "guest_account")));
        QCOMPARE(await(session().bots().transferBot("b1", "a@b.c")).value_or(QString()), QStringLiteral("bot_transfer_no_account"));
        QCOMPARE(await(session().bots().transferBot("b1", "a@b.c")).value_or(QString()), QStringLiteral("bot_transfer_guest"));
        for (const char *key : {"bot_install_private", "bot_install_not_enabled", "bot_clan_refused_no_tag",
                                "bot_clan_refused_not_in", "bot_transfer_no_account", "bot_transfer_guest"})
            verifyTranslated(QString::fromLatin1(key));

        // Clan choices keep only well-formed tags; no request for no bot ids.
        const BotClanChoices choices = BotClanChoices::fromJson(*json::parse(
            R"({"worn_server_id":"","choices":[{"server_id":"s1","clan_tag":"AB1"},{"server_id":"s2","clan_tag":"ab1"},)"
            R"({"server_id":"s3","clan_tag":"ABCD"},{"server_id":4,"clan_tag":"XYZ"},"x"]})"));
        // The empty id reads as no worn server. Of the five choices s1 with AB1 is left: ab1 is
        // not raised to upper case, ABCD is too long, a numeric id is refused, and "x" is no
        // object.
        QVERIFY(!choices.wornServerId);
        QCOMPARE(choices.choices.size(), 1);
        // Empty ids are dropped first. Nothing is then left to ask about, so the call ends without
        // a request.
        await(session().bots().loadBotClans({"", ""}));
        QCOMPARE(peer->count("POST", "/bots/clans"), 0);
    }

    void botAccessAndDirectory()
    {
        // The owner may install without a request; others by administrator or manage-server bits.
        QVERIFY(await(session().bots().canInstallBotsOn(target(), "me")));
        QCOMPARE(peer->count("GET", "/members/me"), 0);
        // The permissions are bit masks: 2048 in a role of the member is enough to install, and
        // the 8 in the next reply is not.
        peer->routeOnce("GET", "/members/me",
                        Reply::json(200, R"({"user_id":"me","roles":[{"id":"r1","permissions":2048}]})"));
        QVERIFY(await(session().bots().canInstallBotsOn(target(), "boss")));
        api::raiseSharedGetEpoch(); // the next GET of "/members/me" is not shared with the last
        peer->routeOnce("GET", "/members/me",
                        Reply::json(200, R"({"user_id":"me","roles":[{"id":"r1","permissions":8}]})"));
        QVERIFY(!await(session().bots().canInstallBotsOn(target(), "boss")));
        // The role every member has grants its bits although the member record lacks it.
        api::raiseSharedGetEpoch();
        // The member's own role again has just the 8 that was not enough before. The 2048 comes
        // from role "e", which is marked as default in the role list and missing from the member
        // record, so the two masks have to be combined.
        peer->routeOnce("GET", "/members/me",
                        Reply::json(200, R"({"user_id":"me","roles":[{"id":"r1","permissions":8}]})"));
        peer->routeOnce("GET", "/roles",
                        Reply::json(200, R"({"roles":[{"id":"e","permissions":2048,"is_default":true}]})"));
        QVERIFY(await(session().bots().canInstallBotsOn(target(), "boss")));
        api::raiseSharedGetEpoch();
        peer->routeOnce("GET", "/members/me", Reply::json(500, refusal("down")));
        // If the member record cannot be read, the answer is no, so a failure does not offer an
        // install the user may not be allowed to make.
        QVERIFY(!await(session().bots().canInstallBotsOn(target(), "boss")));

        peer->route("GET", "/bots/discover", Reply::json(200, R"({"bots":[{"id":"b1"}]})"));
        const BotDirectoryPage page = await(session().bots().discoverBots());
        // Called without arguments, the directory asks for the first page of 20.
        QCOMPARE(peer->requests("GET", "/bots/discover").first().query, QStringLiteral("limit=20&offset=0"));
        QCOMPARE(page.bots.size(), 1);
        peer->routeOnce("GET", "/bots/mine", Reply::json(200, R"({"bots":[]})"));
        // Having no bots yet is a successful load, and it is the success that allows creating one.
        QVERIFY(await(session().bots().listMyBotsWithAccess()).canCreate);
        // One element that is no object fails the whole list.
        peer->routeOnce("GET", "/bots/mine", Reply::json(200, R"({"bots":[{"id":"b1"},3]})"));
        const MyBots broken = await(session().bots().listMyBotsWithAccess());
        // The list is not shortened to its good element, unlike the notices and audit entries,
        // where a bad element is skipped. With the load failed, creating is not offered either.
        QVERIFY(broken.failed);
        QVERIFY(!broken.canCreate);
    }

    void secretsStayOutOfTheLog()
    {
        // Created before the first request, so it covers the log lines of every call in this test.
        testsupport::LogCapture log; // debug lines included
        peer->route("POST", "/servers", Reply::json(200, R"({"server":{"id":"s9"},"token":"srv-token-4711"})"));
        // A conflict on the own server list must not cost the caller the created server: the token
        // is still returned below.
        peer->route("POST", "/me/servers/s9", Reply::json(409, refusal("already")));
        const Json created = await(session().servers().createServer("Den", false));
        // The secrets have to arrive at the caller as well. Otherwise their absence from the log
        // would prove nothing, because they could have been lost on the way.
        QCOMPARE(created["token"], Json("srv-token-4711"));
        peer->route("POST", "/bots",
                    Reply::json(200, R"({"id":"b1","key":"bot-key-4711","secret":"bot-secret-4711"})"));
        peer->route("POST", "/bots/b1/rotate-secret", Reply::json(200, R"({"secret":"bot-secret-4712"})"));
        QVERIFY(await(session().bots().createBot("B", QString(), QString(), QString(), false, 0)).has_value());
        QCOMPARE(await(session().bots().rotateSecret("b1")).value_or(QString()), QStringLiteral("bot-secret-4712"));
        // Each secret has a value of its own, and it is used as the failure message, so a leak
        // names the call it came from.
        for (const char *secret : {"srv-token-4711", "bot-key-4711", "bot-secret-4711", "bot-secret-4712"})
            QVERIFY2(!log.contains(QString::fromLatin1(secret)), secret);
    }

    void moderationNotices()
    {
        // The entries differ in one respect each: the spelling of the action, a number in place of
        // true, missing facts, and an element that is no object.
        peer->route(
            "GET", "/moderation/notices",
            Reply::json(200,
                        R"({"notices":[{"id":"n1","facts":"spam","action":"Report_Outcome","automated":1},)"
                        R"({"id":"n2","action":"report_outcome"},"x",{"id":"n3","facts":"f","automated":true}]})"));
        const ListLoad<ModerationNotice> loaded = await(session().moderation().unreadNotices());
        QVERIFY(!loaded.failed());
        const QList<ModerationNotice> &notices = loaded.items;
        QCOMPARE(notices.size(), 2); // n2 has no facts, "x" is no object
        QCOMPARE(notices[0].id, QStringLiteral("n1"));
        QVERIFY(!notices[0].isReportOutcome()); // compared exactly
        QVERIFY(!notices[0].automated);         // only a real true counts
        // This is n3, the second notice left after the two entries before it were dropped.
        QVERIFY(notices[1].automated);
        fx->app().mode().enterOffgrid();
        const ListLoad<ModerationNotice> offgrid = await(session().moderation().unreadNotices());
        QVERIFY(!offgrid.failed());
        QVERIFY(offgrid.items.isEmpty());
        // The count is still 1, from the first load. So the self-hosted mode returns its empty
        // list without asking, and reports it as a success.
        QCOMPARE(peer->count("GET", "/moderation/notices"), 1);
        testsupport::app().mode().reset();
    }

    void staffKeys_data()
    {
        QTest::addColumn<int>("status"); // 0: transport failure
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QString>("key");
        // Staff actions give a key on success too, and it depends on the direction: the same empty
        // 200 reply is account_banned or account_unbanned by the flag that was passed in.
        QTest::newRow("banned") << 200 << QByteArray("{}") << true << "account_banned";
        QTest::newRow("unbanned") << 200 << QByteArray("{}") << false << "account_unbanned";
        QTest::newRow("403") << 403 << refusal("x") << true << "staff_not_allowed";
        QTest::newRow("404") << 404 << refusal("x") << true << "staff_target_gone";
        // A 409 is explained by its code. Without one, as two rows further down, the cause is
        // unknown and the general action_failed is used.
        QTest::newRow("self") << 409 << refusal("x", "CANNOT_BAN_SELF") << true << "staff_cannot_ban_self";
        QTest::newRow("staff") << 409 << refusal("x", "CANNOT_BAN_STAFF") << true << "staff_cannot_ban_staff";
        QTest::newRow("409 without code") << 409 << refusal("x") << true << "action_failed";
        // A status of 0 is not sent to the client; staffKeys reads it as a sign to drop the
        // connection.
        QTest::newRow("transport") << 0 << QByteArray() << true << "action_failed";
    }
    void staffKeys()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, banned);
        QFETCH(QString, key);
        // The id u/1 holds a slash on purpose. It has to be escaped as %2F, or it would split into
        // two path segments and miss this route.
        peer->route("PATCH", "/admin/users/u%2F1/ban", status ? Reply::json(status, reply) : Reply::drop());
        const StaffResult r = await(session().staff().setUserBan("u/1", banned, "spam"));
        // Callers cannot tell success by an empty key here, since both outcomes carry one; ok is
        // the field to test.
        QCOMPARE(r.ok, status == 200);
        QCOMPARE(r.key, key);
        verifyTranslated(key);
    }

    void staffAccessAndOtherActions()
    {
        peer->route("GET", "/admin/me", Reply::json(403, refusal("no")));
        // The answer has three values: a 403 is a definite no, while the 500 below gives an empty
        // optional, because a server that is down says nothing about the user's rights.
        QCOMPARE(await(session().staff().amIStaff()), std::optional<bool>(false));
        peer->route("GET", "/admin/me", Reply::json(500, refusal("down")));
        QVERIFY(!await(session().staff().amIStaff()).has_value());
        peer->route("POST", "/admin/users/u1/reset-avatar", Reply::json(200, "{}"));
        peer->route("PATCH", "/admin/servers/s1/public-listing-ban", Reply::json(200, "{}"));
        QCOMPARE(await(session().staff().resetAvatar("u1")).key, QStringLiteral("avatar_reset"));
        // The false lifts the ban, so the key is the one for lifting, although the path and method
        // are those of the ban.
        QCOMPARE(await(session().staff().setServerListingBan("s1", false, "ok")).key, QStringLiteral("listing_ban_lifted"));
        // The last two keys are not produced by the calls above; they are looked up here so that
        // their texts are covered as well.
        for (const char *key : {"avatar_reset", "listing_ban_lifted", "listing_banned", "display_name_reset"})
            verifyTranslated(QString::fromLatin1(key));
    }

    void auditPages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure"); // empty: a page
        // The entry "x" is skipped, which leaves one, and an empty next_before means that there is
        // no further page.
        QTest::newRow("page") << 200 << QByteArray(R"({"entries":[{"id":"e1","actor_id":"u1","action":"ban"},"x"],"next_before":""})") << "";
        QTest::newRow("404") << 404 << refusal("x") << "AuditLogFailure.needsUpdate";
        QTest::newRow("403") << 403 << refusal("x") << "AuditLogFailure.forbidden";
        QTest::newRow("500") << 500 << refusal("x") << "AuditLogFailure.failed";
        // An unreadable page with status 200 ends as the same failure as a server error, so
        // callers have one exception type to handle.
        QTest::newRow("entries not a list") << 200 << QByteArray(R"({"entries":{}})") << "AuditLogFailure.failed";
    }
    void auditPages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        peer->route("GET", "/audit-log", Reply::json(status, reply));
        // Both kinds of row pass through this block. A page is accepted if the row names no
        // failure, and an exception has to match the name the row gives, so an exception in the
        // successful row fails on the comparison with the empty text.
        try {
            const AuditPage page = await(session().auditLog().fetchPage(target(), QString()));
            QVERIFY(failure.isEmpty());
            QCOMPARE(page.entries().size(), 1);
            QVERIFY(!page.nextBefore());
        } catch (const AuditLogException &e) {
            QCOMPARE(toString(e.failure), failure);
            verifyTranslated(auditLogFailureKey(e.failure));
        }
        // The first page is asked for with an empty cursor, which leaves "before" out of the query
        // altogether.
        QCOMPARE(peer->requests("GET", "/audit-log").first().query, QStringLiteral("limit=50"));
        try {
            // Repeats the call with a cursor, for the sake of the query checked below. The result
            // is not looked at, and an exception is accepted in the rows that expect a failure.
            await(session().auditLog().fetchPage(target(), QStringLiteral("c1")));
        } catch (const AuditLogException &) {
            QVERIFY(!failure.isEmpty());
        }
        QCOMPARE(peer->requests("GET", "/audit-log").last().query, QStringLiteral("limit=50&before=c1"));
    }
};

VEBRIN_TEST(TestCommunityKeys)
#include "community_keys_test.moc"
