#pragma once
// The numbers behind a waved banner: the strips and their offsets, the shading along the cloth,
// how far the cloth reaches beyond its box, the seeded draws of runes, embers and bolts, and the
// least white veil that keeps text readable on a dark banner in a light theme. Pure maths: the
// drawing lives in kit/cosmetics/banner_painter.
#include <QColor>
#include <QString>

#include <cstdint>
#include <span>

namespace cosmetics {

namespace cloth {
inline constexpr double kPhaseSpeed = 3.2;          // radians per second
inline constexpr double kWavelengths = 1.35;        // across the banner (2.7π per width)
inline constexpr double kAmplitude = 0.07;          // of the shorter side, at wave 1
inline constexpr int kShadeStops = 25;              // gradient stops of the shading
inline constexpr double kStripOverlap = 0.75;       // px, so no seam shows
inline constexpr double kMovingFaceStep = 1.0 / 30; // s: a moving face is redrawn past this
inline constexpr int kStillFaces = 48;
inline constexpr int kMovingFaces = 16;
inline constexpr double kStormStillTime = 0.12; // s: a storm's still frame shows a flash
inline constexpr double kStillTime = 0.9;       // s, every other banner's still frame
inline constexpr double kBackdropWave = 0.6;    // the wave of a banner behind a row
} // namespace cloth

// The number of vertical strips a banner W wide is drawn in: round(clamp(W / 4, 12, 80)).
int clothStrips(double width);
// How far the cloth at `u` (0 at the pole, 1 at the free edge) is moved down, for the phase
// 3.2 × time and the largest displacement `amplitude`.
double clothOffset(double u, double phase, double amplitude);
// The shading at `u`: positive lightens (white at 0.12 × g), negative darkens (black at 0.22 × −g).
double clothShade(double u, double phase, double wave);
QColor clothShadeColour(double shade);
// How far a waved banner must reach above and below a box of `height`; 0 for a height that is not
// a finite number above 0.
double clothBleed(double height);
// Whether a rectangle of this size can be painted: both finite, above 0 and not absurdly large.
bool paintableBannerSize(double width, double height);

// The cache key of a face: "<id>:<W>x<H>" for the rounded size, at least 1 × 1.
QString bannerFaceKey(const QString &id, double width, double height);
// The raster scale of a face: 2, or less so that the longer side stays at 1024 pixels.
double bannerFaceScale(int width, int height);

// The draws of runes, embers and bolts: the same sequence for the same seed on every paint.
class BannerDraws
{
public:
    explicit BannerDraws(std::uint32_t seed);
    // The next uniform double in [0, 1).
    double next();

private:
    std::uint64_t m_state;
};

// The storm's flash at time t: 1 − v/0.35 while v = t mod 3.1 is under 0.35, else 0.
double stormFlash(double time);
// The aurora band's phase (speed × t + 0.4 × k) mod 1, never negative.
double auroraPhase(double speed, double time, int band);
// The number of embers on a face W wide: round(clamp(W / 10, 10, 60)).
int emberCount(double width);

// The smallest white veil alpha (0, 0.05, ... 0.55) that, laid over `base` and the result shown at
// 0.55 over each background, keeps every text colour at a contrast of 4.5; 0.6 when none does.
double leastLightVeil(const QColor &base, std::span<const QColor> backgrounds, std::span<const QColor> texts);

} // namespace cosmetics
