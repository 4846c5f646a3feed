// The display's wake lock while sharing, against a screen saver of our own on a private session
// bus: held, it asks Inhibit once with the reason; let go, it gives its cookie back with
// UnInhibit; let go while the answer is on its way, it gives the cookie back once it comes.
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "kit/desktop/screen_wake_lock.h"
#include "test_registry.h"

namespace {

// Stands in for the desktop's screen saver and records what the wake lock asks of it. The set-up
// starts a private bus daemon, points this process at it and registers the fake under the screen
// saver's well-known name. The tests then drive a ScreenWakeLock and compare the recorded calls,
// turning the event loop through spinUntil() because calls and answers arrive there.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Counts on across the tests, since init() clears just the calls. The first Inhibit answers
    // 42, the next 43, so a cookie kept from an earlier test would not match.
    uint next = 41;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(application)
        calls << QStringLiteral("Inhibit ") + reason;
        return ++next;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// Turns the event loop in slices of at most 10 ms until the condition holds or the time is up.
bool spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that came true in the last slice still
    // counts.
    return done();
}

} // namespace

class TestScreenWakeLock : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    FakeScreenSaver m_saver;

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // With --nofork the daemon stays the direct child that cleanupTestCase() can end, and
        // --print-address=1 writes its address to standard output, where the next steps read it.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(3000));
        QVERIFY(spinUntil([&] { return m_bus.canReadLine(); }));
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_saver,
                                   QDBusConnection::ExportAllSlots));
    }
    void cleanupTestCase()
    {
        // After a skipped set-up the daemon was not started and there is nothing to end.
        if (m_bus.state() == QProcess::Running) {
            m_bus.terminate();
            m_bus.waitForFinished(2000);
        }
    }
    void init() { m_saver.calls.clear(); }

    void heldThenLetGo()
    {
        ScreenWakeLock lock(QStringLiteral("Sharing the screen"));
        lock.setHeld(true);
        // Asking again while already held must not send a second Inhibit; the comparison of the
        // whole call list below shows it.
        lock.setHeld(true);
        QVERIFY(spinUntil([&] { return lock.cookie().has_value(); }));
        QCOMPARE(m_saver.calls, QStringList{QStringLiteral("Inhibit Sharing the screen")});
        // Copied while held, because the lock forgets its cookie when it is let go.
        const uint cookie = *lock.cookie();
        lock.setHeld(false);
        QVERIFY(spinUntil([&] { return m_saver.calls.size() == 2; }));
        QCOMPARE(m_saver.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));
        QVERIFY(!lock.cookie());
    }

    void letGoBeforeTheAnswerCame()
    {
        ScreenWakeLock lock(QStringLiteral("Sharing the screen"));
        lock.setHeld(true);
        // No event loop turn lies between the two calls, so the lock has no cookie to give back
        // yet. UnInhibit has to follow by itself once the answer is handled.
        lock.setHeld(false);
        QVERIFY(spinUntil([&] { return m_saver.calls.size() == 2; }));
        QVERIFY(m_saver.calls.last().startsWith(QLatin1String("UnInhibit ")));
        QVERIFY(!lock.cookie());
    }

    void goingAwayGivesTheCookieBack()
    {
        {
            ScreenWakeLock lock(QStringLiteral("Sharing the screen"));
            lock.setHeld(true);
            QVERIFY(spinUntil([&] { return lock.cookie().has_value(); }));
        }
        // The lock is already destroyed here, so the second call can only stem from its going away
        // while held.
        QVERIFY(spinUntil([&] { return m_saver.calls.size() == 2; }));
        QVERIFY(m_saver.calls.last().startsWith(QLatin1String("UnInhibit ")));
    }
};

VEBRIN_TEST(TestScreenWakeLock)
#include "screen_wake_lock_test.moc"
