// A simulcast sender's offer: the layers' SSRCs after the first, copied from its a=ssrc lines, and
// their group, lowest layer first, in the section that names the first.
#include <QtTest>

#include "simulcast_sdp.h"
#include "test_registry.h"

namespace {

// The audio section has an SSRC of its own, so lines added to the wrong section would show. The
// a=rtcp-mux line after the video SSRCs pins the place of the new lines: straight after the
// existing a=ssrc lines, not at the section's end.
const QString kOffer = QStringLiteral("v=0\r\n"
                                      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                      "a=mid:audio0\r\n"
                                      "a=ssrc:7 msid:s a\r\n"
                                      "a=ssrc:7 cname:c\r\n"
                                      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                      "a=mid:video1\r\n"
                                      "a=ssrc:11 msid:s v\r\n"
                                      "a=ssrc:11 cname:c\r\n"
                                      "a=rtcp-mux\r\n");

// Puts the lines right behind the video SSRC's cname line, which occurs once in kOffer.
QString videoWith(const QString &lines)
{
    QString out = kOffer;
    out.replace(QStringLiteral("a=ssrc:11 cname:c\r\n"), QStringLiteral("a=ssrc:11 cname:c\r\n") + lines);
    return out;
}

} // namespace

using Groups = std::vector<media::gst::SimulcastSsrcs>;
// Lets the vector travel through a QTest data column.
Q_DECLARE_METATYPE(Groups)

class TestSimulcastSdp : public QObject
{
    Q_OBJECT

private slots:
    void theOfferNamesEveryLayer_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<QString>("expected");
        const QString three = QStringLiteral("a=ssrc:12 msid:s v\r\na=ssrc:12 cname:c\r\n"
                                             "a=ssrc:13 msid:s v\r\na=ssrc:13 cname:c\r\n"
                                             "a=ssrc-group:SIM 11 12 13\r\n");
        QTest::newRow("three layers, in the video section") << kOffer << Groups{{11, 12, 13}} << videoWith(three);
        // Running the function on its own result must not add the layers twice.
        QTest::newRow("already grouped: as it was") << videoWith(three) << Groups{{11, 12, 13}} << videoWith(three);
        QTest::newRow("one layer: no group") << kOffer << Groups{{11}} << kOffer;
        // With 99 absent there is no section to copy from, so 12 and 13 are not added either.
        QTest::newRow("a first SSRC the offer does not name") << kOffer << Groups{{99, 12, 13}} << kOffer;
        QString bare = kOffer;
        bare.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString bareThree = videoWith(three);
        bareThree.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Input and expected text are both stripped of carriage returns, so an added line ending
        // in \r\n would fail the row.
        QTest::newRow("bare line ends stay bare") << bare << Groups{{11, 12, 13}} << bareThree;
    }
    void theOfferNamesEveryLayer()
    {
        QFETCH(QString, sdp);
        QFETCH(Groups, groups);
        QFETCH(QString, expected);
        // The whole text is compared, so line order, line ends and the untouched audio section all
        // count.
        QCOMPARE(media::gst::sdpWithSimulcastGroups(sdp, groups), expected);
    }
};

VEBRIN_TEST(TestSimulcastSdp)
#include "simulcast_sdp_test.moc"
