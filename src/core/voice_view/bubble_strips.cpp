#include "core/voice_view/bubble_strips.h"

#include <QThread>

#include <algorithm>

namespace voice_view {

int BubbleStrips::defaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, 7);
}

BubbleStrips::BubbleStrips(int helpers) : m_helpers(std::max(0, helpers))
{
    m_rasters.push_back(std::make_unique<BubbleRaster>());
}

BubbleStrips::~BubbleStrips()
{
    if (m_threads.empty())
        return;
    m_quit.store(true, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    m_threads.clear(); // joins
}

void BubbleStrips::start()
{
    for (int i = 0; i < m_helpers; ++i)
        m_rasters.push_back(std::make_unique<BubbleRaster>());
    m_threads.reserve(std::size_t(m_helpers));
    for (int i = 0; i < m_helpers; ++i)
        m_threads.emplace_back([this, i] { helperLoop(i + 1); });
}

void BubbleStrips::helperLoop(int index)
{
    unsigned seen = 0;
    for (;;) {
        m_generation.wait(seen, std::memory_order_acquire);
        seen = m_generation.load(std::memory_order_acquire);
        if (m_quit.load(std::memory_order_relaxed))
            return;
        drawStrips(index);
        if (m_working.fetch_sub(1, std::memory_order_acq_rel) == 1)
            m_working.notify_one();
    }
}

void BubbleStrips::drawStrips(int index)
{
    const Round &round = m_round;
    BubbleRaster &raster = *m_rasters[std::size_t(index)];
    bool begun = false;
    for (;;) {
        const int strip = m_next.fetch_add(1, std::memory_order_relaxed);
        if (strip >= round.strips)
            break;
        const int top = round.clip.top() + strip * kRows;
        const QRect rows(round.clip.left(), top, round.clip.width(), std::min(kRows, round.clip.bottom() + 1 - top));
        if (!begun) {
            raster.begin(round.bits, round.stride, round.size, round.list->scale(), round.list->dx(), round.list->dy(), rows);
            begun = true;
        } else {
            raster.setClip(rows);
        }
        round.list->replay(raster, rows.top(), rows.bottom());
    }
    if (!begun) // nothing drawn: no bands of the last frame kept
        raster.begin(round.bits, round.stride, round.size, round.list->scale(), round.list->dx(), round.list->dy(), QRect());
    raster.end();
}

void BubbleStrips::draw(const BubbleDrawList &list, QImage &image, const QRect &clip)
{
    const QRect area = clip.intersected(image.rect());
    m_round.list = &list;
    m_round.bits = image.bits();
    m_round.stride = image.bytesPerLine();
    m_round.size = image.size();
    m_round.clip = area;
    m_round.strips = area.isEmpty() || list.empty() ? 0 : (area.height() + kRows - 1) / kRows;
    m_next.store(0, std::memory_order_relaxed);
    // A frame of a strip or two is drawn here alone: waking helpers would cost more than it saves.
    if (m_helpers == 0 || m_round.strips < 3) {
        m_used = 1;
        drawStrips(0);
        return;
    }
    if (m_threads.empty())
        start();
    m_used = 1 + m_helpers;
    m_working.store(m_helpers, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    drawStrips(0);
    for (int left = m_working.load(std::memory_order_acquire); left != 0; left = m_working.load(std::memory_order_acquire))
        m_working.wait(left, std::memory_order_acquire);
}

int BubbleStrips::bands() const
{
    return m_rasters.front()->bands();
}

QRect BubbleStrips::band(int i) const
{
    QRect all;
    for (int k = 0; k < m_used; ++k)
        all = all.united(m_rasters[std::size_t(k)]->band(i));
    return all;
}

} // namespace voice_view
