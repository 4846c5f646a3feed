#pragma once
// Colour arithmetic shared by the palettes, the colour roles and every painted control: HSL on
// floating-point components, alpha replacement and scaling, source-over compositing, linear
// mixing and WCAG 2.0 contrast. Widgets use these helpers instead of private copies.
#include <QColor>

namespace colors {

// Hue in degrees 0-360, saturation, lightness and alpha 0-1.
struct Hsl
{
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    double alpha = 1;
};

Hsl toHsl(const QColor &color);
// Rounds each channel to the nearest 8-bit value.
QColor fromHsl(const Hsl &hsl);
// `color` in HSL with one component replaced; alpha and the other components kept.
QColor withLightness(const QColor &color, double lightness);
QColor withSaturationLightness(const QColor &color, double saturation, double lightness);

// An opaque colour from 0xAARRGGBB.
inline QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}
inline quint32 toArgb(const QColor &color)
{
    return color.rgba();
}

// `color` with its alpha replaced by `alpha` (0-1, rounded to the nearest 8-bit step); the
// colour channels are rounded to 8 bits as well.
QColor withAlpha(const QColor &color, double alpha);
QColor withAlpha8(const QColor &color, int alpha);
QColor opaque(const QColor &color);
// `color` with its alpha multiplied by `factor` (0-1), at QColor's full precision; the colour
// channels are kept as they are. On an opaque colour this sets the alpha to `factor`.
QColor scaleAlpha(const QColor &color, double factor);
// `foreground` composited source-over on `background`.
QColor over(const QColor &foreground, const QColor &background);
// Every channel, alpha included, from `a` (t = 0) to `b` (t = 1), rounded to 8 bits per channel.
QColor mix(const QColor &a, const QColor &b, double t);
// The same blend at QColor's full (16-bit) precision, for animated fills whose steps are finer
// than one 8-bit step.
QColor mixPrecise(const QColor &a, const QColor &b, double t);

// WCAG 2.0 relative luminance (alpha ignored) and contrast ratio, from 1 to 21.
double relativeLuminance(const QColor &color);
double contrast(const QColor &a, const QColor &b);

} // namespace colors
