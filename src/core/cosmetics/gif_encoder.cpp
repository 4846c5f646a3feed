/*
 * Turns a list of equally sized images into the bytes of one GIF, built in memory. encodeGif opens
 * giflib on a callback that appends to its byte array, then for each frame flattens the pixels to
 * RGB, trains a NeuQuant on them, dithers them to table indices and writes the delay, the table
 * and the rows. The NeuQuant constructor works in a fixed order: learn, round to 8 bits, copy the
 * palette, sort by green. nearest() depends on that sort and on the palette number stored in each
 * neuron. No table or dithering error carries over from one frame to the next.
 */
#include "core/cosmetics/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cosmetics {

namespace {

// The colour network's fixed point: colours are held with 4 extra bits, frequencies and biases
// with 16, and learning rates with 10 (alpha) and 8 (neighbourhood).
constexpr int kNetBiasShift = 4;
constexpr int kCycles = 100; // learning rate and radius shrink this many times
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kInitRad = NeuQuant::kColours >> 3;
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
// Radii carry 6 fractional bits so they can shrink by a thirtieth at a time: 32 neurons are held
// as 2048, and the first cut leaves 1980, which reads as 30.
constexpr int kInitRadius = kInitRad * kRadiusBias;
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
// Steps through the pixels by one of these primes (times three bytes) so the samples spread over
// the whole frame; the first that does not divide the frame's length is taken.
constexpr int kPrimes[] = {499, 491, 487, 503};
constexpr int kMinLearnBytes = 3 * 503;

// Fills in the pull on neurons at distance i from the winner, falling off as a parabola. With rad
// 32 and alpha 1024, distance 16 gets 1024 * 192 = 196608, which is 0.75 once divided by
// kAlphaRadBias. rad must not exceed the 32 entries, a limit kInitRad just meets; a rad of 0 skips
// the loop and with it the division by zero.
void setRadPower(std::array<int, 32> &power, int rad, int alpha)
{
    for (int i = 0; i < rad; ++i)
        power[size_t(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
}

// giflib takes a return value other than `length` as a failed write; the array accepts the whole
// block, so the full length is reported.
int writeToArray(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// Three bytes a pixel, the image composited over black (alpha is not kept).
std::vector<uint8_t> rgbOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = rgba.width();
    const int h = rgba.height();
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
    uint8_t *to = out.data();
    for (int y = 0; y < h; ++y) {
        // Rows are fetched one by one because a QImage may pad its scan lines, while `out` is
        // packed without gaps.
        const uchar *from = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return out;
}

} // namespace

NeuQuant::NeuQuant(const uint8_t *rgb, int pixelCount, int sampling)
{
    // The neurons start as an even grey ramp: neuron i holds i * 16, which is grey level i with 4
    // extra bits. Without pixels to learn from, that ramp becomes the palette.
    for (int i = 0; i < kColours; ++i) {
        const int v = (i << (kNetBiasShift + 8)) / kColours;
        m_network[size_t(i)] = {v, v, v, 0};
        m_freq[size_t(i)] = kIntBias / kColours;
    }
    if (pixelCount > 0)
        learn(rgb, pixelCount, std::max(sampling, 1));
    // Adds half a unit before dropping the 4 extra bits, so 1000 becomes 1008 >> 4 = 63. The
    // results must lie in 0..255, since buildIndex uses green as an array index.
    for (int i = 0; i < kColours; ++i) {
        auto &n = m_network[size_t(i)];
        for (int k = 0; k < 3; ++k)
            n[size_t(k)] = std::clamp((n[size_t(k)] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255);
        // Records the palette position, because buildIndex reorders the neurons but not m_palette.
        n[3] = i;
        m_palette[size_t(i)] = {uint8_t(n[2]), uint8_t(n[1]), uint8_t(n[0])};
    }
    buildIndex();
}

// Feeds sampled pixels to the network while the learning rate and the radius shrink in about a
// hundred stages. The caller guarantees at least one pixel and a sampling of at least 1, so
// neither the modulo by `length` nor the division by `sampling` meets a zero.
void NeuQuant::learn(const uint8_t *rgb, int pixelCount, int sampling)
{
    const int length = pixelCount * 3;
    if (length < kMinLearnBytes)
        sampling = 1;
    const int alphaDec = 30 + (sampling - 1) / 3;
    const int samples = length / (3 * sampling);
    // Samples between two shrinks. A 100 x 100 frame at sampling 10 gives 1000 samples and a delta
    // of 10; the lower bound of 1 keeps the modulo below valid for tiny frames.
    int delta = std::max(samples / kCycles, 1);
    int alpha = kInitAlpha;
    int radius = kInitRadius;
    int rad = radius >> kRadiusBiasShift;
    // A radius of 1 reaches no neighbour, because moveNeighbours stops short of the radius, so it
    // is treated as 0 and the call is skipped.
    if (rad <= 1)
        rad = 0;
    setRadPower(m_radPower, rad, alpha);
    int step = 3 * kPrimes[3];
    for (const int prime : kPrimes) {
        if (length % prime != 0) {
            step = 3 * prime;
            break;
        }
    }
    int at = 0;
    for (int i = 0; i < samples;) {
        const uint8_t *p = rgb + at;
        const int b = p[2] << kNetBiasShift;
        const int g = p[1] << kNetBiasShift;
        const int r = p[0] << kNetBiasShift;
        // The neuron that moves is the bias winner returned here; the plainly nearest one just has
        // its frequency and bias adjusted inside contest.
        const int j = contest(b, g, r);
        moveSingle(alpha, j, b, g, r);
        if (rad)
            moveNeighbours(rad, j, b, g, r);
        // Both the step and the length are multiples of 3, so `at` stays on the first byte of a
        // pixel.
        at = (at + step) % length; // a frame shorter than the step wraps more than once
        ++i;
        if (i % delta == 0) {
            alpha -= alpha / alphaDec;
            radius -= radius / kRadiusDec;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1)
                rad = 0;
            // The weights depend on both alpha and rad, so they are rebuilt after each shrink.
            setRadPower(m_radPower, rad, alpha);
        }
    }
}

// The neuron nearest to the colour moves; the one that wins with the frequency bias (so rarely
// chosen neurons get a chance) is returned.
int NeuQuant::contest(int b, int g, int r)
{
    int bestD = INT_MAX;
    int bestBiasD = INT_MAX;
    int best = 0;
    int bestBias = 0;
    for (int i = 0; i < kColours; ++i) {
        const auto &n = m_network[size_t(i)];
        const int dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
        if (dist < bestD) {
            bestD = dist;
            best = i;
        }
        // The shift by 12 brings the bias from 16 fractional bits down to the 4 used by distances.
        // A positive bias makes a neuron look closer than it is.
        const int biasDist = dist - (m_bias[size_t(i)] >> (kIntBiasShift - kNetBiasShift));
        if (biasDist < bestBiasD) {
            bestBiasD = biasDist;
            bestBias = i;
        }
        // Each neuron's frequency decays by 1/1024 per sample and its bias grows by the same
        // amount scaled up, so neurons that are seldom nearest gain an advantage over time.
        const int betaFreq = m_freq[size_t(i)] >> kBetaShift;
        m_freq[size_t(i)] -= betaFreq;
        m_bias[size_t(i)] += betaFreq << kGammaShift;
    }
    // Being nearest costs 65536 of bias, which is 16 in distance units, or one 8-bit colour level.
    m_freq[size_t(best)] += kBeta;
    m_bias[size_t(best)] -= kBetaGamma;
    return bestBias;
}

// Moves neuron i towards the colour by alpha / 1024 of the difference. At the initial alpha it
// lands exactly on the colour; later the integer division leaves very small differences untouched.
void NeuQuant::moveSingle(int alpha, int i, int b, int g, int r)
{
    auto &n = m_network[size_t(i)];
    n[0] -= (alpha * (n[0] - b)) / kInitAlpha;
    n[1] -= (alpha * (n[1] - g)) / kInitAlpha;
    n[2] -= (alpha * (n[2] - r)) / kInitAlpha;
}

// Pulls the neurons on both sides of i, nearest first, with the weights setRadPower prepared for
// this same radius. Both bounds are exclusive, hence -1 and kColours, so distances run from 1 to
// radius - 1 and m_radPower is read no further than index 31.
void NeuQuant::moveNeighbours(int radius, int i, int b, int g, int r)
{
    const int lo = std::max(i - radius, -1);
    const int hi = std::min(i + radius, kColours);
    int j = i + 1;
    int k = i - 1;
    int m = 1;
    auto pull = [&](int at, int a) {
        auto &n = m_network[size_t(at)];
        n[0] -= (a * (n[0] - b)) / kAlphaRadBias;
        n[1] -= (a * (n[1] - g)) / kAlphaRadBias;
        n[2] -= (a * (n[2] - r)) / kAlphaRadBias;
    };
    // One weight serves both sides at equal distance; near an end of the network one side runs out
    // first and the other goes on alone.
    while (j < hi || k > lo) {
        const int a = m_radPower[size_t(m++)];
        if (j < hi)
            pull(j++, a);
        if (k > lo)
            pull(k--, a);
    }
}

// Sorts the neurons by green and notes where each green value's run starts, so a search begins
// at the right place and stops once green alone is farther than the best found.
void NeuQuant::buildIndex()
{
    int previous = 0;
    int start = 0;
    for (int i = 0; i < kColours; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kColours; ++j)
            if (m_network[size_t(j)][1] < m_network[size_t(smallest)][1])
                smallest = j;
        if (smallest != i)
            std::swap(m_network[size_t(i)], m_network[size_t(smallest)]);
        const int green = m_network[size_t(i)][1];
        if (green != previous) {
            // A green value that occurs points to the middle of its run, and the unused values
            // before the next one point to that next run. If green 10 fills positions 4 to 7 and
            // green 13 starts at 8, entry 10 is (4 + 8) >> 1 = 6 and entries 11 and 12 are 8.
            m_greenIndex[size_t(previous)] = (start + i) >> 1;
            for (int j = previous + 1; j < green; ++j)
                m_greenIndex[size_t(j)] = i;
            previous = green;
            start = i;
        }
    }
    // The last run has no successor to close it, so it is closed here, and higher greens point to
    // the last neuron.
    m_greenIndex[size_t(previous)] = (start + kColours - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j)
        m_greenIndex[size_t(j)] = kColours - 1;
}

// Searches outwards from the start position for this green, i upwards and j downwards. Each side
// ends once its green difference alone reaches the best total, since the sort makes later neurons
// at least as far away. The result is a palette index, not a position in the sorted network.
int NeuQuant::nearest(int r, int g, int b) const
{
    int bestD = INT_MAX;
    int best = 0;
    int i = m_greenIndex[size_t(std::clamp(g, 0, 255))];
    int j = i - 1;
    while (i < kColours || j >= 0) {
        if (i < kColours) {
            const auto &n = m_network[size_t(i)];
            const int dist = n[1] - g;
            if (dist >= bestD) {
                i = kColours;
            } else {
                ++i;
                const int d = std::abs(dist) + std::abs(n[0] - b) + std::abs(n[2] - r);
                if (d < bestD) {
                    bestD = d;
                    best = n[3];
                }
            }
        }
        if (j >= 0) {
            const auto &n = m_network[size_t(j)];
            const int dist = g - n[1];
            if (dist >= bestD) {
                j = -1;
            } else {
                --j;
                const int d = std::abs(dist) + std::abs(n[0] - b) + std::abs(n[2] - r);
                if (d < bestD) {
                    bestD = d;
                    best = n[3];
                }
            }
        }
    }
    return best;
}

std::vector<uint8_t> ditherToPalette(const uint8_t *rgb, int width, int height, const NeuQuant &quant)
{
    std::vector<uint8_t> out(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    // Must come before the stride, which uses the width without clamping it.
    if (out.empty())
        return out;
    // Errors of this row and the next, in 1/16 of a level, with a pixel of margin on each side.
    const size_t stride = (size_t(width) + 2) * 3;
    std::vector<int> current(stride, 0);
    std::vector<int> next(stride, 0);
    const auto &palette = quant.palette();
    // The nearest entry of each colour cell (4 levels a channel): a frame asks for the same few
    // thousand colours over and over, and the search is most of the frame's work. The error of
    // the cell is diffused on like any other.
    std::vector<int16_t> nearestOfCell(size_t(1) << 18, -1);
    const auto nearest = [&](int r, int g, int b) {
        // Packs the top 6 bits of each channel into 18 bits, which matches the table's size; the
        // inputs must therefore be in 0..255.
        const size_t cell = (size_t(r >> 2) << 12) | (size_t(g >> 2) << 6) | size_t(b >> 2);
        int16_t &found = nearestOfCell[cell];
        // Looks up the middle of the cell, so the answer does not depend on which of its colours
        // came first: 200 to 203 are searched as 202.
        if (found < 0)
            found = int16_t(quant.nearest((r & ~3) + 2, (g & ~3) + 2, (b & ~3) + 2));
        return int(found);
    };
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const size_t e = (size_t(x) + 1) * 3;
            int want[3];
            // Rounds the carried sixteenths to the nearest level, halves away from zero: 24 gives
            // 2 and -24 gives -2.
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(p[c] + (current[e + size_t(c)] + (current[e + size_t(c)] >= 0 ? 8 : -8)) / 16,
                                     0, 255);
            const int index = nearest(want[0], want[1], want[2]);
            out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
            for (int c = 0; c < 3; ++c) {
                // The error is taken from the clamped value, so what was cut off at 0 or 255 is
                // not passed on. The weights 7, 3, 5 and 1 sum to 16: an error of 10 sends 70, 30,
                // 50 and 10 sixteenths.
                const int err = want[c] - palette[size_t(index)][size_t(c)];
                current[e + 3 + size_t(c)] += err * 7;
                next[e - 3 + size_t(c)] += err * 3;
                next[e + size_t(c)] += err * 5;
                next[e + 3 + size_t(c)] += err;
            }
        }
        // The row below becomes the current one; the old buffer is zeroed at the top of the loop
        // before it is reused.
        std::swap(current, next);
    }
    return out;
}

QByteArray encodeGif(const QList<GifFrame> &frames)
{
    if (frames.isEmpty() || frames.first().image.isNull())
        return {};
    const QSize size = frames.first().image.size();
    // A null image has size 0 x 0, so a null frame later in the list is rejected here as well.
    for (const GifFrame &f : frames)
        if (f.image.size() != size)
            return {};
    QByteArray out;
    int error = 0;
    // giflib keeps the pointer to `out` and writes through it until the file is closed, so `out`
    // must stay alive and in place.
    GifFileType *gif = EGifOpen(&out, writeToArray, &error);
    if (!gif)
        return {};
    bool ok = true;
    // Once a call has failed, `ok` stays false whatever later calls return.
    auto check = [&ok](int result) { ok = ok && result == GIF_OK; };
    // Has to precede the screen descriptor, because that call writes the file's signature.
    EGifSetGifVersion(gif, true);
    check(EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, nullptr));
    // Loop forever: the application block, then a sub-block of 1 and a repeat count of 0.
    static const char kLoopApp[] = "NETSCAPE2.0";
    static const unsigned char kLoopForever[] = {1, 0, 0};
    if (ok) {
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
        check(EGifPutExtensionBlock(gif, 11, kLoopApp));
        check(EGifPutExtensionBlock(gif, 3, kLoopForever));
        check(EGifPutExtensionTrailer(gif));
    }
    for (const GifFrame &frame : frames) {
        if (!ok)
            break;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        // Whole centiseconds, rounded down and held to the 16-bit field: 105 ms becomes 10, and
        // anything under 10 ms becomes 0.
        control.DelayTime = std::clamp(frame.durationMs / 10, 0, 0xffff);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType block[4];
        const size_t blockLength = EGifGCBToExtension(&control, block);
        // A graphics control block applies to the image that follows it, so it is written before
        // that image's descriptor.
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(blockLength), block));

        const std::vector<uint8_t> rgb = rgbOf(frame.image);
        const int pixels = size.width() * size.height();
        const NeuQuant quant(rgb.data(), pixels);
        std::vector<uint8_t> indices = ditherToPalette(rgb.data(), size.width(), size.height(), quant);
        GifColorType colours[NeuQuant::kColours];
        for (int i = 0; i < NeuQuant::kColours; ++i) {
            const auto &c = quant.palette()[size_t(i)];
            colours[i] = GifColorType{c[0], c[1], c[2]};
        }
        ColorMapObject *map = GifMakeMapObject(NeuQuant::kColours, colours);
        // Leaves the loop rather than the function, so the file is still closed below.
        if (!map) {
            ok = false;
            break;
        }
        check(EGifPutImageDesc(gif, 0, 0, size.width(), size.height(), false, map));
        for (int y = 0; ok && y < size.height(); ++y)
            check(EGifPutLine(gif, indices.data() + size_t(y) * size_t(size.width()), size.width()));
        // Reached after failed writes too, since `check` records a failure without leaving the
        // loop.
        GifFreeMapObject(map);
    }
    // Closing writes the end marker and frees giflib's state, so it runs on each path after a
    // successful open. Bytes written before a failure are discarded.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

} // namespace cosmetics
