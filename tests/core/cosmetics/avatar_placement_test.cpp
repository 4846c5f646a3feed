// The placement of a picked avatar picture: the crop's least zoom, the legal placement nearest to
// a wish, equality and hashing, the editor's decode bound, and the bake's frames, delays and the
// GIF side that fits the upload.
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/cosmetics/avatar_placement.h"
#include "test_registry.h"

using namespace cosmetics;

// Lets AvatarShape travel through the test's data columns, which store values as QVariant. The
// macro has to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(cosmetics::AvatarShape)

namespace {

// An absolute tolerance, because many expected values are 0 and turning by π/2 leaves residues
// near 1e-16, which a relative comparison would reject. NaN compares false, so a stray NaN fails
// the check.
bool closeTo(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

constexpr double kQuarter = std::numbers::pi / 4;

} // namespace

// Table-driven checks of pure functions: no picture is decoded and no GIF is encoded. Sizes,
// angles and byte counts stand in for them, so each row can be worked out by hand.
class TestAvatarPlacement : public QObject
{
    Q_OBJECT

private slots:
    // An upright square window inside a turned picture needs a zoom of |cos| + |sin| of the angle:
    // 1 at 0° and 90°, 0.866 + 0.5 = 1.366 at -30°, and √2 at 45°. A circle looks the same at any
    // angle and stays at 1.
    void leastZoom_data()
    {
        QTest::addColumn<AvatarShape>("shape");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("least");
        QTest::newRow("square at 45°") << AvatarShape::square << kQuarter << std::sqrt(2.0);
        QTest::newRow("square upright") << AvatarShape::square << 0.0 << 1.0;
        QTest::newRow("square at 90°") << AvatarShape::square << std::numbers::pi / 2 << 1.0;
        QTest::newRow("square at -30°") << AvatarShape::square << -std::numbers::pi / 6
                                        << std::cos(std::numbers::pi / 6) + 0.5;
        QTest::newRow("circle at 45°") << AvatarShape::circle << kQuarter << 1.0;
    }
    void leastZoom()
    {
        QFETCH(AvatarShape, shape);
        QFETCH(double, rotation);
        QFETCH(double, least);
        const AvatarPlacement p = AvatarPlacement{}.withRotation(rotation);
        QVERIFY2(closeTo(p.minZoomFor(shape), least), qPrintable(QString::number(p.minZoomFor(shape), 'g', 12)));
        // A legal placement at zoom 1 comes back at the least zoom.
        QVERIFY(closeTo(p.legal(QSizeF(800, 600), shape).zoom, least));
    }

    // Offsets are counted in window sides, and the window's side is the picture's short side
    // divided by the zoom. At zoom 1 a 1000 × 500 picture leaves (1000 - 500) / 2 = 250 px of room
    // across, which is 0.5 of a 500 px window, and none down.
    void legalPlacements_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<AvatarShape>("shape");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("wantOffset");
        QTest::addColumn<double>("wantZoom");
        // The 500 px window touches the left edge of a 1000 × 500 picture.
        QTest::newRow("pulled back to the edge")
            << QSizeF(1000, 500) << AvatarShape::circle << QPointF(1, 0) << 1.0 << 0.0 << QPointF(0.5, 0) << 1.0;
        QTest::newRow("right edge") << QSizeF(1000, 500) << AvatarShape::circle << QPointF(-0.7, 0) << 1.0 << 0.0
                                    << QPointF(-0.5, 0) << 1.0;
        QTest::newRow("no room across the short side")
            << QSizeF(1000, 500) << AvatarShape::circle << QPointF(0.2, 0.3) << 1.0 << 0.0 << QPointF(0.2, 0) << 1.0;
        // At zoom 2 the room is 1.5 across and 0.5 down, so (0.1, 0.2) lies within it and must
        // come back untouched.
        QTest::newRow("inside stays") << QSizeF(1000, 500) << AvatarShape::circle << QPointF(0.1, 0.2) << 2.0 << 0.0
                                      << QPointF(0.1, 0.2) << 2.0;
        // At zoom 2 the window is 250 px: it may move 375 px across (1.5 sides) and 125 down (0.5).
        QTest::newRow("zoomed in, clamped")
            << QSizeF(1000, 500) << AvatarShape::circle << QPointF(3, -3) << 2.0 << 0.0 << QPointF(1.5, -0.5) << 2.0;
        QTest::newRow("zoom above 6") << QSizeF(600, 600) << AvatarShape::circle << QPointF(0, 0) << 10.0 << 0.0
                                      << QPointF(0, 0) << 6.0;
        // The wished 0.5 is raised to the square's least zoom at 45°, not merely to 1, so rotation
        // has to be taken into account before the zoom is clamped.
        QTest::newRow("zoom under the least") << QSizeF(600, 600) << AvatarShape::square << QPointF(0, 0) << 0.5
                                              << kQuarter << QPointF(0, 0) << std::sqrt(2.0);
        // With an empty picture there is no room to measure against, so even a zoom of 10, past
        // the limit of 6, is returned as it came.
        QTest::newRow("no picture: unchanged")
            << QSizeF(0, 0) << AvatarShape::circle << QPointF(4, 4) << 10.0 << 0.0 << QPointF(4, 4) << 10.0;
        // A NaN would slip through ordinary clamping, since its comparisons are false. Here it has
        // to fall back to offset 0 and zoom 1.
        QTest::newRow("not a number") << QSizeF(600, 600) << AvatarShape::circle << QPointF(qQNaN(), 0) << qQNaN()
                                      << 0.0 << QPointF(0, 0) << 1.0;
        // Turned a quarter: the long side stands upright, so the room is across y now.
        QTest::newRow("turned a quarter") << QSizeF(1000, 500) << AvatarShape::circle << QPointF(1, 1) << 1.0
                                          << std::numbers::pi / 2 << QPointF(0, 0.5) << 1.0;
    }
    void legalPlacements()
    {
        QFETCH(QSizeF, picture);
        QFETCH(AvatarShape, shape);
        QFETCH(QPointF, offset);
        QFETCH(double, zoom);
        QFETCH(double, rotation);
        QFETCH(QPointF, wantOffset);
        QFETCH(double, wantZoom);
        for (const bool flip : {false, true}) {
            const AvatarPlacement wish{offset, zoom, rotation, flip};
            const AvatarPlacement got = wish.legal(picture, shape);
            QVERIFY2(closeTo(got.offset.x(), wantOffset.x()) && closeTo(got.offset.y(), wantOffset.y()),
                     qPrintable(QStringLiteral("(%1, %2)").arg(got.offset.x()).arg(got.offset.y())));
            QVERIFY(closeTo(got.zoom, wantZoom));
            // Compared exactly: legalising moves the offset and the zoom but must hand the
            // rotation back bit for bit.
            QCOMPARE(got.rotation, rotation);
            QCOMPARE(got.flipX, flip); // the mirror changes nothing of the rest
            // Legalising a legal placement again must not shift it, or repeated edits would make
            // the picture drift. The empty picture is left out because its placement is not
            // adjusted at all.
            if (picture.width() > 0) { // legal is a fixed point
                const AvatarPlacement again = got.legal(picture, shape);
                QVERIFY(closeTo(again.offset.x(), got.offset.x()) && closeTo(again.offset.y(), got.offset.y()));
                QVERIFY(closeTo(again.zoom, got.zoom));
            }
        }
    }

    void identityAndEquality()
    {
        const AvatarPlacement identity;
        QVERIFY(identity.isIdentity());
        QCOMPARE(toString(AvatarShape::square), QStringLiteral("AvatarShape.square"));
        // Equality has to be exact. QPointF's own == is fuzzy and takes an offset of 1e-12 for
        // zero, so comparing the points with it would fail the first case.
        for (const AvatarPlacement &other : {identity.withOffset(QPointF(0, 1e-12)), identity.withZoom(1.0000001),
                                             identity.withRotation(-0.0001), identity.withFlipX(true)}) {
            QVERIFY(!other.isIdentity());
            QVERIFY(!(other == identity));
        }
        const AvatarPlacement a{QPointF(0.25, -0.5), 2, 0.3, true};
        const AvatarPlacement b =
            AvatarPlacement{}.withOffset(QPointF(0.25, -0.5)).withZoom(2).withRotation(0.3).withFlipX(true);
        // The same placement built in two ways, by listing its values and by chaining the
        // with-methods, has to be equal and hash alike, as hashed containers require.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(qHash(a) != qHash(a.withFlipX(false)));
    }

    // The longer side is brought down to 2048 and the other follows in proportion: 3000 × 2048 /
    // 4000 = 1536, and 1000 × 2048 / 5000 = 409.6, rounded to 410. Pictures already within the
    // bound are not enlarged.
    void decodeBound_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(2048, 1536);
        QTest::newRow("2048x100 kept") << QSize(2048, 100) << QSize(2048, 100);
        QTest::newRow("tall 1000x5000") << QSize(1000, 5000) << QSize(410, 2048);
        QTest::newRow("small") << QSize(64, 64) << QSize(64, 64);
    }
    void decodeBound()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, decoded);
        QCOMPARE(placementDecodeSize(picture), decoded);
    }

    // At most 240 frames are baked; shorter animations keep their count, and zero stays zero.
    void frames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("baked");
        QTest::newRow("300 → 240") << 300 << 240;
        QTest::newRow("240") << 240 << 240;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("none") << 0 << 0;
    }
    void frames()
    {
        QFETCH(int, frames);
        QFETCH(int, baked);
        QCOMPARE(framesToBake(frames), baked);
    }

    // A GIF bake decodes no more than its output needs, never past 2048 px a side, and reads only
    // the frames whose declared pixels fit its budget.
    void bakeDecodeBounds_data()
    {
        // The short side is brought down to twice the output side times the zoom: for 256 at zoom
        // 1 that is 512, and 512 × 4000 / 3000 gives 683. At zoom 6 it would be 3072, more than
        // the picture has, so only the 2048 bound applies. A NaN zoom counts as 1.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<int>("frames"); // of 240
        QTest::newRow("small: as it is") << QSize(300, 200) << 1.0 << 256 << QSize(300, 200) << 240;
        QTest::newRow("4000x3000 at zoom 1: twice the output") << QSize(4000, 3000) << 1.0 << 256 << QSize(683, 512)
                                                               << 22;
        QTest::newRow("zoomed in: up to the 2048 bound") << QSize(4000, 3000) << 6.0 << 256 << QSize(2048, 1536)
                                                         << 22;
        QTest::newRow("a long strip") << QSize(8000, 100) << 1.0 << 256 << QSize(2048, 26) << 240;
        // Frames are budgeted by the declared size, not the decoded one. Sixteen frames of 4096 ×
        // 4096 come to 268,435,456 pixels and fit; of 4000 × 3000, 22 frames make 264 million,
        // while a 23rd would reach 276 million and is refused.
        QTest::newRow("4096 square: 16 frames") << QSize(4096, 4096) << 1.0 << 128 << QSize(256, 256) << 16;
        QTest::newRow("not a zoom") << QSize(1000, 1000) << qQNaN() << 128 << QSize(256, 256) << 240;
    }
    void bakeDecodeBounds()
    {
        QFETCH(QSize, picture);
        QFETCH(double, zoom);
        QFETCH(int, side);
        QFETCH(QSize, decoded);
        QFETCH(int, frames);
        QCOMPARE(bakeDecodeSize(picture, zoom, side), decoded);
        QCOMPARE(framesWithinPixels(picture, 240), frames);
        QCOMPARE(framesWithinPixels(picture, 0), 0);
    }

    // Durations under 20 ms, negative ones included, are raised to 20. Fractions are cut, not
    // rounded, at both steps: 33.9 becomes 33 ms, then 3 centiseconds.
    void frameDelays_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("centiseconds");
        QTest::newRow("0 ms") << 0.0 << 20 << 2;
        QTest::newRow("10 ms") << 10.0 << 20 << 2;
        QTest::newRow("20 ms") << 20.0 << 20 << 2;
        QTest::newRow("33.9 ms, whole ms, remainder dropped") << 33.9 << 33 << 3;
        QTest::newRow("100 ms") << 100.0 << 100 << 10;
        QTest::newRow("negative") << -5.0 << 20 << 2;
    }
    void frameDelays()
    {
        QFETCH(double, duration);
        QFETCH(int, ms);
        QFETCH(int, centiseconds);
        QCOMPARE(bakedFrameMs(duration), ms);
        QCOMPARE(gifDelayCentiseconds(bakedFrameMs(duration)), centiseconds);
    }

    // The bake steps down from 256 px until a GIF fits in 4 MiB; a failed bake stops the steps.
    void gifSide_data()
    {
        // The first row is one byte over 4 MiB at 256, so 192 is tried and its 3 MiB accepted; the
        // third entry stays unread. A -1 ends the search at once, even though the size after it
        // would fit.
        QTest::addColumn<QList<qint64>>("sizes"); // per side tried; -1 a failed bake
        QTest::addColumn<int>("side");            // 0: none
        QTest::addColumn<int>("tried");
        QTest::newRow("4,194,305 B at 256 → 192") << QList<qint64>{4194305, 3 * 1048576, 1} << 192 << 2;
        QTest::newRow("exactly 4 MiB at 256") << QList<qint64>{4194304, 1, 1} << 256 << 1;
        QTest::newRow("all too large") << QList<qint64>{9000000, 6000000, 4194305} << 0 << 3;
        QTest::newRow("undecodable") << QList<qint64>{-1, 1, 1} << 0 << 1;
        QTest::newRow("fails at 192") << QList<qint64>{5000000, -1, 1} << 0 << 2;
    }
    void gifSide()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, side);
        QFETCH(int, tried);
        QList<int> sides;
        const auto gif = firstGifThatFits([&](int s) -> std::optional<QByteArray> {
            // The number of sides recorded so far is the index of the current attempt, so the size
            // has to be read before the side is appended.
            const qint64 bytes = sizes[sides.size()];
            sides << s;
            if (bytes < 0)
                return std::nullopt;
            QByteArray out(qsizetype(bytes), 'g');
            // Marks the result with the side it was made for, so the end of the test can tell
            // which attempt was returned. As a byte 256 wraps to 0, still distinct from 192 and
            // 128, and the check narrows the expected side in the same way.
            out[0] = char(s);
            return out;
        });
        QCOMPARE(sides.size(), tried);
        // Checks the order as well as the count: the sides asked for must be the first `tried`
        // entries of 256, 192, 128.
        QCOMPARE(sides, (QList<int>{256, 192, 128}).mid(0, tried));
        QCOMPARE(gif.has_value(), side != 0);
        if (gif)
            QCOMPARE(uchar(gif->at(0)), uchar(side));
    }
};

VEBRIN_TEST(TestAvatarPlacement)
#include "avatar_placement_test.moc"
