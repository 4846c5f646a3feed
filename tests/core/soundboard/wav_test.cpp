// The WAV writer: its header and the sample scale.
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

#include "core/soundboard/wav.h"
#include "test_registry.h"

// Reads the encoder's bytes back at fixed offsets, little-endian whatever the host's byte order.
// The 44-byte header comes first and the 16-bit samples start right behind it.
class TestSoundboardWav : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header()
    {
        // A null pointer is passed along with a count of 0, and the result is still a complete
        // header with no sample bytes.
        const QByteArray empty = soundboard::encodeWavMono16(nullptr, 0);
        QCOMPARE(empty.size(), 44);
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
        QCOMPARE(qFromLittleEndian<quint32>(empty.constData() + 4), quint32(36));
        QCOMPARE(qFromLittleEndian<quint32>(empty.constData() + 40), quint32(0));

        const std::vector<float> three{0.f, 0.f, 0.f};
        const QByteArray wav = soundboard::encodeWavMono16(three.data(), three.size(), 44100);
        QCOMPARE(wav.size(), 44 + 6);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(42));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 16), quint32(16));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(44100));
        // Bytes per second: 44100 frames of one channel at 2 bytes each make 88200.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 28), quint32(88200));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(6));
    }

    void samples_data()
    {
        QTest::addColumn<float>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("over") << 2.0f << 32767;
        // C++ leaves the conversion of NaN to an integer undefined, so this row pins a definite
        // result.
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 32767;
        // The scale is symmetric: the lowest value expected is -32767, not -32768.
        QTest::newRow("minus full scale") << -1.0f << -32767;
        QTest::newRow("far under") << -5.0f << -32767;
        // 0.5 * 32767 = 16383.5, which plain truncation would turn into 16383.
        QTest::newRow("half, rounded away from zero") << 0.5f << 16384;
        QTest::newRow("minus half") << -0.5f << -16384;
        QTest::newRow("silence") << 0.0f << 0;
    }
    void samples()
    {
        QFETCH(float, in);
        QFETCH(int, out);
        const float one[] = {in};
        const QByteArray wav = soundboard::encodeWavMono16(one, 1);
        QCOMPARE(int(qFromLittleEndian<qint16>(wav.constData() + 44)), out);
    }
};

VEBRIN_TEST(TestSoundboardWav)
#include "wav_test.moc"
