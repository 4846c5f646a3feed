// The session's staff flag: asked once, a guest never asks, and a refusal or a failure is no and
// is not asked again. (The result keys of staff actions: community_keys_test.)
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/session_context.h"
#include "core/services/community/staff_service.h"
#include "test_registry.h"

using testpeer::Reply;

class TestStaffFlag : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(startSignedIn()); }
    void cleanup() { stopSignedIn(); }

    void theFlagIsAskedOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("staff");
        QTest::newRow("staff") << 200 << true;
        QTest::newRow("refused") << 403 << false;
        QTest::newRow("failed") << 500 << false;
    }
    void theFlagIsAskedOnce()
    {
        QFETCH(int, status);
        QFETCH(bool, staff);
        peer->route("GET", "/admin/me", Reply::json(status, status == 200 ? R"({"staff":true})" : R"({"error":"no"})"));
        StaffService &service = fx->session().staff();
        QVERIFY(!service.knownStaff());
        QCOMPARE(testsupport::await(service.isStaff()), staff);
        QCOMPARE(testsupport::await(service.isStaff()), staff);
        QCOMPARE(service.knownStaff(), std::optional<bool>(staff));
        QCOMPARE(peer->count("GET", "/admin/me"), 1);
    }

    void aGuestNeverAsks()
    {
        testsupport::await(fx->tokens().setTokens(
            testsupport::jwtExpiringIn(3600, Json{{"sub", "g1"}, {"guest", true}}), QStringLiteral("r")));
        QVERIFY(fx->tokens().isGuest());
        QCOMPARE(testsupport::await(fx->session().staff().isStaff()), false);
        QCOMPARE(peer->count("GET", "/admin/me"), 0);
    }
};

VEBRIN_TEST(TestStaffFlag)
#include "staff_flag_test.moc"
