// The pitch estimator's gates and limits: the RMS gate, blocks too short for the longest period,
// the rates it decimates, and the frequency range; the dB-to-level and Hz-to-pitch maps.
#include <cmath>
#include <limits>
#include <vector>

#include "core/voice_view/level_pitch.h"
#include "test_registry.h"

using voice_levels::PitchEstimator;

namespace {

// A square wave of `period` samples (half +a, half -a): mean-free and of RMS a over whole periods.
std::vector<float> pitchSquare(std::size_t period, std::size_t count, float a)
{
    // Use an even period: halving is integer division, so 241 would give 120 samples up and 121
    // down, and the mean would no longer be zero.
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = (i % period) < period / 2 ? a : -a;
    return out;
}

// A sine of amplitude 0.3 has an RMS of about 0.21, far above the gate of 0.003, so a tone that
// gets no estimate was turned down for another reason.
std::vector<float> pitchTone(double hz, double rate, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(0.3 * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

} // namespace

// Feeds synthetic waves of known frequency to a fresh estimator for each row, so no state carries
// over between rows. An empty result is the estimator's way to refuse a block, and the tables pin
// the last accepted and first refused value for loudness and length.
class TestPitchEstimator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // For a square wave the RMS equals the amplitude, so the rows set the gate's input directly.
    // The limit itself passes.
    void rmsGate_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<bool>("estimated");
        QTest::newRow("RMS 0.0029 is gated") << 0.0029f << false;
        QTest::newRow("RMS 0.003 passes") << 0.003f << true;
    }
    void rmsGate()
    {
        QFETCH(float, amplitude);
        QFETCH(bool, estimated);
        // 200 Hz at 48 kHz over 1920 samples: eight whole periods once decimated to 12 kHz.
        const auto block = pitchSquare(240, 1920, amplitude);
        PitchEstimator estimator;
        const auto hz = estimator.estimate(block.data(), block.size(), 48000);
        QCOMPARE(hz.has_value(), estimated);
        if (hz)
            QVERIFY2(std::abs(*hz - 200) < 1, qPrintable(QString::number(*hz)));
    }

    // The least length is twice the longest lag plus one, counted after decimation. The longest
    // lags stand for nearly the same pitch at both rates: 12000 / 172 is about 69.8 Hz and 16000 /
    // 229 about 69.9 Hz.
    void blockLength_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("estimated");
        // 48 kHz: D = 4, tau max = 172: 2 x 172 + 1 = 345 decimated samples are the least.
        QTest::newRow("48 kHz, 345 decimated") << 48000.0 << 345 * 4 << true;
        QTest::newRow("48 kHz, 344 decimated") << 48000.0 << 344 * 4 << false;
        // 16 kHz: D = 1, tau max = 229.
        QTest::newRow("16 kHz, 459") << 16000.0 << 459 << true;
        QTest::newRow("16 kHz, 458") << 16000.0 << 458 << false;
        QTest::newRow("rate 0") << 0.0 << 2048 << false;
        QTest::newRow("rate NaN") << std::nan("") << 2048 << false;
    }
    void blockLength()
    {
        QFETCH(double, rate);
        QFETCH(int, count);
        QFETCH(bool, estimated);
        // A rate of 0 or NaN would spoil the samples themselves, so the tone is made at 48 kHz
        // then. The estimator still gets the bad rate and must refuse it for that alone.
        const auto block = pitchTone(200, std::isfinite(rate) && rate > 0 ? rate : 48000, std::size_t(count));
        PitchEstimator estimator;
        const auto hz = estimator.estimate(block.data(), block.size(), rate);
        QCOMPARE(hz.has_value(), estimated);
        if (hz)
            QVERIFY2(std::abs(*hz - 200) < 2, qPrintable(QString::number(*hz)));
    }

    // A 60 Hz period is longer than the longest lag searched. The high tones are harder to refuse:
    // 700 Hz also repeats every two periods, at 350 Hz, which lies inside the range, yet no such
    // lower octave may be reported.
    void range_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<bool>("estimated");
        QTest::newRow("75 Hz") << 75.0 << true;
        QTest::newRow("480 Hz") << 480.0 << true;
        QTest::newRow("60 Hz") << 60.0 << false;
        QTest::newRow("700 Hz") << 700.0 << false;
        QTest::newRow("1000 Hz") << 1000.0 << false;
    }
    void range()
    {
        QFETCH(double, hz);
        QFETCH(bool, estimated);
        const auto block = pitchTone(hz, 44100, 2048);
        PitchEstimator estimator;
        const auto got = estimator.estimate(block.data(), block.size(), 44100);
        QCOMPARE(got.has_value(), estimated);
        if (got)
            QVERIFY2(std::abs(*got - hz) / hz < 0.01, qPrintable(QString::number(*got)));
    }

    // The level is (dB + 56) / 38, held between 0 and 1: -37 gives 19 / 38 = 0.5. NaN and minus
    // infinity, the loudness of silence, both give 0.
    void maps_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("level");
        QTest::newRow("NaN") << std::nan("") << 0.0;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("-56") << -56.0 << 0.0;
        QTest::newRow("-37") << -37.0 << 0.5;
        QTest::newRow("-18") << -18.0 << 1.0;
        QTest::newRow("0") << 0.0 << 1.0;
    }
    void maps()
    {
        QFETCH(double, db);
        QFETCH(double, level);
        QCOMPARE(voice_levels::levelOfDecibels(db), level);
    }

    // The scale is logarithmic, ln(hz / 80) / ln 5, so equal musical steps are equal distances.
    // 200 Hz gives about 0.569, and 70 Hz is held at 0.
    void pitchMap_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pitch");
        QTest::newRow("80") << 80.0 << 0.0;
        QTest::newRow("70") << 70.0 << 0.0;
        QTest::newRow("400") << 400.0 << 1.0;
        QTest::newRow("179") << 178.885 << 0.5; // 80 x sqrt(5)
        QTest::newRow("200") << 200.0 << std::log(2.5) / std::log(5.0);
    }
    void pitchMap()
    {
        QFETCH(double, hz);
        QFETCH(double, pitch);
        QVERIFY(std::abs(voice_levels::pitchOfFrequency(hz) - pitch) < 1e-4);
    }

    void loudnessUsesTheLast1024()
    {
        std::vector<float> block(2048, 0.5f);
        // The loud first half must not count, so silence in the last 1024 samples alone gives
        // minus infinity.
        std::fill(block.begin() + 1024, block.end(), 0.0f);
        QCOMPARE(voice_levels::blockDecibels(block.data(), block.size()), -std::numeric_limits<double>::infinity());
        std::fill(block.begin() + 1024, block.end(), 0.1f);
        // An RMS of 0.1 is -20 dB. If the first half counted too, the RMS would be about 0.36 and
        // the result near -8.9 dB.
        QVERIFY(std::abs(voice_levels::blockDecibels(block.data(), block.size()) + 20) < 1e-4);
        // An empty block counts as silence, with no division by its length of zero.
        QCOMPARE(voice_levels::blockDecibels(block.data(), 0), -std::numeric_limits<double>::infinity());
    }
};
VEBRIN_TEST(TestPitchEstimator)
#include "level_pitch_test.moc"
