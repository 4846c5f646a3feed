// Sound files played into the call's output, heard on a private sound server's monitor: a window
// of a file plays for its length at its volume, "ended" follows its end, a stop silences it at
// once, and a file's length is measured by decoding it.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/media/plugin/sound_output.h"
#include "core/soundboard/wav.h"
#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

namespace {

constexpr int kOutRate = 48000;
constexpr int kOutPiece = kOutRate / 100; // 10 ms
constexpr double kOutHeard = 0.05;        // RMS of a piece that holds the tone

// A 1 kHz sine at full scale, `seconds` long.
QByteArray outputToneWav(double seconds)
{
    std::vector<float> s(std::size_t(seconds * kOutRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(std::sin(2 * M_PI * 1000.0 * double(i) / kOutRate));
    return soundboard::encodeWavMono16(s.data(), s.size());
}

Json bytesOf(const QByteArray &bytes)
{
    return Json::binary_t(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()));
}

// Records what the output plays (its monitor), as float samples, while it runs.
class MonitorRecorder
{
public:
    MonitorRecorder()
    {
        QObject::connect(&m_rec, &QProcess::readyReadStandardOutput,
                         [this] { m_raw += m_rec.readAllStandardOutput(); });
        m_rec.start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), QStringLiteral("vebrin_out.monitor"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"),
                     QStringLiteral("--latency-msec=10"), QStringLiteral("--raw")});
    }
    ~MonitorRecorder()
    {
        m_rec.terminate();
        m_rec.waitForFinished(3000);
    }
    qsizetype samples() const { return m_raw.size() / qsizetype(sizeof(float)); }
    bool waitSamples(qsizetype n)
    {
        return spinUntil([&] { return samples() >= n; }, 10000, 5);
    }
    // RMS of each 10 ms piece from sample `from` on.
    std::vector<double> pieces(qsizetype from = 0) const
    {
        std::vector<double> out;
        const auto *f = reinterpret_cast<const float *>(m_raw.constData());
        for (qsizetype at = from; at + kOutPiece <= samples(); at += kOutPiece) {
            double sum = 0;
            for (int i = 0; i < kOutPiece; ++i)
                sum += double(f[at + i]) * f[at + i];
            out.push_back(std::sqrt(sum / kOutPiece));
        }
        return out;
    }

private:
    QProcess m_rec;
    QByteArray m_raw;
};

} // namespace

class TestMediaNativeSoundOutput : public QObject
{
    Q_OBJECT

    PrivateSound m_sound;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("parec is not installed (pulseaudio-utils; scripts/install-deps installs it)");
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }

    void windowAtVolume()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        MonitorRecorder rec;
        QVERIFY(rec.waitSamples(kOutRate / 5)); // the monitor runs
        const media::NativeReply played =
            driver.call(QStringLiteral("soundOutput/play"), Json{{"id", 7},
                                                                 {"bytes", bytesOf(outputToneWav(3.0))},
                                                                 {"startMs", 500},
                                                                 {"endMs", 1500},
                                                                 {"volume", 0.5},
                                                                 {"deviceId", ""}});
        QVERIFY(!played.error);
        const Json ended = driver.waitEvent(QStringLiteral("media/soundOutput"), "ended", 10000);
        QCOMPARE(ended.value("id", qint64(0)), qint64(7));
        QVERIFY(rec.waitSamples(rec.samples() + kOutRate / 2)); // what was still on its way
        const std::vector<double> p = rec.pieces();
        // The window is measured from its first heard piece to its last: the cut. A piece the
        // output had to play without it (the sound's thread starved past the mixer's wait) is a
        // dropout within it, counted apart and as rare as real time allows.
        int first = -1, last = -1, heard = 0;
        double level = 0;
        for (int i = 0; i < int(p.size()); ++i) {
            if (p[std::size_t(i)] > kOutHeard) {
                first = first < 0 ? i : first;
                last = i;
                ++heard;
                level = std::max(level, p[std::size_t(i)]);
            }
        }
        const double ms = (last - first + 1) * 10.0;
        const int dropped = last - first + 1 - heard;
        QVERIFY2(first >= 0 && ms >= 970 && ms <= 1030, qPrintable(QStringLiteral("heard for %1 ms").arg(ms)));
        QVERIFY2(dropped * 10 <= testsupport::scaledMs(30),
                 qPrintable(QStringLiteral("%1 pieces of the window silent").arg(dropped)));
        const double db = 20 * std::log10(level * std::sqrt(2.0)); // the sine's peak, in dB of full scale
        qInfo("window heard for %.0f ms (%d pieces dropped) at %.2f dB", ms, dropped, db);
        QVERIFY2(std::abs(db + 6.02) <= 1.0, qPrintable(QStringLiteral("at %1 dB").arg(db)));
        // A stop of the ended sound, or of one never seen, is harmless.
        QVERIFY(!driver.call(QStringLiteral("soundOutput/stop"), Json{{"id", 7}}).error);
        QVERIFY(!driver.call(QStringLiteral("soundOutput/stop"), Json{{"id", 99}}).error);
    }

    void stopSilencesAtOnce()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        MonitorRecorder rec;
        QVERIFY(rec.waitSamples(kOutRate / 5));
        const std::size_t before = driver.events.size();
        QVERIFY(!driver
                     .call(QStringLiteral("soundOutput/play"), Json{{"id", 8},
                                                                    {"bytes", bytesOf(outputToneWav(4.0))},
                                                                    {"startMs", 0},
                                                                    {"endMs", 0},
                                                                    {"volume", 1.0},
                                                                    {"deviceId", ""}})
                     .error);
        QVERIFY(spinUntil(
            [&] {
                const std::vector<double> p = rec.pieces();
                return !p.empty() && p.back() > kOutHeard;
            },
            5000, 5));
        spinFor(200); // the sound plays on a while: the stop below must cut it mid-way
        const qsizetype atStop = rec.samples();
        QVERIFY(!driver.call(QStringLiteral("soundOutput/stop"), Json{{"id", 8}}).error);
        QVERIFY(rec.waitSamples(atStop + kOutRate / 2));
        const std::vector<double> after = rec.pieces(atStop);
        int loud = 0;
        while (loud < int(after.size()) && after[std::size_t(loud)] > kOutHeard)
            ++loud;
        qInfo("heard for %d ms after the stop", loud * 10);
        QVERIFY2(loud * 10 <= 50, qPrintable(QStringLiteral("still heard for %1 ms").arg(loud * 10)));
        for (std::size_t i = std::size_t(loud); i < after.size(); ++i)
            QVERIFY(after[i] <= kOutHeard);
        // A stopped sound is not reported as ended.
        QVERIFY(driver.waitEvent(QStringLiteral("media/soundOutput"), "ended", 300, before).is_null());
    }

    void duration()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply two =
            driver.call(QStringLiteral("soundOutput/duration"), Json{{"bytes", bytesOf(outputToneWav(2.0))}});
        QVERIFY(!two.error);
        QCOMPARE(two.value.get<qint64>(), qint64(2000));
        QVERIFY(driver.call(QStringLiteral("soundOutput/duration"), Json{{"bytes", bytesOf(QByteArray("not a sound"))}})
                    .error);
    }

    // A file decoded whole: its length, one peak per 10 ms and the window's samples at 48 kHz,
    // for a WAV file and the same sound as Ogg Vorbis, MP3 and M4A (made by GStreamer's own
    // encoders; a row without its encoder skips).
    void decode_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::newRow("wav") << QString();
        QTest::newRow("ogg") << QStringLiteral("vorbisenc ! oggmux");
        QTest::newRow("mp3") << QStringLiteral("lamemp3enc");
        QTest::newRow("m4a") << QStringLiteral("avenc_aac ! mp4mux"); // gstreamer1.0-libav
    }
    void decode()
    {
        QFETCH(QString, encoder);
        QByteArray file = outputToneWav(2.0);
        if (!encoder.isEmpty()) {
            QTemporaryDir dir;
            const QString wav = dir.filePath(QStringLiteral("tone.wav")),
                          out = dir.filePath(QStringLiteral("tone.enc"));
            QFile w(wav);
            QVERIFY(w.open(QIODevice::WriteOnly) && w.write(file) == file.size());
            w.close();
            QProcess gst;
            gst.start(
                QStringLiteral("gst-launch-1.0"),
                QStringList{QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + wav,
                            QStringLiteral("!"), QStringLiteral("wavparse"), QStringLiteral("!"),
                            QStringLiteral("audioconvert"), QStringLiteral("!")} +
                    encoder.split(u' ') +
                    QStringList{QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + out});
            if (!gst.waitForFinished(30000) || gst.exitCode() != 0)
                QSKIP("GStreamer's encoder did not run");
            QFile o(out);
            QVERIFY(o.open(QIODevice::ReadOnly));
            file = o.readAll();
        }
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply decoded = driver.call(
            QStringLiteral("soundOutput/decode"), Json{{"bytes", bytesOf(file)}, {"startMs", 500}, {"endMs", 1500}});
        QVERIFY2(!decoded.error, decoded.error ? qPrintable(decoded.error->message) : "");
        const std::optional<media::DecodedSound> sound = media::DecodedSound::fromReply(decoded.value);
        QVERIFY(sound);
        // A lossy encoder adds its delay and padding (at most 60 ms here) around the sound.
        QVERIFY2(sound->lengthMs >= 1990 && sound->lengthMs <= 2060, qPrintable(QString::number(sound->lengthMs)));
        QVERIFY(std::abs(sound->peaks.size() - sound->lengthMs / 10) <= 1); // one per 10 ms
        QVERIFY(*std::min_element(sound->peaks.cbegin() + 8, sound->peaks.cend() - 8) > 0.9);
        QCOMPARE(sound->samples.size(), qsizetype(48000));
        int crossings = 0;
        for (qsizetype i = 1; i < sound->samples.size(); ++i)
            crossings += sound->samples[i - 1] < 0 && sound->samples[i] >= 0 ? 1 : 0;
        QVERIFY2(std::abs(crossings - 1000) <= 2, qPrintable(QString::number(crossings)));
        QVERIFY(driver.call(QStringLiteral("soundOutput/decode"), Json{{"bytes", bytesOf(QByteArray("not a sound"))}})
                    .error);
    }
};

VEBRIN_TEST(TestMediaNativeSoundOutput)
#include "sound_output_test.moc"
