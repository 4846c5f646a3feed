// What an account leaves in the composer drafts and the direct-message outbox is gone after the
// stores are cleared for the next account; other preferences stay.
#include <QtTest>

#include <memory>

#include "core/base/preferences.h"
#include "core/services/messaging/session_stores.h"
#include "session_fixture.h"
#include "test_registry.h"

class TestSessionStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void clearingLeavesNoDraftNorQueuedSend()
    {
        Preferences &prefs = Preferences::instance();
        DraftStore::set(QStringLiteral("channel:1"), QStringLiteral("half a sentence"));
        QVERIFY(prefs.setValue(QStringLiteral("draft@dm:7"), Json("from an earlier run")));
        QVERIFY(prefs.setValue(QStringLiteral("drafts_enabled"), Json(true)));
        QCOMPARE(DraftStore::get(QStringLiteral("channel:1")),
                 std::optional<QString>(QStringLiteral("half a sentence")));
        DmOutbox::pending().insert(QStringLiteral("c1"), {QStringLiteral("dm:7"), QStringLiteral("hello")});

        DraftStore::clearAll();
        DmOutbox::clear();
        QVERIFY(!DraftStore::get(QStringLiteral("channel:1")));
        QVERIFY(!DraftStore::get(QStringLiteral("dm:7")));
        QVERIFY(!prefs.contains(QStringLiteral("draft@channel:1")));
        QVERIFY(prefs.contains(QStringLiteral("drafts_enabled")));
        QVERIFY(DmOutbox::pending().isEmpty());
    }
};

VEBRIN_TEST(TestSessionStores)
#include "session_stores_test.moc"
