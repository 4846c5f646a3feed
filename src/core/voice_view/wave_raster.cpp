#include "core/voice_view/wave_raster.h"

#include <algorithm>
#include <cmath>

namespace voice_wave {

namespace {

constexpr int kSubColumns = 4;

// `color` at `alpha` (0 ... 1) over the pixel.
inline void blendAt(QRgb *pixel, QRgb color, double alpha)
{
    const unsigned a = unsigned(alpha * 255 + 0.5);
    if (!a)
        return;
    *pixel = waveOver(*pixel, a >= 255 ? color : waveByteMul(color, a));
}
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

void WaveRaster::addSpan(const Span (&spans)[kSubColumns], int column, QRgb color, double alpha,
                         const QRgb *rowColors)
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
    // Each sub-column adds a quarter of its overlap with every row: as steps in a table of
    // differences (the rows it covers whole in one step), summed while the column is blended.
    const std::size_t n = std::size_t(last - first + 1);
    if (m_cover.size() < n + 2)
        m_cover.resize(n + 66);
    std::fill(m_cover.begin(), m_cover.begin() + std::ptrdiff_t(n + 2), 0.0f);
    float *d = m_cover.data();
    const auto add = [d](int from, int to, double amount) { // rows from ... to - 1, relative
        d[from] += float(amount);
        d[to] -= float(amount);
    };
    for (const Span &s : spans) {
        if (!s.drawn)
            continue;
        const double t = std::max(s.top, double(first)) - first;
        const double b = std::min(s.bottom, double(last + 1)) - first;
        if (b <= t)
            continue;
        const int rt = int(t), rb = int(b);
        if (rt == rb) {
            add(rt, rt + 1, (b - t) / kSubColumns);
            continue;
        }
        add(rt, rt + 1, (rt + 1 - t) / kSubColumns);
        if (rb > rt + 1)
            add(rt + 1, rb, 1.0 / kSubColumns);
        if (b > rb)
            add(rb, rb + 1, (b - rb) / kSubColumns);
    }
    uchar *line = m_bits + first * m_stride + qsizetype(column) * 4;
    double cover = 0;
    for (int r = first; r <= last; ++r, line += m_stride) {
        cover += d[r - first];
        if (rowColors)
            blendAt(reinterpret_cast<QRgb *>(line), rowColors[r - m_clip.top()], std::min(1.0, cover));
        else
            blendAt(reinterpret_cast<QRgb *>(line), color, std::min(1.0, cover) * alpha);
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
        addSpan(spans, c, color, 1, nullptr);
    }
}

void WaveRaster::fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                             const float *rowAlpha, std::size_t rows, double panelHeight)
{
    if (!m_image || count < 2 || opacity <= 0 || m_clip.isEmpty())
        return;
    // The colour of every pixel row at the gradient's strength there.
    const std::size_t height = std::size_t(m_clip.height());
    if (m_rowColors.size() < height)
        m_rowColors.resize(height + 64);
    const double perRow = rowAlpha && rows && panelHeight > 0 ? double(rows) / (panelHeight * m_scale) : 0;
    for (int r = m_clip.top(); r <= m_clip.bottom(); ++r) {
        const double strength = perRow > 0 ? rowAlpha[std::size_t(std::clamp((r + 0.5 - m_dy) * perRow, 0.0,
                                                                               double(rows - 1)))]
                                           : 1.0;
        m_rowColors[std::size_t(r - m_clip.top())] =
            waveByteMul(color, unsigned(std::clamp(opacity * strength, 0.0, 1.0) * 255 + 0.5));
    }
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
        addSpan(spans, c, color, 1, m_rowColors.data());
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
                blendAt(reinterpret_cast<QRgb *>(m_bits + y * m_stride) + x, color, cover);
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
