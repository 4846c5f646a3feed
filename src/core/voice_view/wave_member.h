#pragma once
// One member of the wave view: the followers that turn raw levels and pitches into smooth motion,
// the phases of the three superposed sine components, where the wave starts, and the drawing state
// the painter reuses frame after frame (paths, the fill gradient).
#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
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
    // The vertical fill gradient of a panel `height` high (colour at 8 % and 92 %, clear at 50 %),
    // rebuilt only when the colour or the height changes.
    const QLinearGradient &shaderFor(const QColor &color, double height);
    // The same gradient as a brush, kept with it (a brush made per frame would allocate).
    const QBrush &fillBrushFor(const QColor &color, double height);
    // How many times the gradient was built (tests).
    int shaderBuilds() const { return m_shaderBuilds; }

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
    // Reused by the painter: cleared, never replaced.
    std::array<QPainterPath, 3> componentPaths;
    QPainterPath fillPath;
    QPainterPath tailPath;
    QPainterPath stemPath;

private:
    QLinearGradient m_shader;
    QBrush m_brush;
    QColor m_shaderColor;
    double m_shaderHeight = -1;
    int m_shaderBuilds = 0;
};

} // namespace voice_wave
