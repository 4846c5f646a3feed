// The stereo Opus rewrites of session descriptions: offers, remote answers, local answers, on
// CRLF and LF text; every rewrite applied to its own output changes nothing.
#include <QtTest>

#include "core/media/plugin/sdp_stereo.h"
#include "test_registry.h"

using namespace media;

namespace {

// An offer with a microphone section (track "mic"), a screen-sound section (track "sound") and
// a video section. Lines are joined with `eol`.
QString offer(const QString &eol, const char *soundFmtp = "a=fmtp:111 minptime=10;useinbandfec=1")
{
    // The video section names the same track, "sound", as the second audio section. It has no Opus
    // payload, so a rewrite for that track must leave it alone and its mid 2 must not be reported.
    QStringList lines{"v=0",
                      "o=- 1 2 IN IP4 127.0.0.1",
                      "m=audio 9 UDP/TLS/RTP/SAVPF 111",
                      "a=mid:0",
                      "a=msid:stream mic",
                      "a=rtpmap:111 opus/48000/2",
                      "a=fmtp:111 minptime=10;useinbandfec=1",
                      "m=audio 9 UDP/TLS/RTP/SAVPF 111 0",
                      "a=mid:1",
                      "a=msid:share sound",
                      "a=rtpmap:111 opus/48000/2",
                      "a=rtpmap:0 PCMU/8000"};
    // A null pointer leaves the section without an fmtp line. The default line stands after the
    // PCMU mapping and not next to the Opus one, so it has to be found by its payload number.
    if (soundFmtp)
        lines << QString::fromLatin1(soundFmtp);
    // The empty last entry makes the joined text end with a line end.
    lines << "m=video 9 UDP/TLS/RTP/SAVPF 96"
          << "a=mid:2"
          << "a=msid:share sound"
          << "a=rtpmap:96 VP8/90000"
          << "";
    return lines.join(eol);
}

// Counts matching lines from 0 across the whole text, not per section. One trailing carriage
// return is cut off, so the same expected text fits CRLF and LF input; a null string means there
// was no such line.
QString lineOf(const QString &sdp, const QString &prefix, int nth = 0)
{
    int seen = 0;
    for (QString line : sdp.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The prefix is tested first, so only matching lines raise the counter.
        if (line.startsWith(prefix) && seen++ == nth)
            return line;
    }
    return QString();
}

} // namespace

// The rewrites are plain functions from text to text, so each test compares the whole result or
// single lines of it. Most then feed the output in again, because a description that passes
// through twice must not collect the same settings twice.
class TestSdpStereo : public QObject
{
    Q_OBJECT
private slots:
    void offer_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::newRow("CRLF") << "\r\n";
        QTest::newRow("LF") << "\n";
    }
    void offer()
    {
        QFETCH(QString, eol);
        // Inside the class the name offer means this slot, so the helper has to be called with the
        // leading colons.
        const QString in = ::offer(eol);
        const QString out = sdpWithStereoOpus(in, {QStringLiteral("sound")});
        // The marked section's Opus line asks for stereo; the microphone's stays.
        QCOMPARE(lineOf(out, "a=fmtp:111", 0), QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1"));
        // The new settings go to the end of the existing line, and the ones already there keep
        // their order.
        QCOMPARE(lineOf(out, "a=fmtp:111", 1),
                 QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1;stereo=1;sprop-stereo=1"));
        // The line ends of the input are kept: carriage returns appear in the output only if they
        // were in the input.
        QCOMPARE(out.count(QStringLiteral("\r\n")) > 0, eol == QLatin1String("\r\n"));
        QVERIFY(out.endsWith(eol));
        QCOMPARE(sdpWithStereoOpus(out, {QStringLiteral("sound")}), out);
        // With no marked track the offer comes back byte for byte.
        QCOMPARE(sdpWithStereoOpus(in, {}), in);
    }

    void offerRows_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("expected"); // the marked section's lines after the rewrite
        // Without an fmtp line a new one is put directly after the rtpmap line, before a=ptime,
        // and takes its payload number, 109.
        QTest::newRow("no fmtp: inserted after rtpmap")
            << "m=audio 9 X 109\na=msid:s t1\na=rtpmap:109 opus/48000/2\na=ptime:20" << "t1"
            << "m=audio 9 X 109\na=msid:s t1\na=rtpmap:109 opus/48000/2\na=fmtp:109 stereo=1;sprop-stereo=1\na=ptime:20";
        QTest::newRow("capitals count as Opus")
            << "m=audio 9 X 109\na=msid:s t1\na=rtpmap:109 OPUS/48000/2\na=fmtp:109 x=1" << "t1"
            << "m=audio 9 X 109\na=msid:s t1\na=rtpmap:109 OPUS/48000/2\na=fmtp:109 x=1;stereo=1;sprop-stereo=1";
        QTest::newRow("PCMU is not Opus") << "m=audio 9 X 0\na=msid:s t1\na=rtpmap:0 PCMU/8000\na=fmtp:0 x=1" << "t1"
                                          << "m=audio 9 X 0\na=msid:s t1\na=rtpmap:0 PCMU/8000\na=fmtp:0 x=1";
        // Track ids are compared whole, so "t1" does not match "t10".
        QTest::newRow("a longer id does not mark") << "m=audio 9 X 111\na=msid:s t10\na=rtpmap:111 opus/48000/2"
                                                   << "t1" << "m=audio 9 X 111\na=msid:s t10\na=rtpmap:111 opus/48000/2";
        // The track may also be named on an ssrc line, and the codec counts as Opus without the
        // trailing "/2".
        QTest::newRow("marked through an ssrc line")
            << "m=audio 9 X 111\na=ssrc:1 msid:s t1\na=rtpmap:111 opus/48000" << "t1"
            << "m=audio 9 X 111\na=ssrc:1 msid:s t1\na=rtpmap:111 opus/48000\na=fmtp:111 stereo=1;sprop-stereo=1";
        // An existing stereo key stops the whole addition: stereo=0 stays and sprop-stereo is not
        // added either.
        QTest::newRow("a stereo key of any value stays")
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000/2\na=fmtp:111 stereo=0" << "t1"
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000/2\na=fmtp:111 stereo=0";
        // The last line has a carriage return but no line feed. The new line goes in before that
        // carriage return, which stays at the very end of the text.
        QTest::newRow("a carriage return ends the text")
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000\r" << "t1"
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000\na=fmtp:111 stereo=1;sprop-stereo=1\r";
        QTest::newRow("a run of carriage returns ends the text")
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000\r\r\r" << "t1"
            << "m=audio 9 X 111\na=msid:s t1\na=rtpmap:111 opus/48000\na=fmtp:111 stereo=1;sprop-stereo=1\r\r\r";
        // The msid line stands before any media section and so marks nothing. The text comes back
        // untouched, mixed line ends included.
        QTest::newRow("no m= line: unchanged") << "v=0\r\na=msid:s t1\n" << "t1" << "v=0\r\na=msid:s t1\n";
    }
    void offerRows()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, track);
        QFETCH(QString, expected);
        const QString out = sdpWithStereoOpus(sdp, {track});
        QCOMPARE(out, expected);
        QCOMPARE(sdpWithStereoOpus(out, {track}), out);
    }

    void laterMarkedSectionsAreRewrittenToo()
    {
        // Both sections use payload 111, so each new line has to land in its own section.
        const QString sdp = "m=audio 9 X 111\na=msid:s a\na=rtpmap:111 opus/48000/2\n"
                            "m=audio 9 X 111\na=msid:s b\na=rtpmap:111 opus/48000/2";
        QCOMPARE(sdpWithStereoOpus(sdp, {QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("m=audio 9 X 111\na=msid:s a\na=rtpmap:111 opus/48000/2\na=fmtp:111 stereo=1;sprop-stereo=1\n"
                                "m=audio 9 X 111\na=msid:s b\na=rtpmap:111 opus/48000/2\na=fmtp:111 stereo=1;sprop-stereo=1"));
    }

    void remoteAnswer_data()
    {
        QTest::addColumn<QString>("fmtp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "a=fmtp:111 minptime=10"
                               << "a=fmtp:111 minptime=10;stereo=1;sprop-stereo=1;maxaveragebitrate=128000";
        QTest::newRow("stereo already") << "a=fmtp:111 stereo=1"
                                        << "a=fmtp:111 stereo=1;sprop-stereo=1;maxaveragebitrate=128000";
        // Here the keys are added one by one: stereo=0 is kept, but the two missing keys are still
        // appended, unlike in an offer.
        QTest::newRow("stereo off stays off") << "a=fmtp:111 stereo=0"
                                              << "a=fmtp:111 stereo=0;sprop-stereo=1;maxaveragebitrate=128000";
    }
    void remoteAnswer()
    {
        QFETCH(QString, fmtp);
        QFETCH(QString, expected);
        const QString local = ::offer(QStringLiteral("\r\n"));
        // The track "sound" is looked up in the local offer and leads to mid 1, the mid whose
        // section is to be changed in the answer.
        QCOMPARE(opusStereoMids(local, {QStringLiteral("sound")}), QSet<QString>{"1"});
        // The answer has no msid lines, so its sections can be matched by mid alone. The blanks
        // around the 1 check that the mid is trimmed before it is compared.
        const QString answer = QStringList{"v=0", "m=audio 9 X 111", "a=mid:0", "a=rtpmap:111 opus/48000/2",
                                           "a=fmtp:111 minptime=10", "m=audio 9 X 111", "a=mid: 1 ",
                                           "a=rtpmap:111 opus/48000/2", fmtp, ""}
                                   .join(QStringLiteral("\r\n"));
        const QString out = sdpAnswerWithStereoOpus(answer, local, {QStringLiteral("sound")});
        QCOMPARE(lineOf(out, "a=fmtp:111", 0), QStringLiteral("a=fmtp:111 minptime=10")); // another mid
        QCOMPARE(lineOf(out, "a=fmtp:111", 1), expected);
        QCOMPARE(sdpAnswerWithStereoOpus(out, local, {QStringLiteral("sound")}), out);
        // A track that the local offer does not contain yields no mid, and the answer is returned
        // as it came.
        QCOMPARE(sdpAnswerWithStereoOpus(answer, local, {QStringLiteral("other")}), answer);
    }

    void localAnswer_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::newRow("CRLF") << "\r\n";
        QTest::newRow("LF") << "\n";
    }
    void localAnswer()
    {
        QFETCH(QString, eol);
        // Two Opus payloads share one section, and only 111 has an fmtp line, so both ways of
        // adding the setting are used on one text.
        const QString in = QStringList{"v=0", "m=audio 9 X 111 112", "a=rtpmap:111 opus/48000/2",
                                       "a=rtpmap:112 opus/48000", "a=fmtp:111 useinbandfec=1", "m=video 9 X 96",
                                       "a=rtpmap:96 VP8/90000"}
                               .join(eol);
        const QString out = sdpAnswerReceivingStereoOpus(in);
        // Payload 112 gets a new line right after its own rtpmap, which puts it ahead of the
        // existing line of 111. Only stereo=1 is added, without sprop-stereo, and no track has to
        // be marked for it.
        const QString expected = QStringList{"v=0", "m=audio 9 X 111 112", "a=rtpmap:111 opus/48000/2",
                                             "a=rtpmap:112 opus/48000", "a=fmtp:112 stereo=1",
                                             "a=fmtp:111 useinbandfec=1;stereo=1", "m=video 9 X 96", "a=rtpmap:96 VP8/90000"}
                                     .join(eol);
        QCOMPARE(out, expected);
        QCOMPARE(sdpAnswerReceivingStereoOpus(out), out);
    }

    // A line added after a last line that ends in carriage returns: they stay at the very end, so
    // the next rewrite reads the same line ends and changes nothing.
    void carriageReturnsEndingTheText()
    {
        // The payload number is carried over as text: "055" keeps its leading zero in the new
        // line.
        const QString in = QStringLiteral("v=0\nm=audio 9 X(\na=rtpmap:055 opus/48000:npmo\r\r\r\r");
        const QString out = sdpAnswerReceivingStereoOpus(in);
        QCOMPARE(out, QStringLiteral("v=0\nm=audio 9 X(\na=rtpmap:055 opus/48000:npmo\na=fmtp:055 stereo=1\r\r\r\r"));
        QCOMPARE(sdpAnswerReceivingStereoOpus(out), out);
    }

    void mixedLineEndsBecomeCrlf()
    {
        // One CRLF in the input is enough to turn all line ends into CRLF, even though a video
        // section leaves nothing to rewrite.
        QCOMPARE(sdpAnswerReceivingStereoOpus(QStringLiteral("v=0\r\no=x\nm=video 9 X 96\n")),
                 QStringLiteral("v=0\r\no=x\r\nm=video 9 X 96\r\n"));
        // The same holds for a text without any media section.
        QCOMPARE(sdpAnswerReceivingStereoOpus(QStringLiteral("v=0\r\no=x\n")), QStringLiteral("v=0\r\no=x\r\n"));
    }
};

// The generated moc file is included after the class because Q_OBJECT is used in a source file and
// not in a header.
VEBRIN_TEST(TestSdpStereo)
#include "sdp_stereo_test.moc"
