#pragma once
// Writing an animated avatar as a GIF89a file: every frame gets its own 256-colour table, learned
// from that frame by a self-organising colour network (NeuQuant, sampling every tenth pixel), and
// is mapped onto it with Floyd–Steinberg error diffusion. Alpha is dropped: uncovered pixels come
// out in the table's colour nearest to black. Pure CPU work with no shared state, meant to run on
// a worker thread; the LZW stream and the file's blocks are written by giflib.
#include <QByteArray>
#include <QImage>
#include <QList>

#include <array>
#include <cstdint>
#include <vector>

namespace cosmetics {

struct GifFrame
{
    QImage image;       // any format; all frames of one file share one size
    int durationMs = 0; // the delay written is this / 10, in centiseconds
};

// The file: a logical screen of the first frame's size without a global table, looping forever,
// each frame a whole image at (0, 0) disposed to the background. Empty for no frames, a null or
// mismatched frame, or when writing fails.
QByteArray encodeGif(const QList<GifFrame> &frames);

// The colour network on its own, for one frame's RGB pixels (three bytes a pixel).
class NeuQuant
{
public:
    static constexpr int kColours = 256;
    static constexpr int kSampling = 10; // every tenth pixel teaches the network

    NeuQuant(const uint8_t *rgb, int pixelCount, int sampling = kSampling);

    // The learned table, R, G, B per entry.
    const std::array<std::array<uint8_t, 3>, kColours> &palette() const { return m_palette; }
    // The entry nearest to (r, g, b) by the sum of channel differences.
    int nearest(int r, int g, int b) const;

private:
    void learn(const uint8_t *rgb, int pixelCount, int sampling);
    int contest(int b, int g, int r);
    void moveSingle(int alpha, int i, int b, int g, int r);
    void moveNeighbours(int radius, int i, int b, int g, int r);
    void buildIndex();

    std::array<std::array<int, 4>, kColours> m_network{}; // b, g, r, original index
    std::array<int, kColours> m_bias{};
    std::array<int, kColours> m_freq{};
    std::array<int, 32> m_radPower{};
    std::array<int, 256> m_greenIndex{};
    std::array<std::array<uint8_t, 3>, kColours> m_palette{};
};

// A frame mapped onto `quant`'s table with Floyd–Steinberg diffusion: one index a pixel, row by
// row. `rgb` holds width × height pixels of three bytes.
std::vector<uint8_t> ditherToPalette(const uint8_t *rgb, int width, int height, const NeuQuant &quant);

} // namespace cosmetics
