// Devices of the native half: which capture requests it refuses, the test devices' reach, and the
// methods it leaves to later.
#include <QtTest>

#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

// Drives the native half through its method calls and checks what it answers about devices,
// unknown methods and early calls. One sound server, started before the first test, serves the
// whole class, while each test builds its own Driver and so a fresh half. The tests wait for the
// reply to initialize before sending anything else, except the last, which queues a second method
// behind it on purpose.
class TestMediaNativeDevices : public QObject
{
    Q_OBJECT

    PrivateSound m_sound;

private slots:
    void initTestCase()
    {
        // start() returns an empty string on success, and a skip here skips every test of the
        // class. It has to run before a Driver exists, since it sets PULSE_SERVER, which leads the
        // half to this server.
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }

    void absentDeviceIsOverconstrained_data()
    {
        QTest::addColumn<bool>("testHalf");
        QTest::addColumn<QByteArray>("constraints");
        // The rows spell the device differently: an exact match, a bare id, and below them a
        // sourceId in an optional list. Each spelling must be refused rather than answered with
        // another device.
        QTest::newRow("unknown microphone") << true << QByteArray(R"({"audio":{"deviceId":{"exact":"no-such-mic"}}})");
        QTest::newRow("unknown camera") << true << QByteArray(R"({"video":{"deviceId":"no-such-camera"}})");
        QTest::newRow("tone outside tests") << false << QByteArray(R"({"audio":{"deviceId":"test:tone:440"}})");
        QTest::newRow("test camera outside tests") << false << QByteArray(R"({"video":{"optional":[{"sourceId":"test:camera"}]}})");
        // testHalf is true here, so the refusal must come from the empty pitch and not from the
        // option.
        QTest::newRow("tone without a pitch") << true << QByteArray(R"({"audio":{"deviceId":"test:tone:"}})");
    }
    void absentDeviceIsOverconstrained()
    {
        QFETCH(bool, testHalf);
        QFETCH(QByteArray, constraints);
        Driver driver(media::GstNativeHalf::Options{testHalf, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply r = driver.call(QStringLiteral("getUserMedia"), Json{{"constraints", Json::parse(constraints.toStdString())}});
        QVERIFY(r.error);
        QCOMPARE(r.error->message, QStringLiteral("Overconstrained"));
        QVERIFY(!r.error->missingMethod);
    }

    void testDevicesAreListedOnlyOnTheTestHalf_data()
    {
        QTest::addColumn<bool>("testHalf");
        QTest::newRow("test half") << true;
        QTest::newRow("program half") << false;
    }
    void testDevicesAreListedOnlyOnTheTestHalf()
    {
        QFETCH(bool, testHalf);
        Driver driver(media::GstNativeHalf::Options{testHalf, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply r = driver.call(QStringLiteral("getSources"));
        QVERIFY(!r.error);
        int tests = 0;
        for (const Json &d : r.value["sources"]) {
            // str() gives an empty string for a value that is not a string, so without this check
            // a malformed entry would just count as no test device.
            QVERIFY(d["deviceId"].is_string() && d["label"].is_string());
            tests += str(d, "deviceId").startsWith(u"test:") ? 1 : 0;
        }
        QCOMPARE(tests, testHalf ? 3 : 0); // two tones and a camera
    }

    // Calls on the default output follow the sound server's default sink, which the list marks.
    void theSoundServersDefaultSinkIsMarked()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply r = driver.call(QStringLiteral("getSources"));
        QVERIFY(!r.error);
        QStringList marked;
        for (const Json &d : r.value["sources"]) {
            QVERIFY(d["isDefault"].is_boolean());
            if (str(d, "kind") == u"audiooutput" && d["isDefault"].get<bool>())
                marked << str(d, "deviceId");
        }
        // Comparing the whole list also fails when nothing is marked, or when the server's other
        // sink, vebrin_mic, is marked too.
        QCOMPARE(marked, QStringList{"vebrin_out"});
    }

    // Methods the half does not carry answer as missing, which the program side absorbs.
    void laterMethodsAreMissing()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        for (const char *m : {"noSuchMethod", "videoTrack/noSuchMethod"}) {
            const media::NativeReply r = driver.call(QString::fromLatin1(m));
            QVERIFY2(r.error && r.error->missingMethod, m);
        }
    }

    // Methods sent while the half still starts wait for it instead of failing.
    void methodsBeforeTheStartWait()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        std::optional<media::NativeReply> started, listed;
        // Driver::call would wait for the reply, so invoke is used directly to have both methods
        // pending at once.
        driver.half.invoke(QStringLiteral("initialize"), Json::object(), [&](media::NativeReply r) { started = std::move(r); });
        driver.half.invoke(QStringLiteral("getSources"), Json::object(), [&](media::NativeReply r) {
            // On failure this leaves only the lambda: listed stays empty and the wait below runs
            // its full 15 seconds.
            QVERIFY(started.has_value()); // the start answers first
            listed = std::move(r);
        });
        QVERIFY(spinUntil([&] { return listed.has_value(); }, 15000));
        QVERIFY(!started->error && !listed->error);
    }
};

VEBRIN_TEST(TestMediaNativeDevices)
#include "devices_test.moc"
