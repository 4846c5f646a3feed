// Takes what this program plays out of a recording of the sound server's output: the monitor a
// shared system sound is read from carries the room's voices, which must not go back to the room.
//
// The way from the output to its monitor is digital: a delay, a gain (the stream's volume) and at
// most a resampler's filter, with no room acoustics in it. The delay is found by correlating the
// recording with what was played (on both sides' running time, in samples at 48 kHz), a
// least-squares gain seeds a short filter around it, and the filter is solved again and again by
// least squares from the recent past. The delay is found again when it jumps (an underrun of the
// output shifts it): when another delay correlates clearly better, or when the filter leaves more
// than the found delay and gain alone would. What does not correlate with the output (everything
// else the machine plays) passes untouched.
//
// Thread-safe: played() runs on the output's streaming thread, cancel() on the capture's. Both hold
// the lock only to copy samples; the searches run outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace media::gst {

class LoopbackCanceller
{
public:
    static constexpr int kRate = 48000;
    // The filter's length and the tap the found delay sits on.
    static constexpr int kTaps = 32;
    static constexpr int kCentreTap = 8;

    LoopbackCanceller();

    // What the output plays: `count` mono samples from running sample `at`.
    void played(const float *mono, std::size_t count, std::int64_t at);
    // Rewrites a recording of `count` mono samples from running sample `at` in place.
    void cancel(float *samples, std::size_t count, std::int64_t at);

    // The delay the filter works on, in samples; none before the output was found in the recording.
    std::optional<std::int64_t> delay() const;

private:
    struct Found
    {
        std::int64_t delay = 0;
        double correlation = 0;
        double gain = 0;
    };
    // The output copied from `from` for `count` samples; zero where nothing was played.
    void copyPlayed(std::int64_t from, std::size_t count, std::vector<float> &into) const;
    std::optional<Found> search(std::int64_t windowEnd);
    double correlationAt(std::int64_t delay, std::int64_t windowEnd, const std::vector<float> &played,
                         std::int64_t playedFrom, double *gain) const;
    void lock(const Found &found);
    void solve();

    mutable std::mutex m_mutex;
    std::vector<float> m_played;         // ring by running sample, guarded by m_mutex
    std::int64_t m_playedStart = INT64_MIN; // the oldest sample written and one past the newest
    std::int64_t m_playedEnd = INT64_MIN;

    // The capture thread's own state.
    std::vector<float> m_recent;         // the newest recorded samples, as recorded
    std::vector<float> m_left;           // and as the filter left them
    std::int64_t m_recentEnd = INT64_MIN; // one past the newest
    std::int64_t m_nextSearch = INT64_MIN;
    std::optional<std::int64_t> m_delay;
    double m_correlation = 0;
    std::int64_t m_sinceLock = 0;
    std::vector<double> m_weights;
    std::vector<double> m_outputCorrelation; // by lag, weighted towards the newest
    std::vector<double> m_crossCorrelation;  // by tap
    std::vector<float> m_scratch;
    mutable std::mutex m_delayMutex; // m_delay for delay()
};

} // namespace media::gst
