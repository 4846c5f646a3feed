// What the native half's replies are read as: a value read as it came, an absent or null one as
// none, and a reply of the wrong shape refused as malformed (never read as a default).
#include <QtTest>

#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/rtp_records.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;

// Feeds hand-written JSON to the record readers and compares either the value read or the text of
// the refusal. Encodings go straight to RTCRtpEncoding::fromMap, while track settings take the
// whole way through a scripted getUserMedia reply. In both tables a row differs from a valid reply
// in one field at most, so a refusal can be pinned on the field it names.
class TestWireRecords : public QObject
{
    Q_OBJECT
private slots:
    void anEncodingIsReadOrRefused_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("read"); // "scale priority", or the refusal
        QTest::newRow("scale and priority")
            << QByteArray(R"({"active":true,"scaleResolutionDownBy":2.5,"priority":"high"})") << "2.5 high";
        QTest::newRow("none given") << QByteArray(R"({"active":true})") << "none low";
        // An explicit null reads the same as a missing key, so both rows expect the same text.
        QTest::newRow("scale null") << QByteArray(R"({"active":true,"scaleResolutionDownBy":null})") << "none low";
        // A string holding a number is not converted: "2" is refused where 2.5 above is read.
        QTest::newRow("scale not a number")
            << QByteArray(R"({"active":true,"scaleResolutionDownBy":"2"})") << "malformed reply: scaleResolutionDownBy";
        QTest::newRow("unknown priority")
            << QByteArray(R"({"active":true,"priority":"urgent"})") << "malformed reply: priority";
        // The network priority is not part of the text built below, so only its refusal can be
        // seen here.
        QTest::newRow("unknown network priority")
            << QByteArray(R"({"active":true,"networkPriority":"top"})") << "malformed reply: networkPriority";
    }
    void anEncodingIsReadOrRefused()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, read);
        QString got;
        try {
            const RTCRtpEncoding e = RTCRtpEncoding::fromMap(Json::parse(encoding.toStdString()));
            got = (e.scaleResolutionDownBy ? QString::number(*e.scaleResolutionDownBy) : QStringLiteral("none")) +
                  QLatin1Char(' ') + e.priority;
        } catch (const std::exception &error) {
            // The refusal lands in the same string as a value would, so a row that should fail but
            // is read shows up as a mismatch.
            got = QString::fromUtf8(error.what());
        }
        QCOMPARE(got, read);
    }

    void aTrackWhoseSettingsAreNoMapIsRefused_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("failure");
        // No failure text means that getUserMedia has to succeed.
        QTest::newRow("a map") << QByteArray(R"({"width":640})") << QString();
        QTest::newRow("a number") << QByteArray("5") << "malformed reply: settings";
        QTest::newRow("a list") << QByteArray("[1]") << "malformed reply: settings";
    }
    void aTrackWhoseSettingsAreNoMapIsRefused()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, failure);
        testsupport::ScriptedPlugin p;
        Json track = testsupport::trackMap("cam", "video");
        // Only the settings of an otherwise usable track are replaced, and the "a map" row shows
        // that the rest is accepted.
        track["settings"] = Json::parse(settings.toStdString());
        p.half->answer(QStringLiteral("getUserMedia"),
                       Json{{"streamId", "local1"}, {"videoTracks", Json::array({track})}});
        // One bad track fails the whole call; it is not dropped from the stream.
        QCOMPARE(testsupport::failureOf(p->mediaDevices().getUserMedia(Json{{"video", true}})), failure);
    }
};

VEBRIN_TEST(TestWireRecords)
#include "wire_records_test.moc"
