// The cosmetics' SVG art as the avatars draw it: clip paths honoured, pictures cached per item,
// colours and pixel size with the oldest dropped first, the legendary glow, and pictures of every
// hat at three sizes with held weapons.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>

#include <QtTest>
#include <cmath>

#include "core/cosmetics/gear_info.h"
#include "core/cosmetics/hat_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/cosmetics/gear_info_panel.h"
#include "kit/cosmetics/gear_info_tooltip.h"
#include "kit/cosmetics/hat_views.h"
#include "kit/cosmetics/svg_raster.h"
#include "kit/cosmetics/worn_painter.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {

// The result is dereferenced unchecked, so the id must be in the catalogue. Ids that are meant to
// be unknown, such as "unicorn", go straight to the code under test instead.
const Hat &artHatNamed(const char *id)
{
    return *hatById(QString::fromLatin1(id));
}

// Counts each pixel that is not fully transparent, so a faint glow counts as much as solid art.
// legendaryGlow() relies on this.
int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// Paints one front layer on a clear canvas. The 80 px box at (40, 60) leaves 40 px at both sides,
// 60 above and 20 below, so art and glow that reach past the box are not cut off.
QImage paintedHat(const Hat &hat, bool glow)
{
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintHatLayer(&p, QRectF(40, 60, 80, 80), hat, HatLayer::front, Qt::red, Qt::blue, 1, 0, glow);
    return image;
}

// Every hat of the catalogue on avatars of 24, 40 and 72 pixels, the last row with weapons.
class HatSheet : public QWidget
{
public:
    HatSheet() { setAutoFillBackground(true); }
    // Twelve columns of 110 px make 1320; the height is 3 * 440 + 130 = 1450. It must cover what
    // paintEvent() draws, whose weapon row starts at y = 1070.
    QSize sizeHint() const override { return {12 * 110, 3 * (4 * 110) + 130}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const std::vector<Hat> &hats = hatCatalog();
        int y = 20;
        // Each size gets a block of three rows of twelve, room for 36 hats, and y moves on by 3 *
        // 110 + 20 = 350. A longer catalogue needs taller blocks and a larger sizeHint(), or the
        // blocks run into each other.
        for (qreal size : {24.0, 40.0, 72.0}) {
            for (size_t i = 0; i < hats.size(); ++i) {
                UserAvatarSpec spec;
                spec.name = hats[i].id;
                spec.userId = QStringLiteral("u%1").arg(i);
                spec.radius = size / 2;
                spec.hatId = hats[i].id;
                // Row by row: the hat at index 12 gets column 0, row 1, and in the first block its
                // avatar stands at (20, 170).
                const int col = int(i % 12), row = int(i / 12);
                // The extra 40 px above each avatar leave room for the hat, which rises over the
                // avatar's own box.
                avatar::paint(&p, QRectF(20 + col * 110, y + 40 + row * 110, size, size), spec, avatar::Frame{});
            }
            y += 3 * 110 + 20;
        }
        int x = 20;
        for (const Weapon &w : weaponCatalog()) {
            UserAvatarSpec spec;
            spec.name = w.id;
            spec.userId = w.id;
            spec.radius = 20;
            spec.weaponId = w.id;
            // The weapons are shown together with a hat, so the row also shows how the two sit on
            // one avatar.
            spec.hatId = w.id == QLatin1String("katana") ? QStringLiteral("pumpkin") : QStringLiteral("fedora");
            avatar::paint(&p, QRectF(x + 30, y + 40, 40, 40), spec, avatar::Frame{});
            x += 88;
        }
    }
};

} // namespace

class TestCosmeticsArt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cache is shared by the whole process. cacheDropsTheOldest() counts its entries and needs
    // it empty at the start, whichever test ran before.
    void init() { clearSvgCache(); }

    // The reason the art is rendered by librsvg: a shape clipped to the head stays inside it.
    void clipPathsAreHonoured()
    {
        // A red square over the whole view box, clipped to a circle of radius 20 about (50, 50).
        // At 100 by 100 pixels one art unit is one pixel, so the samples below can be read as art
        // coordinates.
        const QString svg = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><defs><clipPath id=\"c\">"
            "<circle cx=\"50\" cy=\"50\" r=\"20\"/></clipPath></defs>"
            "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#ff0000\" clip-path=\"url(#c)\"/></svg>");
        const QImage image = renderSvg(svg, QSize(100, 100));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(image.pixel(50, 50)), 255);
        QCOMPARE(image.pixelColor(50, 50).red(), 255);
        QCOMPARE(qAlpha(image.pixel(10, 10)), 0);
        // 25 below the centre: inside the square but outside the radius of 20, so it would be red
        // if the clip path were ignored.
        QCOMPARE(qAlpha(image.pixel(50, 75)), 0);
        // Broken markup and an empty size both give a null image, which callers can test for.
        QVERIFY(renderSvg(QStringLiteral("<svg"), QSize(10, 10)).isNull());
        QVERIFY(renderSvg(svg, QSize(0, 10)).isNull());
    }

    void hatPictures()
    {
        const Hat &fedora = artHatNamed("fedora");
        // At side 120 one pixel is one art unit, with the art's origin at pixel (10, 25). The
        // art's (50, 25) is therefore pixel (60, 50).
        const QImage front = hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, 120);
        QVERIFY(!front.isNull());
        // The crown covers the art's (50, 25); the view box corner stays empty.
        QVERIFY(qAlpha(front.pixel(60, 50)) > 200);
        QCOMPARE(qAlpha(front.pixel(2, 2)), 0);
        QVERIFY(!hatImage(fedora, HatLayer::back, Qt::red, Qt::blue, 120).isNull());
        for (const Hat &hat : hatCatalog()) // every hat has its own art now
            QVERIFY2(!hatImage(hat, HatLayer::front, Qt::red, Qt::blue, 120).isNull(), qPrintable(hat.id));

        // A tinted hat takes its colours from the wearer.
        const Hat &beanie = artHatNamed("beanie");
        // The two pictures differ only in the first colour, so a difference at the same pixel
        // comes from the tint.
        const QImage red = hatImage(beanie, HatLayer::front, QColor(0xCC, 0x22, 0x22), Qt::blue, 120);
        const QImage green = hatImage(beanie, HatLayer::front, QColor(0x22, 0xCC, 0x22), Qt::blue, 120);
        const QColor mid = red.pixelColor(60, 40), other = green.pixelColor(60, 40);
        // The channels are compared with each other and not with the exact tint, because shading
        // in the art may change the values.
        QVERIFY2(mid.red() > mid.green() && other.green() > other.red(), qPrintable(mid.name() + other.name()));
    }

    // Everything a hat draws stays inside its box, which the avatars leave room for; a hat with
    // a back layer has art for it.
    void artStaysInItsBox()
    {
        // Counts the hats that were really examined; the check at the end keeps the test from
        // passing when hardly any hat has art.
        int withArt = 0;
        for (const Hat &hat : hatCatalog()) {
            if (!hatHasArt(hat))
                continue;
            ++withArt;
            // A hat may have no back layer at all, but one that is present must not be empty.
            QVERIFY2(!hat.back || !hat.back->isEmpty(), qPrintable(hat.id));
            for (HatLayer layer : {HatLayer::front, HatLayer::back}) {
                // For a layer without a picture the image is null and its height is 0, so the
                // loops below do not run.
                const QImage image = hatImage(hat, layer, Qt::red, Qt::blue, 240); // 2 px per art unit
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        // Pixels under a quarter of full alpha are passed over, so soft edges do
                        // not count as art outside the box.
                        if (qAlpha(image.pixel(x, y)) < 64)
                            continue;
                        // Undoes the scale of two and then the offset of the origin: pixel (120,
                        // 100) becomes 60 - 10 = 50 and 50 - 25 = 25 in art units.
                        const double ax = x / 2.0 - 10, ay = y / 2.0 - 25;
                        // One art unit of slack on each side allows for edges that fall between
                        // pixels.
                        QVERIFY2(ax >= hat.box.left - 1 && ax <= hat.box.right + 1 && ay >= hat.box.top - 1 &&
                                     ay <= hat.box.bottom + 1,
                                 qPrintable(QStringLiteral("%1 at %2, %3").arg(hat.id).arg(ax).arg(ay)));
                    }
            }
        }
        QVERIFY(withArt >= 3);
    }

    void cacheDropsTheOldest()
    {
        const Hat &fedora = artHatNamed("fedora");
        // cacheKey() identifies the pixel data of a QImage, and copies share it. An equal key
        // means the cached picture came back; a different one means it was rendered again.
        const qint64 first = hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, 1).cacheKey();
        QCOMPARE(hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, 1).cacheKey(), first);
        QVERIFY(hatImage(fedora, HatLayer::front, Qt::green, Qt::blue, 1).cacheKey() != first); // tint is keyed
        // The red and the green picture of side 1 are already in, so sides 2 up to the limit bring
        // the total to one more than the cache holds. The red one of side 1 is the oldest and
        // falls out.
        for (int side = 2; side <= kSvgCacheEntries; ++side)
            hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, side);
        QCOMPARE(svgCacheSize(), kSvgCacheEntries);
        const qint64 last = hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, kSvgCacheEntries).cacheKey();
        // The dropped picture is rendered afresh. Storing it pushes out the next oldest, so the
        // newest one from the loop still has its key and the size stays at the limit.
        QVERIFY(hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, 1).cacheKey() != first);
        QCOMPARE(hatImage(fedora, HatLayer::front, Qt::red, Qt::blue, kSvgCacheEntries).cacheKey(), last);
        QCOMPARE(svgCacheSize(), kSvgCacheEntries);
    }

    void legendaryGlow()
    {
        const Hat &halo = artHatNamed("halo");
        const int plain = opaquePixels(paintedHat(halo, false));
        const QImage glowing = paintedHat(halo, true);
        // More than 100 extra pixels is a clear margin, so slight differences at the edges cannot
        // pass for a glow.
        QVERIFY2(opaquePixels(glowing) > plain + 100, qPrintable(QString::number(plain)));
        const Hat &fedora = artHatNamed("fedora"); // common: no glow
        // Asking for the glow must change nothing on this hat: the two images are compared pixel
        // by pixel.
        QCOMPARE(paintedHat(fedora, true), paintedHat(fedora, false));
    }

    void heldWeapon()
    {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The avatar's box starts at x = 40, so a weapon has 40 px to lean into before the canvas
        // would cut it.
        const QRectF box(40, 20, 40, 40);
        // The return value tells whether a weapon was drawn: an unknown id gives false.
        QVERIFY(paintHeldWeapon(&p, box, QStringLiteral("wooden_sword"), false));
        QVERIFY(!paintHeldWeapon(&p, box, QStringLiteral("unicorn"), false));
        // Painting ends before the pixels are read below.
        p.end();
        // The blade leans out to the left of the avatar, as far as its reach says.
        const Insets reach = weaponReach(QStringLiteral("wooden_sword"), false, 40);
        // Starts at the canvas width, so a picture with nothing in it fails the check below
        // instead of passing by chance.
        int leftmost = 120;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    leftmost = std::min(leftmost, x);
        // The reach must hold the blade without being much too wide. With a reach of 20 the
        // leftmost pixel has to lie from 18 to 25.
        QVERIFY2(leftmost >= 40 - reach.left() - 2 && leftmost < 40 - reach.left() + 6,
                 qPrintable(QString::number(leftmost)));
    }

    // The curve starts and ends at rest and comes close to 1 in between. tipTransform() turns that
    // value into movement: a hat with a back layer only lifts, one without it also turns about its
    // origin.
    void tipTransforms()
    {
        QCOMPARE(tipCurve(0), 0.0);
        QVERIFY(qAbs(tipCurve(1)) < 1e-9);
        const Hat &fedora = artHatNamed("fedora"); // has a back layer
        const Hat &beret = artHatNamed("beret");
        const double size = 40;
        const QPointF origin = wornPlacement(beret, size).origin;
        double peak = 0;
        for (int i = 0; i <= 100; ++i) {
            const double t = tipCurve(i / 100.0);
            peak = std::max(peak, t);
            const QTransform lifted = tipTransform(fedora, size, true, t);
            QCOMPARE(lifted.m12(), 0.0); // never tilts
            // Upward is negative y, so this limits the lift to 0.05 * 40 = 2 px, even for a big
            // tip.
            QVERIFY(lifted.dy() >= -0.05 * size - 1e-9);
        }
        // The peak is looked for in 101 samples, which need not hit the exact top, hence 0.98 and
        // not 1.
        QVERIFY(peak > 0.98);
        const QTransform big = tipTransform(beret, size, true, 1);
        const QPointF moved = big.map(origin);
        // The origin moves straight up by 0.22 * 40 = 8.8 px. That it does not shift sideways
        // shows that the turn is made about this very point.
        QVERIFY(qAbs(moved.x() - origin.x()) < 1e-9 && qAbs(moved.y() - (origin.y() - 0.22 * size)) < 1e-9);
        // atan2 of the two matrix entries gives the angle of the turn. Adding 18 must leave zero,
        // so the angle is -18 degrees, counter-clockwise with Qt's y axis pointing down.
        QVERIFY(qAbs(qRadiansToDegrees(std::atan2(big.m12(), big.m11())) + 18) < 1e-9);
        const QTransform small = tipTransform(beret, size, false, 1);
        // The small tip lifts the same hat by only 0.09 * 40 = 3.6 px.
        QVERIFY(qAbs(small.map(origin).y() - (origin.y() - 0.09 * size)) < 1e-9);
    }

    void overlayTips()
    {
        QWidget host;
        host.resize(200, 200);
        auto *overlay = new HatOverlay(&host);
        overlay->move(120, 120); // away from the pointer, whose entry would tip it too
        overlay->setHat(40, QStringLiteral("fedora"), std::nullopt);
        overlay->setInteractive(true);
        QCOMPARE(overlay->tipsPlayed(), 0);
        host.show();
        QTRY_COMPARE(overlay->tipsPlayed(), 1); // once by itself after appearing
        QVERIFY(overlay->bigTip());
        QTRY_VERIFY(!overlay->tipping());
        // The tip that played by itself does not repeat once it has ended.
        QCOMPARE(overlay->tipsPlayed(), 1);
        overlay->setTipNow(true);
        QCOMPARE(overlay->tipsPlayed(), 2);
        // Only the change from false to true plays a tip. A repeated true does nothing, so callers
        // may set the state as often as they like; false makes the next true count again.
        overlay->setTipNow(true);
        QCOMPARE(overlay->tipsPlayed(), 2);
        overlay->setTipNow(false);
        overlay->setTipNow(true);
        QCOMPARE(overlay->tipsPlayed(), 3);
        QCOMPARE(overlay->placement().width(), wornPlacement(artHatNamed("fedora"), 40).size);

        HatOverlay unknown(&host);
        unknown.setHat(40, QStringLiteral("unicorn"), std::nullopt);
        QVERIFY(unknown.placement().isEmpty());
        HatBackdrop backdrop(&host);
        backdrop.setHat(40, QStringLiteral("beret"), std::nullopt);
        // The backdrop draws the part behind the head. The beret has no back layer, so nothing is
        // placed; the fedora has one.
        QVERIFY(backdrop.placement().isEmpty());
        backdrop.setHat(40, QStringLiteral("fedora"), std::nullopt);
        QVERIFY(!backdrop.placement().isEmpty());
        QVERIFY(backdrop.testAttribute(Qt::WA_TransparentForMouseEvents));

        HatRoom room(new QWidget);
        room.setCosmetics(40, QStringLiteral("fedora"), std::nullopt);
        // The margins keep free the space the fedora needs around a 40 px avatar: 7 at each side,
        // 10 above and none below.
        QCOMPARE(room.layout()->contentsMargins(), QMargins(7, 10, 7, 0));
        room.setCosmetics(40, QStringLiteral("unicorn"), QString());
        // After the change to a hat outside the catalogue the earlier margins must be gone, not
        // left standing.
        QCOMPARE(room.layout()->contentsMargins(), QMargins());
    }

    void gearPanel()
    {
        // The source text has blanks at both ends; the label checked further down must show it
        // trimmed.
        GearInfoPanel panel(*GearRef::of(QStringLiteral("weapon"), QStringLiteral("katana")), std::nullopt,
                            QStringLiteral("  Won in the spring cup "), 300);
        QCOMPARE(panel.objectName(), QStringLiteral("gear_info_weapon:katana"));
        QCOMPARE(panel.shownRarity().value_or(QString()), QStringLiteral("rare"));
        QStringList texts;
        for (const QLabel *label : panel.findChildren<QLabel *>())
            texts << label->text();
        // The list check needs a label with exactly that text, while the joined string also finds
        // a phrase inside a longer one, such as the three fast cuts.
        const QString all = texts.join(u'\n');
        QVERIFY(texts.contains(QStringLiteral("RARE")));
        QVERIFY(texts.contains(QStringLiteral("Won in the spring cup")));
        QVERIFY(all.contains(QStringLiteral("three fast cuts")));
        QVERIFY(texts.contains(QStringLiteral("Damage 9.5")));
        QVERIFY(texts.contains(QStringLiteral("Sheds blossom petals and sweeps a white swoosh")));
        GearInfoPanel vehicle(*GearRef::of(QStringLiteral("vehicle"), QStringLiteral("speedboat")), std::nullopt,
                              std::nullopt, 300);
        // A vehicle has no rarity, so the panel must report none rather than an empty or a default
        // one.
        QVERIFY(!vehicle.shownRarity());

        const auto shots = testsupport::saveScreens(QStringLiteral("cosmetics-gear-panel"), [] {
            auto *host = new QWidget;
            host->setAutoFillBackground(true);
            auto *row = new QHBoxLayout(host);
            row->setContentsMargins(14, 12, 14, 8);
            row->setSpacing(24);
            row->addWidget(new GearInfoPanel(*GearRef::of(QStringLiteral("weapon"), QStringLiteral("katana")),
                                             std::nullopt, QStringLiteral("Won in the spring cup"), 300),
                           0, Qt::AlignTop);
            row->addWidget(new GearInfoPanel(*GearRef::of(QStringLiteral("hat"), QStringLiteral("halo")), std::nullopt,
                                             std::nullopt, 300),
                           0, Qt::AlignTop);
            row->addWidget(new GearInfoPanel(*GearRef::of(QStringLiteral("vehicle"), QStringLiteral("speedboat")),
                                             std::nullopt, std::nullopt, 300),
                           0, Qt::AlignTop);
            return host;
        });
        QVERIFY(!shots.dark.isNull());
    }

    void anchoredPanel()
    {
        QWidget window;
        window.resize(800, 600);
        auto *anchor = new QLabel(QStringLiteral("hat"), &window);
        // The anchor ends at y = 540 in a window 600 high, so only 60 px are left below it and the
        // panel has to go above.
        anchor->setGeometry(100, 500, 40, 40);
        int taps = 0;
        auto *tooltip = new GearInfoTooltip(anchor, GearRef::of(QStringLiteral("hat"), QStringLiteral("fedora")),
                                            std::nullopt, std::nullopt, true, [&] { ++taps; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(tooltip->active());
        QVERIFY(anchor->accessibleDescription().startsWith(QStringLiteral("Fedora · Common\nWhere it is used")));

        QTest::mouseClick(anchor, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(tooltip->shown());
        const QWidget *card = tooltip->panel();
        // No room below the anchor: the panel sits above it, 8 px off.
        QCOMPARE(QPointF(card->pos()),
                 gearPanelPosition(QSizeF(card->size()), true, QSizeF(800, 600), QRectF(100, 500, 40, 40)));
        // QRect::bottom() is the last row inside the rectangle, so the edge is one more: 500 - 8 =
        // 492.
        QCOMPARE(card->geometry().bottom() + 1, 492);
        QTest::mouseClick(anchor, Qt::LeftButton); // a second tap closes it
        QVERIFY(!tooltip->shown());
        // The callback runs for the closing tap as well, so it counts taps and not openings.
        QCOMPARE(taps, 2);

        QTest::mouseClick(anchor, Qt::RightButton);
        QVERIFY(tooltip->shown());
        QTest::mouseClick(anchor, Qt::RightButton); // showing again changes nothing
        QVERIFY(tooltip->shown());
        QCOMPARE(taps, 2);
        // The panel's parent lies over the window and takes what is meant to close the panel:
        // Escape, and a click beside the card.
        QWidget *barrier = tooltip->panel()->parentWidget();
        QCOMPARE(barrier->objectName(), QStringLiteral("gear_info_barrier"));
        QTest::keyClick(barrier, Qt::Key_Escape);
        QVERIFY(!tooltip->shown());
        tooltip->show();
        QTest::mouseClick(tooltip->panel()->parentWidget(), Qt::LeftButton, {}, QPoint(600, 50));
        QVERIFY(!tooltip->shown());

        // A scroll of the list holding the anchor closes it.
        QScrollArea area(&window);
        area.setGeometry(300, 0, 200, 200);
        auto *content = new QWidget;
        content->resize(180, 1000);
        auto *inList = new QLabel(QStringLiteral("sword"), content);
        inList->setGeometry(10, 10, 40, 40);
        area.setWidget(content);
        area.show();
        GearInfoTooltip listed(inList, GearRef::of(QStringLiteral("weapon"), QStringLiteral("katana")));
        listed.show();
        QVERIFY(listed.shown());
        // The content is 1000 high in a view of 200, so 50 is a real scroll. The panel would
        // otherwise stay where the anchor no longer is.
        area.verticalScrollBar()->setValue(50);
        QVERIFY(!listed.shown());

        // A long press shows it; its release is no tap, and a press let go early stays a tap.
        testsupport::ManualTimers timers;
        auto *held = new QLabel(QStringLiteral("cap"), &window);
        held->setGeometry(400, 300, 40, 40);
        held->show();
        int heldTaps = 0;
        GearInfoTooltip pressed(
            held, GearRef::of(QStringLiteral("hat"), QStringLiteral("fedora")), std::nullopt, std::nullopt, true,
            [&] { ++heldTaps; }, &timers);
        QTest::mousePress(held, Qt::LeftButton);
        QVERIFY(!pressed.shown());
        QVERIFY(timers.fireNext());
        QVERIFY(pressed.shown());
        // The release reaches the view (the button's grab): it is no tap and hides nothing.
        const QPointF centre = QRectF(held->rect()).center();
        QMouseEvent release(QEvent::MouseButtonRelease, centre, held->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(held, &release);
        QVERIFY(pressed.shown());
        QCOMPARE(heldTaps, 0);
        pressed.hide();
        // A press that moves away is no long press.
        QTest::mousePress(held, Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent moved(QEvent::MouseMove, QPointF(35, 35), held->mapToGlobal(QPointF(35, 35)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(held, &moved);
        QVERIFY(!timers.fireNext());
        QVERIFY(!pressed.shown());
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(35, 35)); // a tap as any other
        // The release above was a tap and showed the panel, so it is hidden and the counter reset
        // before the next case.
        pressed.hide();
        heldTaps = 0;
        QTest::mousePress(held, Qt::LeftButton);
        QTest::mouseRelease(held, Qt::LeftButton);
        QVERIFY(!timers.fireNext()); // the early release cancelled the hold
        QVERIFY(pressed.shown());
        QCOMPARE(heldTaps, 1);
        pressed.hide();

        auto *plain = new QLabel(&window);
        // The reference names a hat that is not in the catalogue. The tooltip then has no message
        // and stays inactive, and show() has no effect.
        GearInfoTooltip none(plain, GearRef{GearKind::hat, QStringLiteral("unicorn")});
        QVERIFY(!none.active() && !none.message());
        none.show();
        QVERIFY(!none.shown());
    }

    void bonusChipsAndDialog()
    {
        HatBonusChips fedora(QStringLiteral("fedora"));
        QCOMPARE(fedora.objectName(), QStringLiteral("hat_bonus_fedora"));
        QCOMPARE(fedora.chipTexts(), QStringList{QStringLiteral("0.75%")});
        QCOMPARE(HatBonusChips(QStringLiteral("graduation")).chipTexts(),
                 (QStringList{QStringLiteral("0.5%"), QStringLiteral("+0.25")})); // health, then reach
        HatBonusChips none(QStringLiteral("unicorn"));
        QVERIFY(none.chipTexts().isEmpty());
        // A hat without bonuses asks for no space, so the widget leaves no gap in a layout.
        QCOMPARE(none.sizeHint(), QSize(0, 0));

        QWidget window;
        auto *button =
            new GearInfoButton(*GearRef::of(QStringLiteral("hat"), QStringLiteral("halo")), std::nullopt, &window);
        window.show();
        button->click();
        // click() returns with the dialog open, so it does not block; the dialog is found by name
        // among the window's children.
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("gear_info_dialog_hat:halo"));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->findChild<GearInfoPanel *>(QStringLiteral("gear_info_hat:halo")));
        // A QPointer turns null when its object is destroyed. The wait at the end proves that
        // closing deletes the dialog and does not merely hide it.
        QPointer<QDialog> watch(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("gear_info_close"))->click();
        QTRY_VERIFY(!watch);
    }

    void sheets()
    {
        // The lambda makes a new sheet on each call, and both the dark and the light picture must
        // come out.
        const auto shots = testsupport::saveScreens(QStringLiteral("cosmetics-hats"), [] { return new HatSheet; });
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
    }
};

VEBRIN_TEST(TestCosmeticsArt)
#include "cosmetics_art_test.moc"
