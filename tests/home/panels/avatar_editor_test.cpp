// The avatar placement editor offscreen: Reset only while something changed, turns that wrap
// back to 0, a rotation slider that snaps small turns to none, a square crop whose least zoom
// rises as it turns, the hat only over a round crop, drags and wheel steps that stay legal,
// Save and Cancel, and pictures with a hat and of a square icon.
#include <QAbstractButton>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/l10n/translations.h"
#include "features/cosmetics/avatar_placement_editor.h"
#include "kit/cosmetics/hat_views.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using cosmetics::AvatarPlacement;
using cosmetics::AvatarPlacementEditor;
using cosmetics::AvatarShape;

// Lets the enum travel in a QTest data column, whose values are stored by meta type. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(cosmetics::AvatarShape)

namespace {

constexpr double kPi = std::numbers::pi;

// The default is twice as wide as it is tall, and the drag test relies on that: at zoom 1 the
// short side just fills the crop, while the long side has half a crop width to spare at each end.
// The quarter and the centred circle make turns and mirroring visible.
QImage picture(QSize size = {1000, 500})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x3A7BD5));
    p.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(0xF2C94C));
    p.setBrush(QColor(0xEB5757));
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    return image;
}

// The editor is sized and shown before it is returned, so that its layout has run when a test
// reads the stage or crop geometry. At 460 px wide the stage gets its full 320 px side.
std::unique_ptr<AvatarPlacementEditor> editor(AvatarShape shape = AvatarShape::circle,
                                              std::optional<QString> hat = std::nullopt, bool animated = false)
{
    AvatarPlacementEditor::Options options;
    options.hatId = hat;
    auto e = std::make_unique<AvatarPlacementEditor>(picture(), animated, shape, options);
    e->resize(460, 900);
    e->show();
    return e;
}

// An absolute tolerance for values that come out of trigonometry or division. QCOMPARE on doubles
// is relative and leaves no slack at all around zero.
bool closeTo(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestAvatarEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // Reset follows the placement and not the click history: it is enabled while the placement
    // differs from the identity, and using it disables it again.
    void resetOnlyAfterAChange()
    {
        auto e = editor();
        QVERIFY(e->placement().isIdentity());
        QVERIFY(!e->resetButton()->isEnabled());
        testsupport::click(e->mirrorButton());
        QVERIFY(e->placement().flipX);
        QVERIFY(e->resetButton()->isEnabled());
        testsupport::click(e->resetButton());
        QVERIFY(e->placement().isIdentity());
        QVERIFY(!e->resetButton()->isEnabled());
    }

    void turnsWrap()
    {
        auto e = editor();
        for (int i = 0; i < 4; ++i)
            testsupport::click(e->rotateRightButton());
        // Compared with 0.0, a relative test only accepts exactly zero. Four quarter turns must
        // therefore leave no rounding rest, which would also keep Reset enabled for a picture that
        // looks untouched.
        QCOMPARE(e->placement().rotation, 0.0);
        QVERIFY(!e->resetButton()->isEnabled());
        // Past half a turn the angle changes sign: 135° + 90° = 225° is stored as -135°, and
        // turning left from there gives -225°, stored as 135°.
        e->set(e->placement().withRotation(135 * kPi / 180));
        testsupport::click(e->rotateRightButton());
        QVERIFY(closeTo(e->placement().rotation, -135 * kPi / 180));
        testsupport::click(e->rotateLeftButton());
        QVERIFY(closeTo(e->placement().rotation, 135 * kPi / 180));
        // The range is open at -π and closed at π, so a half turn has one form whichever way it
        // was reached.
        QCOMPARE(cosmetics::wrapAngle(kPi), kPi);
        QVERIFY(closeTo(cosmetics::wrapAngle(-kPi), kPi));
    }

    // The slider counts tenths of a degree, so 15 is 1.5°. Less than 2° either way snaps to none,
    // and 20 is the first value kept. At the left end -1800 stays -180°: this road does not fold
    // it to +180° as wrapAngle would.
    void rotationSliderSnaps_data()
    {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<double>("degrees");
        QTest::newRow("1.5° is none") << 15 << 0.0;
        QTest::newRow("-1.9° is none") << -19 << 0.0;
        QTest::newRow("2°") << 20 << 2.0;
        QTest::newRow("45°") << 450 << 45.0;
        QTest::newRow("-180°") << -1800 << -180.0;
    }
    void rotationSliderSnaps()
    {
        QFETCH(int, tenths);
        QFETCH(double, degrees);
        auto e = editor();
        e->rotationSlider()->setValue(tenths);
        QCOMPARE(e->placement().rotation, degrees * kPi / 180);
    }

    // A square crop turned 45° needs √2 zoom: the slider's least rises with it.
    void squareTurnRaisesTheLeastZoom()
    {
        // The zoom slider counts thousandths, so 1000 is zoom 1. At 45° the least zoom is cos 45°
        // + sin 45° = 1.41421, which the slider can only show as 1414.
        auto e = editor(AvatarShape::square);
        QCOMPARE(e->zoomSlider()->minimum(), 1000);
        e->rotationSlider()->setValue(450);
        // The placement keeps the full √2. If the slider's 1414 were written back, the zoom would
        // be 1.414, slightly under the least, and the crop's corners would leave the picture.
        QVERIFY(closeTo(e->placement().zoom, std::sqrt(2.0)));
        QCOMPARE(e->zoomSlider()->minimum(), 1414);
        QCOMPARE(e->zoomSlider()->value(), 1414);
        e->zoomSlider()->setValue(3000);
        QVERIFY(closeTo(e->placement().zoom, 3.0));
    }

    // A hat needs both a round crop and a known id. An unknown id behaves like no hat, so the crop
    // also keeps its larger, centred form.
    void hatOnlyOverARoundCrop_data()
    {
        QTest::addColumn<AvatarShape>("shape");
        QTest::addColumn<QString>("hat");
        QTest::addColumn<bool>("shown");
        QTest::newRow("round with a fedora") << AvatarShape::circle << "fedora" << true;
        QTest::newRow("square with a fedora") << AvatarShape::square << "fedora" << false;
        QTest::newRow("round, no hat") << AvatarShape::circle << "" << false;
        QTest::newRow("round, unknown hat") << AvatarShape::circle << "unicorn" << false;
    }
    void hatOnlyOverARoundCrop()
    {
        QFETCH(AvatarShape, shape);
        QFETCH(QString, hat);
        QFETCH(bool, shown);
        // The string column cannot hold "no hat" as an optional, so an empty name is turned into
        // nullopt here.
        auto e = editor(shape, hat.isEmpty() ? std::nullopt : std::optional<QString>(hat));
        QCOMPARE(e->showsHat(), shown);
        // Checks the widget as well as the flag: without a hat there must be no overlay in the
        // stage at all, not just a hidden one.
        QCOMPARE(e->stage()->findChild<cosmetics::HatOverlay *>() != nullptr, shown);
        const double side = e->stage()->width();
        QCOMPARE(side, 320.0);
        // On the 320 px stage a hat shrinks the crop to 0.62 × 320 = 198.4 px, with 60.8 px at
        // each side, 99.2 px above and 22.4 px below. Without one it is 320 - 52 = 268 px with an
        // even margin of 26.
        const QRectF crop = e->cropRect();
        if (shown)
            QCOMPARE(crop, QRectF((side - 0.62 * side) / 2, 0.31 * side, 0.62 * side, 0.62 * side));
        else
            QCOMPARE(crop, QRectF(26, 26, side - 52, side - 52));
    }

    // The side follows the given width up to 320 and stays there.
    void stageSides()
    {
        QCOMPARE(AvatarPlacementEditor::stageSideFor(400), 320);
        QCOMPARE(AvatarPlacementEditor::stageSideFor(300), 300);
    }

    // A drag of n pixels moves the picture n pixels; the wheel zooms; both stay legal.
    void dragsAndWheel()
    {
        auto e = editor();
        // Offsets are fractions of the crop's width. Here the crop is 268 px, so a drag of 30 px
        // gives 30 / 268, about 0.112.
        const double crop = e->cropRect().width();
        QTest::mousePress(e->stage(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(e->dragging());
        QTest::mouseMove(e->stage(), QPoint(130, 140));
        QVERIFY(closeTo(e->placement().offset.x(), 30 / crop));
        QCOMPARE(e->placement().offset.y(), 0.0); // no room across the short side at zoom 1
        // Now a whole crop width from the press point, which would be an offset of 1. The picture
        // is two crops wide at zoom 1, so only half a crop is free on this side and the offset
        // stops at 0.5.
        QTest::mouseMove(e->stage(), QPoint(100 + int(crop), 100));
        QVERIFY(closeTo(e->placement().offset.x(), 0.5)); // the window touches the left edge
        QTest::mouseRelease(e->stage(), Qt::LeftButton, {}, QPoint(100 + int(crop), 100));
        QVERIFY(!e->dragging());
        // A negative step zooms in by a power of the step: -100 gives 1.0015^100, about 1.16.
        e->scrollBy(-100);
        QVERIFY(std::abs(e->placement().zoom - std::pow(1.0015, 100)) < 1e-9);
    }

    void saveAndCancel()
    {
        auto e = editor(AvatarShape::circle, std::nullopt, true);
        QVERIFY(e->animatedNote());
        // The spies are connected before any click, because a signal sent during the click would
        // otherwise go uncounted.
        QSignalSpy done(e.get(), &AvatarPlacementEditor::done);
        QSignalSpy cancelled(e.get(), &AvatarPlacementEditor::cancelled);
        testsupport::click(e->mirrorButton());
        testsupport::click(e->saveButton());
        QCOMPARE(done.count(), 1);
        QVERIFY(done.at(0).at(0).value<AvatarPlacement>().flipX);
        // Cancel still reports after a Save: the editor only sends its signals and does not lock
        // or close itself, so that is left to whoever hosts it.
        testsupport::click(e->cancelButton());
        QCOMPARE(cancelled.count(), 1);
        // The temporary editor lives until the end of this statement, long enough to ask it. A
        // still picture has no note.
        QVERIFY(!editor()->animatedNote());
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("avatar-editor-hat"),
            [] {
                AvatarPlacementEditor::Options options;
                options.hatId = QStringLiteral("fedora");
                auto *e = new AvatarPlacementEditor(picture(), true, AvatarShape::circle, options);
                e->set(AvatarPlacement{QPointF(0.1, 0), 1.3, 0.2, false});
                // Makes the editor fill its own background from the palette, so the picture does
                // not depend on what lies behind it.
                e->setAutoFillBackground(true);
                return e;
            },
            QSize(460, 900));
        testsupport::saveScreens(
            QStringLiteral("avatar-editor-square"),
            [] {
                AvatarPlacementEditor::Options options;
                options.title = i18n::tr(QStringLiteral("avatar_editor_icon_title"));
                auto *e = new AvatarPlacementEditor(picture(), false, AvatarShape::square, options);
                e->set(AvatarPlacement{}.withRotation(kPi / 4));
                e->setAutoFillBackground(true);
                return e;
            },
            QSize(460, 860));
    }
};

VEBRIN_TEST(TestAvatarEditor)
#include "avatar_editor_test.moc"
