#include "loopback_canceller.h"

#include <algorithm>
#include <cmath>

namespace media::gst {

namespace {

constexpr std::int64_t kPlayedSize = std::int64_t(1) << 17; // 2.7 s of output
constexpr std::int64_t kRecentSize = std::int64_t(1) << 14; // 340 ms of recording
constexpr std::int64_t kWindow = 8192;                      // what a search correlates
constexpr std::int64_t kDecimate = 8;
// The output reaches its monitor between these delays (running time of the recording minus that
// of the output): after the sound server's buffer, within most of a second.
constexpr std::int64_t kMinDelay = 0;
constexpr std::int64_t kMaxDelay = 43200;
constexpr std::int64_t kRefine = 16;
constexpr std::int64_t kSearchEvery = LoopbackCanceller::kRate / 2;
constexpr double kLostMargin = 1.25;
constexpr double kLostFloor = 0.01;
// Below this the recording holds too little of the output to tell its delay.
constexpr double kFoundCorrelation = 0.2;
// A better delay replaces the one in use only by this much more correlation.
constexpr double kSwitchMargin = 0.15;
// The filter is solved from the last two seconds or so (the rest of what the machine plays
// averages out of them), first 100 ms after a lock, until then the found gain alone.
constexpr double kKeepPerSample = 1.0 - 1.0 / (2.0 * LoopbackCanceller::kRate);
constexpr std::int64_t kFirstSolve = LoopbackCanceller::kRate / 10;
constexpr double kLoading = 1e-3;
constexpr double kTiny = 1e-9;
// Two pieces whose running times round to a sample or two apart are one stream.
constexpr std::int64_t kJoinSlack = 2;

} // namespace

LoopbackCanceller::LoopbackCanceller()
    : m_played(std::size_t(kPlayedSize), 0.0f), m_recent(std::size_t(kRecentSize), 0.0f),
      m_left(std::size_t(kRecentSize), 0.0f),
      m_weights(std::size_t(kTaps), 0.0), m_outputCorrelation(std::size_t(kTaps), 0.0),
      m_crossCorrelation(std::size_t(kTaps), 0.0)
{
}

void LoopbackCanceller::played(const float *mono, std::size_t count, std::int64_t at)
{
    std::lock_guard guard(m_mutex);
    const bool fresh = m_playedEnd == INT64_MIN || at > m_playedEnd + kPlayedSize || at + std::int64_t(count) < m_playedStart;
    if (fresh) {
        m_playedStart = at;
        m_playedEnd = at;
    } else if (std::abs(at - m_playedEnd) <= kJoinSlack) {
        at = m_playedEnd;
    } else if (at > m_playedEnd) {
        // Silence where the output played nothing.
        for (std::int64_t a = m_playedEnd; a < at; ++a)
            m_played[std::size_t(a & (kPlayedSize - 1))] = 0.0f;
    }
    for (std::size_t i = 0; i < count; ++i)
        m_played[std::size_t((at + std::int64_t(i)) & (kPlayedSize - 1))] = mono[i];
    m_playedEnd = std::max(m_playedEnd, at + std::int64_t(count));
    m_playedStart = std::max(std::min(m_playedStart, at), m_playedEnd - kPlayedSize);
}

void LoopbackCanceller::copyPlayed(std::int64_t from, std::size_t count, std::vector<float> &into) const
{
    into.assign(count, 0.0f);
    std::lock_guard guard(m_mutex);
    if (m_playedEnd == INT64_MIN)
        return;
    const std::int64_t first = std::max(from, m_playedStart);
    const std::int64_t end = std::min(from + std::int64_t(count), m_playedEnd);
    for (std::int64_t a = first; a < end; ++a)
        into[std::size_t(a - from)] = m_played[std::size_t(a & (kPlayedSize - 1))];
}

std::optional<std::int64_t> LoopbackCanceller::delay() const
{
    std::lock_guard guard(m_delayMutex);
    return m_delay;
}

double LoopbackCanceller::correlationAt(std::int64_t delay, std::int64_t windowEnd, const std::vector<float> &played,
                                        std::int64_t playedFrom, double *gain) const
{
    double cross = 0, recorded = 0, output = 0;
    for (std::int64_t a = windowEnd - kWindow; a < windowEnd; ++a) {
        const double c = m_recent[std::size_t(a & (kRecentSize - 1))];
        const std::int64_t p = a - delay - playedFrom;
        const double r = p >= 0 && p < std::int64_t(played.size()) ? played[std::size_t(p)] : 0.0;
        cross += c * r;
        recorded += c * c;
        output += r * r;
    }
    if (gain)
        *gain = output > kTiny ? cross / output : 0.0;
    return recorded > kTiny && output > kTiny ? cross / std::sqrt(recorded * output) : 0.0;
}

std::optional<LoopbackCanceller::Found> LoopbackCanceller::search(std::int64_t windowEnd)
{
    const std::int64_t windowStart = windowEnd - kWindow;
    // The output that any delay in range pairs with the window, from a start in step with the
    // window's own bins.
    const std::int64_t playedFrom = windowStart - kMaxDelay - kRefine * 2;
    const std::int64_t playedCount = kWindow + kMaxDelay - kMinDelay + kRefine * 4;
    std::vector<float> played;
    copyPlayed(playedFrom, std::size_t(playedCount), played);

    // Coarse: sums of eight samples on both sides.
    const std::int64_t bins = kWindow / kDecimate;
    std::vector<double> recordedBins(std::size_t(bins), 0.0);
    double recordedEnergy = 0;
    for (std::int64_t k = 0; k < bins; ++k) {
        double s = 0;
        for (std::int64_t i = 0; i < kDecimate; ++i)
            s += m_recent[std::size_t((windowStart + k * kDecimate + i) & (kRecentSize - 1))];
        recordedBins[std::size_t(k)] = s;
        recordedEnergy += s * s;
    }
    if (recordedEnergy <= kTiny)
        return std::nullopt;
    const std::int64_t playedBins = playedCount / kDecimate;
    std::vector<double> outputBins(std::size_t(playedBins), 0.0);
    std::vector<double> outputPrefix(std::size_t(playedBins) + 1, 0.0); // running sums of squares
    for (std::int64_t j = 0; j < playedBins; ++j) {
        double s = 0;
        for (std::int64_t i = 0; i < kDecimate; ++i)
            s += played[std::size_t(j * kDecimate + i)];
        outputBins[std::size_t(j)] = s;
        outputPrefix[std::size_t(j) + 1] = outputPrefix[std::size_t(j)] + s * s;
    }
    // Recorded bin k pairs with output bin zero + k - d at a delay of d bins.
    const std::int64_t zero = (windowStart - playedFrom) / kDecimate;
    std::int64_t bestBins = 0;
    double best = -1;
    for (std::int64_t d = kMinDelay / kDecimate; d <= kMaxDelay / kDecimate; ++d) {
        const std::int64_t first = zero - d;
        if (first < 0 || first + bins > playedBins)
            continue;
        const double energy = outputPrefix[std::size_t(first + bins)] - outputPrefix[std::size_t(first)];
        if (energy <= kTiny)
            continue;
        double cross = 0;
        const double *o = outputBins.data() + first;
        for (std::int64_t k = 0; k < bins; ++k)
            cross += recordedBins[std::size_t(k)] * o[k];
        const double rho = cross / std::sqrt(recordedEnergy * energy);
        if (rho > best) {
            best = rho;
            bestBins = d;
        }
    }
    if (best < kFoundCorrelation)
        return std::nullopt;
    // Fine: every sample around the coarse delay.
    Found found;
    found.correlation = -1;
    // Never before the filter's first taps have been played.
    for (std::int64_t delay = std::max<std::int64_t>(bestBins * kDecimate - kRefine, kCentreTap);
         delay <= bestBins * kDecimate + kRefine; ++delay) {
        double gain = 0;
        const double rho = correlationAt(delay, windowEnd, played, playedFrom, &gain);
        if (rho > found.correlation)
            found = Found{delay, rho, gain};
    }
    if (found.correlation < kFoundCorrelation)
        return std::nullopt;
    if (m_delay) {
        const double current = correlationAt(*m_delay, windowEnd, played, playedFrom, nullptr);
        m_correlation = current;
    }
    return found;
}

void LoopbackCanceller::lock(const Found &found)
{
    std::fill(m_weights.begin(), m_weights.end(), 0.0);
    m_weights[std::size_t(kCentreTap)] = found.gain;
    std::fill(m_outputCorrelation.begin(), m_outputCorrelation.end(), 0.0);
    std::fill(m_crossCorrelation.begin(), m_crossCorrelation.end(), 0.0);
    m_sinceLock = 0;
    m_correlation = found.correlation;
    {
        std::lock_guard guard(m_delayMutex);
        m_delay = found.delay;
    }
}

void LoopbackCanceller::cancel(float *samples, std::size_t count, std::int64_t at)
{
    if (count == 0)
        return;
    if (m_recentEnd != INT64_MIN && std::abs(at - m_recentEnd) <= kJoinSlack)
        at = m_recentEnd;
    if (at != m_recentEnd) {
        // A gap in the recording (or a new one): the delay, on running time, still holds, but
        // the next search needs a whole window after it.
        m_recentEnd = at;
        m_nextSearch = std::max(m_nextSearch, at + kWindow);
        std::fill(m_recent.begin(), m_recent.end(), 0.0f);
        std::fill(m_left.begin(), m_left.end(), 0.0f);
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_recent[std::size_t((at + std::int64_t(i)) & (kRecentSize - 1))] = samples[i];
        m_left[std::size_t((at + std::int64_t(i)) & (kRecentSize - 1))] = samples[i]; // until filtered
    }
    const std::int64_t end = at + std::int64_t(count);
    m_recentEnd = end;

    if (end >= m_nextSearch) {
        const std::optional<Found> found = search(end);
        // The found delay and gain alone would leave (1 - rho^2) of the recording; a filter that
        // has left clearly more over the same window has lost the output (its delay moved).
        double recorded = 0, left = 0;
        for (std::int64_t a = at - kWindow; a < at; ++a) { // the pieces filtered already
            const std::size_t i = std::size_t(a & (kRecentSize - 1));
            recorded += double(m_recent[i]) * m_recent[i];
            left += double(m_left[i]) * m_left[i];
        }
        const bool lost = m_delay && found && recorded > kTiny &&
                          left > (kLostMargin * (1 - found->correlation * found->correlation) + kLostFloor) * recorded;
        if (found && (!m_delay || lost ||
                      (std::abs(found->delay - *m_delay) > kTaps / 2 && found->correlation > m_correlation + kSwitchMargin)))
            lock(*found);
        m_nextSearch = end + kSearchEvery;
    }
    if (!m_delay)
        return;

    // The filter: tap k sees the output at (recorded sample - delay + centre - k).
    const std::int64_t base = at - *m_delay + kCentreTap - (kTaps - 1);
    copyPlayed(base, count + std::size_t(kTaps - 1), m_scratch);
    const double *w = m_weights.data();
    for (std::size_t n = 0; n < count; ++n) {
        const float *x = m_scratch.data() + n; // x[kTaps - 1 - k] is tap k
        double echo = 0;
        for (int k = 0; k < kTaps; ++k)
            echo += w[k] * x[kTaps - 1 - k];
        const double recorded = samples[n];
        samples[n] = float(recorded - echo);
        m_left[std::size_t((at + std::int64_t(n)) & (kRecentSize - 1))] = samples[n];
        // What the next solution is made of: the output's correlation over the taps, and the
        // recording's with each tap.
        for (int k = 0; k < kTaps; ++k) {
            m_outputCorrelation[std::size_t(k)] += double(x[kTaps - 1]) * x[kTaps - 1 - k];
            m_crossCorrelation[std::size_t(k)] += recorded * x[kTaps - 1 - k];
        }
    }
    m_sinceLock += std::int64_t(count);
    if (m_sinceLock >= kFirstSolve)
        solve();
    const double keep = std::pow(kKeepPerSample, double(count));
    for (int k = 0; k < kTaps; ++k) {
        m_outputCorrelation[std::size_t(k)] *= keep;
        m_crossCorrelation[std::size_t(k)] *= keep;
    }
}

void LoopbackCanceller::solve()
{
    // The least-squares filter over the weighted past: R w = p, R the output's Toeplitz
    // correlation, loaded a little so that a narrow-band output (a tone) still has a solution.
    const double energy = m_outputCorrelation[0];
    if (energy <= kTiny)
        return; // nothing played lately: the filter stays as it is
    constexpr int n = kTaps;
    double a[n][n];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[i][j] = m_outputCorrelation[std::size_t(std::abs(i - j))];
    for (int i = 0; i < n; ++i)
        a[i][i] += energy * kLoading;
    // Cholesky: a = L L^T, L in the lower triangle.
    for (int j = 0; j < n; ++j) {
        double d = a[j][j];
        for (int k = 0; k < j; ++k)
            d -= a[j][k] * a[j][k];
        if (d <= 0)
            return;
        a[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double v = a[i][j];
            for (int k = 0; k < j; ++k)
                v -= a[i][k] * a[j][k];
            a[i][j] = v / a[j][j];
        }
    }
    double y[n];
    for (int i = 0; i < n; ++i) {
        double v = m_crossCorrelation[std::size_t(i)];
        for (int k = 0; k < i; ++k)
            v -= a[i][k] * y[k];
        y[i] = v / a[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double v = y[i];
        for (int k = i + 1; k < n; ++k)
            v -= a[k][i] * m_weights[std::size_t(k)];
        m_weights[std::size_t(i)] = v / a[i][i];
    }
}

} // namespace media::gst
