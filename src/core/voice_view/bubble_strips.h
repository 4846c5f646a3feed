#pragma once
// Draws a BubbleDrawList into a picture in strips of rows, on the calling thread and the helper
// threads of a StripWorkers at once, each thread with its own raster, and returns when every
// strip is drawn. Drawing a frame allocates nothing.
#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

#include "core/base/strip_workers.h"
#include "core/voice_view/bubble_draw_list.h"
#include "core/voice_view/bubble_raster.h"

namespace voice_view {

class BubbleStrips
{
public:
    static constexpr int kRows = 16; // rows per strip

    // Draws with `helpers` threads beside the caller's (none: the caller alone).
    explicit BubbleStrips(int helpers = StripWorkers::defaultHelpers());

    int helpers() const { return m_workers.helpers(); }
    // Draws `list` into `image` (detached here, on the calling thread) inside `clip` (its pixels).
    void draw(const BubbleDrawList &list, QImage &image, const QRect &clip);
    // The drawn part of band `i` of BubbleRaster::kBand rows (empty when nothing was drawn in it),
    // of the last draw: bands() of them.
    QRect band(int i) const;
    int bands() const { return m_bands; }

private:
    StripWorkers m_workers;
    std::vector<std::unique_ptr<BubbleRaster>> m_rasters; // one per worker
    std::vector<char> m_begun;                            // per worker: drew a strip in the last draw
    int m_bands = 0;
};

} // namespace voice_view
