/*
 * Converts colours between 8-bit RGB and HSL, replaces or blends their channels, and measures
 * contrast. The HSL helpers go through toHsl, change a field and return through fromHsl, so their
 * results are rounded to 8 bits. Most results are packed with qRgba after clamping, while
 * scaleAlpha and mixPrecise keep QColor's finer precision. Nothing here holds state, so calls can
 * come in any order.
 */
#include "core/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace colors {
namespace {

int channel(double value)
{
    // Rounds before clamping, so tiny floating-point overshoots such as 1.0000001 or -0.0000001
    // still land on 255 or 0.
    return std::clamp(int(std::lround(value * 255.0)), 0, 255);
}

// Remainder with the sign of the divisor, so that negative hue arithmetic wraps into range.
double positiveMod(double a, double m)
{
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

} // namespace

Hsl toHsl(const QColor &color)
{
    const double r = color.red() / 255.0;
    const double g = color.green() / 255.0;
    const double b = color.blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;

    // A grey has no hue and keeps 0 here, so raising its saturation later gives a red tint.
    double hue = 0;
    if (delta > 0) {
        // The largest channel picks the sector of the colour wheel. With red largest and blue
        // above green the quotient is negative and has to wrap: 0xFFE91E8C gives (30 - 140) / 203
        // = -0.54, which becomes 5.46 and a hue of about 327.5 degrees.
        if (max == r)
            hue = 60.0 * positiveMod((g - b) / delta, 6.0);
        else if (max == g)
            hue = 60.0 * ((b - r) / delta + 2.0);
        else
            hue = 60.0 * ((r - g) / delta + 4.0);
    }
    const double lightness = (max + min) / 2.0;
    double saturation = 0;
    // The divisor is zero at lightness 0 and 1, where delta is zero too, so the guard also
    // prevents a division by zero.
    if (delta > 0 && lightness < 1.0)
        saturation = std::clamp(delta / (1.0 - std::abs(2.0 * lightness - 1.0)), 0.0, 1.0);
    return {hue, saturation, lightness, color.alpha() / 255.0};
}

QColor fromHsl(const Hsl &hsl)
{
    const double hue = positiveMod(hsl.hue, 360.0);
    const double chroma = (1.0 - std::abs(2.0 * hsl.lightness - 1.0)) * hsl.saturation;
    const double secondary = chroma * (1.0 - std::abs(positiveMod(hue / 60.0, 2.0) - 1.0));
    // Chroma is the spread between the largest and smallest channel, and match is the smallest.
    // Saturation 0.55 with lightness 0.12 gives chroma 0.132 and match 0.054, so the channels run
    // from 0.054 to 0.186, or 14 to 47 in 8 bits.
    const double match = hsl.lightness - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = chroma, g = secondary;
    } else if (hue < 120) {
        r = secondary, g = chroma;
    } else if (hue < 180) {
        g = chroma, b = secondary;
    } else if (hue < 240) {
        g = secondary, b = chroma;
    } else if (hue < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    return QColor::fromRgba(qRgba(channel(r + match), channel(g + match), channel(b + match), channel(hsl.alpha)));
}

QColor withLightness(const QColor &color, double lightness)
{
    Hsl hsl = toHsl(color);
    hsl.lightness = lightness;
    return fromHsl(hsl);
}

QColor withSaturationLightness(const QColor &color, double saturation, double lightness)
{
    Hsl hsl = toHsl(color);
    hsl.saturation = saturation;
    hsl.lightness = lightness;
    return fromHsl(hsl);
}

QColor withAlpha(const QColor &color, double alpha)
{
    // An alpha of 0.5 is 127.5 in 8 bits and rounds up to 128.
    return withAlpha8(color, channel(alpha));
}

QColor withAlpha8(const QColor &color, int alpha)
{
    return QColor::fromRgba(qRgba(color.red(), color.green(), color.blue(), std::clamp(alpha, 0, 255)));
}

QColor opaque(const QColor &color)
{
    return withAlpha8(color, 255);
}

QColor scaleAlpha(const QColor &color, double factor)
{
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * factor));
    return out;
}

QColor over(const QColor &foreground, const QColor &background)
{
    const double fa = foreground.alpha() / 255.0;
    const double ba = background.alpha() / 255.0;
    const double outA = fa + ba * (1.0 - fa);
    // Two fully transparent colours leave nothing to divide by, so the result is transparent
    // black.
    if (outA <= 0)
        return QColor::fromRgba(0);
    // Weights each colour by its alpha, then divides by the combined alpha because QColor holds
    // unpremultiplied channels. White at alpha 128 over opaque black gives an opaque 128 grey.
    const auto mix = [&](int f, int b) { return (f * fa + b * ba * (1.0 - fa)) / outA / 255.0; };
    return QColor::fromRgba(qRgba(channel(mix(foreground.red(), background.red())),
                                  channel(mix(foreground.green(), background.green())),
                                  channel(mix(foreground.blue(), background.blue())), channel(outA)));
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    // The clamp keeps a `t` outside 0 to 1 from overflowing a channel; from 0 to 255 at t = 0.25
    // the result is 64.
    const auto blend = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor::fromRgba(qRgba(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()),
                                  blend(a.alpha(), b.alpha())));
}

QColor mixPrecise(const QColor &a, const QColor &b, double t)
{
    // Unlike mix, this neither rounds to 8 bits nor clamps, so `t` has to stay within 0 to 1.
    const auto blend = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(blend(a.redF(), b.redF()), blend(a.greenF(), b.greenF()), blend(a.blueF(), b.blueF()),
                            blend(a.alphaF(), b.alphaF()));
}

double relativeLuminance(const QColor &color)
{
    // Undoes the sRGB gamma, since luminance is a weighted sum of linear light.
    const auto linear = [](int c8) {
        const double c = c8 / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. The 0.05 keeps
    // the divisor above zero: white against black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace colors
