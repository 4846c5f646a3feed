// Taking the program's own output out of a recording of the sound server's output: the room's
// voice (a steady tone, or bursts of noise like speech) comes back delayed, scaled and sometimes
// smeared over two samples, under the rest of what the machine plays; what is left must be that
// rest alone. A recording without the output in it passes untouched; a delay that jumps is found
// again.
#include <QtTest>

#include <cmath>
#include <random>
#include <vector>

#include "loopback_canceller.h"
#include "test_registry.h"

using media::gst::LoopbackCanceller;

namespace {

constexpr int kLoopRate = LoopbackCanceller::kRate;
constexpr std::size_t kPiece = 480;

enum class Voice { Tone, Speech };

// What the program plays: a 440 Hz tone, or noise bursts three times a second with pauses.
std::vector<float> output(Voice voice, std::size_t count, unsigned seed)
{
    std::vector<float> out(count);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    float low = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n) / kLoopRate;
        if (voice == Voice::Tone) {
            out[n] = float(0.3 * std::sin(2 * M_PI * 440.0 * t));
        } else {
            low += 0.2f * (noise(random) - low);
            const double envelope = std::max(0.0, std::sin(2 * M_PI * 3.0 * t));
            out[n] = float(low * envelope);
        }
    }
    return out;
}

// The rest of what the machine plays: a 660 Hz tone.
float others(std::size_t n, double amplitude) { return float(amplitude * std::sin(2 * M_PI * 660.0 * double(n) / kLoopRate)); }

struct Path
{
    double delay = 0; // samples; a fraction spreads the echo over two samples
    double gain = 1;
    double at(const std::vector<float> &played, std::size_t n) const
    {
        const double back = double(n) - delay;
        if (back < 1)
            return 0;
        const auto whole = std::size_t(std::floor(back));
        const double part = back - double(whole);
        return gain * ((1 - part) * played[whole] + part * played[whole + 1 < played.size() ? whole + 1 : whole]);
    }
};

// Plays and records piece by piece; `delayAt` gives the path for each sample. Returns the
// canceller's output.
std::vector<float> playAndRecord(LoopbackCanceller &canceller, const std::vector<float> &played, double othersAmplitude,
                       const std::function<Path(std::size_t)> &pathAt, int jitter = 0)
{
    std::vector<float> out(played.size());
    for (std::size_t start = 0; start + kPiece <= played.size(); start += kPiece) {
        canceller.played(played.data() + start, kPiece, std::int64_t(start));
        std::vector<float> piece(kPiece);
        for (std::size_t i = 0; i < kPiece; ++i)
            piece[i] = float(others(start + i, othersAmplitude) + pathAt(start + i).at(played, start + i));
        // Running times that round a sample either way.
        const std::int64_t wobble = jitter ? std::int64_t((start / kPiece) % 3) - 1 : 0;
        canceller.cancel(piece.data(), kPiece, std::int64_t(start) + wobble);
        std::copy(piece.begin(), piece.end(), out.begin() + std::ptrdiff_t(start));
    }
    return out;
}

// How much of the echo is left over the last second, in dB under the echo itself.
double leftDb(const std::vector<float> &out, const std::vector<float> &played, double othersAmplitude,
              const std::function<Path(std::size_t)> &pathAt)
{
    double left = 0, echo = 0;
    for (std::size_t n = out.size() - kLoopRate; n < out.size(); ++n) {
        const double e = pathAt(n).at(played, n);
        const double r = out[n] - others(n, othersAmplitude);
        left += r * r;
        echo += e * e;
    }
    return 10 * std::log10((left + 1e-20) / (echo + 1e-20));
}

} // namespace

class TestLoopbackCanceller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theOutputIsTakenOutAndTheRestKept_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("othersAmplitude");
        QTest::addColumn<int>("jitter");
        QTest::addColumn<double>("bar"); // dB of the echo that may be left
        // The rest of the machine's sound blurs the solved filter: under it, 20 dB taken out
        // leaves the echo far under that rest; alone, the echo must all but go.
        QTest::newRow("tone under a louder tone, 36 ms") << int(Voice::Tone) << 1733.0 << 1.0 << 0.5 << 0 << -20.0;
        QTest::newRow("tone, 5 ms, half volume") << int(Voice::Tone) << 240.0 << 0.5 << 0.3 << 0 << -20.0;
        QTest::newRow("speech, 400 ms, quiet rest") << int(Voice::Speech) << 19200.0 << 0.8 << 0.05 << 0 << -20.0;
        QTest::newRow("speech smeared, 12 dB under the rest") << int(Voice::Speech) << 2411.4 << 1.0 << 0.3 << 0 << -15.0;
        QTest::newRow("speech smeared, alone") << int(Voice::Speech) << 2411.4 << 1.0 << 0.0 << 0 << -40.0;
        QTest::newRow("speech alone, timestamps a sample off") << int(Voice::Speech) << 960.0 << 1.0 << 0.0 << 1 << -40.0;
    }
    void theOutputIsTakenOutAndTheRestKept()
    {
        QFETCH(int, voice);
        QFETCH(double, delay);
        QFETCH(double, gain);
        QFETCH(double, othersAmplitude);
        QFETCH(int, jitter);
        QFETCH(double, bar);
        const std::vector<float> played = output(Voice(voice), std::size_t(kLoopRate) * 4, 7);
        const auto path = [&](std::size_t) { return Path{delay, gain}; };
        LoopbackCanceller canceller;
        const std::vector<float> out = playAndRecord(canceller, played, othersAmplitude, path, jitter);
        QVERIFY(canceller.delay().has_value());
        if (Voice(voice) == Voice::Speech && !jitter)
            QVERIFY2(std::abs(double(*canceller.delay()) - delay) <= 1.0, qPrintable(QString::number(*canceller.delay())));
        const double left = leftDb(out, played, othersAmplitude, path);
        QVERIFY2(left <= bar, qPrintable(QStringLiteral("%1 dB left").arg(left)));
    }

    // Nothing of the output in the recording (it plays elsewhere, or plays nothing): untouched.
    void aRecordingWithoutTheOutputPassesUntouched_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("output plays elsewhere") << false;
        QTest::newRow("output silent") << true;
    }
    void aRecordingWithoutTheOutputPassesUntouched()
    {
        QFETCH(bool, silent);
        std::vector<float> played = output(Voice::Speech, std::size_t(kLoopRate) * 3, 3);
        if (silent)
            std::fill(played.begin(), played.end(), 0.0f);
        LoopbackCanceller canceller;
        const std::vector<float> out = playAndRecord(canceller, played, 0.4, [](std::size_t) { return Path{0, 0}; });
        QVERIFY(!canceller.delay().has_value());
        for (std::size_t n = 0; n < out.size(); n += 97)
            QCOMPARE(out[n], others(n, 0.4));
    }

    // The output stops for half a second (nothing plays, nothing is noted): while its silence
    // comes back in the recording, nothing is taken out of the rest.
    void aPauseOfTheOutputTakesNothingOut()
    {
        constexpr double kDelay = 1500;
        const std::size_t total = std::size_t(kLoopRate) * 4;
        const std::size_t pauseFrom = std::size_t(kLoopRate) * 3, pauseTo = pauseFrom + std::size_t(kLoopRate) / 2;
        std::vector<float> played = output(Voice::Speech, total, 5);
        std::fill(played.begin() + std::ptrdiff_t(pauseFrom), played.begin() + std::ptrdiff_t(pauseTo), 0.0f);
        LoopbackCanceller canceller;
        const Path path{kDelay, 1.0};
        double left = 0, rest = 0;
        for (std::size_t start = 0; start + kPiece <= total; start += kPiece) {
            if (start < pauseFrom || start >= pauseTo)
                canceller.played(played.data() + start, kPiece, std::int64_t(start));
            std::vector<float> piece(kPiece);
            for (std::size_t i = 0; i < kPiece; ++i)
                piece[i] = float(others(start + i, 0.2) + path.at(played, start + i));
            canceller.cancel(piece.data(), kPiece, std::int64_t(start));
            for (std::size_t i = 0; i < kPiece; ++i) {
                const std::size_t n = start + i;
                if (n >= pauseFrom + std::size_t(kDelay) + kPiece && n < pauseTo + std::size_t(kDelay)) {
                    const double o = others(n, 0.2);
                    left += (piece[i] - o) * (piece[i] - o);
                    rest += o * o;
                }
            }
        }
        QVERIFY(canceller.delay().has_value());
        QVERIFY2(left <= rest * 1e-4, qPrintable(QStringLiteral("%1 of %2").arg(left).arg(rest)));
    }

    // The output's buffer ran dry and the delay grew: by 25 ms under speech, or by 12 samples of a
    // steady tone, found again by the search; by 8 samples under speech, found again because the
    // filter leaves more than the found delay alone would.
    void aDelayThatJumpsIsFoundAgain_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<double>("after");
        QTest::addColumn<double>("seconds");
        QTest::newRow("speech, 25 ms later") << int(Voice::Speech) << 2700.0 << 7.0;
        QTest::newRow("tone, 12 samples later") << int(Voice::Tone) << 1512.0 << 5.0;
        // Too near the old delay for the search to prefer it, yet the filter no longer fits.
        QTest::newRow("speech, 8 samples later") << int(Voice::Speech) << 1508.0 << 4.6;
    }
    void aDelayThatJumpsIsFoundAgain()
    {
        QFETCH(int, voice);
        QFETCH(double, after);
        QFETCH(double, seconds);
        const std::vector<float> played = output(Voice(voice), std::size_t(kLoopRate * seconds), 11);
        const auto path = [after](std::size_t n) { return Path{n < std::size_t(kLoopRate) * 3 ? 1500.0 : after, 1.0}; };
        LoopbackCanceller canceller;
        const std::vector<float> out = playAndRecord(canceller, played, 0.05, path);
        if (Voice(voice) == Voice::Speech)
            QCOMPARE(canceller.delay(), std::optional<std::int64_t>(std::int64_t(after)));
        const double left = leftDb(out, played, 0.05, path);
        QVERIFY2(left <= -20, qPrintable(QStringLiteral("%1 dB left").arg(left)));
    }
};

VEBRIN_TEST(TestLoopbackCanceller)
#include "loopback_canceller_test.moc"
