#pragma once
// One member of the wave view: the followers that turn raw levels and pitches into smooth motion,
// the phases of the three superposed sine components and where the wave starts.
#include <QString>

#include <array>
#include <optional>

#include "core/voice_view/wave_rect.h"

namespace voice_wave {

inline constexpr double kTwoPi = 6.283185307179586;

// One of the three sine components of every wave.
struct WaveComponent
{
    double frequency; // factor on the wave's cycles
    double amplitude; // share of the wave's amplitude
    double speed;     // factor on the phase speed (negative: runs backwards)
    double phase;     // starting phase, radians
    double opacity;
    double strokeWidth;
};
inline constexpr std::array<WaveComponent, 3> kComponents{{
    {1.0, 1.0, 1.0, 0.0, 1.0, 2.4},
    {0.64, 0.62, -0.72, 1.9, 0.42, 1.4},
    {1.47, 0.4, 1.38, 4.2, 0.3, 1.1},
}};

// A stable number in [0, 1) for a text: 32-bit FNV-1a over the UTF-16 code units of the variant in
// decimal, ":" and the text, modulo 100000, divided by 100000.
double stableUnit(const QString &text, int variant);

// Cycles across the view (1.5 ... 6) and phase speed (radians per second) for a pitch.
double waveCyclesForPitch(double pitch);
double waveFlowForPitch(double pitch);

class WaveLevelFollower
{
public:
    static constexpr double kRise = 0.03;
    static constexpr double kFall = 0.14;
    static constexpr double kSnap = 0.002;
    double step(bool silenced, double level, double dt);
    double value = 0;
};

class WavePitchFollower
{
public:
    static constexpr double kVoiced = 0.09;
    static constexpr double kRest = 0.4;
    static constexpr double kRestTime = 1.2;
    static constexpr double kHoldSilent = 0.4;
    static constexpr double kVelocity = 0.12;
    double step(std::optional<double> pitch, double dt);
    double value = kRest;
    double velocity = 0;
    double silentTime = 0;
};

class VoiceWaveMember
{
public:
    explicit VoiceWaveMember(QString identity);

    // One frame of dt seconds.
    void advance(std::optional<double> pitch, bool silenced, double level, double dt);
    double level() const { return levelFollower.value; }

    QString identity;
    double stretch = 1;
    WaveLevelFollower levelFollower;
    WavePitchFollower pitchFollower;
    std::array<double, 3> phases{};
    double ringPhase = 0;
    bool loud = false;
    bool present = true;
    double originWeight = 0;
    double anchorWeight = 0;
    bool placed = false;
    VoiceWaveRect originRect;
    VoiceWaveRect anchorRect;
    // Panel coordinates of the wave's start (x0, y0) and knee (x1, y1), set by the paint pass.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

} // namespace voice_wave
