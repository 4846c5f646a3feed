// The add-sound dialog's rules: which files are taken, the waveform's bars, the WAV cutter over
// made-up files (rates, channels, depths, odd chunks, broken headers, times outside the sound),
// what a clip uploads and previews, the clock, and the timeline's zoom, pan and follow.
#include <QtTest>

#include <cstring>

#include "core/soundboard/add_sound_rules.h"
#include "core/soundboard/crop_rules.h"
#include "test_registry.h"

using namespace soundboard;

namespace {

// WAV fields are little-endian, so the low byte goes first.
void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
// The wide parameter takes unsigned 32-bit values, such as the raw bits of a float, without a
// change of sign; only the low four bytes are written.
void put32(QByteArray &b, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A WAV file of `frames` frames, every sample 0.5 of full scale; `extra` is a chunk put before
// "data"; `fmtAfter` puts the format chunk after the data.
QByteArray wavFile(int rate, int channels, int bits, qint64 frames, int format = 1, QByteArray extra = {},
                   bool fmtAfter = false, bool zeroDataSize = false)
{
    // With no extra chunk the samples start at byte 44: 12 bytes of RIFF and WAVE, 24 of format
    // chunk and 8 of data header.
    QByteArray fmt = "fmt ";
    put32(fmt, 16);
    put16(fmt, format);
    put16(fmt, channels);
    put32(fmt, rate);
    put32(fmt, qint64(rate) * channels * bits / 8);
    put16(fmt, channels * bits / 8);
    put16(fmt, bits);
    QByteArray data = "data";
    const qint64 size = frames * channels * bits / 8;
    // Only the size field becomes 0; the samples are still written, so a reader has to find the
    // end from the file's length.
    put32(data, zeroDataSize ? 0 : size);
    for (qint64 i = 0; i < frames * channels; ++i) {
        if (format == 3) {
            // The bits of the float are copied as they are. memcpy does this without the undefined
            // behaviour of reading a float through an integer pointer.
            const float f = 0.5f;
            quint32 raw;
            std::memcpy(&raw, &f, 4);
            put32(data, raw);
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128, so half of full scale is 128 + 64 =
            // 192. The deeper integer formats are signed, and half is a plain quarter of their
            // range: 16384 of 32768 for 16 bits.
            data.append(char(192));
        } else if (bits == 16) {
            put16(data, 16384);
        } else if (bits == 24) {
            const int v = 4194304;
            data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
        } else {
            put32(data, 1073741824);
        }
    }
    QByteArray body = "WAVE";
    body += fmtAfter ? extra + data + fmt : fmt + extra + data;
    QByteArray out = "RIFF";
    // The RIFF size counts what follows it, from "WAVE" on, and so leaves out the first eight
    // bytes of the file.
    put32(out, body.size());
    return out + body;
}

// MPEG-1 layer III frames at 128 kbit/s, 44100 Hz: 417 bytes, 1152 samples (26.12 ms) each; the
// body of frame i is filled with i (never a header's 0xFF), the first one's with "Info" when asked.
constexpr int kFrameBytes = 417;
// Kept as a fraction on purpose of the later sums: seven frames last 182.86 ms, while seven times
// a rounded 26 would give 182.
constexpr qreal kFrameMs = 1152000.0 / 44100.0;
QByteArray mp3Frames(int count, bool info = false)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // The length is given because the header ends in a zero byte, at which a plain C string
        // would stop after three bytes.
        QByteArray f("\xFF\xFB\x90\x00", 4);
        // The mask keeps the filler below 0x80, so no frame body can hold the 0xFF that starts a
        // header. Different filler lets the tests tell which frame a cut begins with.
        f += QByteArray(kFrameBytes - 4, char(i & 0x7F));
        if (info && i == 0)
            f.replace(8, 4, "Info");
        out += f;
    }
    return out;
}
// Works by position alone, because all frames made here have the same length.
QByteArray frameOf(const QByteArray &frames, int i)
{
    return frames.mid(qsizetype(i) * kFrameBytes, kFrameBytes);
}

// Fits the cutter's output only: a 44-byte header followed by mono 16-bit samples.
qint64 samplesOf(const QByteArray &wav)
{
    return (wav.size() - 44) / 2;
}
// The rate sits at byte 24, low byte first; three bytes are enough for any rate used here. They
// are read as unsigned, since in 44100 (0xAC44) the byte 0xAC would turn negative as a signed
// char.
int rateOf(const QByteArray &wav)
{
    const auto *p = reinterpret_cast<const unsigned char *>(wav.constData());
    return int(p[24] | p[25] << 8 | p[26] << 16);
}
// The cast to 16 bits restores the sign, which the two joined unsigned bytes do not carry.
qint16 firstSample(const QByteArray &wav)
{
    const auto *p = reinterpret_cast<const unsigned char *>(wav.constData());
    return qint16(p[44] | p[45] << 8);
}

} // namespace

// Calls the rules as plain functions on byte arrays and sample lists built in memory; no dialog,
// player or file on disk is involved, and the tests share no state. Expected values are worked out
// from the known shape of the input, so a changed limit or rounding shows up as a wrong number.
class TestAddSoundRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void peakBars_data()
    {
        QTest::addColumn<QVector<float>>("samples");
        QTest::addColumn<qreal>("first");
        QTest::addColumn<qreal>("last");
        QTest::newRow("none") << QVector<float>{} << 0.0 << 0.0;
        // The size of a sample counts, not its sign: -2.0 gives 2.0, which is then held to 1.0.
        // With fewer samples than bars the same sample serves them all.
        QTest::newRow("one loud sample fills all, capped") << QVector<float>{-2.0f} << 1.0 << 1.0;
        QTest::newRow("one quiet sample") << QVector<float>{0.25f} << 0.25 << 0.25;
        QVector<float> ramp(240);
        for (int i = 0; i < 240; ++i)
            ramp[i] = float(i) / 240.0f;
        // With 240 samples the first bar covers samples 0 and 1 and shows 1/240; the last covers
        // 238 and 239 and shows 239/240.
        QTest::newRow("two samples a bucket, the larger") << ramp << 1.0 / 240 << 239.0 / 240;
    }
    void peakBars()
    {
        QFETCH(QVector<float>, samples);
        QFETCH(qreal, first);
        QFETCH(qreal, last);
        const QList<qreal> bars = peaks(samples.constData(), std::size_t(samples.size()));
        // The number of bars is the same for every input, also for no samples at all.
        QCOMPARE(bars.size(), kPeakBars);
        // The samples are floats and the expected values doubles, so they agree only to within
        // rounding.
        QVERIFY(std::abs(bars.first() - first) < 1e-6);
        QVERIFY(std::abs(bars.last() - last) < 1e-6);
    }

    void takes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("given"); // "" for none
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("refusal"); // "" when taken
        QTest::addColumn<QString>("mime");
        QTest::newRow("an MP3 in capitals") << "HORN.MP3"
                                            << "" << qint64(1000) << ""
                                            << "audio/mpeg";
        // A type given with the file wins over its ending. Without one, as in the next row,
        // ".flac" is not a known ending and the file is refused.
        QTest::newRow("FLAC dropped as Ogg") << "a.flac"
                                             << "audio/ogg" << qint64(1000) << ""
                                             << "audio/ogg";
        QTest::newRow("FLAC without a type") << "a.flac"
                                             << "" << qint64(1000) << "soundboard_error_format"
                                             << "";
        QTest::newRow("a pasted picture") << "image.png"
                                          << "image/png" << qint64(1000) << "soundboard_error_format"
                                          << "";
        // The type is recognised here and the size alone refuses the file, so the type still comes
        // back.
        QTest::newRow("empty") << "a.wav"
                               << "" << qint64(0) << "soundboard_error_failed"
                               << "audio/wav";
        // Sounds that get cut have a limit too, on the file itself. It has its own message, apart
        // from the one for uploads that are too big.
        QTest::newRow("60 MB") << "a.wav"
                               << "" << qint64(60000000) << "soundboard_error_file_too_big"
                               << "audio/wav";
        // An Ogg file is uploaded whole, so its full size has to fit the upload limit. The WAV of
        // the same size passes, since only the chosen window of it is uploaded.
        QTest::newRow("3 MB Ogg") << "a.ogg"
                                  << "" << qint64(3000000) << "soundboard_error_too_big"
                                  << "audio/ogg";
        QTest::newRow("3 MB WAV is cut") << "a.wav"
                                         << "" << qint64(3000000) << ""
                                         << "audio/wav";
        // The limit itself is still allowed.
        QTest::newRow("2 MiB Ogg goes whole") << "a.ogg"
                                              << "" << kMostUploadBytes << ""
                                              << "audio/ogg";
    }
    void takes()
    {
        QFETCH(QString, name);
        QFETCH(QString, given);
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        QFETCH(QString, mime);
        // An empty cell means that no type came with the file, which is not the same as a type
        // that is empty.
        const std::optional<QString> type = takenMime(name, given.isEmpty() ? std::nullopt : std::optional(given));
        QCOMPARE(type.value_or(QString()), mime);
        QCOMPARE(takeRefusal(type, size).value_or(QString()), refusal);
    }

    void wavCuts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<qint64>("samples"); // -1: not cut
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("windowEnd");
        // The chunk announces 3 bytes, and RIFF pads chunks to an even length. A reader that skips
        // only the 3 would look for "data" one byte too early.
        QByteArray odd = "LIST";
        put32(odd, 3);
        odd.append("abc").append('\0');
        // Half a second at 44100 Hz is 22050 samples.
        QTest::newRow("44.1 kHz keeps its rate")
            << wavFile(44100, 1, 16, 44100) << qint64(0) << qint64(500) << qint64(22050) << 44100 << qint64(500);
        // Taking every second frame brings 96000 Hz down to 48000, so the 500 ms window holds
        // 24000 samples. Its end is given as 500, not 600, because the times count from the start
        // of the cut.
        QTest::newRow("96 kHz stereo 24-bit: every second frame, mono")
            << wavFile(96000, 2, 24, 96000) << qint64(100) << qint64(600) << qint64(24000) << 48000 << qint64(500);
        QTest::newRow("8-bit") << wavFile(8000, 1, 8, 8000) << qint64(0) << qint64(1000) << qint64(8000) << 8000
                               << qint64(1000);
        QTest::newRow("32-bit float") << wavFile(48000, 1, 32, 4800, 3) << qint64(0) << qint64(100) << qint64(4800)
                                      << 48000 << qint64(100);
        QTest::newRow("32-bit integer") << wavFile(48000, 1, 32, 4800) << qint64(0) << qint64(100) << qint64(4800)
                                        << 48000 << qint64(100);
        QTest::newRow("an odd chunk and its pad byte")
            << wavFile(48000, 1, 16, 4800, 1, odd) << qint64(0) << qint64(50) << qint64(2400) << 48000 << qint64(50);
        // 4800 frames at 48000 Hz last 100 ms, so the asked end of 5000 comes back as 100.
        QTest::newRow("data size 0 runs to the end") << wavFile(48000, 1, 16, 4800, 1, {}, false, true) << qint64(0)
                                                     << qint64(5000) << qint64(4800) << 48000 << qint64(100);
        QTest::newRow("times outside the sound are held to it")
            << wavFile(48000, 1, 16, 4800) << qint64(-950) << qint64(9000) << qint64(4800) << 48000 << qint64(100);
        QTest::newRow("999 Hz") << wavFile(999, 1, 16, 999) << qint64(0) << qint64(500) << qint64(-1) << 0 << qint64(0);
        // The format has to be known by the time the samples are reached; a format chunk behind
        // them is not looked for.
        QTest::newRow("format after the data")
            << wavFile(48000, 1, 16, 4800, 1, {}, true) << qint64(0) << qint64(50) << qint64(-1) << 0 << qint64(0);
        QTest::newRow("12-bit") << wavFile(48000, 1, 12, 4800) << qint64(0) << qint64(50) << qint64(-1) << 0
                                << qint64(0);
        // The sound lasts 100 ms and the window starts at 200. The result is no cut at all, not a
        // WAV without samples.
        QTest::newRow("a window past the end")
            << wavFile(48000, 1, 16, 4800) << qint64(200) << qint64(300) << qint64(-1) << 0 << qint64(0);
        QTest::newRow("not RIFF") << QByteArray("RIFX....WAVEfmt ") << qint64(0) << qint64(50) << qint64(-1) << 0
                                  << qint64(0);
        // Thirty bytes end inside the format chunk: 12 for RIFF and WAVE, 8 for the chunk's header
        // and 10 of its 16 bytes.
        QTest::newRow("a truncated header")
            << wavFile(48000, 1, 16, 10).left(30) << qint64(0) << qint64(50) << qint64(-1) << 0 << qint64(0);
    }
    void wavCuts()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, startMs);
        QFETCH(qint64, endMs);
        QFETCH(qint64, samples);
        QFETCH(int, rate);
        QFETCH(qint64, windowEnd);
        const std::optional<SoundWindow> cut = cutSoundWindow(file, QStringLiteral("audio/wav"), startMs, endMs);
        if (samples < 0) {
            QVERIFY(!cut);
            return;
        }
        QVERIFY(cut);
        QCOMPARE(samplesOf(cut->bytes), samples);
        QCOMPARE(rateOf(cut->bytes), rate);
        QCOMPARE(cut->endMs, windowEnd);
        // A WAV can be cut at any frame, so the result starts exactly at the window. MP3 cuts
        // start on whole frames and can have a start above 0.
        QCOMPARE(cut->startMs, qint64(0));
        QCOMPARE(cut->name, QStringLiteral("sound.wav"));
        // Every file holds samples at half of full scale, so whatever the depth the first one has
        // to come out near 16384. The margin of 130 leaves room for the rounding between depths.
        QVERIFY2(std::abs(firstSample(cut->bytes) - 16384) <= 130,
                 qPrintable(QString::number(firstSample(cut->bytes))));
    }

    void notCut_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qint64>("startMs");
        QTest::newRow("equal ends") << "audio/wav" << qint64(100);
        QTest::newRow("Ogg") << "audio/ogg" << qint64(0);
        // The type is compared as written, so capitals are not recognised even though the bytes
        // are a valid WAV.
        QTest::newRow("a WAV type in capitals") << "audio/WAV" << qint64(0);
    }
    void notCut()
    {
        QFETCH(QString, mime);
        QFETCH(qint64, startMs);
        // The end stays at 100, so the row that starts at 100 asks for an empty window.
        QVERIFY(!cutSoundWindow(wavFile(48000, 1, 16, 48000), mime, startMs, 100));
    }

    void mp3Cuts()
    {
        const QByteArray frames = mp3Frames(100);
        const std::optional<Mp3Frame> header = mp3Frame(frames, 0);
        QVERIFY(header);
        QCOMPARE(header->length, kFrameBytes);
        QCOMPARE(header->rate, 44100);
        QCOMPARE(header->samples, 1152);

        // The first second: whole frames up to the one past its end, offsets from the first.
        std::optional<SoundWindow> cut = cutSoundWindow(frames, QStringLiteral("audio/mpeg"), 0, 1000);
        QVERIFY(cut);
        // 1000 / 26.12 is 38.3, so the end falls into frame 38. Frames 0 to 38 make 39.
        QCOMPARE(cut->bytes.size(), 39 * kFrameBytes);
        QCOMPARE(cut->startMs, qint64(0));
        QCOMPARE(cut->endMs, qint64(1000));
        QCOMPARE(cut->name, QStringLiteral("sound.mp3"));
        QCOMPARE(cut->mime, QStringLiteral("audio/mpeg"));

        // A window starting inside the tenth frame begins two frames earlier.
        cut = cutMp3(frames, 240, 740);
        QVERIFY(cut);
        // 240 / 26.12 is 9.2, which is frame 9 counted from 0; two earlier is frame 7. Layer III
        // frames can draw on data held in the frames before them, so the lead-in helps a decoder
        // start well.
        QVERIFY(cut->bytes.startsWith(frameOf(frames, 7)));
        // Times count from the first frame kept. Frame 7 starts at 182.86 ms, so the window runs
        // from 57 to 557 in the cut.
        QCOMPARE(cut->startMs, roundAway(240 - 7 * kFrameMs));
        QCOMPARE(cut->endMs, roundAway(740 - 7 * kFrameMs));

        // A tag with a footer (10 + 20 + 10 bytes) and a stray 0xFF 0xE3 are passed over.
        QByteArray tagged("ID3\x04\x00\x10\x00\x00\x00\x14", 10);
        // The size in the tag (0x14 = 20) leaves out both its 10-byte header and the footer
        // announced by the flag 0x10. The 30 bytes are therefore 20 of content and 10 of footer.
        tagged += QByteArray(30, 'T');
        cut = cutMp3(tagged + QByteArray("\xFF\xE3\x90\x00", 4) + frames, 0, 100);
        QVERIFY(cut);
        QVERIFY(cut->bytes.startsWith(frameOf(frames, 0)));
        QVERIFY(!cut->bytes.contains("ID3") && !cut->bytes.contains('T'));

        // An information frame is left out.
        const QByteArray withInfo = mp3Frames(20, true);
        cut = cutMp3(withInfo, 0, 100);
        QVERIFY(cut);
        QVERIFY(!cut->bytes.contains("Info"));
        // The information frame holds no sound, so time 0 belongs to the frame after it.
        QVERIFY(cut->bytes.startsWith(frameOf(withInfo, 1)));

        // Past the end, a tag longer than the file, no frames at all: nothing.
        QVERIFY(!cutMp3(frames, 5000, 6000));
        // ID3 sizes carry seven bits a byte, so four times 0x7F is 268435455, far past the end.
        // Nothing is cut, although good frames follow the tag header.
        QVERIFY(!cutMp3(QByteArray("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + frames, 0, 100));
        QVERIFY(!cutMp3(QByteArray(4000, 'x'), 0, 100));
        // Bad headers: reserved version, no layer, free and bad bitrates, a bad rate.
        for (const char *h :
             {"\xFF\xEB\x90\x00", "\xFF\xF9\x90\x00", "\xFF\xFB\x00\x00", "\xFF\xFB\xF0\x00", "\xFF\xFB\x9C\x00"})
            QVERIFY2(!mp3Frame(QByteArray(h, 4), 0), h);
        // Only two bytes are left at this offset, fewer than the four of a header; the answer is
        // none.
        QVERIFY(!mp3Frame(frames, frames.size() - 2)); // a header past the end
    }

    void clips()
    {
        // Clips are 48000 samples a second: 1440000 of them are 30 s.
        QVector<float> thirty(1440000, 0.25f);
        const ClipOpening o = clipOpening(thirty.size());
        QCOMPARE(o.totalMs, qint64(30000));
        // The opening window is the last 3 s of the clip. The 2 s clip further down is shorter
        // than that and opens as a whole.
        QCOMPARE(o.startMs, qint64(27000));
        QCOMPARE(o.endMs, qint64(30000));
        const ClipOpening two = clipOpening(96000);
        QCOMPARE(two.startMs, qint64(0));
        QCOMPARE(two.endMs, qint64(2000));
        const SoundWindow up = clipUpload(thirty, 27000, 30000);
        // Three seconds are 144000 samples of two bytes each, after the 44-byte header.
        QCOMPARE(up.bytes.size(), 44 + 2 * 144000);
        QCOMPARE(up.endMs, qint64(3000));
        QCOMPARE(up.name, QStringLiteral("clip.wav"));
        QCOMPARE(up.mime, QStringLiteral("audio/wav"));
        // Five seconds at most: the largest upload.
        QCOMPARE(clipUpload(thirty, 25000, 30000).bytes.size(), 480044);
        // The preview runs 24000 samples longer than the upload of the same window, half a second
        // at 48000 Hz.
        QCOMPARE(samplesOf(clipPreview(thirty, 27000, 30000)), qint64(144000 + 24000));
        // A window held to the clip.
        QCOMPARE(samplesOf(clipUpload(thirty, 29000, 40000).bytes), qint64(48000));
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("1:05") << qint64(65000) << "1:05";
        // The time is rounded to whole seconds before it is split into minutes; the other way
        // round this would read "0:60".
        QTest::newRow("59.6 s rounds up") << qint64(59600) << "1:00";
        QTest::newRow("0") << qint64(0) << "0:00";
    }
    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(clockText(ms), text);
    }

    void views_data()
    {
        // A view of 0 to 0 stands for "not zoomed", the whole sound, both as input and as result.
        QTest::addColumn<QString>("op"); // zoom FACTOR [ANCHOR] | pan DELTA | follow START END
        QTest::addColumn<qint64>("viewStart");
        QTest::addColumn<qint64>("viewEnd");
        QTest::addColumn<qint64>("expectStart");
        QTest::addColumn<qint64>("expectEnd");
        // A 60 s sound, the window 27000-30000 unless the op moves it.
        QTest::newRow("zoom in around the window")
            << "zoom 0.5" << qint64(0) << qint64(0) << qint64(14250) << qint64(44250);
        // The anchor keeps its relative place in the view. At the very end of the sound that place
        // is 1, so the halved view of 30000 ms ends there. Without an anchor the middle of the
        // window, 28500, takes its part, which gives the row above.
        QTest::newRow("zoom in keeps the anchor")
            << "zoom 0.5 60000" << qint64(0) << qint64(0) << qint64(30000) << qint64(60000);
        // 1% of 60000 would be 600 ms, but the view may not go below the larger of 2000 and 1.5 x
        // 3000 = 4500. The middle, 28500, stays at 47.5% of the view: 28500 - 2137.5 rounds to
        // 26363.
        QTest::newRow("no closer than 2 s or 1.5 windows")
            << "zoom 0.01" << qint64(0) << qint64(0) << qint64(26363) << qint64(30863);
        // Twice 40000 is more than the sound's 60000, so the view falls back to 0 and 0.
        QTest::newRow("zoomed out to the whole: not zoomed")
            << "zoom 2" << qint64(10000) << qint64(50000) << qint64(0) << qint64(0);
        // A plain shift would give 50000 to 80000. The view is pushed back to the end of the sound
        // and keeps its width of 30000.
        QTest::newRow("pan held at the end")
            << "pan 40000" << qint64(10000) << qint64(40000) << qint64(30000) << qint64(60000);
        QTest::newRow("pan while not zoomed") << "pan 500" << qint64(0) << qint64(0) << qint64(0) << qint64(0);
        // The window ends 1000 past the view, so the view moves by just that much and keeps its
        // width. In the next row it moves back until its start meets the window's.
        QTest::newRow("follow a window's end")
            << "follow 38000 41000" << qint64(10000) << qint64(40000) << qint64(11000) << qint64(41000);
        QTest::newRow("follow a window's start")
            << "follow 5000 8000" << qint64(10000) << qint64(40000) << qint64(5000) << qint64(35000);
    }
    void views()
    {
        QFETCH(QString, op);
        QFETCH(qint64, viewStart);
        QFETCH(qint64, viewEnd);
        QFETCH(qint64, expectStart);
        QFETCH(qint64, expectEnd);
        // The first word picks the function and the rest are its numbers; a zoom without a third
        // word is passed on without an anchor.
        const QStringList p = op.split(u' ');
        const TimelineView v{viewStart, viewEnd};
        TimelineView got;
        if (p[0] == u"zoom")
            got = zoomView(v, 60000, 27000, 30000, p[1].toDouble(),
                           p.size() > 2 ? std::optional<qint64>(p[2].toLongLong()) : std::nullopt);
        else if (p[0] == u"pan")
            got = panView(v, 60000, p[1].toLongLong());
        else
            got = followWindow(v, 60000, p[1].toLongLong(), p[2].toLongLong());
        QCOMPARE(got.start, expectStart);
        QCOMPARE(got.end, expectEnd);
    }
};

VEBRIN_TEST(TestAddSoundRules)
#include "add_sound_rules_test.moc"
