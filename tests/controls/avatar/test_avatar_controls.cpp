/*
 * Checks the avatar, status dot, tag, badge and activity controls mostly by drawing them off
 * screen and reading single pixels or their reported state. Pictures come over HTTP from a local
 * test peer that lives as long as the test class, while the session, the image caches and the
 * palette are set afresh before each test and data row. Routes therefore stay on the peer from one
 * test to the next, and tests that count requests need a path of their own. Loading is
 * asynchronous, so a route has to be set before the control that asks for it, and results are
 * waited for with the QTRY macros. The last test saves pictures of galleries for viewing and
 * checks little itself.
 */
#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "kit/controls/avatar/status_indicator.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/avatar/user_tag.h"
#include "kit/controls/badges/badges.h"
#include "kit/images/network_image_cache.h"
#include "await.h"
#include "core/base/clock.h"
#include "core/cache/cache_manager.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"
#include "tiny_gif.h"
#include "ui_caches.h"

namespace {

// A 32 by 32 picture of one colour, so whatever scaling and clipping the control does, a pixel
// inside it still has that colour.
testpeer::Reply pngReply(const QColor &color)
{
    QImage image(QSize(32, 32), QImage::Format_ARGB32);
    image.fill(color);
    testpeer::Reply r;
    // The buffer writes straight into the reply's body, so the PNG needs no copying afterwards.
    QBuffer buffer(&r.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    r.status = 200;
    return r;
}

// Draws the widget at its size hint, so the pixel positions in the tests count from that size.
// Each call is a real draw, which some tests use to make a control look for its picture again.
QImage grabImage(QWidget *w)
{
    // Has to be set before show(): the widget then counts as visible and is laid out, but no
    // window appears.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(w->sizeHint());
    w->show();
    QApplication::processEvents();
    return w->grab().toImage();
}

// Colours equal up to anti-aliasing noise.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    // Alpha is not compared, so a fully transparent pixel passes for black; tests for transparency
    // read alpha() directly.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether the widget shows `color` at the avatar's left side in some draw within `ms`.
bool showsWithin(QWidget *w, const QColor &color, int ms)
{
    // Draws again at each poll while the event loop runs, so loads and animation frames go on in
    // between. In a 48 px avatar the point (10, 24) lies inside the circle, 14 px left of the
    // centre and so beside the initial.
    return QTest::qWaitFor([&] { return near(grabImage(w).pixelColor(10, 24), color); }, ms);
}

UserAvatarSpec spec(const QString &name, qreal radius = 24)
{
    UserAvatarSpec s;
    s.name = name;
    s.radius = radius;
    return s;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each row
// starts with a new session and empty caches.
class TestAvatarControls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testpeer::TestPeer m_peer;
    std::unique_ptr<testsupport::SessionFixture> m_fx;

    QString url(const QString &path) const { return m_peer.baseUrl() + path; }
    // The cache belongs to the current fixture, so fetch it anew in each test and don't keep it
    // from one to the next.
    std::shared_ptr<RemoteImages> images() const { return m_fx->app().ui().imagesPtr(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The peer must listen before url() is used, since the addresses are built from its base
        // URL.
        QVERIFY(m_peer.listen());
        testsupport::screensHost();
    }

    void init()
    {
        m_fx = std::make_unique<testsupport::SessionFixture>();
        // Numbers the cache folders, disk-1, disk-2 and so on. With one shared folder a picture
        // from an earlier test could be found on disk, and the peer would never be asked for it.
        static int run = 0;
        testsupport::useImageCache(
            m_fx->app(), std::make_shared<NetworkImageCache>(m_dir.filePath(QStringLiteral("disk-%1").arg(++run))));
        // This cache is not part of the fixture, so replacing the session would leave earlier
        // drawings in it.
        avatar::clearRenderCache();
        // Many expected colours are read from AppColors, so the theme is fixed before anything is
        // drawn.
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black));
    }

    // Dropped here and not just replaced in init(), where the new fixture would be built while the
    // old one was still alive.
    void cleanup() { m_fx.reset(); }

    void colorForName_data()
    {
        // The colours are written out, not computed, so a change to the hash or to the order of
        // the palette fails here instead of quietly giving people new colours.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("empty") << QString() << QRgb(0xFFBFBFBF);
        QTest::newRow("one letter") << QStringLiteral("a") << QRgb(0xFF39F946);
        QTest::newRow("name") << QStringLiteral("Alice") << QRgb(0xFF0AECF0);
        QTest::newRow("accents") << QStringLiteral("Zoë Müller") << QRgb(0xFF8C8C8C);
        // Two UTF-16 units (a code-point hash would pick entry 13).
        QTest::newRow("beyond U+FFFF") << QString::fromUtf8("\xF0\x9F\x98\x80") << QRgb(0xFFA4F075);
    }
    void colorForName()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, color);
        QCOMPARE(UserAvatar::colorForName(name).rgba(), color);
    }

    void dotSizeFollowsRadius_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("dot");
        // Both limits belong to the larger dot: 40 already gives 16 and 18 already gives 12, while
        // just below them the next smaller size applies.
        QTest::newRow("40") << 40.0 << 16.0;
        QTest::newRow("39.9") << 39.9 << 12.0;
        QTest::newRow("18") << 18.0 << 12.0;
        QTest::newRow("17.9") << 17.9 << 10.0;
    }
    void dotSizeFollowsRadius()
    {
        QFETCH(qreal, radius);
        QFETCH(qreal, dot);
        QCOMPARE(avatar::statusDotSize(radius), dot);
    }

    void fitShrinksUnderAHat()
    {
        // A hat reaching 10 above a box of 40 needs 50 in height, so the scale is 40 / 50 = 0.8.
        // The box shrinks to 32: it moves down by the scaled hat, 10 * 0.8 = 8, and the 8 left
        // over in width is split into 4 on each side.
        const auto fit = avatar::fitIn(QMarginsF(0, 10, 0, 0), 40);
        QCOMPARE(fit.scale, 0.8);
        QCOMPARE(fit.offset, QPointF(4, 8));
        const auto none = avatar::fitIn(QMarginsF(), 40);
        QCOMPARE(none.scale, 1.0);
        QCOMPARE(none.offset, QPointF(0, 0));

        // The control: a hat that reaches out takes room around the box, unless fitted inside.
        UserAvatarSpec s = spec(QStringLiteral("Hat"), 20);
        s.hatId = QStringLiteral("top_hat");
        UserAvatar loose(images(), s, nullptr, &m_fx->session());
        QVERIFY(loose.contentsMargins().top() > 0);
        s.fitCosmetics = true;
        UserAvatar fitted(images(), s, nullptr, &m_fx->session());
        QCOMPARE(fitted.sizeHint(), QSize(40, 40));
        // An unknown hat takes no room. It stays in the spec for the next check, so the reach on
        // the left there comes from the sword alone.
        s.hatId = QStringLiteral("no_such_hat");
        QCOMPARE(avatar::reachOf(s, 40), QMarginsF());
        s.weaponId = QStringLiteral("sword");
        QVERIFY(avatar::reachOf(s, 40).left() > 0); // held at the lower left, leaning out
    }

    void initialCircleThenPictureThenFailure()
    {
        // No URL: the name's colour with its initial; an empty name shows "?" on grey.
        UserAvatar plain(images(), spec(QStringLiteral("alice")), nullptr, &m_fx->session());
        QImage img = grabImage(&plain);
        QVERIFY(near(img.pixelColor(10, 24), UserAvatar::colorForName(QStringLiteral("alice"))));

        m_peer.route("GET", "/red.png", pngReply(Qt::red));
        UserAvatarSpec s = spec(QStringLiteral("alice"));
        s.avatarUrl = url("/red.png");
        UserAvatar pictured(images(), s, nullptr, &m_fx->session());
        QTRY_VERIFY(pictured.showsPicture());
        img = grabImage(&pictured);
        QVERIFY(near(img.pixelColor(10, 24), Qt::red));
        // The corner lies about 32 px from the centre of a circle with radius 24, so nothing of
        // the square picture may show there.
        QVERIFY(img.pixelColor(1, 1).alpha() < 40); // clipped to the circle

        // A failed picture falls back to the circle and is not asked again while remembered.
        m_peer.route("GET", "/gone.png", testpeer::Reply::empty(404));
        s.avatarUrl = url("/gone.png");
        UserAvatar broken(images(), s, nullptr, &m_fx->session());
        QTRY_VERIFY(broken.pictureFailed());
        // The failure is kept in the session under the picture's URL, not in the one avatar, which
        // is how the next avatar learns of it.
        QVERIFY(m_fx->session().caches().failedAvatars.containsKey(url("/gone.png")));
        img = grabImage(&broken);
        QVERIFY(near(img.pixelColor(10, 24), UserAvatar::colorForName(QStringLiteral("alice"))));
        UserAvatar again(images(), s, nullptr, &m_fx->session());
        // Checked without waiting: the new avatar must know of the failure from the start.
        QVERIFY(again.pictureFailed());
        // Gives a request that should not have been sent the chance to go out before the count is
        // read.
        QApplication::processEvents();
        QCOMPARE(m_peer.count("GET", "/gone.png"), 1);

        // Once forgotten, the next draw tries again.
        m_peer.route("GET", "/gone.png", pngReply(Qt::blue));
        again.clearFailedUrl(url("/gone.png"));
        grabImage(&again); // a draw
        QTRY_VERIFY(again.showsPicture());
        // One request for the 404 and one after the URL was forgotten; the second avatar added
        // none.
        QCOMPARE(m_peer.count("GET", "/gone.png"), 2);
    }

    void keepsOldPictureWhileNewLoads()
    {
        m_peer.route("GET", "/old.png", pngReply(Qt::red));
        testpeer::Reply slow = pngReply(Qt::blue);
        // Holds the new picture back long enough for the draw right after setSpec() to happen
        // while it is still loading. Without the delay the test could miss a flash of the initial.
        slow.delay(300);
        m_peer.route("GET", "/new.png", slow);
        UserAvatarSpec s = spec(QStringLiteral("bob"));
        s.avatarUrl = url("/old.png");
        UserAvatar a(images(), s, nullptr, &m_fx->session());
        QTRY_VERIFY(a.showsPicture());
        s.avatarUrl = url("/new.png");
        a.setSpec(s);
        QVERIFY(near(grabImage(&a).pixelColor(10, 24), Qt::red));
        QTRY_VERIFY(near(grabImage(&a).pixelColor(10, 24), Qt::blue));
    }

    void animatedPictureMovesOnlyWhenAllowed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<int>("animatedForSecs"); // the owner's animation time from now; 0: none
        QTest::addColumn<bool>("moves");
        QTest::newRow("nobody's picture") << "/free.gif" << false << 0 << true;
        QTest::newRow("owner's time ahead") << "/ahead.gif" << true << 3600 << true;
        QTest::newRow("owner's time past") << "/past.gif" << true << -3600 << false;
        QTest::newRow("owner without time") << "/none.gif" << true << 0 << false;
        // The owner has no animation time here, exactly as in the row above, so the path alone
        // makes the picture move.
        QTest::newRow("always-moving path") << "/x.anim.gif" << true << 0 << true;
    }
    void animatedPictureMovesOnlyWhenAllowed()
    {
        QFETCH(QString, path);
        QFETCH(bool, owned);
        QFETCH(int, animatedForSecs);
        QFETCH(bool, moves);
        // Who owns the URL and until when it may move is recorded before the avatar exists, so its
        // first draw already has the answer. With 0 no time is recorded at all, which is a
        // different case from a time that has passed.
        if (owned)
            m_fx->session().cosmetics().rememberAvatarUrl(QStringLiteral("u1"), url(path));
        if (animatedForSecs != 0)
            m_fx->session().cosmetics().rememberAvatarAnimation(
                QStringLiteral("u1"), testsupport::app().clock().now().addSecs(animatedForSecs));
        testpeer::Reply r;
        r.status = 200;
        r.body = tinyGif({0, 1}); // red, then blue, 30 ms each
        m_peer.route("GET", path, r);
        UserAvatarSpec s = spec(QStringLiteral("carol"));
        s.avatarUrl = url(path);
        UserAvatar a(images(), s, nullptr, &m_fx->session());
        QTRY_VERIFY(a.showsPicture());
        if (moves) {
            // The first frame is red, so blue shows that the picture moved, and red after blue
            // that it started over.
            QVERIFY(showsWithin(&a, Qt::blue, 2000));
            QVERIFY(showsWithin(&a, Qt::red, 2000)); // it loops
            QVERIFY(a.pictureAnimating());
            a.hide();
            // A hidden avatar must stop its animation and take it up again when shown, or pictures
            // out of sight would go on costing time.
            QVERIFY(!a.pictureAnimating());
            a.show();
            QVERIFY(a.pictureAnimating());
        } else {
            QVERIFY(near(grabImage(&a).pixelColor(10, 24), Qt::red));
            // 150 ms is five frames of 30 ms, enough for a wrongly moving picture to have turned
            // blue.
            QTest::qWait(150); // several frame times for a change that must not come
            QVERIFY(near(grabImage(&a).pixelColor(10, 24), Qt::red));
            QVERIFY(!a.pictureAnimating());
        }
    }

    void presenceDot_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("whiteBar");
        QTest::newRow("online") << "online" << QColor(0xFF4CAF50) << false;
        QTest::newRow("busy") << "busy" << QColor(0xFFF44336) << true;
        QTest::newRow("away") << "away" << QColor(0xFFFF9800) << false;
        QTest::newRow("offline") << "offline" << QColor() << false; // card background
        QTest::newRow("other") << "invisible" << QColor(0xFF9E9E9E) << false;
    }
    void presenceDot()
    {
        QFETCH(QString, status);
        QFETCH(QColor, fill);
        QFETCH(bool, whiteBar);
        // The row leaves the colour invalid, since the card background depends on the palette that
        // init() applies.
        const QColor expected = fill.isValid() ? fill : AppColors::cardBackground();
        StatusIndicator dot(status, 20);
        const QImage img = grabImage(&dot);
        // Read above the middle, where the fill shows whether or not there is a bar; the centre
        // pixel then tells if the white bar is drawn.
        QVERIFY(near(img.pixelColor(10, 5), expected));
        QCOMPARE(near(img.pixelColor(10, 10), Qt::white), whiteBar);
        // The border: card background, or grey for the hollow offline ring.
        const QColor border = status == QLatin1String("offline") ? QColor(0xFF9E9E9E) : AppColors::cardBackground();
        // The border is thin and anti-aliased, so its pixel is partly mixed with its neighbours
        // and needs the wider tolerance.
        QVERIFY(near(img.pixelColor(10, 1), border, 40));
    }

    void dotSitsAtTheEndEdge_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("weapon");
        QTest::addColumn<bool>("onRight");
        QTest::newRow("left to right") << Qt::LeftToRight << false << true;
        QTest::newRow("right to left") << Qt::RightToLeft << false << false;
        // The dot normally goes to the end edge, which is the left one here. A weapon is held at
        // the lower left, so with one the dot moves to the right and doesn't cover it.
        QTest::newRow("right to left with weapon") << Qt::RightToLeft << true << true;
    }
    void dotSitsAtTheEndEdge()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, weapon);
        QFETCH(bool, onRight);
        UserAvatarSpec s = spec(QStringLiteral("dot"), 20);
        s.status = QStringLiteral("online");
        if (weapon)
            s.weaponId = QStringLiteral("dagger");
        UserAvatar a(images(), s, nullptr, &m_fx->session());
        a.setLayoutDirection(direction);
        const QImage img = grabImage(&a);
        // Asked for after the draw, when the control has its final size; the weapon adds margins
        // that shift the box inside it.
        const QRectF box = a.boxRect();
        // 12 is the dot size for a radius of 20. The rectangle is worked out by the same function
        // and then checked against the drawn pixel, so the geometry and the painting must agree.
        const QRectF dot = avatar::statusDotRect(box, 12, direction == Qt::RightToLeft, weapon);
        QCOMPARE(dot.center().x() > box.center().x(), onRight);
        QCOMPARE(dot.bottom(), box.bottom() + 2);
        QVERIFY(near(img.pixelColor(dot.center().toPoint()), QColor(0xFF4CAF50)));
    }

    void ringIsDrawnAroundTheBox()
    {
        UserAvatarSpec s = spec(QStringLiteral("ring"), 20);
        s.ring = AvatarRing{QColor(Qt::magenta), 3, {}};
        UserAvatar a(images(), s, nullptr, &m_fx->session());
        const QImage img = grabImage(&a);
        const QRectF box = a.boxRect();
        // The ring is 3 wide and lies inside the box, so 1.5 from the edge is the middle of its
        // stroke, while 8 is well past it on the avatar's own circle.
        QVERIFY(near(img.pixelColor(QPointF(box.left() + 1.5, box.center().y()).toPoint()), Qt::magenta, 30));
        QVERIFY(!near(img.pixelColor(QPointF(box.left() + 8, box.center().y()).toPoint()), Qt::magenta, 30));
    }

    void hatReactsToClicks_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("infoTooltip");
        QTest::addColumn<int>("tips");
        QTest::addColumn<int>("infos");
        QTest::newRow("still") << false << false << 0 << 0;
        QTest::newRow("interactive") << true << false << 1 << 0;
        // With both flags set the click opens the info card and does not tip the hat as well.
        QTest::newRow("info card") << true << true << 0 << 1;
    }
    void hatReactsToClicks()
    {
        QFETCH(bool, interactive);
        QFETCH(bool, infoTooltip);
        QFETCH(int, tips);
        QFETCH(int, infos);
        int shown = 0;
        // The handler is shared by all avatars and refers to local variables of this test, so it
        // is taken off at the end, before they go out of scope.
        UserAvatar::setHatInfoHandler([&](QWidget *, const QString &id) {
            QCOMPARE(id, QStringLiteral("crown"));
            ++shown;
        });
        UserAvatarSpec s = spec(QStringLiteral("king"), 30);
        s.hatId = QStringLiteral("crown");
        s.hatInteractive = interactive;
        s.hatInfoTooltip = infoTooltip;
        UserAvatar a(images(), s, nullptr, &m_fx->session());
        grabImage(&a);
        QSignalSpy tipped(&a, &UserAvatar::hatTipped);
        const auto hat = hat_art::hatById(QStringLiteral("crown"));
        // Worked out from the box after the draw, so the click lands on the hat where it was
        // painted and not where the widget's middle happens to be.
        const QPoint onHat = hat_art::hatBounds(a.boxRect(), *hat).center().toPoint();
        QTest::mouseClick(&a, Qt::LeftButton, {}, onHat);
        // A click on the face below the hat never tips it.
        QTest::mouseClick(&a, Qt::LeftButton, {}, a.boxRect().center().toPoint() + QPoint(0, 15));
        QCOMPARE(tipped.count(), tips);
        QCOMPARE(shown, infos);
        UserAvatar::setHatInfoHandler({});
    }

    void tagSpan_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<qreal>("base");
        QTest::addColumn<int>("px");
        // The tag doesn't grow in step with the name: 18 gives 12, but 30 gives only 14, and 12
        // still gives 10.
        QTest::newRow("default") << "1234" << 18.0 << 12;
        QTest::newRow("large") << "1234" << 30.0 << 14;
        QTest::newRow("small") << "1234" << 12.0 << 10;
    }
    void tagSpan()
    {
        QFETCH(QString, tag);
        QFETCH(qreal, base);
        QFETCH(int, px);
        const auto span = UserTag::spanFor(tag, base);
        QVERIFY(span);
        QCOMPARE(span->text, QStringLiteral("#1234"));
        QCOMPARE(span->font.pixelSize(), px);
        QCOMPARE(span->font.weight(), QFont::Normal);
        QCOMPARE(span->color, AppColors::textTertiary());
        // Both an empty tag and a missing one give no span at all, so a caller never shows a lone
        // "#".
        QVERIFY(!UserTag::spanFor(QString()));
        QVERIFY(!UserTag::spanFor(std::nullopt));
    }

    void badgesShowTheirTexts()
    {
        BotBadge bot;
        QCOMPARE(bot.text(), QStringLiteral("BOT"));
        BotBadge named(QStringLiteral("APP"));
        QCOMPARE(named.text(), QStringLiteral("APP"));
        GuestBadge guest;
        QCOMPARE(guest.text(), QStringLiteral("Guest"));
        const QImage img = grabImage(&bot);
        // One pixel below the top edge is background, above the letters, so the text can't disturb
        // the colour.
        QVERIFY(near(img.pixelColor(img.width() / 2, 1), AppColors::primary(), 20));
    }

    void sparkKeepsPaletteColours()
    {
        // Whatever colour it is given, the star's lower-left facet is the palette's primaryDark.
        SparkIcon spark(64, QColor(Qt::yellow));
        const QImage img = grabImage(&spark);
        QVERIFY(near(img.pixelColor(15, 34), AppColors::primaryDark()));
        QVERIFY(near(img.pixelColor(45, 30), AppColors::primary())); // C, NE, E
        // The corner lies outside the star and has to stay transparent, so the icon can sit on any
        // background.
        QVERIFY(img.pixelColor(2, 2).alpha() == 0);
    }

    void iconOrSpark_data()
    {
        QTest::addColumn<uint>("glyph");
        QTest::addColumn<bool>("spark");
        QTest::newRow("sparkle") << uint(kSparkleGlyph.code) << true;
        QTest::newRow("settings") << uint(0xE8B8) << false;
    }
    void iconOrSpark()
    {
        QFETCH(uint, glyph);
        QFETCH(bool, spark);
        // The function returns a widget without a parent, so the test has to own and delete it.
        std::unique_ptr<QWidget> w(::iconOrSpark(Glyph{char16_t(glyph)}, Qt::cyan, 18));
        // The cast gives null for any other class, so one comparison covers both the row that
        // wants the star and the one that must not get it.
        QCOMPARE(qobject_cast<SparkIcon *>(w.get()) != nullptr, spark);
        if (!spark) {
            auto *icon = qobject_cast<GlyphIcon *>(w.get());
            QVERIFY(icon);
            QCOMPARE(icon->iconSize(), 18.0);
            QCOMPARE(icon->color(), QColor(Qt::cyan));
        }
        QCOMPARE(w->sizeHint(), QSize(18, 18));
    }

    void roleIconTooltipAndFailure()
    {
        m_peer.route("GET", "/role.png", pngReply(Qt::green));
        // A relative icon path is on the server the badge is given.
        RoleIconBadge named(images(), m_peer.baseUrl(),
                            display::RoleIcon{QStringLiteral("/role.png"), QStringLiteral("Mods")}, 16);
        QCOMPARE(named.toolTip(), QStringLiteral("Mods"));
        QCOMPARE(named.accessibleName(), QStringLiteral("Mods"));
        QTRY_VERIFY(named.showsPicture());

        m_peer.route("GET", "/bad-role.png", testpeer::Reply::empty(404));
        // This icon has a full address, so the empty server address doesn't matter.
        RoleIconBadge unnamed(images(), QString(), display::RoleIcon{url("/bad-role.png"), QString()}, 16);
        QVERIFY(unnamed.toolTip().isEmpty());
        QVERIFY(unnamed.accessibleName().isEmpty());
        QTRY_VERIFY(unnamed.failed());
        // A role icon that failed takes no room, so the name beside it isn't left with a gap.
        QCOMPARE(unnamed.sizeHint(), QSize(0, 0));
    }

    void activityIconFallsBackToGlyph()
    {
        // Without a URL there is nothing to wait for, so the glyph must be there at once.
        ActivityIcon none(images(), std::nullopt, 24, 6, Glyph{0xE338}, Qt::white);
        QCOMPARE(none.shows(), ActivityIcon::Shows::glyph);
        m_peer.route("GET", "/game.png", testpeer::Reply::empty(404));
        ActivityIcon broken(images(), url("/game.png"), 24, 6, Glyph{0xE338}, Qt::white);
        // While the answer is still out the icon stays empty. The glyph comes only after the
        // failure, so it never flashes up before a picture that does load.
        QCOMPARE(broken.shows(), ActivityIcon::Shows::nothing);
        QTRY_COMPARE(broken.shows(), ActivityIcon::Shows::glyph);
    }

    void shieldsCountWhileOnScreen()
    {
        auto &holders = ActivityShield::holders();
        // The counter is shared by the whole process, so the test compares with its value at the
        // start and not with zero.
        const int before = holders.value();
        {
            // Removed before its first frame: never counted.
            auto *early = new ActivityShield(new QWidget);
            early->setAttribute(Qt::WA_DontShowOnScreen);
            early->show();
            // Deleted before the event loop runs, so the count that waits for the first frame must
            // be dropped along with the shield.
            delete early;
            QApplication::processEvents();
            QCOMPARE(holders.value(), before);
        }
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        auto *layout = new QHBoxLayout(&host);
        auto *a = new ActivityShield(new QWidget);
        auto *b = new ActivityShield(new QWidget);
        layout->addWidget(a);
        layout->addWidget(b);
        host.resize(100, 40);
        host.show();
        // Draws at once, since shields are counted by their first frame and not by being created
        // or shown.
        host.repaint();
        QTRY_COMPARE(holders.value(), before + 2);
        delete a;
        delete b;
        // The count goes down later than the deletion. A shield removed and put back within one
        // frame would otherwise make the counter drop and rise again.
        QCOMPARE(holders.value(), before + 2); // lowered after the next frame
        QTRY_COMPARE(holders.value(), before);
    }

    void screens()
    {
        m_peer.route("GET", "/face.png", pngReply(QColor(0xFF5C6BC0)));
        // In memory before the shots, so the picture is on the first frame.
        QVERIFY(!testsupport::await(testsupport::imageCache(m_fx->app()).load(QUrl(url("/face.png")))).isNull());
        // The function builds the whole row anew whenever it is called and returns it without a
        // parent.
        testsupport::saveScreens(QStringLiteral("avatar-gallery"), [this] {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            UserAvatarSpec s = spec(QStringLiteral("alice"), 24);
            layout->addWidget(new UserAvatar(images(), s, nullptr, &m_fx->session()));
            s.avatarUrl = url("/face.png");
            s.status = QStringLiteral("online");
            layout->addWidget(new UserAvatar(images(), s, nullptr, &m_fx->session()));
            // A new spec, not a change to the old one: the picture's URL must not carry over,
            // since this avatar shows the "?" of an empty name.
            s = spec(QString(), 24);
            s.status = QStringLiteral("offline");
            layout->addWidget(new UserAvatar(images(), s, nullptr, &m_fx->session()));
            for (const char *status : {"online", "busy", "away"}) {
                UserAvatarSpec t = spec(QString::fromLatin1(status), 24);
                t.status = QString::fromLatin1(status);
                layout->addWidget(new UserAvatar(images(), t, nullptr, &m_fx->session()));
            }
            UserAvatarSpec h = spec(QStringLiteral("Knight"), 32);
            h.hatId = QStringLiteral("viking");
            h.weaponId = QStringLiteral("sword");
            h.status = QStringLiteral("online");
            // The only avatar in the row with a glow around its ring, next to a hat, a weapon and
            // a dot, so overlaps between all of them can be seen.
            h.ring = AvatarRing{AppColors::primary(), 3, AppDecorations::glowPrimary()};
            layout->addWidget(new UserAvatar(images(), h, nullptr, &m_fx->session()));
            UserAvatarSpec f = spec(QStringLiteral("Wizard"), 32);
            f.hatId = QStringLiteral("wizard");
            f.hatTint = HatTint{QColor(0xFF7E57C2), QColor(0xFFFFD54F)};
            f.fitCosmetics = true;
            f.status = QStringLiteral("busy");
            layout->addWidget(new UserAvatar(images(), f, nullptr, &m_fx->session()));
            UserAvatarSpec c = spec(QStringLiteral("Queen"), 32);
            c.hatId = QStringLiteral("halo");
            c.hatGlow = true;
            c.weaponId = QStringLiteral("crystal_staff");
            layout->addWidget(new UserAvatar(images(), c, nullptr, &m_fx->session()));
            return row;
        });
        testsupport::saveScreens(QStringLiteral("avatar-hats"), [this] {
            auto *grid = new QWidget;
            auto *layout = new QGridLayout(grid);
            layout->setSpacing(18);
            int i = 0;
            // Goes through the catalogue itself, so a hat added there appears in the picture
            // without a change here.
            for (const QString &id : cosmetics::catalogIds(cosmetics::CatalogKind::hat)) {
                UserAvatarSpec s = spec(id, 22);
                s.hatId = id;
                s.fitCosmetics = true;
                layout->addWidget(new UserAvatar(images(), s, nullptr, &m_fx->session()), i / 9, i % 9);
                ++i;
            }
            for (const QString &id : cosmetics::catalogIds(cosmetics::CatalogKind::weapon)) {
                UserAvatarSpec s = spec(id, 22);
                s.weaponId = id;
                s.fitCosmetics = true;
                // i runs on from the hats, and the extra row keeps weapons off the last row of
                // hats. With 20 hats the last one is in row 19 / 9 = 2 and the first weapon in row
                // 20 / 9 + 1 = 3, column 2.
                layout->addWidget(new UserAvatar(images(), s, nullptr, &m_fx->session()), i / 9 + 1, i % 9);
                ++i;
            }
            return grid;
        });
        testsupport::saveScreens(QStringLiteral("badges"), [this] {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->addWidget(new BotBadge);
            layout->addWidget(new GuestBadge);
            layout->addWidget(new SparkIcon(16));
            layout->addWidget(new SparkIcon(40));
            layout->addWidget(::iconOrSpark(glyphs::settings, AppColors::onSurface(), 24));
            layout->addWidget(new ActivityIcon(images(), std::nullopt, 24, 6, Glyph{0xE338}, AppColors::onSurface()));
            for (const char *status : {"online", "busy", "away", "offline", "dnd"})
                layout->addWidget(new StatusIndicator(QString::fromLatin1(status), 16));
            return row;
        });
    }
};

VEBRIN_TEST(TestAvatarControls)
#include "test_avatar_controls.moc"
