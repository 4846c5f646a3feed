/*
 * Records drawing calls as values, each with the span of pixel rows it may touch, and plays back
 * those that meet a given strip. begin() comes first, because add() uses its scale and offset to
 * turn heights in points into rows; pictureAt() skips that step as it is given pixels. Calls with
 * no ink, size or opacity are dropped when recorded. replay() leaves the list unchanged and keeps
 * the recorded order, so overlapping shapes stack alike in every strip.
 */
#include "core/voice_view/bubble_draw_list.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace voice_view {

namespace {

// Joins several lambdas into one object whose call operator is overloaded, so std::visit picks the
// lambda for the stored type. A type in Draw without a matching lambda fails to compile.
template<class... F>
struct Overloads : F...
{
    using F::operator()...;
};
// Lets Overloads{...} work out its base types from the lambdas it is given.
template<class... F>
Overloads(F...) -> Overloads<F...>;

// Limits the value before the cast, since converting a double outside int's range is undefined.
// Rounds down, so -2.3 gives row -3.
int rowAtOrBelow(double y)
{
    return y <= INT_MIN / 2 ? INT_MIN / 2 : y >= INT_MAX / 2 ? INT_MAX / 2 : int(std::floor(y));
}

int rowAtOrAbove(double y)
{
    return y <= INT_MIN / 2 ? INT_MIN / 2 : y >= INT_MAX / 2 ? INT_MAX / 2 : int(std::ceil(y));
}

} // namespace

void BubbleDrawList::begin(double scale, double dx, double dy)
{
    m_calls.clear();
    m_scale = scale;
    m_dx = dx;
    m_dy = dy;
}

// Takes the two heights in either order. With scale 2, offset 10 and pad 2, heights 5 to 8 become
// rows 18 to 28.
void BubbleDrawList::add(double from, double to, double pad, Draw &&draw)
{
    const double top = m_scale * std::min(from, to) + m_dy - pad, bottom = m_scale * std::max(from, to) + m_dy + pad;
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return; // a call a raster would not draw anywhere
    m_calls.push_back({rowAtOrBelow(top), rowAtOrAbove(bottom), std::move(draw)});
}

void BubbleDrawList::disc(QPointF c, double r, QRgb ink)
{
    if (ink && r > 0)
        add(c.y() - r, c.y() + r, 2, Disc{c, r, ink});
}

void BubbleDrawList::ring(QPointF c, double r, double width, QRgb ink)
{
    if (ink && r > 0 && width > 0)
        add(c.y() - r - width, c.y() + r + width, 2, Ring{c, r, width, ink});
}

void BubbleDrawList::softRing(QPointF c, double r, double width, double sigma, QRgb ink)
{
    if (ink && r > 0 && width > 0 && sigma > 0) {
        // The blur is counted to three sigmas beyond the outer edge: r = 20, width 4 and sigma 2
        // reach 28.
        const double reach = r + width / 2 + 3 * sigma;
        add(c.y() - reach, c.y() + reach, 2, SoftRing{c, r, width, sigma, ink});
    }
}

void BubbleDrawList::oval(QPointF c, double rx, double ry, double angle, QRgb ink)
{
    if (ink && rx > 0 && ry > 0) {
        // The longer radius covers the oval at any angle, so the angle need not enter the row
        // span.
        const double reach = std::max(rx, ry);
        add(c.y() - reach, c.y() + reach, 2, Oval{c, rx, ry, angle, ink});
    }
}

void BubbleDrawList::roundLine(QPointF a, QPointF b, double width, QRgb ink)
{
    if (ink && width > 0)
        add(std::min(a.y(), b.y()) - width, std::max(a.y(), b.y()) + width, 2, Line{a, b, width, ink});
}

void BubbleDrawList::glow(const QTransform &local, double radius, double flat, QRgb ink, double hole)
{
    if (!ink || radius <= 0)
        return;
    // The transform may turn or stretch the glow, so the span comes from the bounds of the mapped
    // square.
    const QRectF reach = local.mapRect(QRectF(-radius, -radius, 2 * radius, 2 * radius));
    add(reach.top(), reach.bottom(), 2, Glow{local, radius, flat, hole, ink});
}

void BubbleDrawList::rampQuad(const QPointF (&quad)[4], QPointF from, QPointF axis, QRgb ink)
{
    if (!ink)
        return;
    // The corners may come in any order, so all four are compared.
    double top = quad[0].y(), bottom = top;
    for (const QPointF &q : quad) {
        top = std::min(top, q.y());
        bottom = std::max(bottom, q.y());
    }
    Quad call{{quad[0], quad[1], quad[2], quad[3]}, from, axis, ink};
    add(top, bottom, 2, std::move(call));
}

void BubbleDrawList::picture(const QImage &picture, const QTransform &place, double opacity, const PictureRuns *runs)
{
    if (picture.isNull() || opacity <= 0)
        return;
    const QRectF reach = place.mapRect(QRectF(0, 0, picture.width(), picture.height()));
    add(reach.top(), reach.bottom(), 3, Picture{&picture, place, opacity, runs});
}

void BubbleDrawList::pictureAt(const QImage &picture, const PictureRuns &runs, QPoint at, double opacity)
{
    if (picture.isNull() || opacity <= 0)
        return;
    // Already in pixels.
    m_calls.push_back({at.y(), at.y() + picture.height() - 1, PictureAt{&picture, &runs, at, opacity}});
}

void BubbleDrawList::half(const QImage &layer, const QRect &band)
{
    if (layer.isNull() || band.isEmpty())
        return;
    // One layer row stands for two points of height, and QRect::bottom() is the last row itself,
    // hence the + 1: band rows 3 to 5 cover heights 6 to 12.
    add(2.0 * band.top(), 2.0 * (band.bottom() + 1), 2, Half{&layer, band});
}

void BubbleDrawList::replay(BubbleRaster &raster, int top, int bottom) const
{
    const auto draw = Overloads{
        [&](const Disc &d) { raster.disc(d.c, d.r, d.ink); },
        [&](const Ring &d) { raster.ring(d.c, d.r, d.width, d.ink); },
        [&](const SoftRing &d) { raster.softRing(d.c, d.r, d.width, d.sigma, d.ink); },
        [&](const Oval &d) { raster.oval(d.c, d.rx, d.ry, d.angle, d.ink); },
        [&](const Line &d) { raster.roundLine(d.a, d.b, d.width, d.ink); },
        [&](const Glow &d) { raster.glow(d.local, d.radius, d.flat, d.ink, d.hole); },
        [&](const Quad &d) { raster.rampQuad(d.quad, d.from, d.axis, d.ink); },
        [&](const Picture &d) { raster.picture(*d.image, d.place, d.opacity, d.runs); },
        [&](const PictureAt &d) { raster.pictureAt(*d.image, *d.runs, d.at, d.opacity); },
        [&](const Half &d) { raster.half(*d.layer, d.band); },
    };
    // Both ends are inclusive, so a call reaching rows 10 to 20 is drawn for a strip that begins
    // at row 20 as well as for one that ends at row 10.
    for (const Call &call : m_calls)
        if (call.bottom >= top && call.top <= bottom)
            std::visit(draw, call.draw);
}

} // namespace voice_view
