// Placing the name on a welcome image: what a point hits, the cursor it shows, and the boxes
// moves and resizes give.
#include <QtTest>

#include "core/server_settings/overlay_edit.h"
#include "test_registry.h"

using namespace server_settings::overlay_edit;
using welcome::BoxHandle;

// Checks the steps of placing a name box on an image: finding what a point hits, working out the
// new box, and turning an overlay into an editable one and back. Overlays hold fractions of the
// image while pointer positions and drag steps are in pixels, so the image size takes part in the
// conversion. A Drag ties the steps together: begin() decides between moving and resizing,
// update() takes the overlay and the next pointer step and returns the changed overlay, and after
// end() it returns what it was given. The declarations here let the column types travel through
// the test tables.
Q_DECLARE_METATYPE(std::optional<BoxHandle>)
Q_DECLARE_METATYPE(server_settings::overlay_edit::DragMode)
Q_DECLARE_METATYPE(server_settings::overlay_edit::Cursor)

namespace {
// A 400 x 200 image whose box spans 100..300 x 50..150 px.
const QSizeF kImage(400, 200);
// x and y are the centre of the box, w and h its size, all as fractions of the image. With 0.5 for
// each, a 400 x 200 image gives a 200 x 100 px box starting at 100,50.
WelcomeOverlay box(double x, double y, double w, double h)
{
    return WelcomeOverlay(x, y, 0.08, w, h, QStringLiteral("center"), std::nullopt, QStringLiteral("white"), true);
}
const WelcomeOverlay kBig = box(0.5, 0.5, 0.5, 0.5);
// 40 x 16 px: a third of its shorter side is 5.33 px.
const WelcomeOverlay kSmall = box(0.5, 0.5, 0.1, 0.08);
// 50 x 25 px at 175..225 x 87.5..112.5, every edge exact in binary.
const WelcomeOverlay kExact = box(0.5, 0.5, 0.125, 0.125);
} // namespace

class TestOverlayEdit : public QObject
{
    Q_OBJECT
private slots:
    void hit_data()
    {
        QTest::addColumn<WelcomeOverlay>("overlay");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<DragMode>("mode");
        QTest::addColumn<std::optional<BoxHandle>>("handle");
        QTest::addColumn<Cursor>("cursor");
        using H = std::optional<BoxHandle>;
        QTest::newRow("corner") << kBig << QPointF(102, 52) << true << DragMode::resize << H(BoxHandle::topLeft) << Cursor::resizeDiagonalDown;
        // Handles are points at the corners and the middles of the edges. This one is at 200,50,
        // exactly 14 px below the pointer, and 14 still counts as a hit for the mouse.
        QTest::newRow("mouse 14 px off an edge") << kBig << QPointF(200, 36) << true << DragMode::resize << H(BoxHandle::top) << Cursor::resizeVertical;
        QTest::newRow("mouse 15 px off misses") << kBig << QPointF(200, 35) << true << DragMode::none << H() << Cursor::cross;
        // Touch reaches further than the mouse: 26 px from the handle at 300,100 still hits, 27
        // does not.
        QTest::newRow("touch 26 px off an edge") << kBig << QPointF(326, 100) << false << DragMode::resize << H(BoxHandle::right) << Cursor::resizeHorizontal;
        QTest::newRow("touch 27 px off misses") << kBig << QPointF(327, 100) << false << DragMode::none << H() << Cursor::cross;
        // The handle at 100,150 is 8 px away in both directions, about 11.3 px in all. Its cursor
        // slants the other way from the top left corner's.
        QTest::newRow("up diagonal") << kBig << QPointF(108, 142) << true << DragMode::resize << H(BoxHandle::bottomLeft) << Cursor::resizeDiagonalUp;
        QTest::newRow("middle moves") << kBig << QPointF(200, 100) << true << DragMode::move << H() << Cursor::move;
        // Inside a small box the radius shrinks to a third of its side, so its middle moves it.
        QTest::newRow("small box middle moves by touch") << kSmall << QPointF(200, 100) << false << DragMode::move << H() << Cursor::move;
        // The top handle is at 200,92, so this point is 4 px inside the box and within the 5.33 px
        // radius. The middle of the box is 8 px away and falls outside it.
        QTest::newRow("small box edge inside") << kSmall << QPointF(200, 96) << false << DragMode::resize << H(BoxHandle::top) << Cursor::resizeVertical;
        // Outside the box the full radius holds.
        QTest::newRow("small box outside reaches") << kSmall << QPointF(200, 70) << false << DragMode::resize << H(BoxHandle::top) << Cursor::resizeVertical;
        // Equally near to topLeft and top: the earlier in handle order wins.
        QTest::newRow("tie takes the earlier") << kExact << QPointF(187.5, 77.5) << false << DragMode::resize << H(BoxHandle::topLeft) << Cursor::resizeDiagonalDown;
    }
    void hit()
    {
        QFETCH(WelcomeOverlay, overlay);
        QFETCH(QPointF, point);
        QFETCH(bool, mouse);
        QFETCH(DragMode, mode);
        QFETCH(std::optional<BoxHandle>, handle);
        QFETCH(Cursor, cursor);
        const Hit h = hitTest(overlay, kImage, point, mouse);
        QCOMPARE(h.mode, mode);
        // Moves and misses both carry no handle, so the mode has to be compared as well to tell
        // them apart.
        QCOMPARE(h.handle, handle);
        QCOMPARE(cursorFor(h), cursor);
    }

    void resize_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QRectF>("want");
        // The four-number QRectF constructor takes a width and height, so the edges go in as two
        // corner points.
        const auto edges = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
        // Offsets are fractions here. The right edge goes from 0.75 to 0.85, and the 0.3 downwards
        // is ignored because this handle has no vertical part.
        QTest::newRow("right grows") << int(BoxHandle::right) << QPointF(0.1, 0.3) << edges(0.25, 0.25, 0.85, 0.75);
        QTest::newRow("right stops at the image") << int(BoxHandle::right) << QPointF(0.9, 0) << edges(0.25, 0.25, 1, 0.75);
        // A box keeps at least 0.1 of the width and 0.08 of the height. The dragged corner
        // therefore stops at 0.75 - 0.1 = 0.65 and 0.75 - 0.08 = 0.67 and does not flip over the
        // fixed one.
        QTest::newRow("corner past the opposite edges") << int(BoxHandle::topLeft) << QPointF(2, 2) << edges(0.65, 0.67, 0.75, 0.75);
        QTest::newRow("bottom-right past") << int(BoxHandle::bottomRight) << QPointF(-2, -2) << edges(0.25, 0.25, 0.35, 0.33);
        // The left edge stops at 0 while the right one stays put, so the box widens to 0.75 and
        // does not slide.
        QTest::newRow("left stops at 0") << int(BoxHandle::left) << QPointF(-1, 0) << edges(0, 0.25, 0.75, 0.75);
        QTest::newRow("top only moves top") << int(BoxHandle::top) << QPointF(0.4, -0.1) << edges(0.25, 0.15, 0.75, 0.75);
    }
    void resize()
    {
        QFETCH(int, handle);
        QFETCH(QPointF, offset);
        QFETCH(QRectF, want);
        const QRectF got = resized(QRectF(0.25, 0.25, 0.5, 0.5), BoxHandle(handle), offset);
        // Sums such as 0.75 + 0.1 are not exact in binary, so the edges are compared with a small
        // tolerance.
        QVERIFY2(qAbs(got.left() - want.left()) < 1e-9 && qAbs(got.top() - want.top()) < 1e-9
                     && qAbs(got.right() - want.right()) < 1e-9 && qAbs(got.bottom() - want.bottom()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(got.left()).arg(got.top()).arg(got.right()).arg(got.bottom())));
    }

    // A press outside the box moves its centre there, kept inside the image, and dragging on
    // moves it further.
    void pressOutsideJumpsThenMoves()
    {
        Drag drag;
        WelcomeOverlay o = drag.begin(kBig, kImage, QPointF(20, 20), true);
        QCOMPARE(drag.mode(), DragMode::move);
        // The point is 0.05,0.1 of the image. Centred there, a box half the image in size would
        // hang over the edge, so it is pushed back to start at 0,0.
        QCOMPARE(o.boxFor(kImage), QRectF(0, 0, 0.5, 0.5));
        o = drag.update(o, QPointF(100, 50));
        // A step of 100,50 px is a quarter of the image both ways. Move steps add to the overlay
        // passed in, so its result has to go into the next call.
        QCOMPARE(o.boxFor(kImage), QRectF(0.25, 0.25, 0.5, 0.5));
        o = drag.update(o, QPointF(1000, 0));
        QCOMPARE(o.boxFor(kImage), QRectF(0.5, 0.25, 0.5, 0.5));
        drag.end();
        QCOMPARE(drag.update(o, QPointF(-50, 0)), o);
    }

    // A handle drag keeps its offsets from the start box, so going past the edge and back lands
    // where the pointer is.
    void handleDragFollowsThePointer()
    {
        Drag drag;
        WelcomeOverlay o = drag.begin(kBig, kImage, QPointF(300, 100), true);
        QCOMPARE(drag.handle(), std::optional<BoxHandle>(BoxHandle::right));
        o = drag.update(o, QPointF(-400, 0));
        QCOMPARE(o.boxFor(kImage).width(), 0.1);
        // The two steps add up to 40 px, or 0.1 of the width, giving 0.5 + 0.1 = 0.6. Counting
        // from the shrunken box would put the right edge at 0.35 + 1.1, held at the image edge,
        // for a width of 0.75.
        o = drag.update(o, QPointF(440, 0));
        QCOMPARE(o.boxFor(kImage), QRectF(0.25, 0.25, 0.6, 0.5));
    }

    void editorStartAndResult()
    {
        const WelcomeOverlay big(0.5, 0.5, 0.3, std::nullopt, std::nullopt, QStringLiteral("right"), QStringLiteral("Hi {username}"),
                                 QStringLiteral("gold"), false);
        const WelcomeOverlay start = editorStart(big);
        // The editor caps the size, so the 0.3 above comes in as 0.25.
        QCOMPARE(start.size(), 0.25);
        QCOMPARE(start.align(), QStringLiteral("right"));
        QCOMPARE(editorStart(std::nullopt), WelcomeOverlay::editorDefault());
        const WelcomeOverlay out = editorResult(start, QSizeF(400, 200));
        QVERIFY(out.width() && qFuzzyCompare(*out.width(), 0.6));
        // The result writes out the width and height that were missing, and the box must stay
        // where the editor showed it.
        QCOMPARE(out.boxFor(QSizeF(400, 200)), start.boxFor(QSizeF(400, 200)));
        QVERIFY(editorResult(start, std::nullopt).height().has_value());
        // Both sizes are already set here, so nothing is filled in and the image size makes no
        // difference.
        QCOMPARE(editorResult(kBig, QSizeF(10, 10)), kBig);
    }
};

VEBRIN_TEST(TestOverlayEdit)
#include "overlay_edit_test.moc"
