// A full server's refusal as a join outcome with its member limit, and the free-server quota as
// the central service answers it (and fails to).
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/server_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// One peer plays both the central service and the community server: init signs the session in and
// makes the peer's address the current community. QtTest runs init and cleanup around every data
// row, so each row works on a session of its own.
class TestJoinFullAndQuota : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A failed QVERIFY returns from init, so the lines below do not use fx or peer when the
        // session did not start.
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
    }
    void cleanup() { stopPeerSession(); }

    void fullServerCarriesItsLimit_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("limit"); // -1: none
        QTest::newRow("integer") << QByteArray(R"({"error":"member_limit_reached","limit":50})") << 50;
        // A numeric string counts as a limit once its blanks are dropped: " 25 " gives 25.
        QTest::newRow("text") << QByteArray(R"({"error":"member_limit_reached","limit":" 25 "})") << 25;
        QTest::newRow("absent") << QByteArray(R"({"error":"member_limit_reached"})") << -1;
        QTest::newRow("not a number") << QByteArray(R"({"error":"member_limit_reached","limit":"lots"})") << -1;
        // A fraction is discarded, not rounded: 2.5 gives no limit instead of 2 or 3. The join
        // still ends as full, as in the other rows.
        QTest::newRow("real") << QByteArray(R"({"error":"member_limit_reached","limit":2.5})") << -1;
        // 99999999999 is above the largest 32-bit int, 2147483647, so it must give no limit and
        // not a wrapped number.
        QTest::newRow("beyond int") << QByteArray(R"({"error":"member_limit_reached","limit":99999999999})") << -1;
    }
    void fullServerCarriesItsLimit()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, limit);
        // joinServer looks up the invite first to learn the server id and API address. Pointing
        // api_url at the peer brings the join request that follows back here.
        peer->route(
            "GET", "/invites/abc",
            Reply::json(200, json::dump(Json{{"server_id", "s1"}, {"api_url", peer->baseUrl().toStdString()}})));
        peer->route("POST", "/members/join", Reply::json(403, body));
        const JoinResult r = await(fx->session().invites().joinServer(QStringLiteral("abc")));
        QCOMPARE(toString(r.kind), QStringLiteral("JoinFull"));
        QCOMPARE(r.limit.value_or(-1), limit);
        QCOMPARE(peer->count("POST", "/me/servers/s1"), 0); // a refused join is not added to the list
    }

    void otherRefusalsAreNotFull()
    {
        // Only the exact error names a full server; a 403 with other words stays a plain failure.
        const JoinResult r = joinResultFromApiException(
            ApiException(403, QStringLiteral("Member_Limit_Reached"), std::nullopt, std::nullopt, Json{{"limit", 3}}));
        QCOMPARE(toString(r.kind), QStringLiteral("JoinFailed"));
        // Here the text is exact but the status is 400, so the full outcome needs both the 403 and
        // the exact text.
        const JoinResult notForbidden = joinResultFromApiException(
            ApiException(400, QStringLiteral("member_limit_reached"), std::nullopt, std::nullopt, Json{{"limit", 3}}));
        QCOMPARE(toString(notForbidden.kind), QStringLiteral("JoinFailed"));
    }

    void quotaReadsTheFreeObject_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("canCreate");
        QTest::newRow("can create") << 200
                                    << QByteArray(R"({"free":{"used":1,"max":3,"can_create":true},"member_cap":100})")
                                    << true << 1 << 3 << true;
        QTest::newRow("limit reached") << 200 << QByteArray(R"({"free":{"used":3,"max":3,"can_create":false}})") << true
                                       << 3 << 3 << false;
        // An empty free object is still an answer: missing counts read as 0 and a missing flag as
        // false.
        QTest::newRow("missing keys") << 200 << QByteArray(R"({"free":{}})") << true << 0 << 0 << false;
        // Counts may come as text, so "2" reads as 2, but the flag must be a real true: "yes"
        // leaves creation off.
        QTest::newRow("can_create not true")
            << 200 << QByteArray(R"({"free":{"used":"2","max":3,"can_create":"yes"}})") << true << 2 << 3 << false;
        // Without a free object there is no quota at all, which callers can tell apart from a
        // quota of zeros.
        QTest::newRow("no free object") << 200 << QByteArray(R"({"paid":{}})") << false << 0 << 0 << false;
        QTest::newRow("free not an object") << 200 << QByteArray(R"({"free":[1,2]})") << false << 0 << 0 << false;
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"boom"})") << false << 0 << 0 << false;
    }
    void quotaReadsTheFreeObject()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        peer->route("GET", "/me/server-quota", Reply::json(status, body));
        const std::optional<FreeTierQuota> quota = await(fx->session().servers().loadFreeTierQuota());
        QCOMPARE(quota.has_value(), answered);
        // Nothing more to compare, and dereferencing the empty optional below would be undefined.
        if (!answered)
            return;
        QFETCH(int, used);
        QFETCH(int, max);
        QFETCH(bool, canCreate);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(*quota, (FreeTierQuota{used, max, canCreate}));
    }
};

VEBRIN_TEST(TestJoinFullAndQuota)
#include "community_quota_test.moc"
