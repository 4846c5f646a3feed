// The secret store against a real Secret Service (a private session bus with gnome-keyring), and
// the behaviour without any session bus.
#include <QProcess>
#include <QtTest>

#include "core/base/secret_store.h"
#include "await.h"
#include "test_registry.h"

// Both cases open the store under the same service name, so an entry left by one would be visible
// to the other. The round trip therefore ends by removing its key, and the other case reads a key
// that no case writes.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP inside initTestCase skips every test function of the class, so a run without the
        // variable never touches the user's own keyring.
        if (qEnvironmentVariableIsEmpty("VEBRIN_REAL_SECRET_SERVICE"))
            QSKIP("runs only under the private keyring session of the test command");
    }

    void writeReadRemoveRoundTrip()
    {
        KeychainSecretStore store(QStringLiteral("vebrin-test"));
        const QString key = QStringLiteral("access_token@0123456789abcdef");
        testsupport::await(store.write(key, QStringLiteral("tok-1")));
        QCOMPARE(testsupport::await(store.read(key)), std::optional<QString>(QStringLiteral("tok-1")));
        // The second write to the same key has to replace the first value: the read after it must
        // give tok-2.
        testsupport::await(store.write(key, QStringLiteral("tok-2")));
        QCOMPARE(testsupport::await(store.read(key)), std::optional<QString>(QStringLiteral("tok-2")));
        testsupport::await(store.remove(key));
        QCOMPARE(testsupport::await(store.read(key)), std::nullopt);
        // Removing what is not there is not a failure.
        testsupport::await(store.remove(key));
    }

    void missingKeyReadsAsNone()
    {
        KeychainSecretStore store(QStringLiteral("vebrin-test"));
        QCOMPARE(testsupport::await(store.read(QStringLiteral("never-written"))), std::nullopt);
    }
};
VEBRIN_TEST_INTEGRATION(TestKeychainSecretStore)

class TestSecretStoreWithoutBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The function plays both parts. The parent starts this same test program again with only this
    // class selected, and the variable VEBRIN_CHILD_NO_BUS sends the child into the first branch,
    // which returns before it could start a child of its own.
    void failsAtOnceWithoutSessionBus()
    {
        // Run in a child process whose environment has no session bus, so the failure path is real.
        if (qEnvironmentVariableIsSet("VEBRIN_CHILD_NO_BUS")) {
            KeychainSecretStore store(QStringLiteral("vebrin-test"));
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, testsupport::await(store.read(QStringLiteral("k"))));
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, testsupport::await(store.write(QStringLiteral("k"), QStringLiteral("v"))));
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // The address is set to a socket path that leads nowhere instead of being left out,
        // because a D-Bus library may look for a session bus by itself when the variable is
        // missing.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vebrin-bus"));
        env.insert(QStringLiteral("VEBRIN_CHILD_NO_BUS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-class"), QStringLiteral("TestSecretStoreWithoutBus")});
        QVERIFY(child.waitForFinished(60000));
        // A QtTest program exits with the number of its failures, so zero means that both throws
        // were seen; otherwise the child's output becomes the failure message.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    }
};
VEBRIN_TEST(TestSecretStoreWithoutBus)

#include "secret_store_test.moc"
