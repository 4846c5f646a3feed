#pragma once
// Loudness and voice pitch of one block of mono samples (full scale 1.0), for the wave view.
//
// The pitch is YIN: the block is decimated by block averaging to a rate between 11025 and
// 22050 Hz, made mean-free and gated on its RMS (0.003); the cumulative mean normalised difference
// is searched for the first dip below 0.2 between the 500 Hz and 70 Hz periods, walked down to its
// bottom and refined by parabolic interpolation. A dip below 0.2 at a period shorter than 500 Hz
// rejects the block (a 700 Hz tone is no 350 Hz voice). The work arrays grow with the largest block
// seen and are never shrunk, so steady use allocates nothing.
#include <cstddef>
#include <optional>
#include <vector>

namespace voice_levels {

class PitchEstimator
{
public:
    static constexpr double kLowestHz = 70;
    static constexpr double kHighestHz = 500;
    static constexpr double kThreshold = 0.2;
    static constexpr double kRmsGate = 0.003;

    // The fundamental frequency in Hz (70 ... 500), or none.
    std::optional<double> estimate(const float *samples, std::size_t count, double sampleRate);

private:
    std::vector<float> m_decimated;
    std::vector<float> m_difference;
};

// The RMS of the last up to 1024 samples of a block, in dB full scale (minus infinity for silence).
double blockDecibels(const float *samples, std::size_t count);
// The level of a loudness: 0 at or below -56 dB (and for NaN), 1 at or above -18 dB, linear between.
double levelOfDecibels(double db);
// A frequency as a pitch in 0 ... 1: 0 at or below 80 Hz, 1 at or above 400 Hz, logarithmic between.
double pitchOfFrequency(double hz);

} // namespace voice_levels
