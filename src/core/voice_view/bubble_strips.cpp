/*
 * Draws a bubble list into one picture in strips of rows shared among workers, each replaying the
 * list through its own raster, clipped to the strip at hand. The rasters keep the extents they
 * drew, and band() unites these after draw() has returned.
 */
#include "core/voice_view/bubble_strips.h"

#include <algorithm>

namespace voice_view {

BubbleStrips::BubbleStrips(int helpers) : m_workers(helpers)
{
    for (int i = 0; i < m_workers.workers(); ++i)
        m_rasters.push_back(std::make_unique<BubbleRaster>());
    m_begun.assign(std::size_t(m_workers.workers()), 0);
}

void BubbleStrips::draw(const BubbleDrawList &list, QImage &image, const QRect &clip)
{
    const QRect area = clip.intersected(image.rect());
    // Taken once before the workers start, since bits() detaches a shared image and may move its
    // pixels.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const QSize size = image.size();
    m_bands = (size.height() + BubbleRaster::kBand - 1) / BubbleRaster::kBand;
    std::fill(m_begun.begin(), m_begun.end(), 0);
    const int strips = area.isEmpty() || list.empty() ? 0 : (area.height() + kRows - 1) / kRows;
    m_workers.run(strips, [&](int worker, int strip) {
        BubbleRaster &raster = *m_rasters[std::size_t(worker)];
        const int top = area.top() + strip * kRows;
        const QRect rows(area.left(), top, area.width(), std::min(kRows, area.bottom() + 1 - top));
        if (!m_begun[std::size_t(worker)]) {
            raster.begin(bits, stride, size, list.scale(), list.dx(), list.dy(), rows);
            m_begun[std::size_t(worker)] = 1;
        } else {
            // A worker's later strips only move the clip, as a new begin() would forget the
            // extents of its earlier ones.
            raster.setClip(rows);
        }
        list.replay(raster, rows.top(), rows.bottom());
    });
    for (const auto &raster : m_rasters)
        raster->end();
}

QRect BubbleStrips::band(int i) const
{
    QRect all;
    // A raster that got no strip in the last draw still holds extents from an earlier one, so it
    // is passed over.
    for (std::size_t k = 0; k < m_rasters.size(); ++k)
        if (m_begun[k])
            all = all.united(m_rasters[k]->band(i));
    return all;
}

} // namespace voice_view
