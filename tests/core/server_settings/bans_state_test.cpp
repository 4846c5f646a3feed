// A server's bans: a failed reload keeps the list and says so, an unban reloads only when the
// server lifted the ban, and what a ban row shows of its time and reason.
#include <QtTest>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/server_settings/bans_state.h"
#include "interleave.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace server_settings;

// Each test has its own peer and a state for the community s1. The list is loaded only when a test
// calls reload(), so the request counts start from zero.
class TestBansState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<BansState> state;

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        state = std::make_unique<BansState>(fx->session().moderation(), CommunityTarget::atUrl(peer->baseUrl(), "s1"));
        // The default answer is a single ban. A test that needs a failure or another list routes
        // over it.
        peer->route(
            "GET", "/bans",
            Reply::json(
                200, R"({"bans":[{"id":"b1","user_id":"u1","banned_by":"ada","created_at":"2026-03-04T10:00:00Z"}]})"));
    }
    void cleanup()
    {
        // The state was built on the session's moderation part, so it is released before the
        // session stops.
        state.reset();
        stopPeerSession();
    }

    void aFailedReloadKeepsTheList()
    {
        await(state->reload());
        QCOMPARE(state->bans()->size(), 1);
        QCOMPARE(state->bans()->first().bannedBy(), QStringLiteral("ada"));
        peer->route("GET", "/bans", Reply::json(500, R"({"error":"down"})"));
        await(state->reload());
        // The failure is reported beside the kept list, not in place of it: loadFailed() is true
        // while bans() still holds the one ban of the first load.
        QVERIFY(state->loadFailed());
        QCOMPARE(state->bans()->size(), 1);
    }

    void aFirstFailedLoadHoldsNoList()
    {
        peer->route("GET", "/bans", Reply::json(403, R"({"error":"no"})"));
        await(state->reload());
        // No list differs from an empty one: after a failed first load bans() holds nothing, so a
        // view cannot mistake the failure for a server without bans. Loading has ended as well.
        QVERIFY(state->loadFailed() && !state->bans() && !state->isLoading());
    }

    // Two reloads overlap: whichever answers last, the list is the newer reload's. Steps: 'a' the
    // older reload starts, 'b' the newer, 'A' and 'B' their answers come.
    void overlappingReloadsKeepTheNewer_data()
    {
        testsupport::addInterleaveColumn();
        // Here the older answer comes while the newer reload is still on its way, and must not
        // stand as the final list.
        QTest::newRow("answered in order") << "a b A B";
        // Here the newer list is already in place when the older answer comes, and must not be
        // overwritten by it.
        QTest::newRow("answered in reverse") << "a b B A";
    }
    void overlappingReloadsKeepTheNewer()
    {
        QFETCH(QString, order);
        // Both lists hold the same ban and differ only in banned_by, so that field tells which
        // reload the final list came from.
        const auto list = [](const char *by) {
            const Json ban{{"id", "b1"}, {"user_id", "u1"}, {"banned_by", by}, {"created_at", "2026-03-04T10:00:00Z"}};
            return QByteArray::fromStdString(Json{{"bans", Json::array({ban})}}.dump());
        };
        auto older = std::make_shared<testpeer::Gate>();
        auto newer = std::make_shared<testpeer::Gate>();
        // The replies are used up in the order they are routed: the first request gets the one
        // behind the older gate, the second the one behind the newer.
        peer->routeOnce("GET", "/bans", Reply::json(200, list("old")).heldBy(older));
        peer->routeOnce("GET", "/bans", Reply::json(200, list("new")).heldBy(newer));
        // The tasks are created inside the steps, so they start out empty; the order column has to
        // run 'a' before 'A' and 'b' before 'B'.
        std::optional<QCoro::Task<>> first, second;
        QVERIFY(testsupport::interleave(order, {
                                                   {'a',
                                                    [&] {
                                                        first = state->reload();
                                                        // Waits until the request is at the peer. Without
                                                        // this the second reload could arrive first and take
                                                        // the older reply, which would swap the two lists.
                                                        QVERIFY(peer->waitForRequests("GET", "/bans", 1));
                                                    }},
                                                   {'b',
                                                    [&] {
                                                        second = state->reload();
                                                        QVERIFY(peer->waitForRequests("GET", "/bans", 2));
                                                    }},
                                                   {'A',
                                                    [&] {
                                                        older->open();
                                                        // Opening the gate only lets the answer go; awaiting
                                                        // the task makes sure that it has been handled
                                                        // before the next step. The task is moved out, so it
                                                        // can be awaited just once.
                                                        await(std::move(*first));
                                                    }},
                                                   {'B',
                                                    [&] {
                                                        newer->open();
                                                        await(std::move(*second));
                                                    }},
                                               }));
        // Checked after both answers, so a dropped one may leave neither the loading flag nor a
        // failure behind.
        QVERIFY(!state->isLoading() && !state->loadFailed());
        QCOMPARE(state->bans()->first().bannedBy(), QStringLiteral("new"));
    }

    void unban_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("lifted");
        QTest::addColumn<int>("loads");
        // The loads column counts the test's own first reload too: 2 means that the unban caused
        // one more, 1 that it caused none.
        QTest::newRow("lifted: the list loads again") << 200 << true << 2;
        QTest::newRow("refused: nothing more") << 403 << false << 1;
    }
    void unban()
    {
        QFETCH(int, status);
        QFETCH(bool, lifted);
        QFETCH(int, loads);
        await(state->reload());
        // The body is the same in both rows, so the status alone decides whether the ban counts as
        // lifted.
        peer->route("DELETE", "/bans/u1", Reply::json(status, R"({"ok":true})"));
        QCOMPARE(await(state->unban(QStringLiteral("u1"))), lifted);
        QCOMPARE(peer->count("DELETE", "/bans/u1"), 1);
        // Read right after the unban was awaited, so its reload must have reached the peer by the
        // time unban() finishes.
        QCOMPARE(peer->count("GET", "/bans"), loads);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("day");
        // The day is the first ten characters of the text; nothing is parsed or moved to another
        // time zone.
        QTest::newRow("a time") << "2026-03-04T10:00:00Z"
                                << "2026-03-04";
        QTest::newRow("exactly a date") << "2026-03-04"
                                        << "2026-03-04";
        // With only eight characters there is nothing to cut, and the text is shown as it came.
        QTest::newRow("shorter: whole") << "2026-3-4"
                                        << "2026-3-4";
        QTest::newRow("empty") << ""
                               << "";
    }
    void rows()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, day);
        QCOMPARE(banDay(createdAt), day);
        // A reason of spaces alone counts as none, just like a missing one in the next line.
        QVERIFY(!banHasReason(Ban::fromJson(Json{{"id", "b"}, {"reason", "  "}})));
        QVERIFY(!banHasReason(Ban::fromJson(Json{{"id", "b"}})));
        QVERIFY(banHasReason(Ban::fromJson(Json{{"id", "b"}, {"reason", "spam"}})));
    }
};

VEBRIN_TEST(TestBansState)
#include "bans_state_test.moc"
