// Screen capture on a Wayland session: the native half asks the desktop's ScreenCast portal (a
// stand-in on a private session bus) and reads the granted PipeWire stream (a real PipeWire
// server with its session manager, a moving test picture as the screen).
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fake_portal.h"
#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr const char *kScreenNode = "vebrin-test-screen";

} // namespace

// The fixture is a chain in which each link needs the one before it: the bus, the PipeWire server,
// its session manager, the test screen's node, then the portal that grants that node. initTestCase
// builds it once for every row and cleanupTestCase takes it down in reverse. Members are destroyed
// in reverse order of declaration, so m_runtime, declared first, removes its directory only after
// the process objects that use it are gone.
class TestMediaNativePortal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    // The environment of the child processes, filled in as the chain grows. QProcess keeps the
    // copy it is handed, so a variable must be inserted here before the process that needs it is
    // started.
    QProcessEnvironment m_env;
    QProcess m_bus;
    QProcess m_pipewire;
    QProcess m_sessionManager;
    QProcess m_screen;
    std::unique_ptr<FakePortal> m_portal;
    // The test process's own values from before initTestCase changed them, put back by
    // cleanupTestCase. An empty one counts as unset.
    QByteArray m_oldBus, m_oldSession;

    // True means only that the program was launched, not that it is ready to serve, so callers
    // wait for a sign of life such as a socket or a node. Its errors reach the test's own stderr,
    // while its standard output is held back from the log.
    bool startQuiet(QProcess &p, const QString &program, const QStringList &args)
    {
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        return p.waitForStarted(5000);
    }

    // The id PipeWire gave the test screen's node, 0 while it is not there.
    quint32 screenNode()
    {
        // Each call takes a fresh snapshot of the server's objects, so polling this method sees a
        // node soon after it appears.
        QProcess dump;
        dump.setProcessEnvironment(m_env);
        dump.start(QStringLiteral("pw-dump"), {});
        if (!dump.waitForFinished(5000))
            return 0;
        // Output that is not valid JSON gives an empty array, so a failed dump reads as "not there
        // yet" and the caller simply tries again.
        const QJsonArray objects = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
        for (const auto &o : objects) {
            const QJsonObject object = o.toObject();
            const QJsonObject props = object[u"info"].toObject()[u"props"].toObject();
            // The type is an interface name such as PipeWire:Interface:Node, hence the match on
            // its end. The node name is the one passed to gst-launch-1.0 in initTestCase, which
            // tells the test screen from other nodes.
            if (object[u"type"].toString().endsWith(u"Node") && props[u"node.name"].toString() == QLatin1String(kScreenNode))
                return quint32(object[u"id"].toInt());
        }
        return 0;
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        // A polite end first, with three seconds to obey, then a forced one. The last wait
        // collects the killed process, and returns at once if it has already finished.
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(1000);
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips the whole class, so a machine without these tools
        // reports a skip rather than a failure.
        for (const char *tool : {"dbus-daemon", "pipewire", "wireplumber", "pw-dump", "gst-launch-1.0"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(tool))));
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        // Both variables are set because PipeWire prefers PIPEWIRE_RUNTIME_DIR; an inherited value
        // would otherwise lead the children to the desktop's own server.
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_runtime.path());

        // A session bus of the test's own, for the portal and the PipeWire session manager.
        m_bus.setProcessEnvironment(m_env);
        // With --nofork the daemon stays the very process m_bus holds, so stop() can end it. The
        // address is printed to descriptor 1, the standard output read below.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(5000));
        // Waits for a complete line, since readLine would also hand back half an address.
        QVERIFY(spinUntil([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }, 5000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        m_oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // m_env reaches only the children. Code running inside the test process finds the private
        // bus through its own environment, so this must be set before the portal starts.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QVERIFY(startQuiet(m_pipewire, QStringLiteral("pipewire"), {}));
        const QString socket = m_runtime.filePath(QStringLiteral("pipewire-0"));
        // The socket file shows that the server is up; the session manager and the screen are
        // started only then, as both connect to it.
        QVERIFY(spinUntil([&] { return QFile::exists(socket); }, 5000));
        m_env.insert(QStringLiteral("WIREPLUMBER_DEBUG"), QStringLiteral("1")); // its errors only
        QVERIFY(startQuiet(m_sessionManager, QStringLiteral("wireplumber"), {}));
        // The screen: a moving picture offered as a video source node, as a compositor offers one.
        QVERIFY(startQuiet(m_screen, QStringLiteral("gst-launch-1.0"),
                           {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
                            QStringLiteral("pattern=ball"), QStringLiteral("!"),
                            QStringLiteral("video/x-raw,format=BGRx,width=%1,height=%2,framerate=10/1").arg(kScreenWidth).arg(kScreenHeight),
                            QStringLiteral("!"), QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
                            QStringLiteral("stream-properties=p,media.class=Video/Source,node.name=%1").arg(QLatin1String(kScreenNode))}));
        quint32 node = 0;
        // The id exists only once the screen's stream has joined the server, so it is polled for,
        // with 0 as "not yet". The portal's grant below needs it.
        QVERIFY2(spinUntil([&] { return (node = screenNode()) != 0; }, 10000, 200), "the test screen never reached PipeWire");

        m_portal = std::make_unique<FakePortal>(FakePortal::Grant{socket.toStdString(), node, kScreenWidth, kScreenHeight});
        std::string error;
        QVERIFY2(m_portal->start(error), error.c_str());
        m_oldSession = qgetenv("XDG_SESSION_TYPE");
        qputenv("XDG_SESSION_TYPE", "wayland");
    }

    void theGrantedScreenIsCaptured_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<uint>("types");
        QTest::addColumn<uint>("cursorMode");
        QTest::addColumn<QString>("error");
        // The numbers are the ScreenCast portal's own flags: source type 1 is a monitor and 2 a
        // window; cursor mode 1 is hidden and 2 embedded in the picture.
        QTest::newRow("screen, with the pointer") << "portal:screen" << true << false << 1u << 2u << QString();
        QTest::newRow("window, without it") << "portal:window" << false << false << 2u << 1u << QString();
        QTest::newRow("the user cancels") << "portal:screen" << true << true << 1u << 2u << "NotAllowedError";
    }
    void theGrantedScreenIsCaptured()
    {
        QFETCH(QString, source);
        QFETCH(bool, cursor);
        QFETCH(bool, cancel);
        QFETCH(uint, types);
        QFETCH(uint, cursorMode);
        QFETCH(QString, error);
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const Json sources = driver.call(QStringLiteral("getDesktopSources"), Json{{"types", Json::array({"screen", "window"})}}).value["sources"];
        QCOMPARE(sources.size(), std::size_t(2));
        QCOMPARE(str(sources[0], "id"), QStringLiteral("portal:screen"));
        QCOMPARE(str(sources[1], "type"), QStringLiteral("window"));

        m_portal->cancelChoice = cancel;
        // The portal object is shared by the rows, so its count is compared with this starting
        // value, not with zero.
        const int closedBefore = m_portal->sessionsClosed;
        const media::NativeReply media = driver.call(
            QStringLiteral("getDisplayMedia"),
            Json{{"constraints", Json{{"audio", false},
                                      {"video", Json{{"sourceId", source.toStdString()},
                                                     {"frameRate", 10},
                                                     {"cursor", cursor}}}}}});
        // Checked ahead of the error branch, so the row that cancels also proves what was asked of
        // the portal.
        QCOMPARE(m_portal->lastTypes.load(), std::uint32_t(types));
        QCOMPARE(m_portal->lastCursorMode.load(), std::uint32_t(cursorMode));
        if (!error.isEmpty()) {
            QVERIFY(media.error);
            QVERIFY2(media.error->message.startsWith(error), qPrintable(media.error->message));
            return;
        }
        QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
        const QString track = str(media.value["videoTracks"][0], "id");
        Json size;
        QVERIFY(spinUntil(
            [&] {
                // The reply is kept outside the lambda so that the size checks below read the same
                // one that ended the wait.
                size = driver.call(QStringLiteral("getDesktopCaptureSize"), Json{{"trackId", track}}).value;
                return size.value("frames", qint64(0)) > 0;
            },
            8000));
        QCOMPARE(size.value("firstWidth", 0), kScreenWidth);
        QCOMPARE(size.value("firstHeight", 0), kScreenHeight);
        const qint64 before = size.value("frames", qint64(0));
        spinFor(2000); // the frames of two measured seconds
        const qint64 after = driver.call(QStringLiteral("getDesktopCaptureSize"), Json{{"trackId", track}}).value.value("frames", qint64(0));
        // At 10 frames a second two seconds bring about 20 frames; 15 leaves room for a slow
        // machine yet fails a stream that stalls after its first picture.
        QVERIFY2(after - before >= 15, qPrintable(QString::number(after - before)));

        // Ending the track ends the portal's session.
        QVERIFY(!driver.call(QStringLiteral("trackDispose"), Json{{"trackId", track}}).error);
        // The close is polled for, as it may reach the portal after trackDispose has returned.
        QVERIFY(spinUntil([&] { return m_portal->sessionsClosed > closedBefore; }, 3000));
    }

    void cleanupTestCase()
    {
        // The portal goes first, while its bus is still running; the processes then stop in the
        // reverse of their starting order.
        m_portal.reset();
        if (m_oldSession.isEmpty())
            qunsetenv("XDG_SESSION_TYPE");
        else
            qputenv("XDG_SESSION_TYPE", m_oldSession);
        if (m_oldBus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldBus);
        stop(m_screen);
        stop(m_sessionManager);
        stop(m_pipewire);
        stop(m_bus);
    }
};

VEBRIN_TEST(TestMediaNativePortal)
#include "portal_test.moc"
