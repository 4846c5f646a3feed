/*
 * Builds gradients, borders and shadows from the current AppColors palette. Each call reads the
 * palette anew and returns plain values, so results obtained before a theme change keep their old
 * colours. Gradient points are given as alignments from -1 to 1 and become box coordinates only in
 * toGradient().
 */
#include "core/theme/app_decorations.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
// Maps -1..1 to 0..1 on each axis: (-1, -0.45) becomes (0, 0.275) and (0, 0) the centre (0.5,
// 0.5).
QPointF toBox(const QPointF &alignment)
{
    return {(alignment.x() + 1.0) / 2.0, (alignment.y() + 1.0) / 2.0};
}
} // namespace

QLinearGradient GradientSpec::toGradient() const
{
    QLinearGradient gradient(toBox(begin), toBox(end));
    // Makes the points relative to the bounding box of the painted shape, so one gradient fits any
    // size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    const qsizetype n = colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Colours without a stop are spaced evenly: three give 0, 0.5 and 1. A single colour goes
        // to 0, which avoids dividing by zero.
        const qreal at = i < stops.size() ? stops[i] : (n > 1 ? qreal(i) / qreal(n - 1) : 0.0);
        gradient.setColorAt(at, colors[i]);
    }
    return gradient;
}

GradientSpec AppDecorations::featuredGradient()
{
    return {QPointF(-1, -0.45),
            QPointF(1, 0.45),
            {AppColors::primaryDark(), AppColors::primary(), AppColors::secondary()},
            {0.0, 0.55, 1.0}};
}

GradientSpec AppDecorations::primaryButtonGradient()
{
    return {QPointF(-1, -1), QPointF(1, 1), {AppColors::primary(), AppColors::primaryDark()}, {}};
}

GradientSpec AppDecorations::surfaceGradient()
{
    return {QPointF(0, -1), QPointF(0, 1), {AppColors::panelBackground(), AppColors::background()}, {}};
}

// `t` strengthens the tints and moves the end point: its x goes from 0.5 at t = 0 to 1 at t = 1,
// or 0.75 to 1 in box terms.
GradientSpec AppDecorations::voiceWash(double t)
{
    const bool light = AppColors::isLight();
    const QColor base = light ? AppColors::background() : AppColors::deepBackground();
    // Scales both tints down on light palettes: at t = 1 the primary alpha is 0.44 on dark and
    // about 0.07 on light.
    const double strength = light ? 0.16 : 1.0;
    const QColor first =
        light ? AppColors::background() : colors::mix(AppColors::panelBackground(), AppColors::inputFill(), t);
    const QColor second = colors::over(colors::withAlpha(AppColors::primary(), (0.3 + 0.14 * t) * strength), base);
    const QColor third = colors::over(colors::withAlpha(AppColors::secondary(), (0.2 + 0.1 * t) * strength), base);
    return {QPointF(-1, -1), QPointF(0.5 * t + 0.5, 1), {first, second, third}, {}};
}

BorderSide AppDecorations::borderSubtle()
{
    return {AppColors::divider(), 1};
}

BorderSide AppDecorations::borderGlow(const QColor &color)
{
    return {colors::withAlpha(color, 0.5), 1.5};
}

QList<BoxShadow> AppDecorations::glowPrimary()
{
    return {{colors::withAlpha(AppColors::primary(), 0.25), QPointF(0, 0), 12, 0}};
}

QList<BoxShadow> AppDecorations::cardWithGlow(const QColor &color)
{
    // A black shadow at about a quarter alpha, moved down by 4, joined by an unshifted one in the
    // given colour.
    return {{colors::argb(0x40000000), QPointF(0, 4), 12, 0}, {colors::withAlpha(color, 0.25), QPointF(0, 0), 16, 0}};
}

QList<BoxShadow> AppDecorations::ledge(const QColor &color, qreal depth)
{
    // The shadow is moved straight down by `depth` in a darker shade of the same colour, so it
    // shows as an edge below the shape.
    return {{ledgeColor(color), QPointF(0, depth), 0, 0}};
}

QColor AppDecorations::ledgeColor(const QColor &color)
{
    return colors::mix(color, colors::argb(0xFF000000), 0.3);
}
