/*
 * Compares theme palette results with fixed expectations: palettes looked up by type, palettes
 * derived from two custom colours, the text a theme config encodes to, contrast and darkening,
 * swatches, presets and HSL conversion. Colours that come straight from a table or pass through
 * unchanged are compared exactly. Derived ones are converted back to HSL and compared within a
 * tolerance, because storing them in 8-bit channels moves hue, saturation and lightness a little.
 * The slots share no state, so each one can run alone.
 */
#include <QtTest>

#include "core/theme/app_icon.h"
#include "core/theme/color_math.h"
#include "core/theme/theme_palette.h"
#include "test_registry.h"

using colors::argb;

// Lets the enum travel through QVariant, which the addColumn and QFETCH calls on AppThemeType
// depend on. It has to stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(AppThemeType)

namespace {
QString hex(const QColor &c)
{
    // rgba() packs the colour as AARRGGBB. Width 8 with a '0' fill keeps leading zeros, so an
    // alpha of 0x0A prints as "0a" and not "a".
    return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0'));
}
} // namespace

class TestThemePalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInPalettes()
    {
        // A few cells of each table, and the shape of the tables as a whole.
        QCOMPARE(hex(paletteFor(AppThemeType::black).deepBackground), QStringLiteral("ff000000"));
        QCOMPARE(hex(paletteFor(AppThemeType::gold).primaryDark), QStringLiteral("ff8a7a55"));
        QCOMPARE(hex(paletteFor(AppThemeType::miami).dividerLight), QStringLiteral("ff2e2c55"));
        QCOMPARE(hex(paletteFor(AppThemeType::pink, true).primary), QStringLiteral("ffc2177a"));
        QCOMPARE(hex(paletteFor(AppThemeType::green, true).inputFill), QStringLiteral("ffeaefec"));
        QCOMPARE(hex(paletteFor(AppThemeType::miami, true).secondary), QStringLiteral("ff0b7780"));

        for (AppThemeType type : kAllThemeTypes) {
            const ThemePalette dark = paletteFor(type);
            const ThemePalette light = paletteFor(type, true);
            QCOMPARE(dark.brightness, Brightness::dark);
            QCOMPARE(light.brightness, Brightness::light);
            QCOMPARE(light.background, argb(0xFFFFFFFF));
            QCOMPARE(light.cardBackground, argb(0xFFFFFFFF));
            // The light tables use one colour for both roles, so changing either cell alone in a
            // light table fails here.
            QCOMPARE(light.deepBackground, light.dividerLight);
            // Black and miami have a dark secondary of their own; the other types reuse
            // primaryLight. Comparing two booleans checks both directions: the reuse where it is
            // expected, and a real difference for these two.
            const bool cyanSecondary = type == AppThemeType::black || type == AppThemeType::miami;
            QCOMPARE(dark.secondary == dark.primaryLight, !cyanSecondary);
            // A config made from a built-in type must resolve to the plain table palette. Calling
            // resolve() without an argument means dark.
            QVERIFY(AppThemeConfig(type).resolve(true) == light);
            QVERIFY(AppThemeConfig(type).resolve() == dark);
        }
    }

    void primaryHues_data()
    {
        // Expected hues are in degrees and belong to the dark palettes, since primaryHues() calls
        // paletteFor without the light flag.
        QTest::addColumn<AppThemeType>("type");
        QTest::addColumn<double>("hue");
        QTest::newRow("pink") << AppThemeType::pink << 327.5;
        QTest::newRow("black") << AppThemeType::black << 262.4;
        QTest::newRow("blue") << AppThemeType::blue << 217.2;
        QTest::newRow("green") << AppThemeType::green << 160.1;
        QTest::newRow("gold") << AppThemeType::gold << 37.7;
        QTest::newRow("miami") << AppThemeType::miami << 330.7;
    }
    void primaryHues()
    {
        QFETCH(AppThemeType, type);
        QFETCH(double, hue);
        // A plain difference is enough because the expected hues lie between 37.7 and 330.7, well
        // away from the wrap at 360.
        QVERIFY(qAbs(colors::toHsl(paletteFor(type).primary).hue - hue) < 0.1);
    }

    void names()
    {
        QCOMPARE(displayString(AppThemeType::gold), QStringLiteral("AppThemeType.gold"));
        QCOMPARE(themeFromString(QStringLiteral("miami")), AppThemeType::miami);
        // Matching is case-sensitive: "Blue" is not "blue", so it gets the same black fallback as
        // a missing value.
        QCOMPARE(themeFromString(QStringLiteral("Blue")), AppThemeType::black);
        QCOMPARE(themeFromString(std::nullopt), AppThemeType::black);
    }

    void decode_data()
    {
        QTest::addColumn<QVariant>("stored"); // null: nothing stored
        QTest::addColumn<QString>("encoded"); // what the decoded config encodes to
        // An invalid QVariant stands for a missing setting; decode() turns it into std::nullopt.
        QTest::newRow("nothing") << QVariant() << "black";
        QTest::newRow("empty") << QVariant(QString()) << "black";
        QTest::newRow("built-in") << QVariant("gold") << "gold";
        QTest::newRow("capitalised") << QVariant("Blue") << "black";
        QTest::newRow("unknown") << QVariant("purple") << "black";
        QTest::newRow("custom") << QVariant("custom:ff8445ee:ff0abcea") << "custom:ff8445ee:ff0abcea";
        QTest::newRow("upper-case digits") << QVariant("custom:FF8445EE:FF0ABCEA") << "custom:ff8445ee:ff0abcea";
        // Fewer than eight digits are read as a plain number: "ff" becomes 0x000000ff, which is
        // blue with alpha 0, and encoding pads it back to eight digits.
        QTest::newRow("short digits") << QVariant("custom:ff:1") << "custom:000000ff:00000001";
        // Nine digits overflow 32 bits. The leading 1 is dropped and ff8445ee remains, so the
        // value is not rejected.
        QTest::newRow("low 32 bits kept") << QVariant("custom:1ff8445ee:ff0abcea") << "custom:ff8445ee:ff0abcea";
        // A custom value needs exactly three parts separated by colons. Two or four parts discard
        // the whole value, even when the colours in it are readable.
        QTest::newRow("two parts") << QVariant("custom:ff8445ee") << "black";
        QTest::newRow("four parts") << QVariant("custom:ff8445ee:ff0abcea:ff000000") << "black";
        // One unreadable colour rejects the whole config; the valid second colour is not kept on
        // its own.
        QTest::newRow("not hex") << QVariant("custom:zz:ff0abcea") << "black";
        QTest::newRow("empty colour") << QVariant("custom::ff0abcea") << "black";
        QTest::newRow("space in colour") << QVariant("custom:ff 8445:ff0abcea") << "black";
    }
    void decode()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, encoded);
        const std::optional<QString> text = stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString());
        // Comparing the encoded text checks type and colours at once, and a fallback shows up
        // plainly as "black".
        QCOMPARE(AppThemeConfig::decode(text).encode(), encoded);
    }

    void encodeRoundTrips()
    {
        QList<AppThemeConfig> configs;
        for (AppThemeType type : kAllThemeTypes)
            configs << AppThemeConfig(type);
        // The second pair has a low alpha and a fully transparent black, so the round trip also
        // proves that alpha is neither forced to opaque nor lost.
        configs << AppThemeConfig::custom(argb(0xFF8445EE), argb(0xFF0ABCEA))
                << AppThemeConfig::custom(argb(0x0A123456), argb(0x00000000));
        for (const AppThemeConfig &c : configs)
            QVERIFY2(AppThemeConfig::decode(c.encode()) == c, qPrintable(c.encode()));

        // Alpha below 0x10 keeps its leading zero.
        QCOMPARE(AppThemeConfig::custom(argb(0x0A123456), argb(0xFF000000)).encode(),
                 QStringLiteral("custom:0a123456:ff000000"));
        QVERIFY(AppThemeConfig() == AppThemeConfig(AppThemeType::black));
        QVERIFY(!(AppThemeConfig::custom(argb(0xFF8445EE), argb(0xFF0ABCEA)) == AppThemeConfig(AppThemeType::black)));
        // Only a custom config carries its own primary; for a built-in type the optional is empty.
        QVERIFY(!AppThemeConfig(AppThemeType::blue).customPrimary());
    }

    void derivedDarkPalette()
    {
        const QColor primary = argb(0xFF14B8A6);
        const QColor secondary = argb(0xFFEAB308);
        const ThemePalette p = derivePalette(primary, secondary);
        // The tints below take their hue from this value, while their saturation and lightness are
        // fixed numbers that do not depend on the primary.
        const colors::Hsl base = colors::toHsl(primary);
        QCOMPARE(p.primary, primary);
        QCOMPARE(p.secondary, secondary);
        QCOMPARE(p.brightness, Brightness::dark);
        // One 8-bit step is about 0.004 of lightness, hence the tight 0.005. Saturation needs more
        // room in dark tints: at lightness 0.045 the largest and smallest channel add up to about
        // 23, so a single step can move saturation by about 0.04.
        const auto expectTint = [&](const QColor &c, double s, double l, const char *what) {
            const colors::Hsl hsl = colors::toHsl(c);
            QVERIFY2(qAbs(hsl.lightness - l) < 0.005, what);
            QVERIFY2(qAbs(hsl.saturation - s) < 0.04, what);
            // Rounding to 8 bits shifts the hue of the darkest tints a little.
            QVERIFY2(qAbs(hsl.hue - base.hue) < (l < 0.05 ? 12 : 4), what);
        };
        expectTint(p.background, 0.2, 0.085, "background");
        expectTint(p.panelBackground, 0.2, 0.12, "panel");
        expectTint(p.cardBackground, 0.2, 0.155, "card");
        expectTint(p.inputFill, 0.2, 0.115, "input");
        expectTint(p.deepBackground, 0.2, 0.045, "deep");
        expectTint(p.dividerLight, 0.18, 0.19, "divider light");
        expectTint(p.divider, 0.16, 0.22, "divider");
        // The primary 14B8A6 has lightness (184 + 20) / 510 = 0.4, so the darker variant is
        // expected at 0.3 and the lighter one at 0.5.
        QVERIFY(qAbs(colors::toHsl(p.primaryDark).lightness - (base.lightness - 0.1)) < 0.005);
        QVERIFY(qAbs(colors::toHsl(p.primaryLight).lightness - (base.lightness + 0.1)) < 0.005);

        // Lightness limits: a very dark primary keeps primaryDark at 0.15 and primaryLight at 0.2.
        const ThemePalette deep = derivePalette(argb(0xFF0A0A20), secondary);
        // 0A0A20 has lightness (32 + 10) / 510, about 0.08. Minus 0.1 is below zero and is raised
        // to 0.15; plus 0.1 is about 0.18 and is raised to 0.2.
        QVERIFY(qAbs(colors::toHsl(deep.primaryDark).lightness - 0.15) < 0.005);
        QVERIFY(qAbs(colors::toHsl(deep.primaryLight).lightness - 0.2) < 0.005);
    }

    void derivedLightPalette()
    {
        for (quint32 primary : {0xFFF43F5EU, 0xFFEAB308U, 0xFF94A3B8U, 0xFF5B21B6U}) {
            const ThemePalette p = derivePalette(argb(primary), argb(0xFF0ABCEA), true);
            QCOMPARE(p.brightness, Brightness::light);
            QCOMPARE(p.background, argb(0xFFFFFFFF));
            QCOMPARE(p.cardBackground, argb(0xFFFFFFFF));
            // Contrast is measured on the panel, not on white. The panel is slightly darker than
            // white, so a dark colour that reaches the ratio here also reaches it on the white
            // background and cards.
            QVERIFY(contrastRatio(p.primary, p.panelBackground) >= 4.8);
            QVERIFY(contrastRatio(p.primaryLight, p.panelBackground) >= 6.0);
            QVERIFY(contrastRatio(p.secondary, p.panelBackground) >= 4.8);
            // In a light palette primaryLight is the stronger variant: it must reach 6:1 where
            // primary needs 4.8:1, so it ends up as dark as primary or darker.
            QVERIFY(colors::toHsl(p.primaryLight).lightness <= colors::toHsl(p.primary).lightness);
            QVERIFY(qAbs(colors::toHsl(p.panelBackground).lightness - 0.955) < 0.005);
        }
        // A primary that already has 4.8:1 stays as it is, while primaryLight darkens to 6:1.
        const QColor strong = argb(0xFF7C3AED);
        const ThemePalette p = derivePalette(strong, argb(0xFF0369A1), true);
        // These two checks establish the precondition: the colour lies between both limits, so
        // primary has no reason to change and primaryLight must.
        QVERIFY(contrastRatio(strong, p.panelBackground) >= 4.8);
        QVERIFY(contrastRatio(strong, p.panelBackground) < 6.0);
        QCOMPARE(p.primary, strong);
        QVERIFY(p.primaryLight != strong);
    }

    void contrast()
    {
        // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. White on black
        // gives 1.05 / 0.05 = 21, the maximum, and equal colours give 1, the minimum.
        QCOMPARE(contrastRatio(argb(0xFFFFFFFF), argb(0xFF000000)), 21.0);
        QCOMPARE(contrastRatio(argb(0xFF777777), argb(0xFF777777)), 1.0);
        QCOMPARE(contrastRatio(argb(0x00FFFFFF), argb(0xFF000000)), 21.0); // alpha ignored
        QVERIFY(qAbs(contrastRatio(argb(0xFF767676), argb(0xFFFFFFFF)) - 4.54) < 0.01);
    }

    void darkening()
    {
        const QColor white = argb(0xFFFFFFFF);
        // Already enough: unchanged.
        QCOMPARE(darkenToContrast(argb(0xFF000000), white, 7), argb(0xFF000000));
        // Unreachable: stops once the lightness is 0.02 or less, never below 0.01.
        const QColor dimmed = darkenToContrast(argb(0xFFFFFF00), argb(0xFF000000), 30);
        const double l = colors::toHsl(dimmed).lightness;
        // Rounding to 8 bits blurs the limits: yellow at lightness 0.02 is stored as 10 / 510 =
        // 0.0196, and at 0.01 as 5 / 510 = 0.0098. The band is widened by 0.0005 on each side for
        // that.
        QVERIFY2(l <= 0.0205 && l >= 0.0095, qPrintable(QString::number(l)));
        // Each step lowers the lightness of the first HSL value by exactly 0.01; it is not re-derived
        // from the rounded colour of the step before.
        const QColor start = argb(0xFFF43F5E);
        const QColor reached = darkenToContrast(start, white, 4.5);
        QVERIFY(contrastRatio(reached, white) >= 4.5);
        colors::Hsl hsl = colors::toHsl(start);
        QColor expected = start;
        // Every candidate is computed from the starting lightness, so rounding errors cannot add
        // up over the steps. The loop ends because 4.5:1 on white is reached long before black,
        // which has 21:1.
        for (int k = 1; contrastRatio(expected, white) < 4.5; ++k) {
            colors::Hsl step = hsl;
            step.lightness = hsl.lightness - k * 0.01;
            expected = colors::fromHsl(step);
        }
        QCOMPARE(reached, expected);
    }

    void swatches()
    {
        QCOMPARE(int(accentSwatches().size()), 17);
        // A swatch has distance zero to itself, so looking it up must return the same colour.
        for (const QColor &s : accentSwatches())
            QCOMPARE(nearestAccentSwatch(s), s);
        QCOMPARE(nearestAccentSwatch(argb(0x10F43F5E)), argb(0xFFF43F5E)); // alpha ignored
        QCOMPARE(nearestAccentSwatch(argb(0xFF8A46EC)), argb(0xFF8445EE));
        QCOMPARE(nearestAccentSwatch(paletteFor(AppThemeType::black).secondary), argb(0xFF0ABCEA));
    }

    void presets_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("preset");
        // A built-in theme is its own preset, so its name serves as row title, stored text and
        // expected result.
        for (AppThemeType type : kAllThemeTypes)
            QTest::newRow(qPrintable(themeName(type))) << themeName(type) << themeName(type);
        // Hue 0 is 29.3 degrees from miami's 330.7 when measured across the 360 wrap, and 37.7
        // from gold. Without the wrap, gold would be the closer one.
        QTest::newRow("red hue 0") << "custom:ffef4444:ff000000"
                                   << "miami";
        QTest::newRow("fuchsia") << "custom:ffd946ef:ff000000"
                                 << "black";
        QTest::newRow("teal") << "custom:ff14b8a6:ff000000"
                              << "green";
        // The hue is about 192: some 25 degrees from blue's 217.2 and 32 from green's 160.1.
        QTest::newRow("sky") << "custom:ff0abcea:ff000000"
                             << "blue";
        QTest::newRow("amber") << "custom:ffeab308:ff000000"
                               << "gold";
    }
    void presets()
    {
        QFETCH(QString, stored);
        QFETCH(QString, preset);
        QCOMPARE(presetIdFor(AppThemeConfig::decode(stored)), preset);
    }

    void iconAndLogoColours()
    {
        QCOMPARE(hexRgb(argb(0xFF0ABCEA)), QStringLiteral("#0abcea"));
        // The result has six digits and no alpha, so a translucent colour gives the same text as
        // the opaque one.
        QCOMPARE(hexRgb(argb(0x400ABCEA)), QStringLiteral("#0abcea"));
        QCOMPARE(hexRgb(argb(0xFF000001)), QStringLiteral("#000001"));
        // The plate keeps the hue of the primary (160.1 for green, as in primaryHues) but has a
        // fixed saturation and lightness. At lightness 0.12 rounding shifts the hue more, hence
        // the 3 degrees.
        const colors::Hsl plate = colors::toHsl(logoPlateFor(paletteFor(AppThemeType::green)));
        QVERIFY(qAbs(plate.lightness - 0.12) < 0.005);
        QVERIFY(qAbs(plate.saturation - 0.55) < 0.03);
        QVERIFY(qAbs(plate.hue - 160.1) < 3);
    }

    // Black, white and grey are included because they have no hue of their own, and the grey has
    // alpha 0, so its channels must survive full transparency.
    void hslRoundTrip()
    {
        // Converting to HSL and back is exact on 8-bit colours, alpha included.
        for (quint32 c : {0xFF000000U, 0xFFFFFFFFU, 0x80F43F5EU, 0xFF0ABCEAU, 0x00808080U, 0xFF8A6A2FU})
            QCOMPARE(colors::fromHsl(colors::toHsl(argb(c))), argb(c));
    }
};

VEBRIN_TEST(TestThemePalette)

#include "theme_palette_test.moc"
