// An offer's media sections: one per kind the connection sends, and a receiving one for a kind it
// is asked to receive but does not send; never a second section of a kind it sends.
#include <QtTest>

#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

// Drives a fresh Driver for each data row through the start of a negotiation, up to the offer,
// then counts media lines in the SDP text. Tracks are captured and added before the offer is made,
// because the offer is built from what the connection sends at that moment. No answer follows, so
// only the offer itself is judged.
class TestMediaNativeOfferSections : public QObject
{
    Q_OBJECT

private slots:
    void oneSectionPerKind_data()
    {
        // Each name and type here must match its QFETCH below.
        QTest::addColumn<QString>("sends");    // "audio", "video", "audio video" or ""
        QTest::addColumn<bool>("askAudio");    // OfferToReceiveAudio
        QTest::addColumn<bool>("askVideo");    // OfferToReceiveVideo
        QTest::addColumn<QList<int>>("lines"); // m=audio and m=video sections
        QTest::newRow("nothing sent, both asked") << "" << true << true << QList<int>{1, 1};
        QTest::newRow("nothing sent, nothing asked") << "" << false << false << QList<int>{0, 0};
        QTest::newRow("tone sent, both asked") << "audio" << true << true << QList<int>{1, 1};
        // The audio section comes from the track alone: its ask is false and the count is still 1,
        // while video, neither sent nor asked for, stays at 0.
        QTest::newRow("tone sent, nothing asked") << "audio" << false << false << QList<int>{1, 0};
        QTest::newRow("camera sent, both asked") << "video" << true << true << QList<int>{1, 1};
        QTest::newRow("both sent, both asked") << "audio video" << true << true << QList<int>{1, 1};
    }
    void oneSectionPerKind()
    {
        QFETCH(QString, sends);
        QFETCH(bool, askAudio);
        QFETCH(bool, askVideo);
        QFETCH(QList<int>, lines);
        Driver driver(media::GstNativeHalf::Options{true, true});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const Json config{{"configuration", Json{{"iceServers", Json::array()}}}};
        const QString pc = str(driver.call(QStringLiteral("createPeerConnection"), config).value, "peerConnectionId");
        QVERIFY(!pc.isEmpty());
        // An empty "sends" skips capture, leaving the asks as the only source of sections.
        if (!sends.isEmpty()) {
            Json constraints = Json::object();
            if (sends.contains(QLatin1String("audio")))
                constraints["audio"] = Json{{"deviceId", "test:tone:440"}};
            if (sends.contains(QLatin1String("video")))
                constraints["video"] = Json{{"deviceId", "test:camera"}, {"width", 320}, {"height", 240}};
            const media::NativeReply media =
                driver.call(QStringLiteral("getUserMedia"), Json{{"constraints", constraints}});
            QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
            // Both keys are read whatever was captured, and the reply is const, so it must carry
            // each of them; an empty array adds no track.
            for (const char *kind : {"audioTracks", "videoTracks"})
                for (const Json &track : media.value[kind])
                    QVERIFY(!driver
                                 .call(QStringLiteral("addTrack"), Json{{"peerConnectionId", pc},
                                                                        {"trackId", str(track, "id")},
                                                                        {"streamIds", Json::array({"s"})}})
                                 .error);
        }
        const Json asked{{"mandatory", Json{{"OfferToReceiveAudio", askAudio}, {"OfferToReceiveVideo", askVideo}}}};
        const media::NativeReply offer =
            driver.call(QStringLiteral("createOffer"), Json{{"peerConnectionId", pc}, {"constraints", asked}});
        QVERIFY2(!offer.error, qPrintable(offer.error ? offer.error->message : QString()));
        const QString sdp = str(offer.value, "sdp");
        // A second section of a kind would count 2 and fail against {1, 1}. The order is audio,
        // then video, as in the rows. The outer parentheses keep the list's commas from splitting
        // the macro's arguments.
        QCOMPARE((QList<int>{int(sdp.count(QLatin1String("m=audio "))), int(sdp.count(QLatin1String("m=video ")))}),
                 lines);
        QVERIFY(!driver.call(QStringLiteral("peerConnectionClose"), Json{{"peerConnectionId", pc}}).error);
    }
};

VEBRIN_TEST(TestMediaNativeOfferSections)
#include "offer_sections_test.moc"
