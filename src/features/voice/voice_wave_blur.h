#pragma once
// A soft glow for the wave view: strokes are drawn into a half-size layer, which is box-blurred
// three times (close to a Gaussian of the given sigma) and then laid over the frame at full size.
// The layer and its scratch rows are made once per size and reused frame after frame; only the
// band that was drawn into is blurred, and only that band is cleared for the next frame.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

class StripWorkers;

class WaveBlurLayer
{
public:
    explicit WaveBlurLayer(double sigma) : m_sigma(sigma) {}

    // Starts a frame for a panel of `size` (logical px): clears the band of the last frame and
    // hands out the half-size picture to draw into (a pixel per 2 x 2 of the panel).
    QImage *begin(const QSize &size);
    // Ends drawing: `drawn` (the layer's pixels drawn into) widened by the blur's reach is the
    // band, which is blurred.
    void finish(const QRect &drawn);
    // finish() for `count` layers (their `drawn` beside them) at once, each pass's rows and columns
    // cut into runs done on `workers`' threads: the same pixels as finish() gives each.
    static void finishTogether(WaveBlurLayer *const *layers, const QRect *drawn, int count, StripWorkers &workers);
    // Takes `under`'s finished band (a layer of the same size) in under this one's pixels, so
    // that one composite lays both: under first, this over it.
    void absorb(const WaveBlurLayer &under);
    const QRect &band() const { return m_band; }
    bool empty() const { return m_band.isEmpty(); }
    const QImage &image() const { return m_image; }

private:
    // What a pass over rows or columns works in (one per thread at work).
    struct Scratch
    {
        std::vector<std::uint32_t> line;
        std::vector<std::uint32_t> sums; // the column pass: a running sum per column and channel
        std::vector<std::uint32_t> ring; // the column pass: the last rows, as they were
    };
    static constexpr int kRowRun = 16;    // rows a helper takes at a time (the row pass goes four at a time)
    static constexpr int kColumnRun = 64; // columns likewise (the column pass goes eight at a time)
    // finish()'s steps: the band and each row's ink (false: nothing to blur), then three times
    // the rows of the band, the rows' reach widened, the columns, the reach taken down the rows.
    bool startFinish(const QRect &drawn);
    int radius() const;
    void widenRows();
    void reachDown();
    void blurRows(int top, int bottom, int bandLeft, int bandRight, int radius, Scratch &scratch);
    void blurColumns(int top, int bottom, int left, int right, int radius, Scratch &scratch);

    double m_sigma;
    QImage m_image;
    uchar *m_bits = nullptr; // m_image's pixels, taken on the finishing thread before any pass
    qsizetype m_line = 0;
    QRect m_band; // half-size pixels drawn into this frame, with the blur's reach
    Scratch m_scratch;                 // finish()'s
    std::vector<Scratch> m_workerScratch; // finishTogether()'s, one per thread
    std::vector<int> m_inkFrom, m_inkTo; // per band row: the pixels with ink, or what a pass reaches
    std::vector<int> m_reach;            // the column pass's widened reach, before it is kept
};
