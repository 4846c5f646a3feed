/*
 * Turns a theme choice into a full palette and into the text it is stored as. A built-in type
 * indexes one of two constant tables, while a custom pair of colours goes through derivePalette,
 * which computes the remaining roles from the hue of the primary. In the light variant the accents
 * are first darkened until they stand out from the panel colour. encode and decode are inverses
 * for the configs made here, and text that decode can't read falls back to the built-in black
 * theme. The accent swatches and their nearest-match search stand apart from this path.
 */
#include "core/theme/theme_palette.h"

#include <QStringList>

#include <algorithm>

#include "core/theme/color_math.h"

namespace {

using colors::argb;

constexpr quint32 kPaletteWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

// One palette as 0xAARRGGBB values, in field order.
struct PaletteRow
{
    quint32 primary, primaryDark, primaryLight, secondary, background, panelBackground, cardBackground, divider,
        inputFill, deepBackground, dividerLight;
};

// ThemePalette is filled by position, so this list has to follow the order of its fields; two
// swapped entries would still compile, as all but the last are QColor.
ThemePalette toPalette(const PaletteRow &r, Brightness brightness)
{
    return {argb(r.primary),    argb(r.primaryDark),     argb(r.primaryLight),   argb(r.secondary),
            argb(r.background), argb(r.panelBackground), argb(r.cardBackground), argb(r.divider),
            argb(r.inputFill),  argb(r.deepBackground),  argb(r.dividerLight),   brightness};
}

// Indexed by AppThemeType.
constexpr PaletteRow kDark[] = {
    // pink
    {0xFFE91E8C, 0xFFBE176C, 0xFFF472B6, 0xFFF472B6, 0xFF1C1419, 0xFF281E24, 0xFF32262D, 0xFF4E3D46, 0xFF2A2026,
     0xFF120D10, 0xFF3E3238},
    // black
    {0xFF8445EE, 0xFF6B33CC, 0xFFA372F2, 0xFF0ABCEA, 0xFF0A0A0C, 0xFF121214, 0xFF18181C, 0xFF2A2A32, 0xFF0F0F14, kBlack,
     0xFF1E1E24},
    // blue
    {0xFF3B82F6, 0xFF2563EB, 0xFF60A5FA, 0xFF60A5FA, 0xFF0F1729, 0xFF1E293B, 0xFF263548, 0xFF334155, 0xFF1E293B,
     0xFF0A0F1A, 0xFF334155},
    // green
    {0xFF10B981, 0xFF059669, 0xFF34D399, 0xFF34D399, 0xFF0F1814, 0xFF1A241E, 0xFF243028, 0xFF2D3D34, 0xFF1A241E,
     0xFF080C0A, 0xFF2D3D34},
    // gold
    {0xFFC9A66B, 0xFF8A7A55, 0xFFE8C98A, 0xFFE8C98A, 0xFF15130F, 0xFF1E1B15, 0xFF24201A, 0xFF3A3328, 0xFF1A1712,
     0xFF0E0C09, 0xFF2A251D},
    // miami
    {0xFFF92A8F, 0xFFD1166F, 0xFFFF7AC6, 0xFF22D3D8, 0xFF12122A, 0xFF1C1B3A, 0xFF25234A, 0xFF3C3A68, 0xFF191833,
     0xFF0B0B1C, 0xFF2E2C55},
};

// Rows follow the same AppThemeType order as kDark. Adding or moving an enumerator means changing
// both tables, or a theme gets another theme's colours.
constexpr PaletteRow kLight[] = {
    // pink
    {0xFFC2177A, 0xFF9D1262, 0xFFB0166F, 0xFFB0166F, kPaletteWhite, 0xFFF6F4F5, kPaletteWhite, 0xFFD9D3D6, 0xFFEEEBED,
     0xFFE6E2E4, 0xFFE6E2E4},
    // black
    {0xFF7C3AED, 0xFF5B21B6, 0xFF6D28D9, 0xFF0369A1, kPaletteWhite, 0xFFF2F3F5, kPaletteWhite, 0xFFD4D7DC, 0xFFEBEDEF,
     0xFFE3E5E8, 0xFFE3E5E8},
    // blue
    {0xFF2563EB, 0xFF1E40AF, 0xFF1D4ED8, 0xFF1D4ED8, kPaletteWhite, 0xFFF2F4F7, kPaletteWhite, 0xFFD0D6DF, 0xFFEAEEF2,
     0xFFE1E6EC, 0xFFE1E6EC},
    // green
    {0xFF047857, 0xFF065F46, 0xFF03694C, 0xFF03694C, kPaletteWhite, 0xFFF2F5F3, kPaletteWhite, 0xFFCFD8D2, 0xFFEAEFEC,
     0xFFE1E8E3, 0xFFE1E8E3},
    // gold
    {0xFF8A6A2F, 0xFF6B5122, 0xFF7A5C1E, 0xFF7A5C1E, kPaletteWhite, 0xFFF6F4EF, kPaletteWhite, 0xFFD9D3C6, 0xFFEEEBE4,
     0xFFE6E2D9, 0xFFE6E2D9},
    // miami
    {0xFFD1146F, 0xFFA80F59, 0xFFB0105D, 0xFF0B7780, kPaletteWhite, 0xFFF4F4F9, kPaletteWhite, 0xFFD4D4E2, 0xFFECECF4,
     0xFFE2E2EE, 0xFFE2E2EE},
};

constexpr auto kCustomPrefix = "custom:";

// A hexadecimal integer as the stored form writes it: an optional sign, then hex digits only.
// Keeps the low 32 bits.
std::optional<quint32> parseHex(const QString &text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Rejects empty text and a lone sign. Sixteen hex digits fill 64 bits exactly, so the limit
    // keeps the accumulation below from overflowing.
    if (i >= text.size() || text.size() - i > 16)
        return std::nullopt;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    // Negation wraps modulo 2^64, so "-1" becomes all ones and its low 32 bits are 0xFFFFFFFF.
    if (negative)
        value = quint64(0) - value;
    return quint32(value & 0xFFFFFFFFu);
}

} // namespace

QString themeName(AppThemeType type)
{
    switch (type) {
    case AppThemeType::pink:
        return QStringLiteral("pink");
    case AppThemeType::black:
        return QStringLiteral("black");
    case AppThemeType::blue:
        return QStringLiteral("blue");
    case AppThemeType::green:
        return QStringLiteral("green");
    case AppThemeType::gold:
        return QStringLiteral("gold");
    case AppThemeType::miami:
        return QStringLiteral("miami");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("black");
}

QString displayString(AppThemeType type)
{
    return QStringLiteral("AppThemeType.") + themeName(type);
}

AppThemeType themeFromString(const std::optional<QString> &text)
{
    // Compares with the output of themeName, so written names read back without a second list. The
    // match is case-sensitive: "Pink" gives black.
    if (text)
        for (AppThemeType type : kAllThemeTypes)
            if (themeName(type) == *text)
                return type;
    return AppThemeType::black;
}

AppThemeConfig AppThemeConfig::custom(const QColor &primary, const QColor &secondary)
{
    AppThemeConfig config;
    // A default config is the built-in black theme; the empty type is what marks a config as
    // custom, and the two colours count only then.
    config.m_type.reset();
    config.m_primary = primary.rgba();
    config.m_secondary = secondary.rgba();
    return config;
}

std::optional<QColor> AppThemeConfig::customPrimary() const
{
    // The colours of a built-in config are unused zeros, so they are withheld rather than returned
    // as transparent black.
    return m_type ? std::nullopt : std::optional<QColor>(argb(m_primary));
}

std::optional<QColor> AppThemeConfig::customSecondary() const
{
    return m_type ? std::nullopt : std::optional<QColor>(argb(m_secondary));
}

ThemePalette AppThemeConfig::resolve(bool light) const
{
    if (m_type)
        return paletteFor(*m_type, light);
    return derivePalette(argb(m_primary), argb(m_secondary), light);
}

QString AppThemeConfig::encode() const
{
    if (m_type)
        return themeName(*m_type);
    // Padding to eight digits keeps the alpha byte and a fixed width. Primary 0xFFE91E8C and
    // secondary 0xFFF472B6 give "custom:ffe91e8c:fff472b6".
    return QString::fromLatin1(kCustomPrefix) +
           QStringLiteral("%1:%2").arg(m_primary, 8, 16, QLatin1Char('0')).arg(m_secondary, 8, 16, QLatin1Char('0'));
}

AppThemeConfig AppThemeConfig::decode(const std::optional<QString> &text)
{
    if (text && text->startsWith(QLatin1String(kCustomPrefix))) {
        // The prefix ends in a colon itself, so a well-formed text splits into "custom" and two
        // numbers. A missing or extra field changes the count and gives the default theme.
        const QStringList parts = text->split(QLatin1Char(':'));
        if (parts.size() != 3)
            return {};
        const auto primary = parseHex(parts[1]);
        const auto secondary = parseHex(parts[2]);
        // One unreadable colour discards both, so a half-read pair never mixes with defaults.
        if (!primary || !secondary)
            return {};
        return custom(argb(*primary), argb(*secondary));
    }
    return AppThemeConfig(themeFromString(text));
}

bool AppThemeConfig::operator==(const AppThemeConfig &other) const
{
    if (m_type != other.m_type)
        return false;
    // With equal types, a built-in theme needs no further check; the colours decide only between
    // two custom themes.
    return m_type || (m_primary == other.m_primary && m_secondary == other.m_secondary);
}

ThemePalette paletteFor(AppThemeType type, bool light)
{
    // The enumerator is the row number with no bounds check, so `type` has to be one of the six
    // declared values.
    const auto index = std::size_t(type);
    return light ? toPalette(kLight[index], Brightness::light) : toPalette(kDark[index], Brightness::dark);
}

ThemePalette derivePalette(const QColor &primary, const QColor &secondary, bool light)
{
    using colors::withLightness;
    using colors::withSaturationLightness;
    // Surfaces take hue and alpha from the picked primary, with fixed saturation and lightness. A
    // grey primary has hue 0, so its surfaces come out faintly red.
    const auto tint = [&primary](double s, double l) { return withSaturationLightness(primary, s, l); };

    if (!light) {
        const double l = colors::toHsl(primary).lightness;
        ThemePalette p;
        p.primary = primary;
        p.secondary = secondary;
        // Steps 0.1 of lightness either way from the primary: 0.5 gives 0.4 and 0.6. The differing
        // clamp limits keep the two shades apart at the extremes, with 0.15 and 0.2 for a black
        // primary, 0.9 and 0.92 for a white one.
        p.primaryDark = withLightness(primary, std::clamp(l - 0.1, 0.15, 0.9));
        p.primaryLight = withLightness(primary, std::clamp(l + 0.1, 0.2, 0.92));
        // The surfaces differ mainly in lightness, rising from deepBackground at 0.045 through
        // background, inputFill, panelBackground and cardBackground to the dividers at 0.19 and
        // 0.22. Changing one value can reverse its contrast with a neighbour.
        p.background = tint(0.2, 0.085);
        p.panelBackground = tint(0.2, 0.12);
        p.cardBackground = tint(0.2, 0.155);
        p.inputFill = tint(0.2, 0.115);
        p.deepBackground = tint(0.2, 0.045);
        p.dividerLight = tint(0.18, 0.19);
        p.divider = tint(0.16, 0.22);
        p.brightness = Brightness::dark;
        return p;
    }

    // Computed first because the accents below are measured against it.
    const QColor panel = tint(0.08, 0.955);
    ThemePalette p;
    p.primary = darkenToContrast(primary, panel, 4.8);
    // Reads the lightness of the darkened primary, not of the picked one, so primaryDark stays a
    // step below the colour in use.
    const double l = colors::toHsl(p.primary).lightness;
    p.primaryDark = withLightness(p.primary, std::clamp(l - 0.1, 0.08, 0.9));
    // Starts from the picked colour with a higher target, so on a light theme this shade is as
    // dark as primary or darker, despite its name.
    p.primaryLight = darkenToContrast(primary, panel, 6.0);
    p.secondary = darkenToContrast(secondary, panel, 4.8);
    // White is lighter than the panel, so an accent dark enough for the panel has at least as much
    // contrast here.
    p.background = argb(kPaletteWhite);
    p.cardBackground = argb(kPaletteWhite);
    p.panelBackground = panel;
    p.divider = tint(0.08, 0.84);
    p.inputFill = tint(0.08, 0.925);
    p.deepBackground = tint(0.08, 0.895);
    p.dividerLight = tint(0.08, 0.895);
    p.brightness = Brightness::light;
    return p;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    return colors::contrast(a, b);
}

QColor darkenToContrast(const QColor &color, const QColor &against, double target)
{
    // A colour that already meets the target is returned untouched, without a trip through HSL
    // rounding.
    colors::Hsl hsl = colors::toHsl(color);
    QColor current = color;
    while (true) {
        if (contrastRatio(current, against) >= target)
            return current;
        // Ends the loop when the target can't be reached, for example against a dark `against`,
        // and returns the darkest colour tried. Lightness starts at 1 at most, so there are about
        // a hundred steps at worst.
        if (hsl.lightness <= 0.02)
            return current;
        // The HSL value carries over, so each step lowers the lightness by exactly 0.01.
        hsl.lightness = std::clamp(hsl.lightness - 0.01, 0.0, 1.0);
        current = colors::fromHsl(hsl);
    }
}

const std::array<QColor, 17> &accentSwatches()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::array<QColor, 17> swatches = {
        argb(0xFFF43F5E), argb(0xFFF92A8F), argb(0xFFE91E8C), argb(0xFFD946EF), argb(0xFF8445EE), argb(0xFF6366F1),
        argb(0xFF3B82F6), argb(0xFF0EA5E9), argb(0xFF0ABCEA), argb(0xFF14B8A6), argb(0xFF10B981), argb(0xFF84CC16),
        argb(0xFFEAB308), argb(0xFFC9A66B), argb(0xFFF97316), argb(0xFFEF4444), argb(0xFF94A3B8),
    };
    return swatches;
}

QColor nearestAccentSwatch(const QColor &color)
{
    const auto &swatches = accentSwatches();
    QColor best = swatches.front();
    long bestDistance = -1;
    for (const QColor &s : swatches) {
        const long dr = s.red() - color.red();
        const long dg = s.green() - color.green();
        const long db = s.blue() - color.blue();
        // The squared distance orders colours just as its root would. Its maximum, 3 * 255 * 255 =
        // 195075, fits easily in a long.
        const long d = dr * dr + dg * dg + db * db;
        // The -1 start makes the first swatch win unconditionally, and the strict comparison keeps
        // the earlier swatch on a tie.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}
