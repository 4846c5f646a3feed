// The simulcast layers' scaler on one plane: the mean of each output sample's 2x2 source block.
#include <QtTest>

#include "downscale_plane.h"
#include "test_registry.h"

using Plane = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Plane)

class TestLayerDownscale : public QObject
{
    Q_OBJECT

private slots:
    void eachSampleIsItsBlocksMean_data()
    {
        QTest::addColumn<Plane>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("toWidth");
        QTest::addColumn<int>("toHeight");
        QTest::addColumn<Plane>("expected");
        // 4x2 into 2x1: the blocks (10 20 / 30 40) and (0 255 / 255 255), the last rounded half up.
        QTest::newRow("halves") << Plane{10, 20, 0, 255, 30, 40, 255, 255} << 4 << 2 << 2 << 1 << Plane{25, 191};
        // 3x3 into 2x2: blocks start at columns 0 and 1 (of 3) and rows 0 and 1, overlapping.
        QTest::newRow("two thirds") << Plane{0, 4, 8, 12, 16, 20, 24, 28, 32} << 3 << 3 << 2 << 2 << Plane{8, 12, 20, 24};
        QTest::newRow("the same size: the block at each place")
            << Plane{0, 4, 8, 12} << 2 << 2 << 2 << 2 << Plane{6, 6, 6, 6};
        QTest::newRow("flat stays flat") << Plane(64 * 36, 77) << 64 << 36 << 16 << 9 << Plane(16 * 9, 77);
    }
    void eachSampleIsItsBlocksMean()
    {
        QFETCH(Plane, source);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, toWidth);
        QFETCH(int, toHeight);
        QFETCH(Plane, expected);
        // A wider stride than the picture: the samples past each row are never read.
        const int stride = width + 3;
        Plane padded(std::size_t(stride * height), 0xee);
        for (int y = 0; y < height; ++y)
            std::copy_n(source.begin() + y * width, width, padded.begin() + y * stride);
        Plane out(std::size_t(toWidth * toHeight), 0);
        media::gst::shrinkPlane(padded.data(), stride, width, height, out.data(), toWidth, toWidth, toHeight,
                                media::gst::blockColumns(width, toWidth));
        QCOMPARE(out, expected);
    }
};

VEBRIN_TEST(TestLayerDownscale)
#include "downscale_test.moc"
