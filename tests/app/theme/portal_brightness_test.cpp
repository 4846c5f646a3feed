// The desktop's brightness from a settings portal on a private message bus: the test starts its
// own dbus-daemon and serves a scripted portal on it.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "kit/theme/portal_brightness.h"
#include "await.h"
#include "test_registry.h"
#include "time_scale.h"

using testsupport::await;

namespace {

// The portal's Settings interface as newer portals serve it (ReadOne), or as older ones do (only
// Read, whose value is wrapped in one more variant).
class FakeSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Handed out under the color-scheme key. As the rows below show, 1 must come out as dark, 2 as
    // light, and 0 leaves the choice to the fallback.
    uint scheme = 0;
    bool legacy = false;
    bool wrongType = false;
    // Counts calls of both slots, refused ones included, so a client that tries ReadOne and then
    // falls back to Read adds two.
    int reads = 0;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &ns, const QString &key)
    {
        ++reads;
        if (legacy) {
            // Comes from QDBusContext and works only while a bus call is being handled. Once the
            // error is sent, QtDBus drops the slot's return value, so the empty variant below
            // never reaches the client.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne here"));
            return {};
        }
        return value(ns, key);
    }
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        ++reads;
        // value() already returns a variant, and this puts it into a second one. With scheme 1,
        // ReadOne sends variant(1) and Read sends variant(variant(1)), so the client has to unwrap
        // once more here.
        return QDBusVariant(QVariant::fromValue(value(ns, key)));
    }

private:
    QDBusVariant value(const QString &ns, const QString &key) const
    {
        // Any other setting gets an empty string instead of an error, so a client asking for the
        // wrong key would not find a number.
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QString());
        if (wrongType)
            return QDBusVariant(QStringLiteral("dark"));
        // The value must stay a uint to travel as the D-Bus type "u"; an int would go out as "i".
        return QDBusVariant(QVariant::fromValue(scheme));
    }
};

} // namespace

// All tests share one daemon, started in initTestCase. Each test that serves a portal gives up the
// name and the path at its end, so that the next one finds the bus without a portal.
class TestPortalBrightness : public QObject
{
    Q_OBJECT

private:
    QProcess m_daemon;
    QString m_address;
    int m_connections = 0;

    QDBusConnection connect(const QString &name)
    {
        // connectToBus returns the existing connection when the name is taken. The running number,
        // as in "portal1" and then "client2", keeps portal and client on separate connections that
        // talk through the daemon.
        return QDBusConnection::connectToBus(m_address, name + QString::number(++m_connections));
    }

    // Serves `settings` as the portal; the returned connection must stay open while it is used.
    QDBusConnection servePortal(FakeSettings *settings)
    {
        QDBusConnection bus = connect(QStringLiteral("portal"));
        // The object is registered before the service name, so a client that sees the name can
        // already call it. `settings` is not owned by the connection and has to outlive its use.
        bus.registerObject(QString::fromLatin1(PortalBrightness::kPath), settings, QDBusConnection::ExportAllSlots);
        bus.registerService(QString::fromLatin1(PortalBrightness::kService));
        return bus;
    }

    void emitChange(QDBusConnection &bus, const QString &key, uint scheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalBrightness::kPath),
                                                         QString::fromLatin1(PortalBrightness::kInterface),
                                                         QStringLiteral("SettingChanged"));
        // The arguments are namespace, key and value. The QDBusVariant around the number makes the
        // third one travel as a variant; a plain QVariant holding a uint would be sent as a bare
        // uint.
        signal << QStringLiteral("org.freedesktop.appearance") << key
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        QVERIFY(bus.send(signal));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in initTestCase skips every test of the class, so none of them runs with an empty
        // address.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // With --nofork the daemon remains the child that m_daemon controls, so terminate() in
        // cleanupTestCase reaches it. The address is printed on standard output, which is read
        // below.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted(5000));
        // A started process has not necessarily printed anything yet. Waiting for a whole line
        // avoids reading half an address.
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        // After a skip the daemon was never started, and there is nothing to stop.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    void colorScheme_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("expected");
        const int dark = int(Brightness::dark), light = int(Brightness::light);
        // Where the portal states a preference, the fallback is the opposite of the expected
        // result, so a source that merely kept its fallback would fail. Only the row with 0
        // expects the fallback itself.
        QTest::newRow("prefers dark") << 1u << false << light << dark;
        QTest::newRow("prefers light") << 2u << false << dark << light;
        QTest::newRow("no preference: the palette decides") << 0u << false << light << light;
        QTest::newRow("older portal, light") << 2u << true << dark << light;
        QTest::newRow("older portal, dark") << 1u << true << light << dark;
    }
    void colorScheme()
    {
        QFETCH(uint, scheme);
        QFETCH(bool, legacy);
        QFETCH(int, fallback);
        QFETCH(int, expected);
        FakeSettings settings;
        settings.scheme = scheme;
        settings.legacy = legacy;
        QDBusConnection portal = servePortal(&settings);

        PortalBrightness source(connect(QStringLiteral("client")), Brightness(fallback), nullptr,
                                std::chrono::milliseconds(5000));
        await(source.ready());
        QCOMPARE(int(source.current()), expected);
        QVERIFY(source.hasPortalAnswer());
        // An older portal costs two calls, the refused ReadOne and the Read after it; a newer one
        // costs one.
        QCOMPARE(settings.reads, legacy ? 2 : 1);
        // A named connection stays open when its QDBusConnection handle goes out of scope, so
        // without this the name would still have an owner in the next test.
        portal.unregisterService(QString::fromLatin1(PortalBrightness::kService));
        portal.unregisterObject(QString::fromLatin1(PortalBrightness::kPath));
    }

    void followsSettingChanged()
    {
        FakeSettings settings;
        settings.scheme = 1;
        QDBusConnection portal = servePortal(&settings);
        PortalBrightness source(connect(QStringLiteral("client")), Brightness::light, nullptr,
                                std::chrono::milliseconds(5000));
        await(source.ready());
        QCOMPARE(source.current(), Brightness::dark);

        QObject listener;
        QList<Brightness> heard;
        source.changes().listen(&listener, [&](const Brightness &b) { heard << b; });
        emitChange(portal, QStringLiteral("accent-color"), 2); // another setting: ignored
        emitChange(portal, QStringLiteral("color-scheme"), 2);
        // The signal travels through the daemon, so the change arrives later, from the event loop.
        // Waiting here also makes sure light was reached before the next signal is sent.
        QTRY_COMPARE(source.current(), Brightness::light);
        emitChange(portal, QStringLiteral("color-scheme"), 1);
        QTRY_COMPARE(source.current(), Brightness::dark);
        // The dark found at the start is not in the list because the listener was added after
        // ready(). Each of the two colour changes must be heard exactly once.
        QCOMPARE(heard, (QList<Brightness>{Brightness::light, Brightness::dark}));
        portal.unregisterService(QString::fromLatin1(PortalBrightness::kService));
        portal.unregisterObject(QString::fromLatin1(PortalBrightness::kPath));
    }

    void noPortalKeepsTheFallback()
    {
        // A bus where nobody serves the portal: the call fails at once.
        PortalBrightness source(connect(QStringLiteral("lonely")), Brightness::light, nullptr,
                                std::chrono::milliseconds(5000));
        QElapsedTimer timer;
        timer.start();
        await(source.ready());
        // The limit starts from 4000, below the 5000 ms given to the source, to tell a prompt
        // failure from a long wait.
        QVERIFY(timer.elapsed() < testsupport::scaledMs(4000));
        QCOMPARE(source.current(), Brightness::light);
        QVERIFY(!source.hasPortalAnswer());

        // No bus at all: ready at once.
        PortalBrightness offline(QDBusConnection(QStringLiteral("not-connected")), Brightness::dark);
        await(offline.ready());
        QCOMPARE(offline.current(), Brightness::dark);
    }

    void answerOfTheWrongKindIsIgnored()
    {
        FakeSettings settings;
        settings.wrongType = true;
        QDBusConnection portal = servePortal(&settings);
        PortalBrightness source(connect(QStringLiteral("client")), Brightness::light, nullptr,
                                std::chrono::milliseconds(5000));
        await(source.ready());
        // The portal does answer, but with the text "dark". The light fallback would reveal a
        // source that took the text at its word, and the answer must not count as one either.
        QCOMPARE(source.current(), Brightness::light);
        QVERIFY(!source.hasPortalAnswer());
        portal.unregisterService(QString::fromLatin1(PortalBrightness::kService));
        portal.unregisterObject(QString::fromLatin1(PortalBrightness::kPath));
    }

    void paletteGuess()
    {
        QPalette lightPalette;
        lightPalette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        QPalette darkPalette;
        darkPalette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        QCOMPARE(PortalBrightness::fromPalette(lightPalette), Brightness::light);
        QCOMPARE(PortalBrightness::fromPalette(darkPalette), Brightness::dark);
        // 7 is outside the values 0 to 2 used above, so the fallback passed in has to come back.
        QCOMPARE(PortalBrightness::fromColorScheme(7, Brightness::light), Brightness::light);
    }
};

VEBRIN_TEST(TestPortalBrightness)

#include "portal_brightness_test.moc"
