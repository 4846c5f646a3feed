#pragma once
// What the strike painter's sources share: the keys of its cached pictures and their sizes.
#include <QColor>

#include <algorithm>

namespace sparks::strike_art {

inline constexpr int kSpriteRadius = 256; // px of the cached radial pictures, scaled when drawn
inline constexpr double kScorchSigma = 10;

// Keys of the cached pictures: what they show in the top byte, the rest tells them apart.
enum Picture : quint64 {
    BoltPath = 1,
    FlickerPath = 2,
    FlickerGlow = 3,
    ChargeGlow = 4,
    AfterGold = 5,
    ImpactGlow = 6,
    BloomGlow = 7,
    SoftDot = 8,
};
constexpr quint64 keyOf(Picture what, quint64 rest)
{
    return (quint64(what) << 56) | (rest & ((quint64(1) << 56) - 1));
}

inline QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

} // namespace sparks::strike_art
