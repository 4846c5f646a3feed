#pragma once
// Draws the passes of a wave frame (WaveDrawLists, each into its own picture) in strips of pixel
// columns, on the calling thread and the helper threads of a StripWorkers at once, each thread
// with its own raster, and returns when every strip is drawn. The strips of every pass given go
// into one run; work that does not draw a list (a layer's blur) can go in beside them. Drawing
// allocates nothing once the rasters' buffers have grown to the pictures.
#include <QImage>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

#include "core/base/strip_workers.h"
#include "core/voice_view/wave_draw_list.h"
#include "core/voice_view/wave_raster.h"

namespace voice_wave {

struct WavePass
{
    const WaveDrawList *list = nullptr;
    QImage *image = nullptr; // drawn into inside the list's clip
    QRect touched;           // after draw(): the pixels it drew into
};

class WaveStrips
{
public:
    static constexpr int kColumns = 128; // columns per strip with helpers (strips start at multiples of it)
    static constexpr int kMostPasses = 4;

    // Draws with `helpers` threads beside the caller's (none: the caller alone).
    explicit WaveStrips(int helpers = StripWorkers::defaultHelpers());

    int helpers() const { return m_workers.helpers(); }
    // Its threads, for work beside the passes (one run at a time).
    StripWorkers &workers() { return m_workers; }
    // Draws every pass (at most kMostPasses). `extras` more items, taken before the strips, call
    // extra(worker, i) for i in [0, extras): passes must not read what they write.
    template<class Extra>
    void draw(WavePass *passes, int count, int extras, Extra &&extra)
    {
        prepare(passes, count, extras);
        m_workers.run(m_items, [&](int worker, int item) {
            if (item < extras)
                extra(worker, item);
            else
                strip(worker, item - extras);
        });
        collect(passes, count);
    }
    void draw(WavePass *passes, int count)
    {
        draw(passes, count, 0, [](int, int) {});
    }

private:
    void prepare(WavePass *passes, int count, int extras);
    void strip(int worker, int item);
    void collect(WavePass *passes, int count);

    StripWorkers m_workers;
    int m_width = kColumns; // columns per strip
    std::vector<std::unique_ptr<WaveRaster>> m_rasters; // one per worker
    std::vector<QRect> m_touched;                       // per worker and pass
    WavePass *m_passes = nullptr;
    int m_count = 0;
    int m_items = 0;
    int m_firstStrip[kMostPasses + 1] = {}; // strips before each pass (and all of them)
    int m_firstColumn[kMostPasses] = {};    // each pass's first strip's left column
    std::array<QRect, kMostPasses> m_clips;  // each pass's pixels
    std::array<uchar *, kMostPasses> m_bits{}; // each pass's picture, detached on the calling thread
};

} // namespace voice_wave
