/*
 * Checks the colours and decorations derived from the current palette, in dark and light themes.
 * AppColors holds one shared palette: a test sets it and then reads colours through static
 * functions, so it is reset before each test and after the last. Text colours are solved for
 * contrast against the palette's grounds and cached until the palette changes. The helpers measure
 * the worst contrast, list the built-in palettes and name one for a failure message.
 * AppDecorations builds its gradients and borders from the same palette, so it must be set before
 * they are read.
 */
#include <QtTest>

#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"
#include "test_registry.h"

using colors::argb;

namespace {

// Text has to be readable on every ground it may sit on, so the lowest ratio counts. The search
// starts at 21, the contrast of black on white and the highest there is; an empty list therefore
// returns 21.
double worstContrast(const QColor &c, const QList<QColor> &grounds)
{
    double worst = 21;
    for (const QColor &g : grounds)
        worst = std::min(worst, contrastRatio(c, g));
    return worst;
}

// Each theme gives its dark palette, then its light one.
QList<ThemePalette> allPalettes()
{
    QList<ThemePalette> out;
    for (AppThemeType type : kAllThemeTypes)
        out << paletteFor(type) << paletteFor(type, true);
    return out;
}

// A palette doesn't carry its theme here, so the name is found by comparing it with every built-in
// one; the first equal palette wins.
QString describe(const ThemePalette &p)
{
    for (AppThemeType type : kAllThemeTypes)
        for (bool light : {false, true})
            if (paletteFor(type, light) == p)
                return themeName(type) + (light ? QStringLiteral(" light") : QStringLiteral(" dark"));
    return QStringLiteral("custom");
}

} // namespace

class TestAppColors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppColors::resetForTesting(); }
    void cleanupTestCase() { AppColors::resetForTesting(); }

    // init has just reset the state, so this pins what a reset leaves behind.
    void startsWithDarkBlack()
    {
        QVERIFY(AppColors::palette() == paletteFor(AppThemeType::black));
        QVERIFY(!AppColors::isLight());
        QCOMPARE(AppColors::primary(), argb(0xFF8445EE));
    }

    // Dark ink on a light theme looks weaker at the same alpha, so light palettes use stronger
    // steps: 70 becomes 0.82, and a free alpha is raised from 0.2 up (0.2 to 0.26, 0.9 to 1) but
    // kept at 0.19. Dark palettes use the alpha as given.
    void inkSteps()
    {
        AppColors::setPalette(paletteFor(AppThemeType::blue, true));
        QCOMPARE(AppColors::onSurface(), argb(0xFF1E1F22));
        QCOMPARE(AppColors::onSurface70().alpha(), qRound(0.82 * 255));
        QCOMPARE(AppColors::onSurfaceAlpha(0.19).alpha(), qRound(0.19 * 255));
        QCOMPARE(AppColors::onSurfaceAlpha(0.2).alpha(), qRound(0.26 * 255));
        QCOMPARE(AppColors::onSurfaceAlpha(0.9).alpha(), 255);
        // Only the alpha changes with the step; the ink colour itself stays the same.
        QCOMPARE(colors::opaque(AppColors::onSurfaceAlpha(0.5)), argb(0xFF1E1F22));

        AppColors::setPalette(paletteFor(AppThemeType::blue));
        // 0xB3 is 179, which is 0.7 x 255 rounded, and 0x1A is 26, for 0.1.
        QCOMPARE(AppColors::onSurface70(), argb(0xB3FFFFFF));
        QCOMPARE(AppColors::onSurface10(), argb(0x1AFFFFFF));
        QCOMPARE(AppColors::onSurfaceAlpha(0.9).alpha(), qRound(0.9 * 255));
    }

    void readableIsOpaqueAndMovesOneWay()
    {
        // Translucent input: opaque result, even when it already meets the ratio.
        QCOMPARE(AppColors::readable(argb(0x80FFFFFF), 1.0).alpha(), 255);

        AppColors::setPalette(paletteFor(AppThemeType::black));
        const QColor darkSecondary = AppColors::textSecondary();
        // On a dark theme the solver may only lighten the starting grey, and below on a light one
        // only darken it, away from the grounds in both cases.
        QVERIFY(colors::toHsl(darkSecondary).lightness >= colors::toHsl(argb(0xFF9E9E9E)).lightness);
        QVERIFY(worstContrast(darkSecondary, AppColors::textGrounds()) >= 4.5);

        AppColors::setPalette(paletteFor(AppThemeType::black, true));
        const QColor lightSecondary = AppColors::textSecondary();
        // The small allowance covers the shift in lightness that tinting and rounding to 8 bit
        // channels can bring.
        QVERIFY(colors::toHsl(lightSecondary).lightness <= colors::toHsl(argb(0xFF5C5E66)).lightness + 0.005);
        QVERIFY(worstContrast(lightSecondary, AppColors::textGrounds()) >= 5.5);
        // Tinted with the primary's hue.
        QVERIFY(qAbs(colors::toHsl(lightSecondary).hue - colors::toHsl(AppColors::primary()).hue) < 5);
        QVERIFY(lightSecondary != darkSecondary);
    }

    // No pair of colours reaches a ratio of 25, since 21 is the maximum. The solver has to stop
    // near black on a light theme and near white on a dark one, and still return a colour.
    void unreachableRatioStopsAtTheEnd()
    {
        AppColors::setPalette(paletteFor(AppThemeType::gold, true));
        const QColor nearBlack = AppColors::readable(argb(0xFF808080), 25);
        QVERIFY(colors::toHsl(nearBlack).lightness < 0.01 + 1e-9);
        AppColors::setPalette(paletteFor(AppThemeType::gold));
        const QColor nearWhite = AppColors::readable(argb(0xFF808080), 25);
        QVERIFY(colors::toHsl(nearWhite).lightness > 0.99 - 1e-9);
    }

    void cacheFollowsThePalette()
    {
        AppColors::setPalette(paletteFor(AppThemeType::pink));
        AppColors::textSecondary();
        AppColors::textTertiary();
        // One entry for each of the two roles solved so far.
        QCOMPARE(AppColors::cachedSolveCount(), 2);
        AppColors::textSecondary();
        QCOMPARE(AppColors::cachedSolveCount(), 2);
        // Setting an equal palette keeps the cache.
        AppColors::setPalette(paletteFor(AppThemeType::pink));
        AppColors::textSecondary();
        QCOMPARE(AppColors::cachedSolveCount(), 2);
        // A new palette empties it on the next solve.
        AppColors::setPalette(paletteFor(AppThemeType::pink, true));
        AppColors::textSecondary();
        // The two entries of the dark palette are gone and only the new solve is left.
        QCOMPARE(AppColors::cachedSolveCount(), 1);
        // Different ground sets are different entries.
        AppColors::readable(argb(0xFF808080), 4.5, QList<QColor>{argb(0xFFFFFFFF)});
        AppColors::readable(argb(0xFF808080), 4.5, QList<QColor>{argb(0xFFEEEEEE)});
        AppColors::readable(argb(0xFF808080), 4.5);
        // The colour and the ratio are the same in all three calls, so only the grounds tell them
        // apart: 1 + 3 = 4.
        QCOMPARE(AppColors::cachedSolveCount(), 4);
    }

    // Every text role reaches its ratio against its grounds in all twelve built-in palettes.
    void textRolesMeetTheirRatios()
    {
        // The set includes a translucent colour, white and a near black, the cases where a role
        // colour is furthest from readable on one theme or the other.
        const QList<QColor> roleColours = {argb(0xFFF43F5E), argb(0x66EAB308), argb(0xFF94A3B8),
                                           argb(0xFF10B981), argb(0xFFFFFFFF), argb(0xFF202020)};
        // Failures are collected so that one run lists every palette and role that falls short,
        // not just the first.
        QStringList failures;
        for (const ThemePalette &p : allPalettes()) {
            AppColors::setPalette(p);
            const bool light = p.isLight();
            const QList<QColor> grounds = AppColors::textGrounds();
            const auto check = [&](const QString &role, const QColor &c, double ratio, const QList<QColor> &on) {
                const double got = worstContrast(c, on);
                if (got < ratio)
                    failures << QStringLiteral("%1 %2: %3 < %4").arg(describe(p), role).arg(got).arg(ratio);
            };
            // Light palettes are held to higher ratios than dark ones, which need 4.5 throughout.
            check(QStringLiteral("textSecondary"), AppColors::textSecondary(), light ? 5.5 : 4.5, grounds);
            check(QStringLiteral("textTertiary"), AppColors::textTertiary(), light ? 4.8 : 4.5, grounds);
            check(QStringLiteral("textSecondaryHigh"), AppColors::textSecondaryHigh(), light ? 7 : 4.5, grounds);
            check(QStringLiteral("textBright"), AppColors::textBright(), light ? 8 : 4.5, grounds);

            // The badge text sits on a tint of the primary colour, so it is measured against that
            // tint laid over each ground and not against the bare ground.
            QList<QColor> badge;
            for (const QColor &g : grounds)
                badge << colors::over(colors::withAlpha(p.primary, 0.18), g);
            check(QStringLiteral("guestBadgeText"), AppColors::guestBadgeText(), 4.5, badge);

            for (const QColor &role : roleColours) {
                const QColor solid = colors::opaque(role);
                // Role text also appears on chips tinted with its own colour, which lowers the
                // contrast. Three surfaces at two strengths, 0.15 and 0.3, add six grounds to the
                // usual ones.
                QList<QColor> on = grounds;
                for (const QColor &s : {p.panelBackground, p.background, p.cardBackground})
                    on << colors::over(colors::withAlpha(solid, 0.15), s)
                       << colors::over(colors::withAlpha(solid, 0.3), s);
                const QColor text = AppColors::roleText(role);
                QCOMPARE(text.alpha(), 255);
                check(QStringLiteral("roleText ") + colors::opaque(role).name(), text, 4.5, on);
                // On a dark theme the status colour is returned unchanged, alpha included, so no
                // ratio is checked there.
                if (light)
                    check(QStringLiteral("statusText ") + role.name(), AppColors::statusText(role), 4.5, grounds);
                else
                    QCOMPARE(AppColors::statusText(role), role);
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void fillsAndPairs()
    {
        AppColors::setPalette(paletteFor(AppThemeType::green));
        // A dark theme keeps white even on this pale fill; the light theme below switches to dark
        // ink for the same colour.
        QCOMPARE(AppColors::onFill(argb(0xFFF0F0F0)), argb(0xFFFFFFFF));
        // The first argument is for dark themes and the second for light ones. The two values only
        // need to differ.
        QCOMPARE(AppColors::pick(argb(1), argb(2)), argb(1));
        // A dark theme hovers with a solid surface, a light one with a 6 % veil of ink, which lets
        // the colour beneath show through.
        QCOMPARE(AppColors::hover(), AppColors::panelBackground());
        QCOMPARE(AppColors::selected(), colors::withAlpha(AppColors::secondary(), 0.12));
        QCOMPARE(AppColors::slab(), argb(0xFF424242));
        QCOMPARE(AppColors::petLilac(), colors::mix(AppColors::primaryLight(), argb(0xFFFFFFFF), 0.35));
        QCOMPARE(AppColors::danger(), argb(0xFFF44336));

        AppColors::setPalette(paletteFor(AppThemeType::green, true));
        QCOMPARE(AppColors::onFill(argb(0xFFF0F0F0)), argb(0xFF1E1F22));
        // The choice on a light theme depends on the fill: a deep one still takes white.
        QCOMPARE(AppColors::onFill(argb(0xFF047857)), argb(0xFFFFFFFF));
        QCOMPARE(AppColors::onFill(), argb(0xFFFFFFFF));
        QCOMPARE(AppColors::pick(argb(1), argb(2)), argb(2));
        QCOMPARE(AppColors::hover(), colors::withAlpha(argb(0xFF1E1F22), 0.06));
        QCOMPARE(AppColors::selectedBorder(), colors::withAlpha(AppColors::secondary(), 0.45));
        QCOMPARE(AppColors::slab(), AppColors::inputFill());
        QCOMPARE(AppColors::danger(), argb(0xFFB42318));
        QCOMPARE(AppColors::pillText(argb(0xFFEAB308)), AppColors::roleText(argb(0xFFEAB308)));
    }
};

class TestAppDecorations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppColors::resetForTesting(); }
    void cleanupTestCase() { AppColors::resetForTesting(); }

    // The argument runs from 0 to 1 and strengthens the wash: primary from 0.3 to 0.44, secondary
    // from 0.2 to 0.3, while the end point moves out to the corner. The tints are laid over the
    // deep background, so the stops are plain mixed colours.
    void voiceWashDark()
    {
        const ThemePalette p = paletteFor(AppThemeType::miami);
        AppColors::setPalette(p);
        GradientSpec at0 = AppDecorations::voiceWash(0);
        QCOMPARE(at0.colors.size(), 3);
        QCOMPARE(at0.colors[0], p.panelBackground);
        QCOMPARE(at0.colors[1], colors::over(colors::withAlpha(p.primary, 0.3), p.deepBackground));
        QCOMPARE(at0.colors[2], colors::over(colors::withAlpha(p.secondary, 0.2), p.deepBackground));
        QCOMPARE(at0.begin, QPointF(-1, -1));
        QCOMPARE(at0.end, QPointF(0.5, 1));

        GradientSpec at1 = AppDecorations::voiceWash(1);
        QCOMPARE(at1.colors[0], p.inputFill);
        QCOMPARE(at1.colors[1], colors::over(colors::withAlpha(p.primary, 0.44), p.deepBackground));
        QCOMPARE(at1.colors[2], colors::over(colors::withAlpha(p.secondary, 0.3), p.deepBackground));
        QCOMPARE(at1.end, QPointF(1, 1));
    }

    void voiceWashLight()
    {
        const ThemePalette p = paletteFor(AppThemeType::blue, true);
        AppColors::setPalette(p);
        GradientSpec wash = AppDecorations::voiceWash(1);
        QCOMPARE(wash.colors[0], argb(0xFFFFFFFF));
        // On a light theme the tints are 0.16 of the dark ones, over white: 0.44 x 0.16 = 0.0704
        // and 0.3 x 0.16 = 0.048.
        QCOMPARE(wash.colors[1], colors::over(colors::withAlpha(p.primary, 0.0704), argb(0xFFFFFFFF)));
        QCOMPARE(wash.colors[2], colors::over(colors::withAlpha(p.secondary, 0.048), argb(0xFFFFFFFF)));
        // A faint tint: each channel within a few steps of white.
        QVERIFY(wash.colors[1].red() > 230 && wash.colors[1].green() > 230);
    }

    // A ledge is one hard shadow straight below the shape, 4 deep unless told otherwise. A
    // different depth moves it but keeps its colour.
    void ledge()
    {
        const QColor c = argb(0xFF6B33CC);
        const auto ledge = AppDecorations::ledge(c);
        QCOMPARE(ledge.size(), 1);
        QCOMPARE(ledge[0].offset, QPointF(0, 4));
        QCOMPARE(ledge[0].blurRadius, 0.0);
        QCOMPARE(AppDecorations::ledge(c, 6)[0].offset, QPointF(0, 6));
        QCOMPARE(AppDecorations::ledge(c, 6)[0].color, ledge[0].color);
        const QColor dark = AppDecorations::ledgeColor(c);
        QCOMPARE(dark.alpha(), 255);
        // Each channel is scaled by 0.7 and rounded: 107 gives 75, 51 gives 36 and 204 gives 143.
        QCOMPARE(dark.red(), qRound(0x6B * 0.7));
        QCOMPARE(dark.green(), qRound(0x33 * 0.7));
        QCOMPARE(dark.blue(), qRound(0xCC * 0.7));
    }

    void gradientsAndBorders()
    {
        AppColors::setPalette(paletteFor(AppThemeType::black));
        const GradientSpec featured = AppDecorations::featuredGradient();
        const QLinearGradient g = featured.toGradient();
        // In object mode the points are fractions of the painted shape, from 0 to 1, so one
        // gradient fits any size. Without it 0.275 would be read as a pixel position.
        QCOMPARE(g.coordinateMode(), QGradient::ObjectMode);
        QCOMPARE(g.start(), QPointF(0, 0.275));
        QCOMPARE(g.finalStop(), QPointF(1, 0.725));
        QCOMPARE(g.stops().size(), 3);
        QCOMPARE(g.stops()[1].first, 0.55);
        QCOMPARE(g.stops()[1].second, AppColors::primary());
        const QLinearGradient surface = AppDecorations::surfaceGradient().toGradient();
        // From the middle of the top edge, so the surface shades downwards.
        QCOMPARE(surface.start(), QPointF(0.5, 0));
        QCOMPARE(surface.stops()[1].first, 1.0);

        QCOMPARE(AppDecorations::borderSubtle(), (BorderSide{AppColors::divider(), 1}));
        QCOMPARE(AppDecorations::borderGlow(argb(0xFF10B981)).color.alpha(), qRound(0.5 * 255));
        // The order of the shadows is fixed: the black one, at alpha 64 of 255, comes first.
        QCOMPARE(AppDecorations::cardWithGlow(argb(0xFF10B981)).size(), 2);
        QCOMPARE(AppDecorations::cardWithGlow(argb(0xFF10B981))[0].color, argb(0x40000000));
    }
};

VEBRIN_TEST(TestAppColors)
VEBRIN_TEST(TestAppDecorations)

#include "app_colors_test.moc"
