#pragma once
// The colours of one theme (ThemePalette), the six built-in themes in dark and light, custom
// themes derived from two picked colours, and the text form under which the chosen theme is
// stored.
#include <QColor>
#include <QString>

#include <array>
#include <optional>

enum class Brightness { dark, light };

struct ThemePalette
{
    QColor primary;         // main accent: filled buttons, selected chips, tab indicator
    QColor primaryDark;     // darker accent: gradients, the ledge under buttons
    QColor primaryLight;    // lighter accent: floating labels, badge text
    QColor secondary;       // second accent: progress indicators, selection tints
    QColor background;      // window background
    QColor panelBackground; // panels, menus, dialogs, app bar
    QColor cardBackground;  // cards, filled input fields, snack bars
    QColor divider;         // borders and dividers
    QColor inputFill;       // neutral fill of unselected items, placeholders, secondary buttons
    QColor deepBackground;  // darkest background
    QColor dividerLight;    // subtle outline
    Brightness brightness = Brightness::dark;

    bool isLight() const { return brightness == Brightness::light; }
    bool operator==(const ThemePalette &other) const = default;
};

enum class AppThemeType { pink, black, blue, green, gold, miami };

// In declaration order.
constexpr std::array<AppThemeType, 6> kAllThemeTypes = {AppThemeType::pink,  AppThemeType::black, AppThemeType::blue,
                                                        AppThemeType::green, AppThemeType::gold,  AppThemeType::miami};

// "pink", "black", ...
QString themeName(AppThemeType type);
// "AppThemeType.pink", ...
QString displayString(AppThemeType type);
// The type named exactly `text`; `black` for anything else, absence included.
AppThemeType themeFromString(const std::optional<QString> &text);

// The theme the user selected: a built-in type, or a custom pair of colours.
class AppThemeConfig
{
public:
    AppThemeConfig() = default; // the built-in black theme
    AppThemeConfig(AppThemeType type) : m_type(type) {}
    static AppThemeConfig custom(const QColor &primary, const QColor &secondary);

    std::optional<AppThemeType> type() const { return m_type; }
    bool isCustom() const { return !m_type.has_value(); }
    // Present exactly for a custom theme.
    std::optional<QColor> customPrimary() const;
    std::optional<QColor> customSecondary() const;

    ThemePalette resolve(bool light = false) const;

    // "black", or "custom:" + primary + ":" + secondary as 8 lower-case hex digits each.
    QString encode() const;
    // Always gives a config; anything unrecognised gives the built-in black theme.
    static AppThemeConfig decode(const std::optional<QString> &text);

    bool operator==(const AppThemeConfig &other) const;

private:
    std::optional<AppThemeType> m_type = AppThemeType::black;
    quint32 m_primary = 0;
    quint32 m_secondary = 0;
};

ThemePalette paletteFor(AppThemeType type, bool light = false);
ThemePalette derivePalette(const QColor &primary, const QColor &secondary, bool light = false);

// WCAG 2.0 contrast ratio of two colours, from 1 to 21 (alpha ignored).
double contrastRatio(const QColor &a, const QColor &b);
// `color` darkened in 0.01 steps of HSL lightness until it reaches `target` against `against`,
// stopping once the lightness is 0.02 or less.
QColor darkenToContrast(const QColor &color, const QColor &against, double target);

// The 17 accent swatches of the custom-accent picker.
const std::array<QColor, 17> &accentSwatches();
// The swatch nearest in RGB (alpha ignored); on a tie the earlier one.
QColor nearestAccentSwatch(const QColor &color);
