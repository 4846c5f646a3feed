// A server's bans: a failed reload keeps the list and says so, an unban reloads only when the
// server lifted the ban, and what a ban row shows of its time and reason.
#include <QtTest>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/server_settings/bans_state.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace server_settings;

class TestBansState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<BansState> state;

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        state = std::make_unique<BansState>(fx->session().moderation(), CommunityTarget::atUrl(peer->baseUrl(), "s1"));
        peer->route("GET", "/bans",
                    Reply::json(200, R"({"bans":[{"id":"b1","user_id":"u1","banned_by":"ada","created_at":"2026-03-04T10:00:00Z"}]})"));
    }
    void cleanup()
    {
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
        QVERIFY(state->loadFailed());
        QCOMPARE(state->bans()->size(), 1);
    }

    void aFirstFailedLoadHoldsNoList()
    {
        peer->route("GET", "/bans", Reply::json(403, R"({"error":"no"})"));
        await(state->reload());
        QVERIFY(state->loadFailed() && !state->bans() && !state->isLoading());
    }

    void unban_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("lifted");
        QTest::addColumn<int>("loads");
        QTest::newRow("lifted: the list loads again") << 200 << true << 2;
        QTest::newRow("refused: nothing more") << 403 << false << 1;
    }
    void unban()
    {
        QFETCH(int, status);
        QFETCH(bool, lifted);
        QFETCH(int, loads);
        await(state->reload());
        peer->route("DELETE", "/bans/u1", Reply::json(status, R"({"ok":true})"));
        QCOMPARE(await(state->unban(QStringLiteral("u1"))), lifted);
        QCOMPARE(peer->count("DELETE", "/bans/u1"), 1);
        QCOMPARE(peer->count("GET", "/bans"), loads);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("day");
        QTest::newRow("a time") << "2026-03-04T10:00:00Z" << "2026-03-04";
        QTest::newRow("exactly a date") << "2026-03-04" << "2026-03-04";
        QTest::newRow("shorter: whole") << "2026-3-4" << "2026-3-4";
        QTest::newRow("empty") << "" << "";
    }
    void rows()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, day);
        QCOMPARE(banDay(createdAt), day);
        QVERIFY(!banHasReason(Ban::fromJson(Json{{"id", "b"}, {"reason", "  "}})));
        QVERIFY(!banHasReason(Ban::fromJson(Json{{"id", "b"}})));
        QVERIFY(banHasReason(Ban::fromJson(Json{{"id", "b"}, {"reason", "spam"}})));
    }
};

VEBRIN_TEST(TestBansState)
#include "bans_state_test.moc"
