#pragma once
// Shared corner radii, gradients, borders, glows and the solid ledge under gamified buttons.
// Like AppColors, every member is computed from the palette in force on each read.
#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>

struct BoxShadow
{
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;
    bool operator==(const BoxShadow &) const = default;
};

struct BorderSide
{
    QColor color;
    qreal width = 1;
    bool operator==(const BorderSide &) const = default;
};

// A linear gradient in alignment coordinates: (-1, -1) is the top-left corner of the box and
// (1, 1) the bottom-right. Stops are evenly spaced when `stops` is empty.
struct GradientSpec
{
    QPointF begin;
    QPointF end;
    QList<QColor> colors;
    QList<qreal> stops;

    // A gradient for QPainter, relative to the bounding box of what it fills.
    QLinearGradient toGradient() const;
    bool operator==(const GradientSpec &) const = default;
};

class AppDecorations
{
public:
    static constexpr qreal rowRadius = 12;
    static constexpr qreal buttonRadius = 13;
    static constexpr qreal cardRadius = 18;
    static constexpr qreal panelRadius = 26;
    static constexpr qreal pillRadius = 9999;

    static GradientSpec featuredGradient();
    static GradientSpec primaryButtonGradient();
    static GradientSpec surfaceGradient();
    // The drifting wash behind a disconnected voice room; `t` is the phase, 0 to 1.
    static GradientSpec voiceWash(double t);

    static BorderSide borderSubtle();
    static BorderSide borderGlow(const QColor &color);

    static QList<BoxShadow> glowPrimary();
    static QList<BoxShadow> cardWithGlow(const QColor &color);
    // One unblurred shadow `depth` px below: a solid lip in ledgeColor(color).
    static QList<BoxShadow> ledge(const QColor &color, qreal depth = 4);
    // `color` 30 % of the way to opaque black.
    static QColor ledgeColor(const QColor &color);
};
