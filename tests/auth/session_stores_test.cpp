// What an account leaves in the composer drafts is gone after the store is cleared for the next
// account; other preferences stay. (The direct-message outbox belongs to the session's DMService
// and goes with its context.)
#include <QtTest>

#include <memory>

#include "core/base/preferences.h"
#include "core/context/session_context.h"
#include "core/services/messaging/drafts.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

class TestSessionStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void clearingLeavesNoDraft()
    {
        Preferences &prefs = testsupport::app().preferences();
        DraftStore &drafts = testsupport::session().drafts();
        const DraftKey channel = DraftKey::channel(QStringLiteral("s1"), QStringLiteral("1"));
        drafts.save(channel, QStringLiteral("half a sentence"));
        QVERIFY(prefs.setValue(QStringLiteral("drafts_enabled"), Json(true)));
        QCOMPARE(drafts.load(channel), std::optional<QString>(QStringLiteral("half a sentence")));
        QVERIFY(prefs.contains(drafts.keyFor(channel)));

        drafts.clearAll();
        QVERIFY(!drafts.load(channel));
        QVERIFY(!prefs.contains(drafts.keyFor(channel)));
        QVERIFY(prefs.contains(QStringLiteral("drafts_enabled")));
    }
};

VEBRIN_TEST(TestSessionStores)
#include "session_stores_test.moc"
