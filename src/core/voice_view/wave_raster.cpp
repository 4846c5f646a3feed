#include "core/voice_view/wave_raster.h"

#include <algorithm>
#include <cmath>

namespace voice_wave {

namespace {

constexpr int kSubColumns = 4;
// A line steeper than this many times its width per pixel is drawn as if it were this steep.
constexpr double kMostStretch = 16;

} // namespace

void WaveRaster::begin(QImage *image, const QRect &clip, double scale, double mirror, double dx, double dy)
{
    m_image = image;
    m_bits = image ? image->bits() : nullptr;
    m_stride = image ? image->bytesPerLine() : 0;
    m_clip = image ? clip.intersected(image->rect()) : QRect();
    m_scale = scale;
    m_mirror = mirror < 0 ? -1 : 1;
    m_dx = dx;
    m_dy = dy;
    m_touched = {};
}

void WaveRaster::blend(int x, int y, QRgb color, double alpha)
{
    const uint a = uint(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    if (!a)
        return;
    QRgb *pixel = reinterpret_cast<QRgb *>(m_bits + y * m_stride) + x;
    *pixel = waveOver(*pixel, a == 255 ? color : waveByteMul(color, a));
}

void WaveRaster::addSpan(const Span (&spans)[kSubColumns], int column, QRgb color, double alpha,
                         const float *rowAlpha, std::size_t rows, double height)
{
    double top = 0, bottom = 0;
    bool any = false;
    for (const Span &s : spans) {
        if (!s.drawn)
            continue;
        top = any ? std::min(top, s.top) : s.top;
        bottom = any ? std::max(bottom, s.bottom) : s.bottom;
        any = true;
    }
    if (!any || column < m_clip.left() || column > m_clip.right())
        return;
    const int first = std::max(int(std::floor(top)), m_clip.top());
    const int last = std::min(int(std::ceil(bottom)) - 1, m_clip.bottom());
    if (first > last)
        return;
    const std::size_t n = std::size_t(last - first + 1);
    if (m_cover.size() < n)
        m_cover.resize(n + 64);
    std::fill(m_cover.begin(), m_cover.begin() + std::ptrdiff_t(n), 0.0f);
    for (const Span &s : spans) {
        if (!s.drawn)
            continue;
        const int from = std::max(int(std::floor(s.top)), first);
        const int to = std::min(int(std::ceil(s.bottom)) - 1, last);
        for (int r = from; r <= to; ++r)
            m_cover[std::size_t(r - first)] +=
                float((std::min(s.bottom, r + 1.0) - std::max(s.top, double(r))) / kSubColumns);
    }
    const double perRow = rowAlpha && rows && height > 0 ? double(rows) / (height * m_scale) : 0;
    for (int r = first; r <= last; ++r) {
        double a = std::min(1.0f, m_cover[std::size_t(r - first)]) * alpha;
        if (perRow > 0)
            a *= rowAlpha[std::size_t(std::clamp((r + 0.5 - m_dy) * perRow, 0.0, double(rows - 1)))];
        blend(column, r, color, a);
    }
    m_touched = m_touched.united(QRect(column, first, 1, last - first + 1));
}

void WaveRaster::strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color)
{
    if (!m_image || count < 2 || width <= 0 || !qAlpha(color))
        return;
    const double half = 0.5 * width * m_scale;
    // The points in pixels, in order of their pixel x.
    const auto at = [&](std::size_t j) {
        const QPointF &p = points[m_mirror > 0 ? j : count - 1 - j];
        return QPointF(m_scale * m_mirror * p.x() + m_dx, m_scale * p.y() + m_dy);
    };
    const double left = at(0).x(), right = at(count - 1).x();
    const int first = std::max(int(std::floor(left)), m_clip.left());
    const int last = std::min(int(std::ceil(right)) - 1, m_clip.right());
    std::size_t j = 0;
    QPointF a = at(0), b = at(1);
    for (int c = first; c <= last; ++c) {
        Span spans[kSubColumns];
        for (int k = 0; k < kSubColumns; ++k) {
            const double x = c + (k + 0.5) / kSubColumns;
            if (x < left || x > right)
                continue;
            while (b.x() < x && j + 2 < count) {
                ++j;
                a = b;
                b = at(j + 1);
            }
            const double run = b.x() - a.x();
            double y, slope = 0;
            if (run > 1e-9) {
                slope = (b.y() - a.y()) / run;
                y = a.y() + (x - a.x()) * slope;
            } else {
                y = b.y();
            }
            const double h = half * std::min(std::sqrt(1 + slope * slope), kMostStretch);
            spans[k] = {y - h, y + h, true};
        }
        addSpan(spans, c, color, 1, nullptr, 0, 0);
    }
}

void WaveRaster::fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                             const float *rowAlpha, std::size_t rows, double height)
{
    if (!m_image || count < 2 || opacity <= 0)
        return;
    const auto index = [&](std::size_t j) { return m_mirror > 0 ? j : count - 1 - j; };
    const auto px = [&](std::size_t j) { return m_scale * m_mirror * edge[index(j)].x() + m_dx; };
    const double left = px(0), right = px(count - 1);
    const int first = std::max(int(std::floor(left)), m_clip.left());
    const int last = std::min(int(std::ceil(right)) - 1, m_clip.right());
    std::size_t j = 0;
    for (int c = first; c <= last; ++c) {
        Span spans[kSubColumns];
        for (int k = 0; k < kSubColumns; ++k) {
            const double x = c + (k + 0.5) / kSubColumns;
            if (x < left || x > right)
                continue;
            while (px(j + 1) < x && j + 2 < count)
                ++j;
            const double x0 = px(j), x1 = px(j + 1);
            const double t = x1 - x0 > 1e-9 ? (x - x0) / (x1 - x0) : 1;
            const std::size_t i0 = index(j), i1 = index(j + 1);
            const double e = m_scale * (edge[i0].y() + t * (edge[i1].y() - edge[i0].y())) + m_dy;
            const double g = m_scale * (base[i0] + t * (base[i1] - base[i0])) + m_dy;
            spans[k] = {std::min(e, g), std::max(e, g), true};
        }
        addSpan(spans, c, color, opacity, rowAlpha, rows, height);
    }
}

void WaveRaster::strokeCircle(QPointF centre, double radius, double width, QRgb color)
{
    if (!m_image || radius <= 0 || width <= 0 || !qAlpha(color))
        return;
    const double cx = m_scale * m_mirror * centre.x() + m_dx;
    const double cy = m_scale * centre.y() + m_dy;
    const double r = radius * m_scale;
    const double half = 0.5 * width * m_scale;
    const double outer = r + half + 1;
    const double inner = r - half - 1;
    const double thin = std::min(1.0, 2 * half);
    const int top = std::max(int(std::floor(cy - outer)), m_clip.top());
    const int bottom = std::min(int(std::ceil(cy + outer)), m_clip.bottom());
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        const double reach = std::sqrt(outer * outer - dy * dy);
        const double hole = inner > std::abs(dy) ? std::sqrt(inner * inner - dy * dy) : -1;
        const int from = std::max(int(std::floor(cx - reach)), m_clip.left());
        const int to = std::min(int(std::ceil(cx + reach)), m_clip.right());
        for (int x = from; x <= to; ++x) {
            const double dx = x + 0.5 - cx;
            if (hole > 0 && std::abs(dx) < hole) {
                x = std::max(x, int(std::floor(cx + hole)) - 1);
                continue;
            }
            const double d = std::sqrt(dx * dx + dy * dy);
            const double cover = std::clamp(half + 0.5 - std::abs(d - r), 0.0, thin);
            if (cover > 0)
                blend(x, y, color, cover);
        }
        m_touched = m_touched.united(QRect(from, y, to - from + 1, 1));
    }
}

void WaveRaster::drawHalf(const QImage &half, const QRect &band)
{
    const QRect from = band.intersected(half.rect());
    if (!m_image || from.isEmpty())
        return;
    // The band's box in pixels here, and for each pixel row and column the layer's under it.
    const double xa = m_scale * m_mirror * 2 * from.left() + m_dx;
    const double xb = m_scale * m_mirror * 2 * (from.right() + 1) + m_dx;
    const QRect target = QRectF(QPointF(std::min(xa, xb), m_scale * 2 * from.top() + m_dy),
                                QPointF(std::max(xa, xb), m_scale * 2 * (from.bottom() + 1) + m_dy))
                             .toAlignedRect()
                             .intersected(m_clip);
    if (target.isEmpty())
        return;
    const std::size_t width = std::size_t(target.width());
    if (m_columns.size() < width)
        m_columns.resize(width + 64);
    for (int x = target.left(); x <= target.right(); ++x) {
        const double point = (x + 0.5 - m_dx) / (m_scale * m_mirror);
        m_columns[std::size_t(x - target.left())] = std::clamp(int(std::floor(point / 2)), from.left(), from.right());
    }
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const int row = std::clamp(int(std::floor((y + 0.5 - m_dy) / m_scale / 2)), from.top(), from.bottom());
        const auto *in = reinterpret_cast<const QRgb *>(half.constScanLine(row));
        auto *out = reinterpret_cast<QRgb *>(m_bits + y * m_stride) + target.left();
        for (std::size_t i = 0; i < width; ++i)
            if (const QRgb s = in[m_columns[i]])
                out[i] = waveOver(out[i], s);
    }
    m_touched = m_touched.united(target);
}

} // namespace voice_wave
