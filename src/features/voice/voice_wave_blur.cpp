#include "features/voice/voice_wave_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The radius of each of three box passes that together blur like a Gaussian of `sigma` px.
int waveBoxRadius(double sigma)
{
    const double width = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    return std::max(1, int(std::lround((width - 1) / 2)));
}

// One box pass over `count` pixels `stride` apart, into the `count` pixels of `out` (transparent
// beyond the ends).
void waveBoxPass(const std::uint32_t *in, std::uint32_t *out, int count, int stride, int radius)
{
    const int span = 2 * radius + 1;
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    const auto add = [&](std::uint32_t p, int sign) {
        const std::uint32_t s = std::uint32_t(sign);
        a += s * (p >> 24);
        r += s * ((p >> 16) & 0xFF);
        g += s * ((p >> 8) & 0xFF);
        b += s * (p & 0xFF);
    };
    for (int i = 0; i < std::min(radius, count); ++i)
        add(in[i * stride], 1);
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            add(in[(i + radius) * stride], 1);
        if (i - radius - 1 >= 0)
            add(in[(i - radius - 1) * stride], -1);
        out[i] = ((a / std::uint32_t(span)) << 24) | ((r / std::uint32_t(span)) << 16) |
                          ((g / std::uint32_t(span)) << 8) | (b / std::uint32_t(span));
    }
}

} // namespace

QPainter &WaveBlurLayer::begin(const QSize &size)
{
    const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
    if (m_image.size() != half) {
        m_image = QImage(half, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        m_lastBand = {};
    } else if (!m_lastBand.isEmpty()) {
        for (int y = m_lastBand.top(); y <= m_lastBand.bottom(); ++y)
            std::memset(m_image.scanLine(y) + m_lastBand.left() * 4, 0, std::size_t(m_lastBand.width()) * 4);
    }
    m_band = {};
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.scale(0.5, 0.5);
    return m_painter;
}

void WaveBlurLayer::touch(const QRectF &bounds)
{
    const int pad = 3 * waveBoxRadius(m_sigma / 2) + 2;
    const QRect half = QRectF(bounds.left() / 2, bounds.top() / 2, bounds.width() / 2, bounds.height() / 2)
                           .toAlignedRect()
                           .adjusted(-pad, -pad, pad, pad)
                           .intersected(m_image.rect());
    m_band = m_band.united(half);
}

void WaveBlurLayer::composite(QPainter &target)
{
    if (m_painter.isActive())
        m_painter.end();
    m_lastBand = m_band;
    if (m_band.isEmpty())
        return;
    const int radius = waveBoxRadius(m_sigma / 2);
    for (int pass = 0; pass < 3; ++pass) {
        blurRows(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), radius);
        blurColumns(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), radius);
    }
    const QRectF source(m_band);
    const QRectF to(source.left() * 2, source.top() * 2, source.width() * 2, source.height() * 2);
    target.drawImage(to, m_image, source);
}

void WaveBlurLayer::blurRows(int top, int bottom, int left, int right, int radius)
{
    const int count = right - left + 1;
    if (int(m_line.size()) < count)
        m_line.resize(std::size_t(count));
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(m_image.scanLine(y)) + left;
        waveBoxPass(row, m_line.data(), count, 1, radius);
        std::memcpy(row, m_line.data(), std::size_t(count) * 4);
    }
}

void WaveBlurLayer::blurColumns(int top, int bottom, int left, int right, int radius)
{
    const int count = bottom - top + 1;
    const int stride = int(m_image.bytesPerLine() / 4);
    if (int(m_line.size()) < count)
        m_line.resize(std::size_t(count));
    auto *base = reinterpret_cast<std::uint32_t *>(m_image.bits());
    for (int x = left; x <= right; ++x) {
        std::uint32_t *column = base + std::ptrdiff_t(top) * stride + x;
        waveBoxPass(column, m_line.data(), count, stride, radius);
        for (int i = 0; i < count; ++i)
            column[std::ptrdiff_t(i) * stride] = m_line[std::size_t(i)];
    }
}
