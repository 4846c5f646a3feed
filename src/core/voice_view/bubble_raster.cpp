#include "core/voice_view/bubble_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/voice_view/bubble_blend.h"

namespace voice_view {

namespace {

using voice_wave::waveByteMul;
using voice_wave::waveOver;

// `ink` at `cover` (0 ... 1) over the pixel (called for every edge pixel: kept inline).
[[gnu::always_inline]] inline void inkAt(QRgb *pixel, QRgb ink, float cover)
{
    if (cover <= 0)
        return;
    const unsigned a = unsigned(std::min(cover, 1.0f) * 255.0f + 0.5f);
    if (a)
        *pixel = waveOver(*pixel, a >= 255 ? ink : waveByteMul(ink, a));
}

// `ink` over `count` pixels from `pixel` on.
void inkRun(QRgb *pixel, int count, QRgb ink)
{
    if (count <= 0 || !ink)
        return;
    if (qAlpha(ink) == 255) {
        std::fill(pixel, pixel + count, ink);
        return;
    }
    voice_wave::waveOverRun(reinterpret_cast<uchar *>(pixel), count, 4, ink, nullptr);
}

// a and b mixed: b's share t of 256.
inline QRgb mix(QRgb a, QRgb b, unsigned t)
{
    const unsigned s = 256 - t;
    const unsigned rb = (((a & 0xff00ffu) * s + (b & 0xff00ffu) * t) >> 8) & 0xff00ffu;
    const unsigned ag = (((a >> 8) & 0xff00ffu) * s + ((b >> 8) & 0xff00ffu) * t) & 0xff00ff00u;
    return rb | ag;
}

// The xs (pixel columns, as reals) where a + b x lies within [lo, hi].
inline bool within(double a, double b, double lo, double hi, double &from, double &to)
{
    if (std::abs(b) < 1e-12)
        return a >= lo && a <= hi;
    double x0 = (lo - a) / b, x1 = (hi - a) / b;
    if (x0 > x1)
        std::swap(x0, x1);
    from = std::max(from, x0);
    to = std::min(to, x1);
    return from <= to;
}

// The same with `ib` the reciprocal of b (0 for a b of about 0): no division.
inline bool within(double a, double b, double ib, double lo, double hi, double &from, double &to)
{
    if (ib == 0)
        return a >= lo && a <= hi;
    double x0 = (lo - a) * ib, x1 = (hi - a) * ib;
    if (b < 0)
        std::swap(x0, x1);
    from = std::max(from, x0);
    to = std::min(to, x1);
    return from <= to;
}

// The xs (pixel columns, as reals) where a + b x >= lo, `ib` the reciprocal of b (0 for a b of
// about 0), narrowing [from, to]: within() with one bound and no division.
inline bool atLeast(double a, double b, double ib, double lo, double &from, double &to)
{
    if (ib == 0)
        return a >= lo;
    const double x = (lo - a) * ib;
    if (b > 0)
        from = std::max(from, x);
    else
        to = std::min(to, x);
    return from <= to;
}

inline double reciprocal(double b)
{
    return std::abs(b) < 1e-12 ? 0 : 1 / b;
}

} // namespace

QRgb bubbleInk(QRgb rgb, double alpha)
{
    const unsigned a = unsigned(std::clamp(alpha, 0.0, 1.0) * qAlpha(rgb) + 0.5);
    return waveByteMul(rgb | 0xff000000u, a);
}

void BubbleRaster::begin(QImage *image, double scale, double dx, double dy, const QRect &clip)
{
    begin(image->bits(), image->bytesPerLine(), image->size(), scale, dx, dy, clip.isNull() ? image->rect() : clip);
}

void BubbleRaster::begin(uchar *bits, qsizetype stride, QSize size, double scale, double dx, double dy, const QRect &clip)
{
    m_bits = bits;
    m_stride = stride;
    m_width = size.width();
    m_height = size.height();
    setClip(clip);
    m_scale = scale;
    m_dx = dx;
    m_dy = dy;
    if (m_samples.size() < std::size_t(m_width)) {
        m_samples.resize(std::size_t(m_width));
        m_cover.resize(std::size_t(m_width));
    }
    const std::size_t bands = std::size_t((m_height + kBand - 1) / kBand);
    if (m_bandLeft.size() != bands) {
        m_bandLeft.assign(bands, 0);
        m_bandRight.assign(bands, 0);
    }
    std::fill(m_bandLeft.begin(), m_bandLeft.end(), std::numeric_limits<int>::max());
    std::fill(m_bandRight.begin(), m_bandRight.end(), std::numeric_limits<int>::min());
}

void BubbleRaster::setClip(const QRect &clip)
{
    m_clip = clip.intersected(QRect(0, 0, m_width, m_height));
}

void BubbleRaster::mark(int left, int top, int right, int bottom)
{
    if (left > right || top > bottom)
        return;
    for (int b = top / kBand; b <= bottom / kBand; ++b) {
        m_bandLeft[std::size_t(b)] = std::min(m_bandLeft[std::size_t(b)], left);
        m_bandRight[std::size_t(b)] = std::max(m_bandRight[std::size_t(b)], right);
    }
}

QRect BubbleRaster::band(int i) const
{
    const int left = m_bandLeft[std::size_t(i)], right = m_bandRight[std::size_t(i)];
    if (left > right)
        return {};
    return QRect(QPoint(left, i * kBand), QPoint(right, std::min(m_height, (i + 1) * kBand) - 1));
}

QRect BubbleRaster::touched() const
{
    QRect all;
    for (int i = 0; i < bands(); ++i)
        all = all.united(band(i));
    return all;
}

QRect BubbleRaster::clipped(double left, double top, double right, double bottom) const
{
    const int x0 = std::max(m_clip.left(), int(std::floor(left))), y0 = std::max(m_clip.top(), int(std::floor(top)));
    const int x1 = std::min(m_clip.right(), int(std::ceil(right))), y1 = std::min(m_clip.bottom(), int(std::ceil(bottom)));
    return x0 > x1 || y0 > y1 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

void BubbleRaster::disc(QPointF c, double r, QRgb ink)
{
    if (!m_bits || !ink)
        return;
    const double cx = m_scale * c.x() + m_dx, cy = m_scale * c.y() + m_dy, R = r * m_scale;
    if (R <= 0)
        return;
    const QRect box = clipped(cx - R - 1, cy - R - 1, cx + R + 1, cy + R + 1);
    if (box.isEmpty())
        return;
    const double outer = R + 0.5, inner = R - 0.5;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double reach = std::sqrt(outer * outer - dy * dy);
        const double full = inner > std::abs(dy) ? std::sqrt(inner * inner - dy * dy) : 0;
        const int from = std::max(box.left(), int(std::floor(cx - reach))), to = std::min(box.right(), int(std::ceil(cx + reach)));
        // Pixels whose centres lie within `full` of the centre line are covered whole.
        const int wholeFrom = std::max(from, int(std::ceil(cx - full - 0.5)));
        const int wholeTo = std::min(to, int(std::floor(cx + full - 0.5)));
        const auto edge = [&](int x) {
            const double dx = x + 0.5 - cx;
            inkAt(row + x, ink, float(outer - std::sqrt(dx * dx + dy * dy)));
        };
        if (full <= 0 || wholeFrom > wholeTo) {
            for (int x = from; x <= to; ++x)
                edge(x);
        } else {
            for (int x = from; x < wholeFrom; ++x)
                edge(x);
            inkRun(row + wholeFrom, wholeTo - wholeFrom + 1, ink);
            for (int x = wholeTo + 1; x <= to; ++x)
                edge(x);
        }
        mark(from, y, to, y);
    }
}

void BubbleRaster::ring(QPointF c, double r, double width, QRgb ink)
{
    if (!m_bits || !ink || r <= 0 || width <= 0)
        return;
    const double cx = m_scale * c.x() + m_dx, cy = m_scale * c.y() + m_dy, R = r * m_scale;
    const double half = 0.5 * width * m_scale;
    const double outer = R + half + 0.5, inner = R - half - 0.5;
    const float thin = float(std::min(1.0, 2 * half));
    const QRect box = clipped(cx - outer, cy - outer, cx + outer, cy + outer);
    if (box.isEmpty())
        return;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double reach = std::sqrt(outer * outer - dy * dy);
        const double hole = inner > std::abs(dy) ? std::sqrt(inner * inner - dy * dy) : -1;
        const int from = std::max(box.left(), int(std::floor(cx - reach))), to = std::min(box.right(), int(std::ceil(cx + reach)));
        const auto at = [&](int x) {
            const double dx = x + 0.5 - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            inkAt(row + x, ink, std::min(thin, float(half + 0.5 - std::abs(d - R))));
        };
        if (hole > 1) {
            // Left arc, then right arc: the hole between them takes no ink.
            const int holeFrom = int(std::ceil(cx - hole)), holeTo = int(std::floor(cx + hole)) - 1;
            for (int x = from; x <= std::min(to, holeFrom - 1); ++x)
                at(x);
            for (int x = std::max(from, holeTo + 1); x <= to; ++x)
                at(x);
        } else {
            for (int x = from; x <= to; ++x)
                at(x);
        }
        mark(from, y, to, y);
    }
}

void BubbleRaster::oval(QPointF c, double rx, double ry, double angle, QRgb ink)
{
    if (!m_bits || !ink || rx <= 0 || ry <= 0)
        return;
    const double cx = m_scale * c.x() + m_dx, cy = m_scale * c.y() + m_dy;
    const double ax = rx * m_scale, ay = ry * m_scale;
    const double co = std::cos(angle), si = std::sin(angle);
    // The oval's box: its half extents along x and y.
    const double ex = std::sqrt(ax * ax * co * co + ay * ay * si * si) + 1;
    const double ey = std::sqrt(ax * ax * si * si + ay * ay * co * co) + 1;
    const QRect box = clipped(cx - ex, cy - ey, cx + ex, cy + ey);
    if (box.isEmpty())
        return;
    // f = |(u / ax, v / ay)| for (u, v) the pixel turned back; the distance to the edge is about
    // (f - 1) / |grad f|.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double dy = y + 0.5 - cy;
        // f^2 along the row is a quadratic in x: only where it stays under `reach` is anything
        // inked, and where it stays under `whole` the pixels are covered whole.
        const double pu = co / ax, pv = -si / ay;                       // d(u, v) / dx
        const double u0 = ((0.5 - cx) * co + dy * si) / ax, v0 = ((0.5 - cx) * -si + dy * co) / ay;
        const double qa = pu * pu + pv * pv, qb = 2 * (u0 * pu + v0 * pv), qc = u0 * u0 + v0 * v0;
        const double small = std::min(ax, ay);
        const auto span = [&](double k, int &first, int &last) {
            const double disc = qb * qb - 4 * qa * (qc - k * k);
            if (k <= 0 || disc <= 0) {
                first = 1;
                last = 0;
                return;
            }
            const double root = std::sqrt(disc);
            first = int(std::ceil((-qb - root) / (2 * qa)));
            last = int(std::floor((-qb + root) / (2 * qa)));
        };
        int from, to, whole0, whole1;
        span(1 + 1.5 / small, from, to);
        from = std::max(from, box.left());
        to = std::min(to, box.right());
        if (from > to)
            continue;
        span(1 - 1.5 / small, whole0, whole1);
        whole0 = std::max(whole0, from);
        whole1 = std::min(whole1, to);
        if (whole0 <= whole1)
            inkRun(row + whole0, whole1 - whole0 + 1, ink);
        // (u, v) = (u0 + pu x, v0 + pv x); the distance to the edge is (f - 1) / g, with
        // g = |(u / ax, v / ay)| / f, that is (f^2 - f) / |(u / ax, v / ay)|.
        const float fu0 = float(u0), fv0 = float(v0), fpu = float(pu), fpv = float(pv);
        const float iax = float(1 / ax), iay = float(1 / ay), centre = float(small);
        const auto edge = [&](int x) {
            const float u = fu0 + fpu * float(x), v = fv0 + fpv * float(x);
            const float f2 = u * u + v * v;
            const float gu = u * iax, gv = v * iay;
            const float g2 = gu * gu + gv * gv;
            // At the very middle the gradient vanishes: a pixel there is as deep as the short axis.
            const float d = g2 > 1e-18f ? (f2 - std::sqrt(f2)) / std::sqrt(g2) : -centre;
            inkAt(row + x, ink, 0.5f - d);
        };
        if (whole0 <= whole1) {
            for (int x = from; x < whole0; ++x)
                edge(x);
            for (int x = whole1 + 1; x <= to; ++x)
                edge(x);
        } else {
            for (int x = from; x <= to; ++x)
                edge(x);
        }
    }
    mark(box.left(), box.top(), box.right(), box.bottom());
}

void BubbleRaster::roundLine(QPointF a, QPointF b, double width, QRgb ink)
{
    if (!m_bits || !ink || width <= 0)
        return;
    const double ax = m_scale * a.x() + m_dx, ay = m_scale * a.y() + m_dy;
    const double bx = m_scale * b.x() + m_dx, by = m_scale * b.y() + m_dy;
    const double half = 0.5 * width * m_scale;
    const QRect box = clipped(std::min(ax, bx) - half - 1, std::min(ay, by) - half - 1, std::max(ax, bx) + half + 1,
                              std::max(ay, by) + half + 1);
    if (box.isEmpty())
        return;
    const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    const double len = std::sqrt(len2), reach = half + 0.5;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double py = y + 0.5 - ay;
        // Only where the row is within reach of the line through a and b (the round line lies
        // inside that strip).
        double from = box.left(), to = box.right();
        if (len > 1e-6 && !within((vy * (0.5 - ax) - vx * py) / len, vy / len, -reach, reach, from, to))
            continue;
        const int x0 = std::max(box.left(), int(std::floor(from))), x1 = std::min(box.right(), int(std::ceil(to)));
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - ax;
            const double t = len2 > 1e-12 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
            const double ex = px - t * vx, ey = py - t * vy;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= (half + 0.5) * (half + 0.5))
                continue;
            inkAt(row + x, ink, float(half + 0.5 - std::sqrt(d2)));
        }
    }
    mark(box.left(), box.top(), box.right(), box.bottom());
}

void BubbleRaster::glow(const QTransform &local, double radius, double flat, QRgb ink, double hole)
{
    if (!m_bits || !ink || radius <= 0)
        return;
    const QTransform toPixels = local * QTransform(m_scale, 0, 0, m_scale, m_dx, m_dy);
    bool invertible = false;
    const QTransform back = toPixels.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF reach = toPixels.mapRect(QRectF(-radius, -radius, 2 * radius, 2 * radius));
    const QRect box = clipped(reach.left(), reach.top(), reach.right(), reach.bottom());
    if (box.isEmpty())
        return;
    // The profile by squared distance (in radii): full to `flat`, then straight down to 0 at 1,
    // looked up in a table of 256 steps of the squared distance.
    std::array<unsigned, 257> table;
    const double edge = std::max(1e-6, 1 - flat);
    for (int i = 0; i <= 256; ++i) {
        const double t = std::sqrt(i / 256.0);
        const double a = t <= flat ? 1 : std::max(0.0, (1 - t) / edge);
        table[std::size_t(i)] = unsigned(a * 255 + 0.5);
    }
    const double inv = 1 / radius;
    const double idu = reciprocal(back.m11() * inv), idv = reciprocal(back.m12() * inv);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double py = y + 0.5;
        // u, v (in radii) along the row: u0 + du x, v0 + dv x.
        const double u0 = (back.m11() * 0.5 + back.m21() * py + back.dx()) * inv;
        const double v0 = (back.m12() * 0.5 + back.m22() * py + back.dy()) * inv;
        const double du = back.m11() * inv, dv = back.m12() * inv;
        double from = box.left(), to = box.right();
        if (!within(u0, du, idu, -1, 1, from, to) || !within(v0, dv, idv, -1, 1, from, to))
            continue;
        const int x0 = std::max(box.left(), int(std::floor(from))), x1 = std::min(box.right(), int(std::ceil(to)));
        // The parts of the row within `flat` (full ink) and within `hole` (none): where
        // u^2 + v^2 <= k^2, a quadratic in x.
        const double qa = du * du + dv * dv, qb = 2 * (u0 * du + v0 * dv), qc = u0 * u0 + v0 * v0;
        const auto inside = [&](double k, int &first, int &last) {
            first = x1 + 1;
            last = x1;
            const double disc = qb * qb - 4 * qa * (qc - k * k);
            if (k <= 0 || qa < 1e-18 || disc <= 0)
                return;
            const double root = std::sqrt(disc);
            first = std::max(x0, int(std::ceil((-qb - root) / (2 * qa))));
            last = std::min(x1, int(std::floor((-qb + root) / (2 * qa))));
        };
        int flatFrom, flatTo, holeFrom, holeTo, chordFrom, chordTo;
        inside(1, chordFrom, chordTo);
        if (chordFrom > chordTo)
            continue;
        inside(flat, flatFrom, flatTo);
        inside(hole, holeFrom, holeTo);
        // Each pixel's share of the ink in a row of covers from c0 on, laid in one pass.
        const int c0 = std::max(x0, chordFrom - 1), c1 = std::min(x1, chordTo + 1);
        if (c0 > c1)
            continue;
        std::uint8_t *const cover = m_cover.data() - c0;
        std::memset(cover + c0, 0, std::size_t(c1 - c0 + 1));
        const auto at = [&](int x) {
            const double d2 = (qa * x + qb) * x + qc; // u^2 + v^2 at x
            if (d2 < 1)
                cover[x] = std::uint8_t(table[std::size_t(std::max(0.0, d2) * 256)]);
        };
        // Left of the hole, then right of it; each part in three: ramp, flat, ramp.
        const auto part = [&](int from, int to) {
            if (from > to)
                return;
            const int f0 = std::max(from, flatFrom), f1 = std::min(to, flatTo);
            if (f0 > f1) {
                for (int x = from; x <= to; ++x)
                    at(x);
                return;
            }
            for (int x = from; x < f0; ++x)
                at(x);
            std::memset(cover + f0, 255, std::size_t(f1 - f0 + 1));
            for (int x = f1 + 1; x <= to; ++x)
                at(x);
        };
        if (holeFrom > holeTo) {
            part(c0, c1);
        } else {
            part(c0, holeFrom - 1);
            part(holeTo + 1, c1);
        }
        blend::inkOver(row + c0, cover + c0, c1 - c0 + 1, ink);
        mark(c0, y, c1, y);
    }
}

void BubbleRaster::rampQuad(const QPointF (&quad)[4], QPointF from, QPointF axis, QRgb ink)
{
    if (!m_bits || !ink)
        return;
    QPointF p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = QPointF(m_scale * quad[k].x() + m_dx, m_scale * quad[k].y() + m_dy);
    // A convex quad's ink at a pixel: its distance inside the nearest edge plus a half, at most 1;
    // one that is not convex is drawn as its two triangles.
    double turn[4];
    for (int k = 0; k < 4; ++k) {
        const QPointF e = p[(k + 1) % 4] - p[k], f = p[(k + 2) % 4] - p[(k + 1) % 4];
        turn[k] = e.x() * f.y() - e.y() * f.x();
    }
    const bool convex = (turn[0] >= 0 && turn[1] >= 0 && turn[2] >= 0 && turn[3] >= 0) ||
                        (turn[0] <= 0 && turn[1] <= 0 && turn[2] <= 0 && turn[3] <= 0);
    const QPointF o(m_scale * from.x() + m_dx, m_scale * from.y() + m_dy);
    const QPointF ax = axis * m_scale;
    const double len2 = ax.x() * ax.x() + ax.y() * ax.y();
    if (len2 < 1e-9)
        return;
    const auto fill = [&](const QPointF *pts, int n) {
        double sign = 0;
        for (int k = 0; k < n; ++k) {
            const QPointF e = pts[(k + 1) % n] - pts[k], f = pts[(k + 2) % n] - pts[(k + 1) % n];
            sign += e.x() * f.y() - e.y() * f.x();
        }
        if (std::abs(sign) < 1e-9)
            return;
        // Each edge as a x + b y + c >= 0 inside, (a, b) of unit length.
        double ea[4], eb[4], ec[4];
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        for (int k = 0; k < n; ++k) {
            const QPointF s = pts[k], t = pts[(k + 1) % n];
            double a = -(t.y() - s.y()), b = t.x() - s.x();
            if (sign < 0) {
                a = -a;
                b = -b;
            }
            const double l = std::hypot(a, b);
            if (l < 1e-12) {
                ea[k] = 0;
                eb[k] = 0;
                ec[k] = 1e9;
            } else {
                ea[k] = a / l;
                eb[k] = b / l;
                ec[k] = -(ea[k] * s.x() + eb[k] * s.y());
            }
            left = std::min(left, s.x());
            right = std::max(right, s.x());
            top = std::min(top, s.y());
            bottom = std::max(bottom, s.y());
        }
        const QRect box = clipped(left - 1, top - 1, right + 1, bottom + 1);
        if (box.isEmpty())
            return;
        double iea[4];
        for (int k = 0; k < n; ++k)
            iea[k] = reciprocal(ea[k]);
        const double idt = reciprocal(ax.x() / len2);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
            const double py = y + 0.5;
            // The row's part where every edge's distance is at least -0.5 (pixel centres) and the
            // ramp has not run out; inside it, where every distance is at least 0.5, the pixels
            // are covered whole.
            const double t0 = ((0.5 - o.x()) * ax.x() + (py - o.y()) * ax.y()) / len2, dt = ax.x() / len2;
            double from = box.left(), to = box.right();
            bool any = atLeast(-t0, -dt, -idt, -1, from, to); // t0 + dt x <= 1
            for (int k = 0; k < n && any; ++k)
                any = atLeast(ea[k] * 0.5 + eb[k] * py + ec[k], ea[k], iea[k], -0.5, from, to);
            if (!any)
                continue;
            const int x0 = std::max(box.left(), int(std::floor(from))), x1 = std::min(box.right(), int(std::ceil(to)));
            double innerFrom = x0, innerTo = x1;
            bool inner = true;
            for (int k = 0; k < n && inner; ++k)
                inner = atLeast(ea[k] * 0.5 + eb[k] * py + ec[k], ea[k], iea[k], 0.5, innerFrom, innerTo);
            int whole0 = x1 + 1, whole1 = x1;
            if (inner) {
                whole0 = std::max(x0, int(std::ceil(innerFrom)));
                whole1 = std::min(x1, int(std::floor(innerTo)));
            }
            // The row's covers, then laid in one pass.
            std::uint8_t *const cover = m_cover.data() - x0;
            const auto edge = [&](int x) {
                const double px = x + 0.5;
                double d = 1e300;
                for (int k = 0; k < n; ++k)
                    d = std::min(d, ea[k] * px + eb[k] * py + ec[k]);
                const double c = std::min(1.0, d + 0.5);
                const double t = std::clamp(t0 + dt * x, 0.0, 1.0);
                cover[x] = c <= 0 ? 0 : std::uint8_t(std::min(c * (1 - t), 1.0) * 255 + 0.5);
            };
            if (whole0 > whole1) {
                for (int x = x0; x <= x1; ++x)
                    edge(x);
            } else {
                for (int x = x0; x < whole0; ++x)
                    edge(x);
                // Covered whole: the ramp alone, in 8.8 fixed point along the row.
                int ramp = int(std::lround((1 - (t0 + dt * whole0)) * 255 * 256));
                const int step = int(std::lround(-dt * 255 * 256));
                for (int x = whole0; x <= whole1; ++x, ramp += step)
                    cover[x] = std::uint8_t(std::clamp(ramp >> 8, 0, 255));
                for (int x = whole1 + 1; x <= x1; ++x)
                    edge(x);
            }
            blend::inkOver(row + x0, cover + x0, x1 - x0 + 1, ink);
        }
        mark(box.left(), box.top(), box.right(), box.bottom());
    };
    if (convex) {
        fill(p, 4);
    } else {
        const QPointF a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[2], p[3]};
        fill(a, 3);
        fill(b, 3);
    }
}

void BubbleRaster::copyPicture(const QImage &picture, int x, int y, int fx, int fy, unsigned alpha)
{
    // The picture's pixel (i, j) lands at (x + i, y + j) moved on by (fx, fy) / 256 of a pixel:
    // each target pixel mixes the four picture pixels under it in fixed shares.
    const int w = picture.width(), h = picture.height();
    const int extraX = fx ? 1 : 0, extraY = fy ? 1 : 0;
    const int left = std::max(m_clip.left(), x), top = std::max(m_clip.top(), y);
    const int right = std::min(m_clip.right(), x + w - 1 + extraX), bottom = std::min(m_clip.bottom(), y + h - 1 + extraY);
    if (left > right || top > bottom)
        return;
    if (!fx && !fy) {
        // Pixel for pixel: opaque ones copied, clear ones skipped.
        for (int ty = top; ty <= bottom; ++ty) {
            auto *row = reinterpret_cast<QRgb *>(m_bits + ty * m_stride);
            const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(ty - y)) - x;
            blend::overAt(row + left, in + left, right - left + 1, alpha);
        }
        mark(left, top, right, bottom);
        return;
    }
    const auto texel = [&](int i, int j) -> QRgb {
        if (i < 0 || j < 0 || i >= w || j >= h)
            return 0;
        return reinterpret_cast<const QRgb *>(picture.constScanLine(j))[i];
    };
    for (int ty = top; ty <= bottom; ++ty) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + ty * m_stride);
        const int j = ty - y; // the picture row at or under this row's top
        const bool inside = j >= 1 && j < h;
        const QRgb *upper = inside ? reinterpret_cast<const QRgb *>(picture.constScanLine(j - 1)) : nullptr;
        const QRgb *lower = inside ? reinterpret_cast<const QRgb *>(picture.constScanLine(j)) : nullptr;
        for (int tx = left; tx <= right; ++tx) {
            const int i = tx - x;
            QRgb s;
            if (inside && i >= 1 && i < w) {
                // (i - 1, j - 1) weighs fx fy, (i, j) (256 - fx)(256 - fy).
                s = mix(mix(upper[i], upper[i - 1], unsigned(fx)), mix(lower[i], lower[i - 1], unsigned(fx)),
                        256u - unsigned(fy));
            } else {
                s = mix(mix(texel(i, j - 1), texel(i - 1, j - 1), unsigned(fx)),
                        mix(texel(i, j), texel(i - 1, j), unsigned(fx)), 256u - unsigned(fy));
            }
            if (alpha < 255)
                s = waveByteMul(s, alpha);
            if (s)
                row[tx] = qAlpha(s) == 255 ? s : waveOver(row[tx], s);
        }
    }
    mark(left, top, right, bottom);
}

void BubbleRaster::picture(const QImage &picture, const QTransform &place, double opacity, const PictureRuns *runs)
{
    if (!m_bits || picture.isNull() || opacity <= 0)
        return;
    const unsigned alpha = unsigned(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
    if (!alpha)
        return;
    const QTransform toPixels = place * QTransform(m_scale, 0, 0, m_scale, m_dx, m_dy);
    // Laid as it is, only moved: each pixel from the four under it in fixed shares.
    if (toPixels.type() <= QTransform::TxTranslate ||
        (toPixels.type() == QTransform::TxScale && std::abs(toPixels.m11() - 1) < 1e-9 &&
         std::abs(toPixels.m22() - 1) < 1e-9)) {
        const double fx = toPixels.dx(), fy = toPixels.dy();
        int x = int(std::floor(fx)), y = int(std::floor(fy));
        int sx = int(std::lround((fx - x) * 256)), sy = int(std::lround((fy - y) * 256));
        if (sx == 256) {
            ++x;
            sx = 0;
        }
        if (sy == 256) {
            ++y;
            sy = 0;
        }
        copyPicture(picture, x, y, sx, sy, alpha);
        return;
    }
    bool invertible = false;
    const QTransform back = toPixels.inverted(&invertible);
    if (!invertible)
        return;
    const int w = picture.width(), h = picture.height();
    const QRectF reach = toPixels.mapRect(QRectF(0, 0, w, h));
    const QRect box = clipped(reach.left() - 1, reach.top() - 1, reach.right() + 1, reach.bottom() + 1);
    if (box.isEmpty())
        return;
    const auto texel = [&](int i, int j) -> QRgb {
        if (i < 0 || j < 0 || i >= w || j >= h)
            return 0;
        return reinterpret_cast<const QRgb *>(picture.constScanLine(j))[i];
    };
    const double idsx = reciprocal(back.m11()), idsy = reciprocal(back.m12());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double py = y + 0.5;
        // The picture point under a pixel's centre, less half a picture pixel: s0 + ds x.
        const double sx0 = back.m11() * 0.5 + back.m21() * py + back.dx() - 0.5;
        const double sy0 = back.m12() * 0.5 + back.m22() * py + back.dy() - 0.5;
        const double dsx = back.m11(), dsy = back.m12();
        double from = box.left(), to = box.right();
        if (!within(sx0, dsx, idsx, -1, w, from, to) || !within(sy0, dsy, idsy, -1, h, from, to))
            continue;
        if (runs && !inkedPart(*runs, sx0, dsx, sy0, dsy, from, to))
            continue;
        const int x0 = std::max(box.left(), int(std::floor(from))), x1 = std::min(box.right(), int(std::ceil(to)));
        // Where all four pixels sampled lie inside the picture: no bounds to check there.
        double innerFrom = x0, innerTo = x1;
        int inner0 = x1 + 1, inner1 = x1;
        if (within(sx0, dsx, idsx, 0, w - 1.001, innerFrom, innerTo) &&
            within(sy0, dsy, idsy, 0, h - 1.001, innerFrom, innerTo)) {
            inner0 = std::max(x0, int(std::ceil(innerFrom)));
            inner1 = std::min(x1, int(std::floor(innerTo)));
        }
        const auto lay = [&](int x, QRgb s) {
            if (alpha < 255)
                s = waveByteMul(s, alpha);
            if (s)
                row[x] = qAlpha(s) == 255 ? s : waveOver(row[x], s);
        };
        const auto edge = [&](int x) {
            const double u = sx0 + dsx * x, v = sy0 + dsy * x;
            const double fu = std::floor(u), fv = std::floor(v);
            const int i = int(fu), j = int(fv);
            if (i < -1 || j < -1 || i >= w || j >= h)
                return;
            const unsigned tx = unsigned((u - fu) * 256), ty = unsigned((v - fv) * 256);
            lay(x, mix(mix(texel(i, j), texel(i + 1, j), tx), mix(texel(i, j + 1), texel(i + 1, j + 1), tx), ty));
        };
        if (inner0 > inner1) {
            for (int x = x0; x <= x1; ++x)
                edge(x);
        } else {
            for (int x = x0; x < inner0; ++x)
                edge(x);
            // In 16.16 fixed point from here on.
            const uchar *const bits = picture.constBits();
            const qsizetype line = picture.bytesPerLine();
            qint64 u = std::llround((sx0 + dsx * inner0) * 65536), v = std::llround((sy0 + dsy * inner0) * 65536);
            const qint64 du = std::llround(dsx * 65536), dv = std::llround(dsy * 65536);
            // Sampled into a row, then laid over in one pass.
            QRgb *const samples = m_samples.data() - inner0;
            for (int x = inner0; x <= inner1; ++x, u += du, v += dv) {
                const int i = std::clamp(int(u >> 16), 0, w - 2), j = std::clamp(int(v >> 16), 0, h - 2);
                const auto *top = reinterpret_cast<const QRgb *>(bits + j * line) + i;
                const auto *under = reinterpret_cast<const QRgb *>(bits + (j + 1) * line) + i;
                const QRgb a = top[0], b = top[1], c = under[0], d = under[1];
                if (a == b && a == c && a == d) { // inside a flat patch (or a clear one)
                    samples[x] = a;
                    continue;
                }
                const unsigned tx = unsigned(u >> 8) & 0xffu, ty = unsigned(v >> 8) & 0xffu;
#if defined(__SSE2__)
                // The two rows mixed by ty, then the two columns by tx, channels in 16 bits.
                const __m128i zero = _mm_setzero_si128();
                const __m128i upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top)), zero);
                const __m128i lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(under)), zero);
                const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(upper, _mm_set1_epi16(short(256 - ty))),
                                                                  _mm_mullo_epi16(lower, _mm_set1_epi16(short(ty)))),
                                                    8);
                const __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - tx)), _mm_set1_epi16(short(tx)));
                const __m128i both = _mm_mullo_epi16(rows, weights);
                const __m128i sum = _mm_srli_epi16(_mm_add_epi16(both, _mm_srli_si128(both, 8)), 8);
                samples[x] = QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
#else
                samples[x] = mix(mix(a, b, tx), mix(c, d, tx), ty);
#endif
            }
            blend::overAt(row + inner0, samples + inner0, inner1 - inner0 + 1, alpha);
            for (int x = inner1 + 1; x <= x1; ++x)
                edge(x);
        }
        mark(x0, y, x1, y);
    }
}

void BubbleRaster::pictureAt(const QImage &picture, QPoint at, double opacity)
{
    if (!m_bits || picture.isNull() || opacity <= 0)
        return;
    copyPicture(picture, at.x(), at.y(), 0, 0, unsigned(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5));
}

void BubbleRaster::half(const QImage &layer, const QRect &band)
{
    const QRect from = band.intersected(layer.rect());
    if (!m_bits || from.isEmpty())
        return;
    // The band's box in pixels here, and for each pixel column the layer's under it.
    const QRect target = QRectF(QPointF(m_scale * 2 * from.left() + m_dx, m_scale * 2 * from.top() + m_dy),
                                QPointF(m_scale * 2 * (from.right() + 1) + m_dx, m_scale * 2 * (from.bottom() + 1) + m_dy))
                             .toAlignedRect()
                             .intersected(m_clip);
    if (target.isEmpty())
        return;
    const std::size_t width = std::size_t(target.width());
    if (m_columns.size() < width) {
        m_columns.resize(width + 64);
        m_halfRow.resize(width + 64);
    }
    for (int x = target.left(); x <= target.right(); ++x) {
        const double point = (x + 0.5 - m_dx) / m_scale;
        m_columns[std::size_t(x - target.left())] = std::clamp(int(std::floor(point / 2)), from.left(), from.right());
    }
    // Each layer row spread over the pixel columns once, then laid over the rows under it.
    int spread = -1;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const int row = std::clamp(int(std::floor((y + 0.5 - m_dy) / m_scale / 2)), from.top(), from.bottom());
        if (row != spread) {
            const auto *in = reinterpret_cast<const QRgb *>(layer.constScanLine(row));
            for (std::size_t i = 0; i < width; ++i)
                m_halfRow[i] = in[m_columns[i]];
            spread = row;
        }
        blend::over(reinterpret_cast<QRgb *>(m_bits + y * m_stride) + target.left(), m_halfRow.data(), int(width));
    }
    mark(target.left(), target.top(), target.right(), target.bottom());
}

} // namespace voice_view
