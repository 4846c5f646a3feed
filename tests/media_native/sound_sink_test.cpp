// The sounds' media player sink, heard on a private sound server: a player per name (a second
// sound on a name replaces the first, stopping a name ends only its own), looping against playing
// once, the volume as the sound's amplitude, and the program's own assets besides in-memory sounds.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <cstring>

#include "core/sound/sound_notification_service.h"
#include "core/utils/media/private_files.h"
#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

namespace {

constexpr int kRate = 48000;
constexpr double kAmplitude = 0.5;

// A 1 kHz sine at kAmplitude as a WAV file, 16-bit mono: what a user's own ringtone could be.
QByteArray toneWav(double seconds)
{
    const int samples = int(seconds * kRate);
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(std::lround(kAmplitude * 32767 * std::sin(2 * M_PI * 1000.0 * i / kRate)));
        std::memcpy(pcm.data() + 2 * i, &v, 2);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav += "RIFF";
    u32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    return wav + pcm;
}

// The longest a player may take to open or close its stream: a player starts in a few hundred
// milliseconds, but on a machine busy with a parallel test run it has taken over five seconds.
constexpr int kStreamWaitMs = 15000;

sounds::SoundSource bytes(const QByteArray &data)
{
    return sounds::SoundSource{{}, data, QStringLiteral("audio/wav")};
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The sound server's playing streams.
int streams()
{
    return int(
        run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size());
}

// The RMS of what the output plays over half a second, once the recorder gets samples.
double heardLevel()
{
    QProcess rec;
    QByteArray raw;
    QObject::connect(&rec, &QProcess::readyReadStandardOutput, [&] { raw += rec.readAllStandardOutput(); });
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("-d"), QStringLiteral("vebrin_out.monitor"), QStringLiteral("--format=float32le"),
               QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"), QStringLiteral("--latency-msec=20"),
               QStringLiteral("--raw")});
    // A tenth of a second to settle, then half a second measured.
    constexpr qsizetype kSkip = kRate / 10 * sizeof(float);
    constexpr qsizetype kWanted = kSkip + kRate / 2 * sizeof(float);
    spinUntil([&] { return raw.size() >= kWanted; }, 5000);
    rec.terminate();
    rec.waitForFinished(3000);
    if (raw.size() < kWanted)
        return -1; // nothing recorded: never a level
    std::vector<float> samples(std::size_t(kWanted - kSkip) / sizeof(float));
    std::memcpy(samples.data(), raw.constData() + kSkip, samples.size() * sizeof(float));
    return rms(samples);
}

// How many of this process's threads have a name that starts with `prefix`.
int threadsNamed(const char *prefix)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace

class TestMediaNativeSoundSink : public QObject
{
    Q_OBJECT

    PrivateSound m_sound;
    std::shared_ptr<SoundSink> m_sink;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("pactl and parec are not installed (pulseaudio-utils; scripts/install-deps installs it)");
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }
    void init()
    {
        m_sink = makeMediaPlayerSoundSink();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 0, kStreamWaitMs);
    }
    void cleanup()
    {
        m_sink.reset(); // its players go with it
    }

    void aPlayerPerName()
    {
        const QByteArray tone = toneWav(0.3);
        m_sink->play(QStringLiteral("shared"), bytes(tone), 1.0, true);
        m_sink->play(QStringLiteral("ringtone"), bytes(tone), 1.0, true);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 2, kStreamWaitMs);
        // Another sound on a name takes that name's player: its stream may close and open again
        // meanwhile, but no third one ever comes.
        m_sink->play(QStringLiteral("shared"), bytes(toneWav(0.4)), 1.0, true);
        int most = 0;
        spinUntil([&] {
            most = std::max(most, streams());
            return false;
        }, 1000);
        QVERIFY2(most <= 2, qPrintable(QString::number(most)));
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 2, kStreamWaitMs);
        m_sink->stop(QStringLiteral("shared"));
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, kStreamWaitMs);
        QVERIFY(heardLevel() > 0.1); // the ringtone plays on
        m_sink->stop(QStringLiteral("ringtone"));
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 0, kStreamWaitMs);
    }

    // A player lives as long as its sink and starts no script engines of its own: with several
    // names in use, those would each keep a thread and its memory for the rest of the run.
    void playersRunNoScripts()
    {
        const QByteArray tone = toneWav(0.3);
        m_sink->play(QStringLiteral("shared"), bytes(tone), 1.0, true);
        m_sink->play(QStringLiteral("ringtone"), bytes(tone), 1.0, true);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 2, kStreamWaitMs);
        QCOMPARE(threadsNamed("mpv/mpv core"), 2);
        QCOMPARE(threadsNamed("mpv/lua script"), 0);
    }

    // A sound played once ends by itself; a looping one plays on past its length.
    void loopingPlaysOn()
    {
        m_sink->play(QStringLiteral("loop"), bytes(toneWav(0.3)), 1.0, true);
        m_sink->play(QStringLiteral("once"), bytes(toneWav(1.0)), 1.0, false);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 2, kStreamWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, kStreamWaitMs); // the one played once has ended
        spinFor(600); // the looped sound outlasts the end of the one played once
        QCOMPARE(streams(), 1);
        QVERIFY(heardLevel() > 0.1);
    }

    // What a sound's volume makes of its amplitude.
    void volumeIsAmplitude_data()
    {
        QTest::addColumn<double>("volume");
        QTest::newRow("full") << 1.0;
        QTest::newRow("half") << 0.5;
        QTest::newRow("push-to-talk off at half volume") << 0.05;
    }
    void volumeIsAmplitude()
    {
        QFETCH(double, volume);
        m_sink->play(QStringLiteral("shared"), bytes(toneWav(0.5)), volume, true);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, kStreamWaitMs);
        spinFor(200); // the stream's first buffers reach the sink before it is heard
        const double expected = kAmplitude / std::sqrt(2.0) * volume;
        const double heard = heardLevel();
        qInfo("volume %.2f: RMS %.5f, expected %.5f", volume, heard, expected);
        QVERIFY2(std::abs(20 * std::log10(heard / expected)) < 1.0, qPrintable(QString::number(heard)));
    }

    // A sound held in memory (one's own ringtone) is written once into the private media folder,
    // readable by the user alone, and played from there.
    void ownSoundsGoToThePrivateFolder()
    {
        QTemporaryDir folder;
        media::setPrivateMediaDirectoryForTesting(folder.path() + QStringLiteral("/media"));
        const QByteArray tone = toneWav(0.3);
        m_sink->play(QStringLiteral("ringtone"), bytes(tone), 1.0, true);
        m_sink->play(QStringLiteral("ringtone"), bytes(tone), 1.0, true);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, kStreamWaitMs);
        const QFileInfoList files = QDir(folder.path() + QStringLiteral("/media")).entryInfoList(QDir::Files);
        media::setPrivateMediaDirectoryForTesting({});
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile written(files.first().filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), tone);
    }

    // The program's own sounds are played from its resources, written out for the player once.
    void assetsAreHeard()
    {
        m_sink->play(QStringLiteral("ringtone"),
                     sounds::SoundSource{QStringLiteral("assets/sounds/ringtones/Pyxis.ogg"), {}, {}}, 1.0, true);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, kStreamWaitMs);
        QVERIFY(heardLevel() > 0.01);
        // A name that is not among them plays nothing.
        m_sink->play(QStringLiteral("shared"), sounds::SoundSource{QStringLiteral("assets/sounds/no_such.ogg"), {}, {}},
                     1.0, true);
        spinFor(500); // a missing sound would have opened its stream by now; none may
        QCOMPARE(streams(), 1);
    }
};

VEBRIN_TEST(TestMediaNativeSoundSink)
#include "sound_sink_test.moc"
