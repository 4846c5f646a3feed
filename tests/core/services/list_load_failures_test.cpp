// The list loads against a scripted server that fails: the server list, the member list, message
// search and the invite list each answer a failed load (never an empty list passing for a loaded
// one) on an error status and on a time-out, and a failure is described by kind with a translated
// line.
#include <QtTest>

#include "await.h"
#include "failure_kind.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/server_service.h"
#include "core/services/messaging/message_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {
constexpr auto kShortListLimit = 150ms; // the request time limit of these tests

// Selects the load in both routeOf and run. In both, invites leaves the switch and is handled by
// the code after it, so a new value without its own case would be treated as the invite list.
enum class LoadListLoadFailures { servers, members, search, invites };

// The four loads return different result types; run() reduces them to this one, so a single test
// body can judge them all. No failure means that the load succeeded.
struct AnswerListLoadFailures
{
    qsizetype count = 0;
    std::optional<RequestFailure> failure;
};

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// be done at global scope.
Q_DECLARE_METATYPE(LoadListLoadFailures)

class TestListLoadFailures : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SessionContext &session() { return fx->session(); }
    // Names server s1 on the scripted peer, the same server that init() gives a route for.
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

    // The route of a load and a reply holding one item.
    static std::pair<QString, QByteArray> routeOf(LoadListLoadFailures load)
    {
        // Each success body holds exactly one item, so a count of 1 proves that the reply was read
        // and cannot be confused with the 0 of a failed load.
        switch (load) {
        case LoadListLoadFailures::servers:
            return {"/me/servers", R"({"servers":[{"server":{"id":"s1"}}]})"};
        case LoadListLoadFailures::members:
            return {"/members", R"({"members":[{"id":"m1","user_id":"u1"}]})"};
        // The channel in the path and the word in the message are those that run() searches for.
        case LoadListLoadFailures::search:
            return {"/channels/c1/messages/search",
                    R"({"messages":[{"id":"m1","channel_id":"c1","author_id":"u1","content":"tea",)"
                    R"("created_at":"2026-01-01T00:00:00Z"}],"has_more":false})"};
        case LoadListLoadFailures::invites:
            break;
        }
        return {"/invites", R"({"invites":[{"id":"i1","code":"abc"}]})"};
    }

    // Runs the chosen load to its end and keeps the item count and the failure. Nothing is caught
    // here, so a load that threw instead of returning its failure would fail the test.
    AnswerListLoadFailures run(LoadListLoadFailures load)
    {
        switch (load) {
        case LoadListLoadFailures::servers: {
            const ListLoad<Server> r = await(session().servers().loadServers());
            return {r.items.size(), r.failure};
        }
        case LoadListLoadFailures::members: {
            const ListLoad<Member> r = await(session().members().loadMembers(target()));
            return {r.items.size(), r.failure};
        }
        case LoadListLoadFailures::search: {
            // One channel is searched, which should give one request; loadsSayTheyFailed relies on
            // that when it counts the requests. The target carries just the peer's address,
            // without a server id.
            const ServerSearch r = await(session().messages().searchServerMessages(
                CommunityTarget::atUrl(peer->baseUrl()), {QStringLiteral("c1")}, QStringLiteral("tea")));
            return {r.hits.size(), r.failure};
        }
        case LoadListLoadFailures::invites:
            break;
        }
        const ListLoad<Invite> r = await(session().moderation().listInvites(target()));
        return {r.items.size(), r.failure};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        // Makes the peer the current community server, so requests that follow the current address
        // reach the script too.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        // Supporting answers for user u1, who appears in the member and message bodies, and for
        // server s1. They succeed in every row, so the route under test is the one that fails.
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[{"id":"u1","username":"ann"}]})"));
        peer->route("GET", "/servers/s1", Reply::json(200, R"({"id":"s1","owner_id":"u1"})"));
    }
    void cleanup() { stopPeerSession(); }

    void loadsSayTheyFailed_data()
    {
        QTest::addColumn<LoadListLoadFailures>("load");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("kind");
        const QList<std::pair<const char *, LoadListLoadFailures>> loads = {{"server list", LoadListLoadFailures::servers},
                                                            {"member list", LoadListLoadFailures::members},
                                                            {"message search", LoadListLoadFailures::search},
                                                            {"invite list", LoadListLoadFailures::invites}};
        // Three rows for each of the four loads, twelve in all: an answer, a refusal and silence.
        for (const auto &[name, load] : loads) {
            QTest::addRow("%s: 200", name) << load << 200 << "loaded";
            QTest::addRow("%s: 500", name) << load << 500 << "refused 500";
            QTest::addRow("%s: time-out", name) << load << 0 << "timed out";
        }
    }
    void loadsSayTheyFailed()
    {
        QFETCH(LoadListLoadFailures, load);
        QFETCH(int, status);
        QFETCH(QString, kind);
        // Only a peer that never answers meets the short time limit: a real answer never races it.
        if (status == 0) {
            // The limit is set on the core client and on the client for the peer's address, so it
            // holds whichever of the two a load goes through. It is scaled for slow machines.
            session().api().coreApi->setRequestTimeout(testsupport::scaled(kShortListLimit));
            session()
                .api()
                .clientFor(CommunityTarget::atUrl(peer->baseUrl()))
                ->setRequestTimeout(testsupport::scaled(kShortListLimit));
        }
        const auto [path, body] = routeOf(load);
        // The route must be in place before run() sends the request. A status of 0 is never sent;
        // it picks the reply that stays silent.
        peer->route("GET", path,
                    status == 0     ? Reply::noAnswer()
                    : status == 200 ? Reply::json(200, body)
                                    : Reply::json(status, R"({"error":"down"})"));
        const AnswerListLoadFailures answer = run(load);
        QCOMPARE(testsupport::failureKind(answer.failure), kind);
        // A failed load must bring no items, and a successful one exactly the item of its body.
        QCOMPARE(answer.count, qsizetype(answer.failure ? 0 : 1));
        // One request in every row: neither an error status nor a time-out may lead to a silent
        // retry.
        QCOMPARE(peer->count("GET", path), 1);
        if (answer.failure) {
            QVERIFY(!answer.failure->text().isEmpty());
            // Text equal to its key would mean that the lookup had found no translation.
            QVERIFY(answer.failure->text() != answer.failure->textKey()); // a text of the tables
        }
    }

    void failuresAreDescribedByKind_data()
    {
        QTest::addColumn<int>("thrown"); // 0 refusal, 1 time-out, 2 transport, 3 other
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("log");
        // The log line carries the status and the server's message but not the code NOPE, which is
        // checked separately on the failure.
        QTest::newRow("refusal") << 0 << "refused 403"
                                 << "request_failed_refused"
                                 << "API error 403: no";
        // This row and the next both start from a NetworkException and differ in the message
        // alone, so the wording "Request timed out" is what makes it a time-out. Changing that
        // text where it is thrown would change the kind.
        QTest::newRow("time-out") << 1 << "timed out"
                                  << "request_failed_timed_out"
                                  << "Network error: Request timed out";
        QTest::newRow("transport") << 2 << "unreachable"
                                   << "request_failed_unreachable"
                                   << "Network error: Request failed: Connection refused";
        // An exception that is neither an API nor a network error is reported as an unreadable
        // answer.
        QTest::newRow("other") << 3 << "unreadable"
                               << "request_failed_unreadable"
                               << "Error: type error";
    }
    void failuresAreDescribedByKind()
    {
        QFETCH(int, thrown);
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, log);
        // Built directly rather than thrown and caught, so describeFailure gets the exception in
        // the form a catch block would pass on.
        std::exception_ptr error;
        switch (thrown) {
        case 0:
            error = std::make_exception_ptr(ApiException(403, QStringLiteral("no"), QStringLiteral("NOPE")));
            break;
        case 1:
            error = std::make_exception_ptr(NetworkException(QStringLiteral("Request timed out")));
            break;
        case 2:
            error = std::make_exception_ptr(NetworkException(QStringLiteral("Request failed: Connection refused")));
            break;
        default:
            error = std::make_exception_ptr(std::runtime_error("type error"));
        }
        const RequestFailure failure = describeFailure(error);
        QCOMPARE(testsupport::failureKind(failure), kind);
        QCOMPARE(failure.textKey(), key);
        // Compared with the translation of the key, not with fixed wording, so the tables can be
        // reworded without touching this test.
        QCOMPARE(failure.text(), i18n::tr(key));
        QCOMPARE(failure.logText(), log);
        // Status and code belong to a server's refusal; the three other kinds must leave the
        // refusal empty.
        QCOMPARE(failure.refusal.has_value(), thrown == 0);
        if (thrown == 0) {
            QVERIFY(failure.isRefusal(403));
            QCOMPARE(failure.code.value_or(QString()), QStringLiteral("NOPE"));
        }
    }
};

VEBRIN_TEST(TestListLoadFailures)
#include "list_load_failures_test.moc"
