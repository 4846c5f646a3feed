// The local service's invites, spam limit, join-link look-up and server-list news, each route
// by the owner, an administrator, a holder of the bit, a member without it and a non-member, and
// each bound at and past its edge; and the self-hosted server's sign-up by its registration mode.
#include <QSslConfiguration>

#include "core/api/trust_store.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// Reads a text field, an id unless told otherwise. A missing field gives an empty string instead
// of an error, so a failed request shows up later, in the path or comparison built from it.
QString idIn(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Ada owns the server; Adam holds administrator, Hal the bit a case names, Pat nothing beyond the
// default role (which here grants no invite bit); Sol is no member.
struct Crew
{
    // Builds the server in a fixed order: accounts, server, joining, the cut-down default role,
    // then the extra roles. Nothing is checked on the way, so a step that fails shows only in the
    // test that uses the crew.
    Crew(ServiceFixture &fx, qint64 halBits) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        adam = fx.signUp(QStringLiteral("adam"));
        hal = fx.signUp(QStringLiteral("hal"));
        pat = fx.signUp(QStringLiteral("pat"));
        sol = fx.signUp(QStringLiteral("sol"));
        id = idIn(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access)
                      .body["server"]);
        // Has to be set before the first call(), which puts it in front of each path.
        api = fx.service->communityUrl(id);
        // Made without a use limit, since three members join with it. It is also the one invite
        // that whoListsInvites() counts.
        const QString code = idIn(call("POST", "/invites", Json::object(), ada).body, "code");
        for (const Account *who : {&adam, &hal, &pat})
            call("POST", "/members/join", Json{{"code", code}}, *who);
        // The default role grants only reading and writing here.
        const Raw roles = call("GET", "/roles", std::nullopt, ada);
        // The default role is found by its flag, not by its name. Without this change its own bits
        // could let Pat pass where a row expects a refusal.
        for (const Json &role : roles.body["roles"])
            if (role.value("is_default", false))
                call("PATCH", QStringLiteral("/roles/") + idIn(role), Json{{"permissions", 0x3}}, ada);
        give(adam, 0x40);
        // With 0 no role is made, and Hal is then a plain member like Pat.
        if (halBits)
            give(hal, halBits);
    }
    // One request to this server's own routes, signed with the token of `who`; the path is
    // relative to the server's address.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // Makes a new role for each call, all under the same name, and assigns it as the owner. The
    // bits come on top of the default role's 0x3.
    void give(const Account &who, qint64 bits)
    {
        const QString role = idIn(call("POST", "/roles", Json{{"name", "crew"}, {"permissions", bits}}, ada).body);
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), role), Json::object(), ada);
    }
    // Turns the name in a data row into an account. An unknown name gives Sol, the non-member, so
    // the names in the rows must match those signed up above.
    const Account &byName(const QString &name) const
    {
        for (const Account *a : {&ada, &adam, &hal, &pat, &sol})
            if (a->username == name)
                return *a;
        return sol;
    }
    // Only a reference: the fixture must be declared before the crew and outlive it.
    ServiceFixture &fx;
    Account ada, adam, hal, pat, sol;
    QString id, api;
};
} // namespace

// The permission tests are tables: a _data function lists who asks, with which bits and what
// should come back, and the test of the same name runs once per row. Each run starts its own
// service and, except for the self-hosted sign-up, a new Crew in it, so no role, invite or message
// count carries over from one row to the next.
class TestLocalSvcServerModeration : public QObject
{
    Q_OBJECT
    QSslConfiguration originalDefault;

private Q_SLOTS:
    void initTestCase()
    {
        // Saved before the pinning is installed and set again after each test or row by cleanup().
        originalDefault = QSslConfiguration::defaultConfiguration();
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }
    void cleanup() { QSslConfiguration::setDefaultConfiguration(originalDefault); }

    void whoListsInvites_data()
    {
        QTest::addColumn<QString>("who");
        // The values in the rows must have exactly the column's type, hence 0LL and not 0, which
        // would be an int.
        QTest::addColumn<qint64>("halBits");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("listed"); // of the owner's one invite
        QTest::newRow("owner") << "ada" << 0LL << 200 << 1;
        QTest::newRow("administrator") << "adam" << 0LL << 200 << 1;
        // Hal made no invite himself, so the list is allowed but empty: 200 with 0 entries, not a
        // refusal.
        QTest::newRow("create invites: own only") << "hal" << 0x1000LL << 200 << 0;
        QTest::newRow("manage members") << "hal" << 0x20LL << 200 << 1;
        QTest::newRow("manage server") << "hal" << 0x800LL << 200 << 1;
        // Shows that holding some bit is not enough; it has to be one of the three above.
        QTest::newRow("another bit") << "hal" << 0x10LL << 403 << 0;
        QTest::newRow("member without a bit") << "pat" << 0LL << 403 << 0;
        QTest::newRow("not a member") << "sol" << 0LL << 403 << 0;
    }
    void whoListsInvites()
    {
        QFETCH(QString, who);
        QFETCH(qint64, halBits);
        QFETCH(int, status);
        QFETCH(int, listed);
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, halBits);
        const Raw answer = c.call("GET", "/invites", std::nullopt, c.byName(who));
        QCOMPARE(answer.status, status);
        // A refusal carries no list to count, so `listed` matters only in the rows that expect
        // 200.
        if (status == 200)
            QCOMPARE(answer.body["invites"].size(), std::size_t(listed));
    }

    void whoDeletesInvites_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<qint64>("halBits");
        QTest::addColumn<bool>("ownInvite"); // the caller made the invite it deletes
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << "ada" << 0LL << false << 200;
        QTest::newRow("administrator") << "adam" << 0LL << false << 200;
        QTest::newRow("manage members") << "hal" << 0x20LL << false << 200;
        // The same bit is enough to list the invites in whoListsInvites(), but not to delete one.
        QTest::newRow("manage server is not enough") << "hal" << 0x800LL << false << 403;
        // This row and the next differ only in who made the invite: the bit covers one's own and
        // no other.
        QTest::newRow("creator with create invites") << "hal" << 0x1000LL << true << 200;
        QTest::newRow("create invites, another's") << "hal" << 0x1000LL << false << 403;
        QTest::newRow("member without a bit") << "pat" << 0LL << false << 403;
        QTest::newRow("not a member") << "sol" << 0LL << false << 403;
    }
    void whoDeletesInvites()
    {
        QFETCH(QString, who);
        QFETCH(qint64, halBits);
        QFETCH(bool, ownInvite);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, halBits);
        const Account &caller = c.byName(who);
        // Made by the caller or by Ada, as the row says. The 201 below means that a row with its
        // own invite needs a caller who may create one.
        const Raw made = c.call("POST", "/invites", Json{{"max_uses", 1}}, ownInvite ? caller : c.ada);
        QCOMPARE(made.status, 201);
        const QString path = QStringLiteral("/invites/") + idIn(made.body);
        QCOMPARE(c.call("DELETE", path, std::nullopt, caller).status, status);
        // Looks at the effect and not just the answer: after a permitted deletion Ada finds
        // nothing (404), after a refused one the invite is still there for her to delete (200).
        const Raw again = c.call("DELETE", path, std::nullopt, c.ada);
        QCOMPARE(again.status, status == 200 ? 404 : 200);
    }

    void oneUseInvite()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, 0);
        const Account newcomer = fx.signUp(QStringLiteral("newcomer"));
        const Account late = fx.signUp(QStringLiteral("late"));
        // One use, and two accounts that try it: the newcomer spends it, and the late one must be
        // turned away.
        const QString code = idIn(c.call("POST", "/invites", Json{{"max_uses", 1}}, c.ada).body, "code");
        QCOMPARE(c.call("POST", "/members/join", Json{{"code", code}}, newcomer).status, 200);
        // Any refusal will do; the exact status is left open.
        QVERIFY(c.call("POST", "/members/join", Json{{"code", code}}, late).status >= 400);
    }

    void spamLimit_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<qint64>("halBits");
        QTest::addColumn<int>("limit"); // 0: the default (no limit)
        QTest::addColumn<bool>("timedOut");
        // With no limit set, the sixth message within the minute goes through like the first five.
        QTest::newRow("off by default") << "pat" << 0LL << 0 << false;
        QTest::newRow("member without a bit") << "pat" << 0LL << 5 << true;
        // The bit for creating invites does not exempt its holder, unlike the three moderation
        // bits in the rows after it.
        QTest::newRow("another bit") << "hal" << 0x1000LL << 5 << true;
        QTest::newRow("manage messages") << "hal" << 0x4LL << 5 << false;
        QTest::newRow("manage members") << "hal" << 0x20LL << 5 << false;
        QTest::newRow("timeout members") << "hal" << 0x40000LL << 5 << false;
        QTest::newRow("administrator") << "adam" << 0LL << 5 << false;
        QTest::newRow("owner") << "ada" << 0LL << 5 << false;
    }
    void spamLimit()
    {
        QFETCH(QString, who);
        QFETCH(qint64, halBits);
        QFETCH(int, limit);
        QFETCH(bool, timedOut);
        ServiceFixture fx;
        QVERIFY(fx.started);
        // Reading and writing are added to Hal's role, so 0x1000 becomes 0x1003. In the rows about
        // others he gets a role with just 0x3, which changes nothing for them.
        Crew c(fx, halBits | 0x3);
        // Left out when the limit is 0, so that row tests a server whose settings were never
        // touched.
        if (limit)
            QCOMPARE(c.call("PATCH", "/settings", Json{{"spam_max_messages_per_minute", limit}, {"spam_timeout_seconds", 60}},
                            c.ada)
                         .status,
                     200);
        const QString general = QStringLiteral("/channels/%1/messages")
                                    .arg(idIn(c.call("GET", "/channels", std::nullopt, c.ada).body["channels"][0]));
        const Account &caller = c.byName(who);
        // Five messages are exactly the limit of 5 and still pass; the sixth is the first one past
        // it.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(c.call("POST", general, Json{{"content", "tea"}}, caller).status, 201);
        const Raw sixth = c.call("POST", general, Json{{"content", "tea"}}, caller);
        QCOMPARE(sixth.status, timedOut ? 403 : 201);
        if (timedOut) {
            // The code tells a timeout from a missing permission, which is a 403 as well.
            QCOMPARE(idIn(sixth.body, "code"), QStringLiteral("timed_out"));
            *fx.clock.shiftMs += 61 * 1000; // the timeout of 60 s is over, and the minute too
            // The clock was moved on by 61 s, so the first message after the timeout is not
            // refused for the earlier ones.
            QCOMPARE(c.call("POST", general, Json{{"content", "tea"}}, caller).status, 201);
        }
    }

    void joinLinkByStoredSlug()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, 0);
        // The look-up lies on the central address, not under the server's own routes, since the
        // caller does not know the server's id yet.
        const QString j = fx.base() + QStringLiteral("/j/");
        // A private server without a chosen address is not found by its name.
        QCOMPARE(request("GET", j + QStringLiteral("tea-room")).status, 404);
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/servers/") + c.id, Json{{"slug", "cups"}}, c.ada.access)
                     .status,
                 200);
        // Asked for as "Cups" though stored as "cups": the case does not matter, and the answer
        // gives the stored form.
        const Raw found = request("GET", j + QStringLiteral("Cups"), std::nullopt, c.pat.access); // a member
        QCOMPARE(found.status, 200);
        QCOMPARE(idIn(found.body, "server_id"), c.id);
        QCOMPARE(idIn(found.body, "slug"), QStringLiteral("cups"));
        QCOMPARE(request("GET", j + QStringLiteral("tea-room")).status, 404);
        // The start of an address is no match; it has to be the whole of it.
        QCOMPARE(request("GET", j + QStringLiteral("cup")).status, 404);
    }

    void membersHearSettingsRenames()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, 0);
        RawCoreSocket patCore(fx.service->port(), c.pat.access);
        RawCoreSocket solCore(fx.service->port(), c.sol.access);
        // Both sockets must be connected before the changes, otherwise Sol's silence would prove
        // nothing.
        QVERIFY(patCore.ready() && solCore.ready());
        // A setting other than the name comes first; across both changes, the test waits for a
        // single servers_changed.
        QCOMPARE(c.call("PATCH", "/settings", Json{{"spam_timeout_seconds", 600}}, c.ada).status, 200);
        QCOMPARE(c.call("PATCH", "/settings", Json{{"server_name", "Tea house"}}, c.ada).status, 200);
        QVERIFY(spinUntil([&] { return patCore.ofType("servers_changed").size() == 1; }));
        // Checked once Pat's event has arrived, so the news has already gone out to the members by
        // then.
        QVERIFY(solCore.ofType("servers_changed").isEmpty());
    }

    void memberListMarksTheOwner()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Crew c(fx, 0);
        // Asked by Pat, who has no extra bit: the list is open to a plain member.
        const Raw members = c.call("GET", "/members", std::nullopt, c.pat);
        QCOMPARE(members.status, 200);
        const QString adaId = fx.userId(c.ada);
        int owners = 0;
        for (const Json &m : members.body["members"]) {
            const bool isAda = idIn(m, "user_id") == adaId;
            // Adam is listed as "member" too: the administrator bit of his role does not change
            // this field.
            QCOMPARE(idIn(m, "role"), isAda ? QStringLiteral("owner") : QStringLiteral("member"));
            owners += isAda ? 1 : 0;
        }
        // Also fails on an empty list, where the loop would have checked nothing.
        QCOMPARE(owners, 1);
    }

    void selfHostedSignUpFollowsTheMode_data()
    {
        // The rows pair the mode with an invite or none. A server whose mode was never set must
        // act like "invite", so the first two rows mirror that mode.
        QTest::addColumn<QString>("mode"); // empty: never set
        QTest::addColumn<bool>("withInvite");
        QTest::addColumn<int>("status");
        QTest::newRow("default, no invite") << "" << false << 403;
        QTest::newRow("default, invite") << "" << true << 201;
        QTest::newRow("invite, no invite") << "invite" << false << 403;
        QTest::newRow("open, no invite") << "open" << false << 201;
        QTest::newRow("open, invite") << "open" << true << 201;
        // The invite is valid, and closed still refuses it: the mode goes before the code.
        QTest::newRow("closed, invite") << "closed" << true << 403;
    }
    void selfHostedSignUpFollowsTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, withInvite);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const QString base = fx.service->tlsBaseUrl();
        QVERIFY(await(testsupport::app().trustStore().pin(QStringLiteral("127.0.0.1:%1").arg(fx.service->tlsPort()),
                                                             TrustStore::digestOf(fx.service->certificate()))));
        // The claim comes first, because both the invite and the mode need the owner's token.
        const Raw owner = request("POST", base + QStringLiteral("/auth/register"),
                                  Json{{"username", "owner"},
                                       {"password", "a long password"},
                                       {"claim_token", fx.service->claimToken()}});
        QCOMPARE(owner.status, 201);
        const QString token = idIn(owner.body, "access_token");
        // Made before the mode is changed, so the closed row also holds a real code and is refused
        // for the mode alone.
        const QString code = idIn(request("POST", base + QStringLiteral("/invites"), Json::object(), token).body, "code");
        if (!mode.isEmpty())
            QCOMPARE(request("PATCH", base + QStringLiteral("/settings"), Json{{"registration_mode", mode}}, token).status,
                     200);
        // Sent without a token: someone who has no account yet can read which mode applies.
        const Raw info = request("GET", base + QStringLiteral("/info"));
        QCOMPARE(idIn(info.body, "registration_mode"), mode.isEmpty() ? QStringLiteral("invite") : mode);
        Json body{{"username", "newcomer"}, {"password", "a long password"}};
        // Sent only in the rows that ask for it; without the field the request is a sign-up with
        // no invite at all, not one with an empty code.
        if (withInvite)
            body["invite_code"] = code.toStdString();
        QCOMPARE(request("POST", base + QStringLiteral("/auth/register"), body).status, status);
    }
};

VEBRIN_TEST(TestLocalSvcServerModeration)
#include "server_moderation_test.moc"
