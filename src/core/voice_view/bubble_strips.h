#pragma once
// Draws a BubbleDrawList into a picture in strips of rows, on the calling thread and on helper
// threads of its own at once, and returns when every strip is drawn. Each thread draws with its
// own raster and takes the next strip not yet taken, so a strip full of bubbles holds up no other.
// The helpers start with the first frame that has strips enough for them, sleep between frames
// and stop with this object. Drawing a frame allocates nothing.
#include <QImage>
#include <QRect>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/voice_view/bubble_draw_list.h"
#include "core/voice_view/bubble_raster.h"

namespace voice_view {

class BubbleStrips
{
public:
    static constexpr int kRows = 16; // rows per strip
    // How many helpers a painter takes when not told: the processors but one, at most 7.
    static int defaultHelpers();

    // Draws with `helpers` threads beside the caller's (none: the caller alone).
    explicit BubbleStrips(int helpers = defaultHelpers());
    ~BubbleStrips();
    BubbleStrips(const BubbleStrips &) = delete;
    BubbleStrips &operator=(const BubbleStrips &) = delete;

    int helpers() const { return m_helpers; }
    // Draws `list` into `image` (detached here, on the calling thread) inside `clip` (its pixels).
    void draw(const BubbleDrawList &list, QImage &image, const QRect &clip);
    // The drawn part of band `i` of BubbleRaster::kBand rows (empty when nothing was drawn in it),
    // of the last draw: bands() of them.
    QRect band(int i) const;
    int bands() const;

private:
    struct Round
    {
        const BubbleDrawList *list = nullptr;
        uchar *bits = nullptr;
        qsizetype stride = 0;
        QSize size;
        QRect clip;
        int strips = 0;
    };
    void start();
    void helperLoop(int index);
    // Draws strips until none is left, into raster `index`.
    void drawStrips(int index);

    int m_helpers = 0;
    int m_used = 1; // rasters that drew in the last draw
    std::vector<std::unique_ptr<BubbleRaster>> m_rasters; // the caller's, then one per helper
    std::vector<std::jthread> m_threads;
    Round m_round;
    std::atomic<unsigned> m_generation{0};
    std::atomic<int> m_next{0};    // the next strip to take
    std::atomic<int> m_working{0}; // helpers still in the round
    std::atomic<bool> m_quit{false};
};

} // namespace voice_view
