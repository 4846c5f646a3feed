// A capture that fails under the native half: its error reaches the program side as one
// "onMediaFault" event naming its track, and the half's other tracks report nothing.
#include <QtTest>

#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

class TestMediaNativeCaptureFault : public QObject
{
    Q_OBJECT

    // This class's own: its test ends the server.
    PrivateSound m_sound;

private slots:
    void initTestCase()
    {
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }

    void aMicrophoneWhoseSoundServerGoesReportsItsTrack()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const auto open = [&](const Json &audio) {
            const media::NativeReply r =
                driver.call(QStringLiteral("getUserMedia"), Json{{"constraints", Json{{"audio", audio}}}});
            return r.error || r.value["audioTracks"].empty() ? QString() : str(r.value["audioTracks"][0], "id");
        };
        const QString mic = open(true);
        const QString tone = open(Json{{"deviceId", "test:tone:440"}});
        QVERIFY(!mic.isEmpty() && !tone.isEmpty());
        const std::size_t from = driver.events.size();
        m_sound.stop();
        const QString global = QString::fromLatin1(media::channels::kGlobal);
        const Json fault = driver.waitEvent(global, "onMediaFault", 10000, from);
        QVERIFY2(!fault.is_null(), "no fault was reported");
        QCOMPARE(str(fault, "trackId"), mic);
        QCOMPARE(str(fault, "part"), QStringLiteral("capture"));
        QCOMPARE(str(fault, "kind"), QStringLiteral("audio"));
        QCOMPARE(str(fault, "reason"), QStringLiteral("error"));
        QVERIFY(!str(fault, "message").isEmpty());
        // Disposing both waits on nothing and reports nothing more: one fault, the microphone's.
        QVERIFY(!driver.call(QStringLiteral("trackDispose"), Json{{"trackId", mic}}).error);
        QVERIFY(!driver.call(QStringLiteral("trackDispose"), Json{{"trackId", tone}}).error);
        QVERIFY(!driver.call(QStringLiteral("getSources")).error);
        int faults = 0;
        for (std::size_t i = from; i < driver.events.size(); ++i)
            faults += driver.events[i].event.value("event", std::string()) == "onMediaFault" ? 1 : 0;
        QCOMPARE(faults, 1);
    }
};

VEBRIN_TEST(TestMediaNativeCaptureFault)
#include "capture_fault_test.moc"
