/*
 * Cuts each pass's clip into column strips, numbered in one sequence across the passes, and draws
 * them from several threads. prepare() lays out the numbering on the calling thread, strip() turns
 * a number back into a pass and its columns, and collect() joins the touched areas once the run is
 * over. Strips of a picture share no column and each worker has its own raster and touched slots,
 * so strip() takes no lock.
 */
#include "core/voice_view/wave_strips.h"

#include <algorithm>

namespace voice_wave {

namespace {

// The multiple of `step` at or left of x.
int floorTo(int x, int step)
{
    // Division truncates towards zero, so negatives are rounded up in size first: with step 128,
    // 300 gives 256 and -5 gives -128.
    return x >= 0 ? x / step * step : -((-x + step - 1) / step) * step;
}

} // namespace

WaveStrips::WaveStrips(int helpers) : m_workers(helpers)
{
    // Alone, a pass is one strip (a strip's walk and set-up would cost and save nothing).
    m_width = m_workers.helpers() > 0 ? kColumns : 1 << 24;
    for (int i = 0; i < m_workers.workers(); ++i)
        m_rasters.push_back(std::make_unique<WaveRaster>());
    m_touched.assign(std::size_t(m_workers.workers()) * kMostPasses, QRect());
}

void WaveStrips::prepare(WavePass *passes, int count, int extras)
{
    m_passes = passes;
    m_count = std::clamp(count, 0, int(kMostPasses));
    std::fill(m_touched.begin(), m_touched.end(), QRect());
    int strips = 0;
    m_clips.fill(QRect());
    for (int i = 0; i < m_count; ++i) {
        WavePass &pass = passes[i];
        // Set for a skipped pass too: it then equals the next entry, and strip() passes over it.
        m_firstStrip[i] = strips;
        if (!pass.image || !pass.list || pass.list->empty())
            continue;
        const QRect clip = pass.list->clip().intersected(pass.image->rect());
        if (clip.isEmpty())
            continue;
        m_clips[std::size_t(i)] = clip;
        // The image is detached here, on this thread: the strips write through this pointer.
        m_bits[std::size_t(i)] = pass.image->bits();
        // A clip from 100 to 300 at width 128 starts at column 0 and takes 300 / 128 + 1 = 3
        // strips.
        m_firstColumn[i] = floorTo(clip.left(), m_width);
        strips += (clip.right() - m_firstColumn[i]) / m_width + 1;
    }
    m_firstStrip[m_count] = strips;
    m_items = extras + strips;
}

void WaveStrips::strip(int worker, int item)
{
    // The last pass starting at or before the item: with starts 0, 3, 3 and total 5, item 3
    // belongs to pass 2.
    const int pass = int(std::upper_bound(m_firstStrip, m_firstStrip + m_count + 1, item) - m_firstStrip) - 1;
    const WavePass &p = m_passes[pass];
    const int left = m_firstColumn[pass] + (item - m_firstStrip[pass]) * m_width;
    const QRect &clip = m_clips[std::size_t(pass)];
    const QRect columns = QRect(left, clip.top(), m_width, clip.height()).intersected(clip);
    WaveRaster &raster = *m_rasters[std::size_t(worker)];
    const WaveDrawList &list = *p.list;
    raster.begin(m_bits[std::size_t(pass)], p.image->bytesPerLine(), p.image->size(), columns, list.scale(), list.mirror(),
                 list.dx(), list.dy());
    list.replay(raster, columns.left(), columns.right());
    QRect &touched = m_touched[std::size_t(worker) * kMostPasses + std::size_t(pass)];
    // United, as one worker may draw several strips of a pass.
    touched = touched.united(raster.touched());
    raster.end();
}

void WaveStrips::collect(WavePass *passes, int count)
{
    for (int i = 0; i < std::min(count, int(kMostPasses)); ++i) {
        QRect all;
        for (int w = 0; w < m_workers.workers(); ++w)
            all = all.united(m_touched[std::size_t(w) * kMostPasses + std::size_t(i)]);
        passes[i].touched = all;
    }
}

} // namespace voice_wave
