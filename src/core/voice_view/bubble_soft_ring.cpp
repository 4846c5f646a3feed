// BubbleRaster::softRing: a ring as a blur leaves it, its cover across the radius looked up in a
// profile made once per call.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_raster.h"

namespace voice_view {

// Works in pixels: the flat stroke convolved with a Gaussian has a closed form, the difference of
// two error functions, so one table by distance serves the whole ring. Nothing is drawn for an ink
// of 0 or a radius, width or sigma of zero or less.
void BubbleRaster::softRing(QPointF c, double r, double width, double sigma, QRgb ink)
{
    if (!m_bits || !ink || r <= 0 || width <= 0 || sigma <= 0)
        return;
    const double cx = m_scale * c.x() + m_dx, cy = m_scale * c.y() + m_dy, R = r * m_scale;
    const double half = 0.5 * width * m_scale, spread = sigma * m_scale;
    // Three sigmas past the stroke's edge the cover is about 0.0013, which rounds to 0 of 255, so
    // the ring ends without a visible step.
    const double reach = half + 3 * spread;
    const double outer = R + reach, inner = R - reach;
    // The cover by distance from the centre, in quarter pixels from R - reach on.
    const std::size_t steps = std::size_t(std::ceil(8 * reach)) + 2;
    // The table only grows, so entries past `steps` may be left from a larger ring; the lookup
    // below is bounded by `steps`, not by the table's size.
    if (m_profile.size() < steps)
        m_profile.resize(steps);
    const double k = 1 / (spread * std::numbers::sqrt2);
    for (std::size_t i = 0; i < steps; ++i) {
        const double d = double(i) / 4 - reach;
        // With half 2 and spread 1, reach is 5 and steps 42; entry 20 lies at d = 0, where the
        // cover is about 0.954, stored as 243.
        const double a = 0.5 * (std::erf((d + half) * k) - std::erf((d - half) * k));
        m_profile[i] = std::uint8_t(std::clamp(a, 0.0, 1.0) * 255 + 0.5);
    }
    const QRect box = clipped(cx - outer, cy - outer, cx + outer, cy + outer);
    if (box.isEmpty())
        return;
    const double from0 = R - reach;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const double chord = std::sqrt(outer * outer - dy * dy);
        const double hole = inner > std::abs(dy) ? std::sqrt(inner * inner - dy * dy) : -1;
        const int from = std::max(box.left(), int(std::floor(cx - chord))), to = std::min(box.right(), int(std::ceil(cx + chord)));
        if (from > to)
            continue;
        // Shifted so that pixel column x indexes it directly.
        std::uint8_t *const cover = m_cover.data() - from;
        const auto arc = [&](int a, int b) {
            a = std::max(a, from);
            b = std::min(b, to);
            for (int x = a; x <= b; ++x) {
                const double dx = x + 0.5 - cx;
                const double at = (std::sqrt(dx * dx + dy * dy) - from0) * 4 + 0.5;
                cover[x] = at >= 0 && at < double(steps) ? m_profile[std::size_t(at)] : 0;
            }
            if (a <= b)
                blend::inkOver(row + a, cover + a, b - a + 1, ink);
        };
        // A hole wider than this keeps the two arcs apart; narrower, rounding could give both the
        // same pixel, which would then be blended twice.
        if (hole > 1) {
            arc(from, int(std::ceil(cx - hole)) - 1);
            arc(int(std::floor(cx + hole)), to);
        } else {
            arc(from, to);
        }
        mark(from, y, to, y);
    }
}

} // namespace voice_view
