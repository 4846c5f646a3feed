/*
 * Draws mirrored block pictures from a seed text and encodes them as PNG. The text is hashed once;
 * the hash picks the palette and also starts the random sequence that fills the left half of a
 * cell grid, which is copied to the right half and then painted. The hash, the palette order, the
 * generator and the order of draws together fix the picture, so changing one of them changes the
 * pictures of existing seeds. The asynchronous functions run the same drawing on a worker thread.
 */
#include "core/utils/generators/pixel_art_generator.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

constexpr quint32 kBannerSeedMask = 0xBEEF;

// A small deterministic generator (SplitMix32-style mixing of a Weyl sequence): the same seed
// gives the same sequence on every platform, unlike the standard library's distributions.
class SeededRandom
{
public:
    explicit SeededRandom(quint32 seed) : m_state(seed) {}

    // Uniform in 0..bound-1 (bound > 0), without modulo bias.
    int nextInt(quint32 bound)
    {
        // Values from `limit` up are redrawn, so the accepted range is a multiple of `bound`. For
        // 4 the remainder is 3, the limit 0xFFFFFFFC, and each result has equally many sources.
        const quint32 limit = 0xFFFFFFFFu - (0xFFFFFFFFu % bound);
        quint32 value;
        do {
            value = next();
        } while (value >= limit);
        return int(value % bound);
    }

private:
    quint32 next()
    {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
        m_state += 0x9E3779B9u;
        quint32 z = m_state;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        return z ^ (z >> 16);
    }

    quint32 m_state;
};

// The block must lie inside the image, and the image must have 32 bits per pixel, since each row
// is written as QRgb values.
void fillCell(QImage &image, int x0, int y0, int side, QRgb colour)
{
    for (int y = y0; y < y0 + side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = x0; x < x0 + side; ++x)
            line[x] = colour;
    }
}

} // namespace

const std::array<PixelArtGenerator::Palette, 8> &PixelArtGenerator::palettes()
{
    static const std::array<Palette, 8> all = {{
        {0xFF6366F1, 0xFF818CF8, 0xFFA5B4FC, 0xFF312E81},
        {0xFFEC4899, 0xFFF472B6, 0xFFFBCFE8, 0xFF831843},
        {0xFF10B981, 0xFF34D399, 0xFF6EE7B7, 0xFF064E3B},
        {0xFFF59E0B, 0xFFFBBF24, 0xFFFDE68A, 0xFF78350F},
        {0xFF3B82F6, 0xFF60A5FA, 0xFF93C5FD, 0xFF1E3A8A},
        {0xFF8B5CF6, 0xFFA78BFA, 0xFFC4B5FD, 0xFF4C1D95},
        {0xFFEF4444, 0xFFF87171, 0xFFFCA5A5, 0xFF7F1D1D},
        {0xFF14B8A6, 0xFF2DD4BF, 0xFF5EEAD4, 0xFF134E4A},
    }};
    return all;
}

quint32 PixelArtGenerator::seedHash(const QString &seed)
{
    quint32 h = 0;
    // Wrapping at 32 bits does not disturb the 31 bits kept. An empty seed gives 0.
    for (const QChar c : seed)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return h;
}

int PixelArtGenerator::paletteIndex(const QString &seed)
{
    // "abc" hashes to 96354, and 96354 % 8 = 2, the third palette.
    return int(seedHash(seed) % palettes().size());
}

QImage PixelArtGenerator::renderIcon(const QString &seed)
{
    const quint32 h = seedHash(seed);
    const Palette &palette = palettes()[h % palettes().size()];
    SeededRandom random(h);

    int cells[kIconCells][kIconCells] = {};
    // Only columns 0 to 3 are drawn at random; column 0 is copied to 7 and column 3 to 4. Rounding
    // the half up would also cover the middle column of an odd grid.
    for (int row = 0; row < kIconCells; ++row)
        for (int column = 0; column < (kIconCells + 1) / 2; ++column) {
            const int v = random.nextInt(3);
            cells[row][column] = v;
            cells[row][kIconCells - 1 - column] = v;
        }

    QImage image(kIconSide, kIconSide, QImage::Format_ARGB32);
    image.fill(palette[3]);
    constexpr int side = kIconSide / kIconCells;
    // 0 leaves the background, 1 and 2 take the first two colours. A block is 256 / 8 = 32 pixels
    // wide.
    for (int row = 0; row < kIconCells; ++row)
        for (int column = 0; column < kIconCells; ++column)
            if (const int v = cells[row][column]; v > 0)
                fillCell(image, column * side, row * side, side, palette[v - 1]);
    return image;
}

QImage PixelArtGenerator::renderBanner(const QString &seed)
{
    const quint32 h = seedHash(seed);
    const Palette &palette = palettes()[h % palettes().size()];
    // The mask gives the banner a different start from the icon, so the two do not share one
    // sequence.
    SeededRandom random(h ^ kBannerSeedMask);

    int cells[kBannerRows][kBannerColumns] = {};
    for (int row = 0; row < kBannerRows; ++row)
        for (int column = 0; column < kBannerColumns / 2; ++column) {
            const int v = random.nextInt(4);
            cells[row][column] = v;
            cells[row][kBannerColumns - 1 - column] = v;
        }

    QImage image(kBannerWidth, kBannerHeight, QImage::Format_ARGB32);
    image.fill(palette[3]);
    // 960 / 24 = 40 pixels, and 8 rows of 40 fill the height of 320 exactly; new sizes must keep
    // both divisions even.
    constexpr int side = kBannerWidth / kBannerColumns;
    // Values 1 to 3 select colours 0 to 2. The clamp keeps the index off the background entry.
    for (int row = 0; row < kBannerRows; ++row)
        for (int column = 0; column < kBannerColumns; ++column)
            if (const int v = cells[row][column]; v > 0)
                fillCell(image, column * side, row * side, side,
                         palette[std::clamp(v - 1, 0, int(palette.size()) - 2)]);
    return image;
}

QByteArray PixelArtGenerator::encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// The worker's future is made before it is awaited: a lambda inside the awaited expression is
// destroyed twice by GCC 12 (its captured seed freed twice).
QCoro::Task<QByteArray> PixelArtGenerator::generateIcon(QString seed)
{
    // The worker gets its own copy of the seed and shares only the constant palettes with other
    // threads.
    QFuture<QByteArray> drawing = QtConcurrent::run([seed] { return encodePng(renderIcon(seed)); });
    QByteArray png = co_await drawing;
    co_return png;
}

QCoro::Task<QByteArray> PixelArtGenerator::generateBanner(QString seed)
{
    QFuture<QByteArray> drawing = QtConcurrent::run([seed] { return encodePng(renderBanner(seed)); });
    QByteArray png = co_await drawing;
    co_return png;
}
