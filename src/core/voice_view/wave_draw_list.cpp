/*
 * Records a pass of drawing calls and plays them back for a range of pixel columns. begin fixes
 * the clip and the point-to-pixel mapping that the later records are worked out from, so it comes
 * before any recording. Recording drops input that would leave no mark, works out the columns a
 * call can reach, copies line and fill points into shared arrays and appends a Call. replay only
 * reads, using the reach to skip calls and startOf to skip leading segments.
 */
#include "core/voice_view/wave_draw_list.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace voice_wave {

namespace {

// Rounds down, so -3.2 gives -4. Holding the result at half the int range keeps the cast defined
// for huge figures; a NaN would still get through to the cast, so reach tests for it first.
int columnAtOrLeft(double x)
{
    return x <= INT_MIN / 2 ? INT_MIN / 2 : x >= INT_MAX / 2 ? INT_MAX / 2 : int(std::floor(x));
}

int columnAtOrRight(double x)
{
    return x <= INT_MIN / 2 ? INT_MIN / 2 : x >= INT_MAX / 2 ? INT_MAX / 2 : int(std::ceil(x));
}

} // namespace

void WaveDrawList::begin(const QRect &clip, double scale, double mirror, double dx, double dy)
{
    clear();
    m_clip = clip;
    m_scale = scale;
    // Only the sign is kept, so startOf can choose the walking direction from it and the scale
    // alone sets the size.
    m_mirror = mirror < 0 ? -1 : 1;
    m_dx = dx;
    m_dy = dy;
}

// The arrays keep their size and old contents; entries past m_used and m_colorsUsed are stale.
void WaveDrawList::clear()
{
    m_calls.clear();
    m_used = 0;
    m_colorsUsed = 0;
}

void WaveDrawList::reach(Call &call, double from, double to, double pad)
{
    // Mirroring swaps the two ends, hence the min and max below. With scale 2, mirror -1 and dx
    // 100, 10 to 20 maps to 80 and 60; a pad of 2, which is in pixels, makes that 58 to 82.
    const double a = m_scale * m_mirror * from + m_dx, b = m_scale * m_mirror * to + m_dx;
    const double left = std::min(a, b) - pad, right = std::max(a, b) + pad;
    if (!(left <= right)) { // not a number: drawn nowhere, as the raster would
        call.left = 1;
        call.right = 0;
        return;
    }
    call.left = columnAtOrLeft(left);
    call.right = columnAtOrRight(right);
}

// Returns an index rather than a pointer, since a later resize may move the arrays. Both arrays
// grow together so one index serves points and bases; without bases those slots hold leftovers.
std::size_t WaveDrawList::keep(const QPointF *points, const double *bases, std::size_t count, bool &sorted)
{
    sorted = true;
    for (std::size_t i = 1; i < count && sorted; ++i)
        sorted = points[i].x() >= points[i - 1].x();
    const std::size_t at = m_used;
    if (m_points.size() < at + count) {
        // Half as much again plus 1024: a need of 1000 makes room for 2524.
        const std::size_t room = (at + count) + (at + count) / 2 + 1024;
        m_points.resize(room);
        m_bases.resize(room);
    }
    std::copy(points, points + count, m_points.begin() + std::ptrdiff_t(at));
    if (bases)
        std::copy(bases, bases + count, m_bases.begin() + std::ptrdiff_t(at));
    m_used += count;
    return at;
}

void WaveDrawList::strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color)
{
    // The negated test also turns away a NaN width, which width <= 0 would let through.
    if (count < 2 || !(width > 0) || !qAlpha(color))
        return;
    Call call{};
    call.kind = Kind::Graph;
    call.count = count;
    call.a = width;
    call.color = color;
    // Only the first and last points set the reach, so the points between must not lie outside
    // them in x.
    reach(call, points[0].x(), points[count - 1].x(), 2);
    call.at = keep(points, nullptr, count, call.sorted);
    m_calls.push_back(call);
}

void WaveDrawList::fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color,
                               double opacity, const float *rowAlpha, std::size_t rows, double panelHeight)
{
    if (count < 2 || !(opacity > 0))
        return;
    Call call{};
    call.kind = Kind::Fill;
    call.count = count;
    call.color = color;
    reach(call, edge[0].x(), edge[count - 1].x(), 2);
    call.at = keep(edge, base, count, call.sorted);
    const std::size_t rowCount = m_clip.isEmpty() ? 0 : std::size_t(m_clip.height());
    if (m_colors.size() < m_colorsUsed + rowCount)
        m_colors.resize((m_colorsUsed + rowCount) + (m_colorsUsed + rowCount) / 2 + 1024);
    // An index for the same reason as the points: a later fill may move m_colors.
    call.colors = m_colorsUsed;
    if (rowCount)
        waveFillColors(m_colors.data() + m_colorsUsed, m_clip.top(), m_clip.bottom(), color, opacity, rowAlpha, rows,
                       panelHeight, m_scale, m_dy);
    m_colorsUsed += rowCount;
    m_calls.push_back(call);
}

void WaveDrawList::strokeCircle(QPointF centre, double radius, double width, QRgb color)
{
    if (!(radius > 0) || !(width > 0) || !qAlpha(color))
        return;
    Call call{};
    call.kind = Kind::Circle;
    call.centre = centre;
    call.a = radius;
    call.b = width;
    call.color = color;
    const double reachOut = radius + 0.5 * width;
    reach(call, centre.x() - reachOut, centre.x() + reachOut, 3);
    m_calls.push_back(call);
}

void WaveDrawList::drawHalf(const QImage &half, const QRect &band)
{
    // The reach comes from the part of the band inside the image, while the call keeps the band as
    // given. QRect::right() is the last column inside, hence the + 1: columns 3 to 9 give 6 to 20.
    const QRect from = band.intersected(half.rect());
    if (from.isEmpty())
        return;
    Call call{};
    call.kind = Kind::Half;
    call.half = &half;
    call.band = band;
    reach(call, 2 * from.left(), 2 * (from.right() + 1), 2);
    m_calls.push_back(call);
}

void WaveDrawList::drawHalfUnder(const QImage &half, const QRect &band)
{
    const std::size_t before = m_calls.size();
    drawHalf(half, band);
    // drawHalf may record nothing, and rotating then would bring an older call to the front.
    // Otherwise A B C H becomes H A B C; of two layers put under, the later lies lowest.
    if (m_calls.size() > before)
        std::rotate(m_calls.begin(), m_calls.end() - 1, m_calls.end());
}

std::size_t WaveDrawList::startOf(const Call &call, int left) const
{
    if (!call.sorted || call.count < 3)
        return 0;
    // In order of pixel x the points run forwards, mirrored backwards; the pixel xs never fall
    // either way. The first segment j whose end (point j + 1) lies at or right of `left`, less
    // one (a rounding apart from the raster's own figures takes nothing from the pixels).
    const QPointF *const points = m_points.data() + call.at;
    const std::size_t n = call.count;
    const auto px = [&](std::size_t j) { return m_scale * m_mirror * points[m_mirror > 0 ? j : n - 1 - j].x() + m_dx; };
    // With pixel xs 0, 10, 20, 30, 40 and left 25, the search ends on segment 2 (20 to 30) and 1
    // is returned. Needing three points keeps n - 2 at 1 or more.
    std::size_t lo = 0, hi = n - 2; // the answer lies in [lo, hi]
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (px(mid + 1) >= double(left))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo > 0 ? lo - 1 : 0;
}

void WaveDrawList::replay(WaveRaster &raster, int left, int right) const
{
    for (const Call &c : m_calls) {
        if (c.right < left || c.left > right)
            continue;
        switch (c.kind) {
        case Kind::Graph:
            raster.strokeGraph(m_points.data() + c.at, c.count, c.a, c.color, startOf(c, left));
            break;
        case Kind::Fill:
            raster.fillRows(m_points.data() + c.at, m_bases.data() + c.at, c.count,
                            m_colors.data() + std::ptrdiff_t(c.colors) - m_clip.top(), startOf(c, left));
            break;
        case Kind::Circle:
            raster.strokeCircle(c.centre, c.a, c.b, c.color);
            break;
        case Kind::Half:
            raster.drawHalf(*c.half, c.band);
            break;
        }
    }
}

} // namespace voice_wave
