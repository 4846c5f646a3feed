// The home state object: one state, changed only through setState.
#include <QSignalSpy>
#include <QtTest>

#include "home/home_fixture.h"
#include "test_registry.h"

class TestHomeState : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(startHome()); }
    void cleanup() { stopHome(); }

    void setStateAppliesAndNotifies()
    {
        QSignalSpy changed(home.get(), &HomeController::changed);
        home->setState([](HomeState &s) { s.dmUnreadCount = 3; });
        QCOMPARE(home->state().dmUnreadCount, 3);
        QCOMPARE(changed.count(), 1);
    }
};

VEBRIN_TEST(TestHomeState)
#include "home_state_test.moc"
