#include "core/voice_view/level_pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace voice_levels {

namespace {
constexpr std::size_t kLevelLoudnessSamples = 1024;
constexpr double kLevelSilentDb = -56;
constexpr double kLevelFullDb = -18;
constexpr double kLevelPitchLowHz = 80;
constexpr double kLevelPitchHighHz = 400;
} // namespace

std::optional<double> PitchEstimator::estimate(const float *samples, std::size_t count, double sampleRate)
{
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return std::nullopt;
    const long d = std::max(1L, long(std::floor(sampleRate / 11025.0)));
    const double rate = sampleRate / double(d);
    const long n = long(count) / d;
    const long tauMax = long(std::ceil(rate / kLowestHz));
    const long tauMin = std::max(2L, long(std::floor(rate / kHighestHz)));
    const long window = n - tauMax - 1;
    if (window < tauMax)
        return std::nullopt;

    if (m_decimated.size() < std::size_t(n))
        m_decimated.resize(std::size_t(n));
    if (m_difference.size() < std::size_t(tauMax + 2))
        m_difference.resize(std::size_t(tauMax + 2));
    float *x = m_decimated.data();
    float *dn = m_difference.data();

    double mean = 0;
    for (long i = 0; i < n; ++i) {
        double sum = 0;
        for (long j = 0; j < d; ++j)
            sum += samples[i * d + j];
        x[i] = float(sum / double(d));
        mean += x[i];
    }
    mean /= double(n);
    double squares = 0;
    for (long i = 0; i < n; ++i) {
        x[i] = float(x[i] - mean);
        squares += double(x[i]) * double(x[i]);
    }
    if (std::sqrt(squares / double(n)) < kRmsGate)
        return std::nullopt;

    dn[0] = 1;
    double running = 0;
    for (long tau = 1; tau <= tauMax + 1; ++tau) {
        double diff = 0;
        for (long m = 0; m < window; ++m) {
            const double delta = double(x[m]) - double(x[m + tau]);
            diff += delta * delta;
        }
        running += diff;
        dn[tau] = running > 0 ? float(diff * double(tau) / running) : 1.0f;
    }

    for (long m = 2; m < tauMin; ++m)
        if (dn[m] < kThreshold && dn[m] <= dn[m + 1])
            return std::nullopt;

    long k = -1;
    for (long tau = tauMin; tau <= tauMax; ++tau)
        if (dn[tau] < kThreshold) {
            k = tau;
            break;
        }
    if (k < 0)
        return std::nullopt;
    while (k + 1 <= tauMax && dn[k + 1] < dn[k])
        ++k;

    double period = double(k);
    const double a = dn[k - 1], b = dn[k], c = dn[k + 1];
    const double e = a - 2 * b + c;
    if (k > 1 && std::abs(e) > 1e-9)
        period += std::clamp((a - c) * 0.5 / e, -1.0, 1.0);
    const double hz = rate / period;
    if (hz >= kLowestHz && hz <= kHighestHz)
        return hz;
    return std::nullopt;
}

double blockDecibels(const float *samples, std::size_t count)
{
    const std::size_t from = count > kLevelLoudnessSamples ? count - kLevelLoudnessSamples : 0;
    double squares = 0;
    for (std::size_t i = from; i < count; ++i)
        squares += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(squares / double(std::max<std::size_t>(1, count - from)));
    return rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

double levelOfDecibels(double db)
{
    if (std::isnan(db) || db <= kLevelSilentDb)
        return 0;
    if (db >= kLevelFullDb)
        return 1;
    return (db - kLevelSilentDb) / (kLevelFullDb - kLevelSilentDb);
}

double pitchOfFrequency(double hz)
{
    if (hz <= kLevelPitchLowHz)
        return 0;
    if (hz >= kLevelPitchHighHz)
        return 1;
    return std::log(hz / kLevelPitchLowHz) / std::log(kLevelPitchHighHz / kLevelPitchLowHz);
}

} // namespace voice_levels
