// The worn cosmetics as views over an avatar: the held weapon's view draws what the painter
// draws, where it draws it, and lets clicks through; the avatar control stacks the hat's front
// layer and the weapon as those views and looks as the painted avatar does.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

#include "core/cosmetics/weapon_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/cosmetics/hat_views.h"
#include "kit/cosmetics/svg_raster.h"
#include "kit/cosmetics/weapon_overlay.h"
#include "kit/cosmetics/worn_painter.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {

constexpr int kMargin = 60;

QImage blank(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of any channel over two images of one size, and how many pixels differ
// by more than `loose`.
struct Difference
{
    int most = 0;
    int loose = 0;
};
Difference differenceOf(const QImage &a, const QImage &b, int loose)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.most = std::max(d.most, most);
            d.loose += most > loose;
        }
    return d;
}

int opaque(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

} // namespace

class TestWornViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> m_fx;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        m_fx = std::make_unique<testsupport::SessionFixture>();
        clearSvgCache();
        avatar::clearRenderCache();
    }
    void cleanup() { m_fx.reset(); }

    void weaponView_data()
    {
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<bool>("lowGrip");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("wooden sword on 40") << QStringLiteral("wooden_sword") << false << 40.0 << true;
        QTest::newRow("wooden sword, low grip") << QStringLiteral("wooden_sword") << true << 40.0 << true;
        QTest::newRow("katana on 72") << QStringLiteral("katana") << false << 72.0 << true;
        QTest::newRow("dagger on 24") << QStringLiteral("dagger") << false << 24.0 << true;
        QTest::newRow("not a weapon") << QStringLiteral("no_such_weapon") << false << 40.0 << false;
    }
    // The view covers the turned art in whole pixels, holds it at the grip, passes clicks on, and
    // composited at its placement gives the painter's own picture.
    void weaponView()
    {
        QFETCH(QString, weapon);
        QFETCH(bool, lowGrip);
        QFETCH(double, size);
        QFETCH(bool, drawn);
        WeaponOverlay view;
        view.setWeapon(size, weapon, lowGrip);
        QVERIFY(view.testAttribute(Qt::WA_TransparentForMouseEvents));
        if (!drawn) {
            QVERIFY(view.placement().isEmpty());
            QCOMPARE(view.size(), QSize(0, 0));
            return;
        }
        const QRectF place = view.placement();
        QCOMPARE(place.topLeft(), QPointF(std::floor(place.left()), std::floor(place.top())));
        QCOMPARE(view.size(), place.size().toSize());
        const WeaponGrip grip = weaponGrip(lowGrip);
        QVERIFY(place.contains(QPointF(grip.gripX * size, grip.gripY * size)));
        // The art reaches at least as far out as the blade's reach.
        const Insets reach = weaponReach(weapon, lowGrip, size);
        QVERIFY(-place.left() >= reach.left() - 1e-6);
        QVERIFY(place.bottom() - size >= reach.bottom() - 1e-6);

        const int side = int(size) + 2 * kMargin;
        QImage painted = blank(side);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            QVERIFY(paintHeldWeapon(&p, QRectF(kMargin, kMargin, size, size), weapon, lowGrip));
        }
        QImage viewed = blank(side);
        view.render(&viewed, QPoint(kMargin, kMargin) + place.topLeft().toPoint(), QRegion(), QWidget::RenderFlags());
        QVERIFY(opaque(viewed) > 20);
        const Difference d = differenceOf(painted, viewed, 8);
        QVERIFY2(d.most <= 8, qPrintable(QStringLiteral("differs by %1").arg(d.most)));
    }

    // The avatar carries a drawn hat's front and the weapon as views, weapon above hat, and drops
    // them with the cosmetics; the whole control looks as the painted avatar.
    void avatarStacksTheViews_data()
    {
        QTest::addColumn<QString>("hat");
        QTest::addColumn<QString>("weapon");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("fedora and katana") << QStringLiteral("fedora") << QStringLiteral("katana") << qreal(20);
        QTest::newRow("crown, 36") << QStringLiteral("crown") << QString() << qreal(36);
        QTest::newRow("viking, wooden sword, 12")
            << QStringLiteral("viking") << QStringLiteral("wooden_sword") << qreal(12);
        QTest::newRow("sword only") << QString() << QStringLiteral("wooden_sword") << qreal(20);
    }
    void avatarStacksTheViews()
    {
        QFETCH(QString, hat);
        QFETCH(QString, weapon);
        QFETCH(qreal, radius);
        UserAvatarSpec s;
        s.name = QStringLiteral("Ada");
        s.radius = radius;
        if (!hat.isEmpty())
            s.hatId = hat;
        if (!weapon.isEmpty())
            s.weaponId = weapon;
        s.hatTint = HatTint{QColor(0xFF2E7D32), QColor(0xFFFFC107)};
        UserAvatar a(m_fx->app().ui().imagesPtr(), s, nullptr, &m_fx->session());
        a.setAttribute(Qt::WA_DontShowOnScreen);
        a.resize(a.sizeHint());
        a.show();
        QTRY_VERIFY(a.isVisible());
        QCOMPARE(a.hatOverlay() != nullptr, !hat.isEmpty());
        QCOMPARE(a.weaponOverlay() != nullptr, !weapon.isEmpty());
        const QRectF box = a.boxRect();
        if (a.hatOverlay()) {
            const QPointF at = box.topLeft() + a.hatOverlay()->placement().topLeft();
            QCOMPARE(QPointF(a.hatOverlay()->pos()), QPointF(std::floor(at.x()), std::floor(at.y())));
            QVERIFY(a.hatOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        if (a.weaponOverlay())
            QCOMPARE(QPointF(a.weaponOverlay()->pos()), box.topLeft() + a.weaponOverlay()->placement().topLeft());
        if (a.hatOverlay() && a.weaponOverlay())
            QVERIFY(a.children().indexOf(a.weaponOverlay()) > a.children().indexOf(a.hatOverlay()));

        // The same avatar painted in one go, front layers included.
        QImage painted(a.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            avatar::Frame frame;
            avatar::paint(&p, box, s, frame);
        }
        QImage shown(a.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        a.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        // The views keep the placement's fraction: nothing moves, edges blend alike.
        const Difference d = differenceOf(painted, shown, 32);
        QVERIFY2(d.loose == 0, qPrintable(QStringLiteral("%1 pixels differ by up to %2").arg(d.loose).arg(d.most)));

        UserAvatarSpec bare = s;
        bare.hatId.reset();
        bare.weaponId.reset();
        a.setSpec(bare);
        QVERIFY(!a.hatOverlay() && !a.weaponOverlay());
    }

    // Entry tips the hat's view (small on hover, big when interactive) and says so.
    void hoverTipsTheView_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("big");
        QTest::newRow("hover") << false << false;
        QTest::newRow("interactive") << true << true;
    }
    void hoverTipsTheView()
    {
        QFETCH(bool, interactive);
        QFETCH(bool, big);
        UserAvatarSpec s;
        s.name = QStringLiteral("Ada");
        s.hatId = QStringLiteral("fedora");
        s.hatHoverTip = !interactive;
        s.hatInteractive = interactive;
        UserAvatar a(m_fx->app().ui().imagesPtr(), s, nullptr, &m_fx->session());
        a.setAttribute(Qt::WA_DontShowOnScreen);
        a.resize(a.sizeHint());
        a.show();
        QVERIFY(a.hatOverlay());
        // An interactive hat tips once by itself after appearing.
        if (interactive)
            QTRY_COMPARE(a.hatOverlay()->tipsPlayed(), 1);
        const int before = a.hatOverlay()->tipsPlayed();
        QSignalSpy tipped(&a, &UserAvatar::hatTipped);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&a, &enter);
        QCOMPARE(tipped.count(), 1);
        QCOMPARE(a.hatOverlay()->tipsPlayed(), before + 1);
        QCOMPARE(a.hatOverlay()->bigTip(), big);
        QVERIFY(a.hatAnimating());
        QTRY_VERIFY(!a.hatAnimating());
    }
};

VEBRIN_TEST(TestWornViews)
#include "worn_views_test.moc"
