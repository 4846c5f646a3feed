/*
 * Checks the theme in two stages: that buildAppTheme derives the right record from a palette, and
 * that VebrinStyle paints widgets according to that record. Tests of the first kind compare fields
 * of the AppTheme directly. Those of the second kind send a widget through paintWith, which
 * renders it offscreen over the palette's background, and then sample single pixels at places
 * chosen to lie clear of labels, knobs and edges. A widget does not own the style set on it, so
 * the tests declare the style before the widget, which is then destroyed first.
 */
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/desktop/compositing.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/style_roles.h"
#include "kit/theme/vebrin_style.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "test_registry.h"

using colors::argb;

namespace {

// Each theme type adds two neighbouring entries, its default palette and the one with the flag
// set. sameInputSameRecord relies on this order when it compares entries 0 and 1.
QList<ThemePalette> allPalettes()
{
    QList<ThemePalette> out;
    for (AppThemeType type : kAllThemeTypes)
        out << paletteFor(type) << paletteFor(type, true);
    return out;
}

// Paints `widget` with `style` and the theme of `palette` into an image of its size.
QImage paintWith(QWidget *widget, VebrinStyle *style, const ThemePalette &palette)
{
    auto theme = std::make_shared<const AppTheme>(buildAppTheme(palette));
    // The theme goes in before the style is attached, because attaching and polishing already run
    // the style's code.
    style->setTheme(theme);
    widget->setStyle(style);
    widget->setPalette(theme->qpalette);
    widget->ensurePolished();
    // The size only ever grows: a button resized to 120 by 52 keeps at least that size, and a
    // scroll bar made 200 high stays so when it is painted again.
    widget->resize(widget->sizeHint().expandedTo(widget->size()));
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.background);
    // DrawChildren without DrawWindowBackground leaves the pixels that the widget does not paint
    // in the background filled in above. The checks for rounded corners and missing fills depend
    // on this.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Compares each channel on its own and ignores alpha. With the default tolerance a red of 0x20
// matches 0x23 but not 0x24, which leaves room for rounding in blending.
bool nearThemeBuilder(QRgb a, QColor b, int tolerance = 3)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

QString rgbThemeBuilder(QRgb c)
{
    // fromRgba keeps the alpha of the pixel, which the QColor constructor for a QRgb would replace
    // with opaque.
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

} // namespace

class TestThemeBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
private Q_SLOTS:
    // Without a compositor the transparent parts of a window are drawn black: menus then stay
    // opaque with square corners; with one they are translucent with rounded corners.
    void menusFollowTheCompositor_data()
    {
        QTest::addColumn<bool>("compositing");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }
    void menusFollowTheCompositor()
    {
        QFETCH(bool, compositing);
        desktop::setCompositingForTesting(compositing);
        // The override is global. The guard lifts it even when a failed QVERIFY leaves the
        // function early, so later tests do not inherit it.
        const auto restore = qScopeGuard([] { desktop::setCompositingForTesting(std::nullopt); });
        VebrinStyle style;
        const ThemePalette palette = paletteFor(AppThemeType::black);
        const auto theme = std::make_shared<const AppTheme>(buildAppTheme(palette));
        // With a smaller radius the corner pixel might be covered even by a rounded box, and the
        // sample at (0, 0) would prove nothing.
        QVERIFY(theme->popupMenu.radius >= 2);
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.addAction(QStringLiteral("Paste"));
        const QImage image = paintWith(&menu, &style, palette);
        QCOMPARE(menu.testAttribute(Qt::WA_TranslucentBackground), compositing);
        // The very corner: left out of a rounded box (the background shows), painted by a square one.
        const QRgb corner = image.pixel(0, 0);
        // If the menu's fill looked like the background, the corner would match in both rows, so
        // the two have to differ first.
        QVERIFY(!nearThemeBuilder(theme->popupMenu.fill.rgb(), palette.background));
        // With a compositor the corner must match the background, without one it must not;
        // comparing the two booleans covers both rows.
        QCOMPARE(nearThemeBuilder(corner, palette.background), compositing);
        // Puts the menu back on the application's style while the local one still exists.
        menu.setStyle(nullptr);
    }

    void sameInputSameRecord()
    {
        const QList<ThemePalette> palettes = allPalettes();
        // Two separate builds from one palette must be equal in every field the comparison covers,
        // so nothing in the record may depend on when or how often it is built.
        for (const ThemePalette &p : palettes)
            QVERIFY(buildAppTheme(p) == buildAppTheme(p));
        // The same theme type in its two variants; an equality that ignored the colours would pass
        // the loop above but fail here.
        QVERIFY(!(buildAppTheme(palettes[0]) == buildAppTheme(palettes[1])));
    }

    void typeScale()
    {
        const AppTheme t = buildAppTheme(paletteFor(AppThemeType::black));
        QCOMPARE(t.text(TextStyle::displayLarge).weight, 900);
        QCOMPARE(t.text(TextStyle::displayLarge).letterSpacing, -1.5);
        QCOMPARE(t.text(TextStyle::headlineSmall).letterSpacing, -0.5);
        QCOMPARE(t.text(TextStyle::titleLarge).weight, 900);
        QCOMPARE(t.text(TextStyle::titleMedium).weight, 600);
        QCOMPARE(t.text(TextStyle::labelLarge).weight, 600);
        QCOMPARE(t.text(TextStyle::bodyMedium).weight, 400);
        const QFont f = t.font(TextStyle::headlineLarge);
        // The order matters: Qt takes a glyph from the second family when the first does not have
        // it.
        QCOMPARE(f.families(), (QStringList{"Inter", "Noto Sans Arabic"}));
        QCOMPARE(f.weight(), QFont::Black);
        QCOMPARE(t.buttonLabel.size, 15.0);
        QCOMPARE(t.buttonLabel.weight, 800);
        QCOMPARE(t.dialog.title.size, 24.0);
        QCOMPARE(t.dialog.title.lineHeight, 1.15);
    }

    void lightAndDarkDifferences_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void lightAndDarkDifferences()
    {
        QFETCH(bool, light);
        const ThemePalette p = paletteFor(AppThemeType::miami, light);
        const AppTheme t = buildAppTheme(p);
        const QColor ink = light ? argb(0xFF1E1F22) : argb(0xFFFFFFFF);
        const QColor white = argb(0xFFFFFFFF);

        // The alpha byte carries the difference: 0x24 is 36 of 255, about 14 %, on light palettes,
        // and 0x59 is 89 of 255, about 35 %, on dark ones.
        QCOMPARE(t.tooltip.shadow.color, argb(light ? 0x24000000 : 0x59000000));
        QCOMPARE(t.tooltip.shadow.offset, QPointF(0, 4));
        QCOMPARE(t.tooltip.shadow.blurRadius, 12.0);
        QCOMPARE(t.tooltip.waitMs, 500);
        // Chip labels: white when selected on light palettes, ink otherwise.
        QCOMPARE(t.chip.selectedLabelColor, light ? white : ink);
        QCOMPARE(t.chip.labelColor, ink);
        QVERIFY(!t.chip.selectedBorder);
        QCOMPARE(t.chip.border->color, p.divider);
        // A disabled switch has the card-coloured track whether on or off.
        QCOMPARE(t.switchStyle.track(true, false), p.cardBackground);
        QCOMPARE(t.switchStyle.track(false, false), p.cardBackground);
        QCOMPARE(t.switchStyle.track(true, true), p.primary);
        // A switch that is on has a fully transparent outline, so only its track colour shows.
        QCOMPARE(t.switchStyle.outline(true).alpha(), 0);
        QCOMPARE(t.switchStyle.thumb(true), white);

        QCOMPARE(t.colorScheme.surface, p.panelBackground);
        QCOMPARE(t.colorScheme.error, argb(light ? 0xFFB00020 : 0xFFCF6679));
        QCOMPARE(t.colorScheme.surfaceContainerHighest, light ? p.inputFill : p.cardBackground);
        QCOMPARE(t.colorScheme.background, light ? white : argb(0xFF121212));
        QCOMPARE(t.listRow.selectedFill, colors::withAlpha(p.primary, light ? 0.12 : 0.2));
        QCOMPARE(t.input.hintColor, argb(light ? 0xFF6B6E76 : 0xFF8B8B96));
        QCOMPARE(t.input.focusedBorder, (BorderSide{p.primary, 1.5}));
        QCOMPARE(t.outlinedButton.border->color, colors::mix(p.divider, ink, 0.12));
        QCOMPARE(t.checkBox.border, (BorderSide{colors::mix(p.divider, ink, 0.3), 1.5}));
        // The action colour is optional and set only on light palettes; on dark ones the field
        // must stay empty.
        QCOMPARE(t.snackBar.actionColor.has_value(), light);
        QCOMPARE(t.elevatedButton.ledge, AppDecorations::ledge(p.primaryDark));
        QCOMPARE(t.elevatedButton.minimumSize, QSize(64, 48));
        QCOMPARE(t.elevatedButton.padding, QMargins(20, 12, 20, 12));
        QCOMPARE(t.outlinedButton.padding, QMargins(18, 12, 18, 12));

        QVERIFY(t.petGameChips.has_value());
        QCOMPARE(t.petChips().selectedBorder, (BorderSide{p.primaryLight, 1}));
        QCOMPARE(t.petChips().selectedFill, colors::withAlpha(p.primary, 0.2));
        QCOMPARE(t.petChips().padding, QMargins(14, 12, 14, 12));
        // Without the extension the ordinary chip style stands in.
        AppTheme bare = t;
        // Only the copy loses its extension; t keeps its own, so its chip style can serve as the
        // expected value below.
        bare.petGameChips.reset();
        QCOMPARE(bare.petChips().fill, t.chip.fill);
        QCOMPARE(bare.petChips().selectedFill, t.chip.selectedFill);

        // The QPalette has to agree with the record, as paintWith hands it to the widget and code
        // that knows nothing of AppTheme reads its colours from there.
        QCOMPARE(t.qpalette.color(QPalette::Window), p.background);
        QCOMPARE(t.qpalette.color(QPalette::Base), p.cardBackground);
        QCOMPARE(t.qpalette.color(QPalette::Highlight), p.primary);
        QCOMPARE(t.qpalette.color(QPalette::Text), ink);
    }

    // The elevated button stands on a 4-px lip in primaryDark darkened 30 %; disabled, it has none.
    void elevatedButtonLedge()
    {
        const ThemePalette p = paletteFor(AppThemeType::blue);
        VebrinStyle styleObject;
        VebrinStyle *style = &styleObject;
        QPushButton button(QStringLiteral("Go"));
        button.resize(120, 52);
        const QColor ledge = AppDecorations::ledgeColor(p.primaryDark);

        QImage enabled = paintWith(&button, style, p);
        // The rows sampled below assume this height: the 4-px lip covers rows 48 to 51, so row 50
        // lies inside it and row 10 on the face. A size hint taller than 52 would shift them.
        QCOMPARE(enabled.height(), 52);
        const int x = enabled.width() / 2;
        QVERIFY2(nearThemeBuilder(enabled.pixel(x, 50), ledge), qPrintable(rgbThemeBuilder(enabled.pixel(x, 50))));
        QVERIFY2(nearThemeBuilder(enabled.pixel(x, 10), p.primary), qPrintable(rgbThemeBuilder(enabled.pixel(x, 10))));

        button.setEnabled(false);
        QImage disabled = paintWith(&button, style, p);
        // Without the lip, row 50 shows what lies behind the button.
        QVERIFY2(nearThemeBuilder(disabled.pixel(x, 50), p.background), qPrintable(rgbThemeBuilder(disabled.pixel(x, 50))));
        QVERIFY(!nearThemeBuilder(disabled.pixel(x, 10), p.primary));

        button.setEnabled(true);
        // Painted a third time to show that nothing of the disabled look stays behind in the style
        // or the button.
        QImage again = paintWith(&button, style, p);
        QVERIFY(nearThemeBuilder(again.pixel(x, 50), ledge));

        // A text button has no ledge and no fill.
        setButtonVariant(&button, ButtonVariant::text);
        QImage text = paintWith(&button, style, p);
        // Sampled near the bottom edge, where a ledge would be, and near the left edge, where a
        // fill would show but the centred label does not reach.
        QVERIFY(nearThemeBuilder(text.pixel(x, text.height() - 2), p.background));
        QVERIFY(nearThemeBuilder(text.pixel(4, text.height() / 2), p.background));
    }

    // A scroll bar is thin, has no arrow buttons (the thumb runs from end to end) and is drawn in
    // the theme's colours: a thumb of its ink on no track of its own.
    void scrollBarsAreThemed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void scrollBarsAreThemed()
    {
        QFETCH(bool, dark);
        const ThemePalette p = paletteFor(AppThemeType::blue, dark);
        const AppTheme theme = buildAppTheme(p);
        VebrinStyle style;
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 300);
        bar.setPageStep(100);
        // The first painting is there to attach the style and its theme; only after it does
        // sizeHint() give the themed width.
        QImage image = paintWith(&bar, &style, p);
        QVERIFY2(bar.sizeHint().width() <= 10, qPrintable(QString::number(bar.sizeHint().width())));
        bar.resize(bar.sizeHint().width(), 200);
        QStyleOptionSlider option;
        // initFrom fills in only the general widget state. The slider fields follow by hand, as
        // QScrollBar's own initStyleOption is protected.
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.rect = bar.rect();
        for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(style.subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
        // Moves the thumb in the option only. The bar keeps its value 0, so in the painting
        // further down the thumb is at the top.
        const auto thumbAt = [&](int value) {
            option.sliderPosition = option.sliderValue = value;
            return style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        };
        QCOMPARE(thumbAt(0).top(), 0);
        // The thumb is 200 * 100 / (300 + 100) = 50 high, which leaves 150 to travel. At 300 its
        // top is at 150 and its bottom at 199, since QRect::bottom() is top + height - 1.
        QCOMPARE(thumbAt(300).bottom(), 199);
        QCOMPARE(thumbAt(0).height(), 50); // a quarter of the bar shows a quarter of the range

        image = paintWith(&bar, &style, p);
        const int x = image.width() / 2;
        const QColor ink = theme.ink;
        const qreal a = 0.28;
        // The colour expected where ink at 28 % lies over the background, worked out per channel:
        // full ink over a channel of 0 gives 0.28, about 71 of 255.
        const QColor thumb = QColor::fromRgbF(ink.redF() * a + p.background.redF() * (1 - a),
                                              ink.greenF() * a + p.background.greenF() * (1 - a),
                                              ink.blueF() * a + p.background.blueF() * (1 - a));
        QVERIFY2(near(image.pixel(x, 25), thumb, 4), qPrintable(rgb(image.pixel(x, 25)) + " " + thumb.name()));
        QVERIFY2(near(image.pixel(x, 150), p.background), qPrintable(rgb(image.pixel(x, 150))));
        QVERIFY2(near(image.pixel(x, 198), p.background), qPrintable(rgb(image.pixel(x, 198))));
    }

    void disabledSwitchTrack_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void disabledSwitchTrack()
    {
        QFETCH(bool, checked);
        const ThemePalette p = paletteFor(AppThemeType::gold, true);
        VebrinStyle styleObject;
        VebrinStyle *style = &styleObject;
        QCheckBox box;
        setSwitchLook(&box);
        box.setChecked(checked);
        box.setEnabled(false);
        QImage image = paintWith(&box, style, p);
        // Sample the track away from the knob: the end the knob is not at.
        const int y = image.height() / 2;
        // When on, the knob is at the right and 6 is free; when off, it is at the left and 30 is
        // free.
        const int x = checked ? 6 : 30;
        QVERIFY2(nearThemeBuilder(image.pixel(x, y), p.cardBackground), qPrintable(rgbThemeBuilder(image.pixel(x, y))));

        box.setEnabled(true);
        image = paintWith(&box, style, p);
        // The same pixel after enabling. Off, the track keeps the card colour, so only the "on"
        // row shows the difference between enabled and disabled.
        QVERIFY(nearThemeBuilder(image.pixel(x, y), checked ? p.primary : p.cardBackground));
    }

    void chipColoursFollowSelection()
    {
        const ThemePalette p = paletteFor(AppThemeType::pink, true);
        VebrinStyle styleObject;
        VebrinStyle *style = &styleObject;
        QPushButton chip(QStringLiteral("Chip"));
        setButtonVariant(&chip, ButtonVariant::chip);
        QImage off = paintWith(&chip, style, p);
        // Far enough in to be inside the pill at half its height, yet left of the label.
        const QPoint middleLeft(8, off.height() / 2);
        QVERIFY2(nearThemeBuilder(off.pixel(middleLeft), p.cardBackground), qPrintable(rgbThemeBuilder(off.pixel(middleLeft))));
        // setChecked has no effect on a button that is not checkable, so the chip variant set
        // above must have made it so.
        chip.setChecked(true);
        QImage on = paintWith(&chip, style, p);
        QVERIFY2(nearThemeBuilder(on.pixel(middleLeft), p.primary), qPrintable(rgbThemeBuilder(on.pixel(middleLeft))));
        // Pill shape: the corner stays the window's.
        QVERIFY(nearThemeBuilder(on.pixel(0, 0), p.background));
    }
};

VEBRIN_TEST(TestThemeBuilder)

#include "theme_builder_test.moc"
