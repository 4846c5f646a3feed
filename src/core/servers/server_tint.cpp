/*
 * Hashes a text to a hue and turns hue, saturation and lightness into RGB. The palette methods
 * pick fixed saturations and lightnesses for the hue or its companion, and hsl converts them all.
 */
#include "core/servers/server_tint.h"

#include <cmath>

namespace servers {
namespace {

constexpr double kBandStart = 25;
constexpr double kBandEnd = 80;

double reduced(double degrees)
{
    const double r = std::fmod(degrees, 360.0);
    return r < 0 ? r + 360.0 : r;
}

int channel(double value)
{
    return int(std::lround(255.0 * value)); // halves away from zero
}

} // namespace

double ServerTint::hueFor(const QString &text)
{
    quint32 h = 5381;
    for (const QChar c : text)
        h = (h * 33u + c.unicode()) & 0x7FFFFFFFu;
    // The remainder 0..304 moves to 80..384, and 360..384 wraps to 0..24, so 25..79 cannot occur.
    // For "a", h is 177670, the remainder 160 and the hue 240.
    return double((h % 305u + 80u) % 360u);
}

double ServerTint::secondHue() const
{
    const double s = reduced(m_hue + 38);
    // Hue 350 gives 388, reduced to 28 and inside the band, so the result is 312.
    if (s >= kBandStart && s < kBandEnd)
        return reduced(m_hue - 38);
    return s;
}

std::array<QColor, 2> ServerTint::bannerColors() const
{
    return {hsl(m_hue, 0.68, 0.50), hsl(secondHue(), 0.68, 0.44)};
}

QColor ServerTint::avatarForeground() const
{
    return hsl(m_hue, 0.90, 0.90);
}

QColor ServerTint::avatarBackground() const
{
    return hsl(m_hue, 0.58, 0.40);
}

QColor ServerTint::hsl(double hue, double saturation, double lightness)
{
    const double h = reduced(hue);
    // Hue 240 with 0.68 and 0.50 gives chroma 0.68, x 0 and m 0.16, hence RGB 41, 41, 214.
    const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double x = chroma * (1 - std::abs(std::fmod(h / 60.0, 2.0) - 1));
    const double m = lightness - chroma / 2;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (int(h / 60.0)) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
    return QColor(channel(r + m), channel(g + m), channel(b + m), 255);
}

} // namespace servers
