// BubbleRaster's paths guided by a picture's inked runs: a kept picture laid on whole pixels run
// by run, and a turned picture's rows narrowed to the part that samples ink.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/voice_view/bubble_raster.h"

namespace voice_view {

void BubbleRaster::pictureAt(const QImage &picture, const PictureRuns &runs, QPoint at, double opacity)
{
    if (!m_bits || picture.isNull() || opacity <= 0 || runs.rows.size() != std::size_t(picture.height()))
        return;
    const unsigned alpha = unsigned(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
    const int top = std::max(m_clip.top(), at.y()), bottom = std::min(m_clip.bottom(), at.y() + picture.height() - 1);
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    const auto lay = [&](QRgb *row, const QRgb *in, int from, int to) {
        from = std::max(from + at.x(), m_clip.left());
        to = std::min(to + at.x(), m_clip.right());
        if (from > to)
            return;
        blend::overAt(row + from, in + from - at.x(), to - from + 1, alpha);
        left = std::min(left, from);
        right = std::max(right, to);
    };
    for (int y = top; y <= bottom; ++y) {
        const PictureRuns::Row &r = runs.rows[std::size_t(y - at.y())];
        if (r.last < r.first)
            continue;
        auto *row = reinterpret_cast<QRgb *>(m_bits + y * m_stride);
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y - at.y()));
        if (r.holeTo < r.holeFrom) {
            lay(row, in, r.first, r.last);
        } else {
            lay(row, in, r.first, r.holeFrom - 1);
            lay(row, in, r.holeTo + 1, r.last);
        }
    }
    if (left <= right)
        mark(left, top, right, bottom);
}

bool BubbleRaster::inkedPart(const PictureRuns &runs, double u0, double du, double v0, double dv, double &from,
                             double &to) const
{
    const int h = int(runs.rows.size());
    const double va = v0 + dv * from, vb = v0 + dv * to;
    const int j0 = std::max(0, int(std::floor(std::min(va, vb)))), j1 = std::min(h - 1, int(std::floor(std::max(va, vb))) + 1);
    // Steep across the picture's rows: as many rows as pixels to look at, no saving.
    if (j1 - j0 > (to - from) / 4)
        return true;
    // x where v (and u) reach a value: (value - v0) / dv; along a row of the picture (dv = 0) its
    // rows are all those at v0.
    const bool level = std::abs(dv) < 1e-12, upright = std::abs(du) < 1e-12;
    const double iv = level ? 0 : 1 / dv, iu = upright ? 0 : 1 / du;
    double lo = to + 1, hi = from - 1;
    for (int j = j0; j <= j1; ++j) {
        const PictureRuns::Row &r = runs.rows[std::size_t(j)];
        if (r.last < r.first)
            continue;
        // Where row j is one of the two sampled (the sample's row j - 1 or j), and its ink
        // (with the column to its left) under the samples.
        double a = from, b = to;
        if (level) {
            if (v0 < j - 1 || v0 >= j + 1)
                continue;
        } else {
            const double p = (j - 1 - v0) * iv, q = (j + 1 - v0) * iv;
            a = std::max(a, std::min(p, q));
            b = std::min(b, std::max(p, q));
        }
        if (upright) {
            if (u0 < r.first - 1 || u0 > r.last + 1)
                continue;
        } else {
            const double p = (r.first - 1 - u0) * iu, q = (r.last + 1 - u0) * iu;
            a = std::max(a, std::min(p, q));
            b = std::min(b, std::max(p, q));
        }
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    if (lo > hi)
        return false;
    from = std::max(from, std::floor(lo));
    to = std::min(to, std::ceil(hi));
    return from <= to;
}

} // namespace voice_view
