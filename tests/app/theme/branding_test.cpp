/*
 * Renders the logo and the brightness cards to images and compares single pixels with the palettes
 * they were given. The logo is followed from its SVG text through the rendered pixmap to the
 * widget that tracks a ThemeState. The cards draw their previews from two palettes passed in, but
 * take their border from the process-wide AppColors, which are reset around each card case. The
 * sample points are fixed coordinates in the artwork and the card layout, so a change to either
 * means moving them.
 */
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "kit/theme/app_logo.h"
#include "kit/theme/brightness_mode_card.h"
#include "await.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"
#include "core/theme/color_math.h"
#include "core/theme/theme_state.h"
#include "test_context.h"
#include "test_registry.h"
#include "theme_store.h"

using colors::argb;
using testsupport::await;

namespace {

// Ignores alpha, so transparency needs a check of its own, as for the plate corner below.
bool nearBranding(QRgb a, QColor b, int tolerance = 3)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Keeps alpha in the text, so a failure message shows when the sampled pixel was transparent.
QString rgbBranding(QRgb c)
{
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

// Works on widgets that were never shown, provided they have their size. Callers index the image
// in widget coordinates, which match its pixels at a device pixel ratio of 1.
QImage grabImage(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestAppLogo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))));
    }

    void svgCarriesTheThreeFills()
    {
        // The second colour is half transparent on purpose, to show what happens to alpha.
        const QByteArray svg = vebrinLogoSvg(argb(0xFF101820), argb(0x80E91E8C), argb(0xFF0ABCEA));
        QVERIFY(svg.contains("fill=\"#101820\""));
        QVERIFY(svg.contains("fill=\"#e91e8c\"")); // alpha dropped
        QVERIFY(svg.contains("fill=\"#0abcea\""));
        // A remaining "{{" would be a placeholder that got no colour.
        QVERIFY(!svg.contains("{{"));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        // The render tests express their sample points in the units of this 512 by 512 box.
        QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 512, 512));
    }

    void rendersPlateMarkAndSpark()
    {
        const ThemePalette p = paletteFor(AppThemeType::miami);
        // At 512 px one image pixel equals one SVG unit, so the points below can be read straight
        // off the drawing.
        const QImage image = renderLogo(p, 512).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(image.pixel(4, 4)), 0); // rounded plate corner
        // The plate colour is derived by logoPlateFor(), while the other two fills are palette
        // roles taken as they are.
        QVERIFY2(nearBranding(image.pixel(40, 256), logoPlateFor(p)), qPrintable(rgbBranding(image.pixel(40, 256))));
        QVERIFY2(nearBranding(image.pixel(150, 140), p.primary), qPrintable(rgbBranding(image.pixel(150, 140))));
        // This point and the next, 102 units further down, must both carry the secondary colour.
        QVERIFY2(nearBranding(image.pixel(372, 118), p.secondary), qPrintable(rgbBranding(image.pixel(372, 118))));
        QVERIFY2(nearBranding(image.pixel(372, 220), p.secondary), qPrintable(rgbBranding(image.pixel(372, 220))));
    }

    void followsTheThemeInItsDarkColours()
    {
        ThemeState state(testsupport::themeStore(testsupport::app()));
        AppLogo logo(48, state);
        QCOMPARE(logo.sizeHint(), QSize(48, 48));
        QVERIFY(logo.effectivePalette() == paletteFor(AppThemeType::black));
        await(state.brightness().setMode(AppBrightnessMode::light));
        QVERIFY(logo.effectivePalette() == paletteFor(AppThemeType::black)); // same in light mode
        await(state.theme().setTheme(AppThemeType::gold));
        QVERIFY(logo.effectivePalette() == paletteFor(AppThemeType::gold));
        const QImage image = grabImage(&logo);
        // The mark's point (150, 140) scaled to 48 px: 150 * 48 / 512 = 14.06 and 140 * 48 / 512 =
        // 13.1, so pixel (14, 13). One pixel now covers over ten units and edges blend into it,
        // hence the wider tolerance of 12.
        QVERIFY2(
            nearBranding(image.pixel(int(150 * 48 / 512.0), int(140 * 48 / 512.0)), paletteFor(AppThemeType::gold).primary, 12),
            qPrintable(rgbBranding(image.pixel(14, 13))));

        // A given palette wins over the theme.
        AppLogo preview(56, state, paletteFor(AppThemeType::blue, true));
        // The light palette comes back as given; the rule of dark colours applies only when the
        // logo follows the theme.
        QVERIFY(preview.effectivePalette() == paletteFor(AppThemeType::blue, true));
    }
};

// The previews use pink, blue or gold, while the border is compared with AppColors. The two
// sources are independent, so a card can show a theme that is not the one in force.
class TestBrightnessModeCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppColors::resetForTesting(); }
    void cleanup() { AppColors::resetForTesting(); }

    void systemCardSplitsAlongTheDiagonal()
    {
        const ThemePalette light = paletteFor(AppThemeType::pink, true);
        const ThemePalette dark = paletteFor(AppThemeType::pink);
        BrightnessModeCard card(AppBrightnessMode::system, light, dark, QStringLiteral("Match device"), true);
        // No layout sizes an unshown card, so it has to be given its size before the grab.
        card.resize(card.sizeHint());
        QCOMPARE(card.width(), 132);
        const QImage image = grabImage(&card);
        // The preview's content box: inside a 2-px border and 2-px padding.
        const QRectF inner = QRectF(card.previewRect()).adjusted(4, 4, -4, -4);
        // Turns fractions of the content box into a pixel. A point is above the diagonal when fx +
        // fy is below 1: (0.6, 0.05) gives 0.65 and is light, (0.9, 0.95) gives 1.85 and is dark.
        // (0.1, 0.95) gives 1.05, only just on the dark side, so there is little room to move it.
        const auto at = [&](qreal fx, qreal fy) {
            return image.pixel(int(inner.left() + fx * inner.width()), int(inner.top() + fy * inner.height()));
        };
        // Above the diagonal from top-right to bottom-left: the light miniature's chat area.
        QVERIFY2(nearBranding(at(0.6, 0.05), light.background), qPrintable(rgbBranding(at(0.6, 0.05))));
        // Below it: the dark one's.
        QVERIFY2(nearBranding(at(0.9, 0.95), dark.background), qPrintable(rgbBranding(at(0.9, 0.95))));
        // The dark rail at the bottom-left, the light rail at the top-left.
        QVERIFY2(nearBranding(at(0.1, 0.95), dark.deepBackground), qPrintable(rgbBranding(at(0.1, 0.95))));
        QVERIFY2(nearBranding(at(0.1, 0.05), light.deepBackground), qPrintable(rgbBranding(at(0.1, 0.05))));
        // Selected: the border in the primary of the palette in force.
        QVERIFY2(nearBranding(image.pixel(66, 1), AppColors::primary()), qPrintable(rgbBranding(image.pixel(66, 1))));
    }

    void singleModeCardsAndSelection()
    {
        const ThemePalette light = paletteFor(AppThemeType::blue, true);
        const ThemePalette dark = paletteFor(AppThemeType::blue);
        BrightnessModeCard card(AppBrightnessMode::dark, light, dark, QStringLiteral("Dark"), false);
        card.resize(card.sizeHint());
        QImage image = grabImage(&card);
        QVERIFY(nearBranding(image.pixel(120, 10), dark.background));
        // x = 66 is the middle of the 132 px width and y = 1 lies within the 2-px border.
        // Unselected, the border has the divider colour.
        QVERIFY(nearBranding(image.pixel(66, 1), AppColors::divider()));
        QCOMPARE(card.accessibleName(), QStringLiteral("Dark"));
        QVERIFY(card.isCheckable());

        // A tap reports; what is selected stays the owner's decision.
        QSignalSpy clicked(&card, &QAbstractButton::clicked);
        // The grabs above work on a hidden card; the simulated click goes to an exposed window.
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(clicked.count(), 1);
        // The card is checkable, yet a click leaves isSelected() false. Only setSelected() changes
        // it.
        QVERIFY(!card.isSelected());
        card.setSelected(true);
        // Each retry grabs the card again, so a border that changes with a delay is still caught.
        QTRY_VERIFY(nearBranding(grabImage(&card).pixel(66, 1), AppColors::primary()));

        BrightnessModeCard lightCard(AppBrightnessMode::light, light, dark, QStringLiteral("Light"), false);
        lightCard.resize(lightCard.sizeHint());
        QVERIFY(nearBranding(grabImage(&lightCard).pixel(120, 20), light.background));
    }

    void labelIsElidedOnOneLine()
    {
        const ThemePalette p = paletteFor(AppThemeType::gold);
        BrightnessModeCard card(AppBrightnessMode::light, paletteFor(AppThemeType::gold, true), p,
                                QStringLiteral("A very long label that cannot fit on a card this narrow"), false);
        // The same width as with a short label: the text does not widen the card.
        QCOMPARE(card.sizeHint().width(), 132);
        // The limit is 122 px, so a long label cannot make the card grow by wrapping onto further
        // lines.
        QVERIFY(card.sizeHint().height() < 84 + 8 + 30);
    }

    void triangleClip()
    {
        // The triangle has its corners at (0, 0), (100, 0) and (0, 50), so a point is inside when
        // x / 100 + y / 50 is below 1. (80, 5) gives 0.9 and is in; (60, 30) gives 1.2 and is out,
        // although it is near the centre.
        const QPainterPath t = upperLeftTriangle(QSizeF(100, 50));
        QVERIFY(t.contains(QPointF(10, 10)));
        QVERIFY(t.contains(QPointF(80, 5)));
        QVERIFY(!t.contains(QPointF(90, 45)));
        QVERIFY(!t.contains(QPointF(60, 30)));
    }
};

VEBRIN_TEST(TestAppLogo)
VEBRIN_TEST(TestBrightnessModeCard)

#include "branding_test.moc"
