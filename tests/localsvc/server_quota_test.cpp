// The local service's server limits: free servers come without a token and stop at three, with
// "/me/server-quota" counting them; a self-hosted registration gets its token; and a community at
// its member limit refuses a join with 403 "member_limit_reached" and the limit.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// Two independent tests, each with its own ServiceFixture, so accounts, server counts and the
// member limit start fresh. The first reads the quota before and after creating servers, so the
// order of its requests is what it proves: the self-hosted server comes first and must leave the
// free count alone. The second opens one free server, hands its invite code to two further
// accounts and changes the member limit on the running service between the joins.
class TestLocalSvcServerQuota : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freeServersAndTokens()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString quotaUrl = fx.base() + QStringLiteral("/me/server-quota");
        // The expected Json stands in its own parentheses because QCOMPARE is a macro: commas
        // inside bare braces would split it into extra arguments.
        QCOMPARE(request("GET", quotaUrl, std::nullopt, ada.access).body["free"],
                 (Json{{"used", 0}, {"max", 3}, {"can_create", true}}));
        // The quota belongs to an account, so a request without a bearer token gets 401 rather
        // than an empty quota.
        QCOMPARE(request("GET", quotaUrl).status, 401);

        // A self-hosted registration gets a token and does not count as a free server.
        const Raw selfHosted = request("POST", fx.base() + QStringLiteral("/servers"),
                                       Json{{"name", "Own"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        QCOMPARE(selfHosted.status, 201);
        QVERIFY(selfHosted.body["token"].is_string() && !selfHosted.body["token"].get<std::string>().empty());
        // All three must succeed although the account already owns the self-hosted server; if that
        // one counted, the third pass would be the fourth server and fail.
        for (int i = 0; i < 3; ++i) {
            const Raw free = request("POST", fx.base() + QStringLiteral("/servers"),
                                     Json{{"name", "Free"}, {"tier", "free"}}, ada.access);
            QCOMPARE(free.status, 201);
            // The key itself must be absent; an empty or null token would fail here.
            QVERIFY(!free.body.contains("token"));
            QVERIFY(free.body["server"]["id"].is_string());
        }
        QCOMPARE(request("GET", quotaUrl, std::nullopt, ada.access).body["free"],
                 (Json{{"used", 3}, {"max", 3}, {"can_create", false}}));
        const Raw fourth = request("POST", fx.base() + QStringLiteral("/servers"),
                                   Json{{"name", "Free"}, {"tier", "free"}}, ada.access);
        QCOMPARE(fourth.status, 403);
        QCOMPARE(fourth.body["code"], Json("FREE_TIER_LIMIT_REACHED"));
    }

    void memberLimitRefusesJoins()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account cy = fx.signUp(QStringLiteral("cyra"));
        const Raw made = request("POST", fx.base() + QStringLiteral("/servers"),
                                 Json{{"name", "Den"}, {"tier", "free"}}, ada.access);
        const QString apiUrl = *json::text(made.body["server"]["api_url"]);
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access);
        const std::string code = invite.body["code"].get<std::string>();
        // The owner counts as a member: ada is the first and bob the second, so bob still fits
        // under 2 and the third account is refused.
        fx.service->setMemberLimit(2);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status,
                 200);
        const Raw full = request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, cy.access);
        QCOMPARE(full.status, 403);
        QCOMPARE(full.body["error"], Json("member_limit_reached"));
        QCOMPARE(full.body["limit"], Json(2));
        // The refused join used nothing of the invite.
        const Raw invites = request("GET", apiUrl + QStringLiteral("/invites"), std::nullopt, ada.access);
        // The search runs over the compact dump, which has no space after the colon, so the text
        // must match exactly. One use is bob's join. On failure the whole list is printed.
        QVERIFY2(invites.body.dump().find("\"uses\":1") != std::string::npos, invites.body.dump().c_str());
        // A limit of 0 means no limit. The same account then joins with the same code, so the
        // earlier refusal left both usable.
        fx.service->setMemberLimit(0);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, cy.access).status,
                 200);
    }
};

VEBRIN_TEST(TestLocalSvcServerQuota)
#include "server_quota_test.moc"
