#include "features/voice/voice_wave_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/voice_view/wave_raster.h"

namespace {

// The radius of each of three box passes that together blur like a Gaussian of `sigma` px.
int waveBoxRadius(double sigma)
{
    const double width = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    return std::max(1, int(std::lround((width - 1) / 2)));
}

// One box pass over `count` pixels `stride` apart, into the `count` pixels of `out` (transparent
// beyond the ends). The mean of a window is its sum times 65536 / span, rounded.
void waveBoxPass(const std::uint32_t *in, std::uint32_t *out, int count, int stride, int radius)
{
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    const std::uint32_t scale = (65536 + span / 2) / span;
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    const auto add = [&](std::uint32_t p) {
        a += p >> 24;
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
    };
    const auto remove = [&](std::uint32_t p) {
        a -= p >> 24;
        r -= (p >> 16) & 0xFF;
        g -= (p >> 8) & 0xFF;
        b -= p & 0xFF;
    };
    const auto mean = [scale](std::uint32_t sum) { return std::min<std::uint32_t>(255, (sum * scale + 32768) >> 16); };
    for (int i = 0; i < std::min(radius, count); ++i)
        add(in[i * stride]);
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            add(in[(i + radius) * stride]);
        if (i - radius - 1 >= 0)
            remove(in[(i - radius - 1) * stride]);
        out[i] = (mean(a) << 24) | (mean(r) << 16) | (mean(g) << 8) | mean(b);
    }
}

} // namespace

QImage *WaveBlurLayer::begin(const QSize &size)
{
    const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
    if (m_image.size() != half) {
        m_image = QImage(half, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    } else if (!m_band.isEmpty()) {
        for (int y = m_band.top(); y <= m_band.bottom(); ++y)
            std::memset(m_image.scanLine(y) + m_band.left() * 4, 0, std::size_t(m_band.width()) * 4);
    }
    m_band = {};
    return &m_image;
}

void WaveBlurLayer::finish(const QRect &drawn)
{
    const int radius = waveBoxRadius(m_sigma / 2);
    const int pad = 3 * radius + 2;
    m_band = drawn.isEmpty() ? QRect() : drawn.adjusted(-pad, -pad, pad, pad).intersected(m_image.rect());
    if (m_band.isEmpty())
        return;
    for (int pass = 0; pass < 3; ++pass) {
        blurRows(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), radius);
        blurColumns(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), radius);
    }
}

void WaveBlurLayer::absorb(const WaveBlurLayer &under)
{
    if (under.m_band.isEmpty() || under.m_image.size() != m_image.size())
        return;
    const QRect &b = under.m_band;
    for (int y = b.top(); y <= b.bottom(); ++y) {
        const auto *low = reinterpret_cast<const QRgb *>(under.m_image.constScanLine(y));
        auto *top = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = b.left(); x <= b.right(); ++x)
            if (low[x])
                top[x] = voice_wave::waveOver(low[x], top[x]);
    }
    m_band = m_band.united(b);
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
