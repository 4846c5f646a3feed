#pragma once
// Symmetric pixel-art pictures determined by a seed text: an 8x8 picture for avatars and server
// icons and a 24x8 banner. The same seed always gives the same picture.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>

class PixelArtGenerator
{
public:
    static constexpr int kIconSide = 256;    // pixels
    static constexpr int kIconCells = 8;     // per side
    static constexpr int kBannerWidth = 960; // pixels
    static constexpr int kBannerHeight = 320;
    static constexpr int kBannerColumns = 24;
    static constexpr int kBannerRows = 8;

    using Palette = std::array<QRgb, 4>; // three colours, then the (darkest) background
    static const std::array<Palette, 8> &palettes();

    // h = h * 31 + unit, kept to 31 bits, over the UTF-16 units of `seed` ("abc" gives 96354).
    static quint32 seedHash(const QString &seed);
    // The palette a seed uses (icon and banner alike).
    static int paletteIndex(const QString &seed);

    static QImage renderIcon(const QString &seed);
    static QImage renderBanner(const QString &seed);

    // PNG bytes of the pictures, drawn and encoded off the UI thread.
    static QCoro::Task<QByteArray> generateIcon(QString seed);
    static QCoro::Task<QByteArray> generateBanner(QString seed);

    // PNG bytes of an image (empty when encoding fails).
    static QByteArray encodePng(const QImage &image);
};
