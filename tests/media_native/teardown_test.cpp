// Whatever ends a capture of the native half leaves nothing of it: the pipeline holds the
// elements it held before the capture opened, and the private sound server has no stream of it.
#include <QtTest>

#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

// Each row opens a capture, ends it in one of three ways and compares the pipeline's elements and
// the sound server's recording streams with counts and lists taken beforehand. All rows share the
// one private sound server, but each builds its own Driver and takes its own baselines. The order
// matters: a throwaway capture is opened and ended first, then the element list is noted, and only
// then does the capture under test open.
class TestMediaNativeTeardown : public QObject
{
    Q_OBJECT

    PrivateSound m_sound;

private slots:
    void initTestCase()
    {
        // An empty string means the server started; otherwise the string is the reason. Skipping
        // here, in initTestCase, skips every row of the class rather than failing it.
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }

    void anEndedCaptureLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("constraints");
        QTest::addColumn<QString>("end"); // "track", "stream" or "renderer" (then the stream)
        const QByteArray camera = R"({"video":{"deviceId":"test:camera","width":320,"height":240}})";
        const QByteArray mic = R"({"audio":true})";
        QTest::newRow("camera track disposed") << camera << "track";
        QTest::newRow("camera stream disposed") << camera << "stream";
        QTest::newRow("camera shown, renderer and stream disposed") << camera << "renderer";
        QTest::newRow("microphone track disposed") << mic << "track";
        QTest::newRow("microphone stream disposed") << mic << "stream";
        // Here one stream holds both kinds, so a single streamDispose must take down two branches.
        // Its audio names a device instead of being true, so the wait for a new recording stream
        // below does not apply to it.
        QTest::newRow("camera and tone stream disposed")
            << QByteArray(R"({"audio":{"deviceId":"test:tone:440"},"video":{"deviceId":"test:camera"}})") << "stream";
    }
    void anEndedCaptureLeavesNothing()
    {
        QFETCH(QByteArray, constraints);
        QFETCH(QString, end);
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const int captures = soundStreams("source-outputs"); // the server is this class's alone
        QVERIFY(captures >= 0);
        // A first capture opened and ended makes what the pipeline keeps for good (its mixer).
        const auto open = [&] {
            return driver.call(QStringLiteral("getUserMedia"),
                               Json{{"constraints", Json::parse(constraints.toStdString())}});
        };
        const media::NativeReply first = open();
        QVERIFY2(!first.error, qPrintable(first.error ? first.error->message : QString()));
        QVERIFY(!driver.call(QStringLiteral("streamDispose"), Json{{"streamId", str(first.value, "streamId")}}).error);
        const QStringList elements = pipelineElements(driver.half);

        const media::NativeReply media = open();
        QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
        // Without this, a capture that added nothing to the pipeline would pass the comparison at
        // the end.
        QVERIFY(pipelineElements(driver.half) != elements);
        // Only the microphone rows contain this exact text. The stream must be seen to appear
        // first, or the later return to the old count could hold before it had ever opened.
        if (constraints.contains("\"audio\":true"))
            QTRY_VERIFY_WITH_TIMEOUT(soundStreams("source-outputs") > captures, 10000);
        const QString stream = str(media.value, "streamId");
        if (end == QLatin1String("renderer")) {
            const qint64 texture =
                driver.call(QStringLiteral("createVideoRenderer")).value.value("textureId", qint64(0));
            QVERIFY(!driver
                         .call(QStringLiteral("videoRendererSetSrcObject"),
                               Json{{"textureId", texture}, {"streamId", stream}, {"ownerTag", "local"}})
                         .error);
            QVERIFY(!driver.call(QStringLiteral("videoRendererDispose"), Json{{"textureId", texture}}).error);
            // Disposing the renderer does not stand in for ending the capture, so this row goes on
            // to dispose the stream below.
            end = QStringLiteral("stream");
        }
        if (end == QLatin1String("track")) {
            // Both kinds of track are disposed one by one, and the stream itself gets no
            // streamDispose: ending its tracks has to be enough.
            for (const char *kind : {"audioTracks", "videoTracks"})
                for (const Json &track : media.value[kind])
                    QVERIFY(!driver.call(QStringLiteral("trackDispose"), Json{{"trackId", str(track, "id")}}).error);
        } else {
            QVERIFY(!driver.call(QStringLiteral("streamDispose"), Json{{"streamId", stream}}).error);
        }
        // A branch leaves the pipeline on its streaming thread.
        QTRY_COMPARE_WITH_TIMEOUT(pipelineElements(driver.half), elements, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(soundStreams("source-outputs"), captures, 10000);
    }
};

VEBRIN_TEST(TestMediaNativeTeardown)
#include "teardown_test.moc"
