// A picked picture under its placement: where its quarters land as it moves, zooms, turns and
// mirrors, the still bake's 512 px PNG, and how picked bytes are read for the editor (bounded,
// animated or not, refused when they are no picture).
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

#include <numbers>

#include "core/cosmetics/avatar_bake.h"
#include "test_registry.h"
#include "tiny_gif.h"

using namespace cosmetics;

namespace {

// 100 × 100 in four quarters: red, green (top), blue, yellow (bottom).
QImage quarters(QSize size = {100, 100})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w, 0, size.width() - w, h, Qt::green);
    p.fillRect(0, h, w, size.height() - h, Qt::blue);
    p.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A moving GIF whose screen is `side` px wide (its frames stay 1 px).
QByteArray wideGif(int side)
{
    QByteArray gif = tinyGif({0, 1});
    gif[6] = char(side & 0xff);
    gif[7] = char(side >> 8);
    gif[8] = char(side & 0xff);
    gif[9] = char(side >> 8);
    return gif;
}

QByteArray manyFrames(int count)
{
    QByteArray gif = tinyGif({0, 1});
    // The two frames' blocks repeated: each frame is the 8 bytes of its control block, the 10 of
    // its descriptor and the 5 of its data.
    const int start = 6 + 7 + 6 + 19;
    const QByteArray frame = gif.mid(start, 23);
    QByteArray out = gif.left(start);
    for (int i = 0; i < count; ++i)
        out += frame;
    out += '\x3b';
    return out;
}

// A moving picture of `side` px: the quarters, shifted a pixel further in each frame.
QByteArray movingGif(int side, const QList<int> &delaysMs)
{
    QList<GifFrame> frames;
    for (int i = 0; i < delaysMs.size(); ++i) {
        QImage frame = quarters(QSize(side, side));
        frame = frame.copy(-i, 0, side, side);
        frames.append(GifFrame{frame, delaysMs[i]});
    }
    return encodeGif(frames);
}

struct ReadBack
{
    QList<QImage> frames;
    QList<int> delays;
    int loops = 0;
};
ReadBack readGif(QByteArray gif)
{
    QBuffer buffer(&gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    ReadBack out;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        out.frames << reader.read().convertToFormat(QImage::Format_RGB32);
        out.delays << reader.nextImageDelay();
    }
    out.loops = reader.loopCount();
    return out;
}

// The delays the file's graphic control blocks hold, in centiseconds, by walking its blocks.
QList<int> gifDelays(const QByteArray &gif)
{
    QList<int> out;
    const auto at = [&](qsizetype i) { return i < gif.size() ? uchar(gif[i]) : 0; };
    const auto skipSubBlocks = [&](qsizetype i) {
        while (i < gif.size() && at(i) != 0)
            i += at(i) + 1;
        return i + 1;
    };
    qsizetype i = 13;
    if (at(10) & 0x80)
        i += 3 << ((at(10) & 7) + 1);
    while (i < gif.size() && at(i) != 0x3b) {
        if (at(i) == 0x21) {
            if (at(i + 1) == 0xf9)
                out << (at(i + 4) | (at(i + 5) << 8));
            i = skipSubBlocks(i + 2);
        } else if (at(i) == 0x2c) {
            const uchar flags = at(i + 9);
            i += 10;
            if (flags & 0x80)
                i += 3 << ((flags & 7) + 1);
            i = skipSubBlocks(i + 1);
        } else {
            return {};
        }
    }
    return out;
}

bool closeColour(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestAvatarBake : public QObject
{
    Q_OBJECT

private slots:
    void quartersLand_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QColor>("topLeft"); // at (25, 25) of a 100 px output
        QTest::addColumn<QColor>("topRight");
        QTest::newRow("as it is") << QPointF() << 1.0 << 0.0 << false << QColor(Qt::red) << QColor(Qt::green);
        QTest::newRow("a right turn") << QPointF() << 1.0 << std::numbers::pi / 2 << false << QColor(Qt::blue)
                                      << QColor(Qt::red);
        QTest::newRow("mirrored") << QPointF() << 1.0 << 0.0 << true << QColor(Qt::green) << QColor(Qt::red);
        QTest::newRow("turned, then mirrored with it")
            << QPointF() << 1.0 << std::numbers::pi / 2 << true << QColor(Qt::yellow) << QColor(Qt::green);
        // Moved half a side left: the right half of the picture fills the output's left.
        QTest::newRow("moved left") << QPointF(-0.5, 0) << 1.0 << 0.0 << false << QColor(Qt::green)
                                    << QColor(Qt::transparent);
        QTest::newRow("zoomed on the top left")
            << QPointF(0.5, 0.5) << 2.0 << 0.0 << false << QColor(Qt::red) << QColor(Qt::red);
    }
    void quartersLand()
    {
        QFETCH(QPointF, offset);
        QFETCH(double, zoom);
        QFETCH(double, rotation);
        QFETCH(bool, flip);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, topRight);
        QImage out(100, 100, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            paintPlacedImage(p, QRectF(0, 0, 100, 100), quarters(), AvatarPlacement{offset, zoom, rotation, flip});
        }
        QCOMPARE(out.pixelColor(25, 25), topLeft);
        QCOMPARE(out.pixelColor(75, 25), topRight);
    }

    // The same placement frames a picture alike at any output size and picture resolution.
    void framingIgnoresResolution()
    {
        const AvatarPlacement placement{QPointF(0.1, -0.05), 1.3, 0.4, true};
        QImage small(64, 64, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        QImage large(256, 256, QImage::Format_ARGB32_Premultiplied);
        large.fill(Qt::transparent);
        {
            QPainter p(&small);
            paintPlacedImage(p, QRectF(0, 0, 64, 64), quarters(QSize(200, 100)), placement);
        }
        {
            QPainter p(&large);
            paintPlacedImage(p, QRectF(0, 0, 256, 256), quarters(QSize(800, 400)), placement);
        }
        int differ = 0;
        for (int y = 2; y < 64; y += 4)
            for (int x = 2; x < 64; x += 4)
                differ += small.pixelColor(x, y) != large.pixelColor(x * 4 + 2, y * 4 + 2);
        QVERIFY2(differ <= 12, qPrintable(QString::number(differ))); // only along the quarters' edges
    }

    // A still bake: 512 px PNG; under a turned picture the corners stay transparent.
    void stillBake()
    {
        const QByteArray png = bakeAvatar(quarters(), AvatarPlacement{}.withRotation(std::numbers::pi / 4));
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage baked = QImage::fromData(png, "PNG");
        QCOMPARE(baked.size(), QSize(512, 512));
        QCOMPARE(baked.pixelColor(2, 2).alpha(), 0);
        QCOMPARE(baked.pixelColor(256, 100), QColor(Qt::red).toRgb()); // the red quarter turned up
        QVERIFY(bakeAvatar(QImage(), AvatarPlacement{}).isEmpty());
    }

    // A moving picture baked into a GIF reads back through Qt's reader: its frames at the side
    // asked for, each as long as it was but at least 20 ms, looping forever, in its colours.
    void gifRoundTrip_data()
    {
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<int>("side");
        QTest::addColumn<QList<int>>("centiseconds");
        QTest::newRow("256 px") << QList<int>{10, 0, 50, 1000} << 256 << QList<int>{2, 2, 5, 100};
        QTest::newRow("128 px") << QList<int>{30, 75} << 128 << QList<int>{3, 7};
    }
    void gifRoundTrip()
    {
        QFETCH(QList<int>, delays);
        QFETCH(int, side);
        QFETCH(QList<int>, centiseconds);
        const auto gif = bakeGif(movingGif(96, delays), AvatarPlacement{}, side);
        QVERIFY(gif && gif->startsWith("GIF89a"));
        const ReadBack back = readGif(*gif);
        QCOMPARE(back.frames.size(), delays.size());
        QCOMPARE(gifDelays(*gif), centiseconds);
        QCOMPARE(back.loops, -1);
        for (const QImage &frame : back.frames)
            QCOMPARE(frame.size(), QSize(side, side));
        const QImage &first = back.frames.first();
        const int q = side / 4;
        QVERIFY(closeColour(first.pixelColor(q, q), Qt::red, 24));
        QVERIFY(closeColour(first.pixelColor(3 * q, q), Qt::green, 24));
        QVERIFY(closeColour(first.pixelColor(q, 3 * q), Qt::blue, 24));
        QVERIFY(closeColour(first.pixelColor(3 * q, 3 * q), Qt::yellow, 24));
    }

    // 300 frames bake their first 240; a picture that is no animation bakes nothing.
    void gifFrameLimit()
    {
        const auto frames = bakeFrames(manyFrames(300), AvatarPlacement{}, 16);
        QVERIFY(frames);
        QCOMPARE(frames->size(), 240);
        const auto gif = bakeGif(manyFrames(300), AvatarPlacement{}, 16);
        QVERIFY(gif);
        QCOMPARE(readGif(*gif).frames.size(), 240);
        QVERIFY(!bakeGif(QByteArray("not a picture"), AvatarPlacement{}, 16));
        QVERIFY(!bakeGif(tinyGif({0, 1}), AvatarPlacement{}, 0));
        QVERIFY(encodeGif({}).isEmpty());
        QVERIFY(encodeGif({GifFrame{quarters(QSize(8, 8)), 20}, GifFrame{quarters(QSize(9, 8)), 20}}).isEmpty());
    }

    // Dithering over the learned table keeps a smooth gradient smooth (no visible bands on
    // average), and what the turned picture leaves uncovered comes out near black.
    void gifColours()
    {
        QImage gradient(256, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                gradient.setPixelColor(x, y, QColor(x, (x + 4 * y) % 256, 255 - x));
        const ReadBack flat = readGif(encodeGif({GifFrame{gradient, 40}}));
        QCOMPARE(flat.frames.size(), 1);
        // Without diffusion: each pixel in its nearest table colour.
        const QImage rgb = gradient.convertToFormat(QImage::Format_RGB888);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 64; ++y)
            bytes.insert(bytes.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 256 * 3);
        const NeuQuant quant(bytes.data(), 256 * 64);
        QImage banded(256, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) {
                const QColor c = gradient.pixelColor(x, y);
                const auto &e = quant.palette()[size_t(quant.nearest(c.red(), c.green(), c.blue()))];
                banded.setPixelColor(x, y, QColor(e[0], e[1], e[2]));
            }
        // Seen from a little way off (8 × 8 blocks), the dithered frame is nearer the gradient.
        const auto blockError = [&](const QImage &shown) {
            double error = 0;
            for (int by = 0; by < 64; by += 8)
                for (int bx = 0; bx < 256; bx += 8) {
                    int d[3] = {0, 0, 0};
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x) {
                            const QColor a = gradient.pixelColor(x, y);
                            const QColor b = shown.pixelColor(x, y);
                            d[0] += a.red() - b.red();
                            d[1] += a.green() - b.green();
                            d[2] += a.blue() - b.blue();
                        }
                    error += (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / 64.0;
                }
            return error / (32 * 8 * 3);
        };
        const double dithered = blockError(flat.frames[0]);
        const double nearest = blockError(banded);
        QVERIFY2(dithered < 2.5 && dithered < 0.75 * nearest,
                 qPrintable(QStringLiteral("%1 vs %2").arg(dithered).arg(nearest)));

        const auto turned = bakeGif(movingGif(96, {40, 40}), AvatarPlacement{}.withRotation(std::numbers::pi / 4), 64);
        QVERIFY(turned);
        QVERIFY(closeColour(readGif(*turned).frames[0].pixelColor(0, 0), Qt::black, 12));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<QSize>("size");
        QTest::newRow("4000x3000 PNG") << encoded(quarters(QSize(4000, 3000)), "PNG") << true << false
                                       << QSize(2048, 1536);
        QTest::newRow("2048x100 kept") << encoded(quarters(QSize(2048, 100)), "PNG") << true << false
                                       << QSize(2048, 100);
        QTest::newRow("animated GIF") << tinyGif({0, 1, 0}) << true << true << QSize(1, 1);
        QTest::newRow("one-frame GIF") << tinyGif({1}) << true << false << QSize(1, 1);
        // Qt's reader draws a GIF's frames onto the file's whole screen: the screen's size counts.
        QTest::newRow("GIF screen of 3000 px") << wideGif(3000) << true << true << QSize(2048, 2048);
        QTest::newRow("GIF screen past the bound") << wideGif(4200) << false << false << QSize();
        // Found by fuzzing: frames of 40 x 30 on a screen 4136 px wide, which Qt's reader declares
        // as 40 x 30 and then decodes at 4136 x 30.
        QTest::newRow("GIF declared by its frame")
            << QByteArray::fromBase64("R0lGODlhKBAeAPAAAP8AAAAAACH5BAAAAAAAIf8LTkVUU0dBUEUyLjADAQAAACwAAAAAKAAeAAACIYSPqcvtD6OctNqLs968+w+G4kiW5omm78q27gvH8kxzBQAh+QQAAAAAACwAAAAAKAAeAIAAAP8AAAACIYSPqcvtD6OctNqLs968+w+G4kiW5omm6gAAKAAeAIAAgAAAAAACIYSPqcvtD6OctNqLs968+w+G4kiW5omm6sq27gvH8kxzBQA7") << true << true << QSize(2048, 15);
        QTest::newRow("not a picture") << QByteArray("hello, not an image") << false << false << QSize();
        QTest::newRow("empty") << QByteArray() << false << false << QSize();
        QTest::newRow("cut short") << encoded(quarters(), "PNG").left(40) << false << false << QSize();
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QFETCH(bool, animated);
        QFETCH(QSize, size);
        const auto picture = decodeForPlacement(bytes);
        QCOMPARE(picture.has_value(), decoded);
        if (!picture)
            return;
        QCOMPARE(picture->animated, animated);
        QCOMPARE(picture->image.size(), size);
    }

    // An untouched animation goes as picked only as a GIF within 256 px, 4 MiB and 240 frames;
    // anything else is baked, and a moving picture that could not become a GIF says it fell back.
    void uploads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("placed");   // moved off the identity
        QTest::addColumn<bool>("gifBaked"); // the GIF bake gives bytes
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fallback");
        const QByteArray small = tinyGif({0, 1, 0});
        QTest::newRow("untouched GIF: as picked") << small << false << false << "picked.gif" << false;
        QTest::newRow("placed GIF: baked GIF") << small << true << true << "avatar.gif" << false;
        QTest::newRow("placed GIF, no GIF bake: still") << small << true << false << "avatar.png" << true;
        QTest::newRow("241 frames: baked") << manyFrames(241) << false << false << "avatar.png" << true;
        QTest::newRow("a 300 px GIF: baked") << wideGif(300) << false << true << "avatar.gif" << false;
        QTest::newRow("still PNG: baked") << encoded(quarters(), "PNG") << false << false << "avatar.png" << false;
    }
    void uploads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, placed);
        QFETCH(bool, gifBaked);
        QFETCH(QString, name);
        QFETCH(bool, fallback);
        const auto picture = decodeForPlacement(bytes);
        QVERIFY(picture);
        const AvatarPlacement placement = placed ? AvatarPlacement{}.withZoom(1.5) : AvatarPlacement{};
        int bakes = 0;
        const auto result = avatarUploadFor(bytes, *picture, placement, QStringLiteral("image/gif"),
                                            QStringLiteral("picked.gif"), [&]() -> std::optional<QByteArray> {
                                                ++bakes;
                                                if (!gifBaked)
                                                    return std::nullopt;
                                                return QByteArray("GIF89a baked");
                                            });
        QVERIFY(result);
        QCOMPARE(result->fileName, name);
        QCOMPARE(result->stillFallback, fallback);
        if (name == QLatin1String("picked.gif")) {
            QCOMPARE(result->bytes, bytes);
            QCOMPARE(result->mimeType, std::optional<QString>(QStringLiteral("image/gif")));
            QCOMPARE(bakes, 0);
        } else if (name == QLatin1String("avatar.png")) {
            QCOMPARE(result->mimeType, std::optional<QString>(QStringLiteral("image/png")));
            QCOMPARE(QImage::fromData(result->bytes, "PNG").size(), QSize(512, 512));
        } else {
            QCOMPARE(result->mimeType, std::optional<QString>(QStringLiteral("image/gif")));
        }
    }

    // A picture that declares more than the decode bound is refused before anything is allocated.
    void hugeDeclaredSizeRefused()
    {
        QByteArray png = encoded(quarters(QSize(8, 8)), "PNG");
        // The IHDR's width and height (bytes 16..23) say 40000 × 40000; its CRC no longer matches,
        // which a reader that trusted the size would find only after allocating.
        const char huge[] = {0, 0, char(0x9c), 0x40, 0, 0, char(0x9c), 0x40};
        png.replace(16, 8, QByteArray(huge, 8));
        QVERIFY(!decodeForPlacement(png));
    }
};

VEBRIN_TEST(TestAvatarBake)
#include "avatar_bake_test.moc"
