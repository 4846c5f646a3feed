/*
 * Describes the look of the application as plain value records, with no behaviour beyond small
 * lookups. buildAppTheme fills one AppTheme, which holds the shared inks, the type scale and a
 * record per kind of control. Many records are filled by position, so reordering or inserting
 * members means changing the braces in app_theme.cpp too. An empty optional means that the theme
 * sets no value of its own. Equality is defaulted throughout, so two themes can be compared as a
 * whole.
 */
#pragma once
// The application-wide style record built from one palette: fonts and type scale, the colour
// scheme, a QPalette, and the look of every standard control. VebrinStyle paints from it; screens
// that paint themselves read AppColors and AppDecorations directly.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QSize>

#include <array>
#include <optional>

#include "core/theme/app_decorations.h"
#include "core/theme/theme_palette.h"

// Both names are read with QString::fromLatin1, so they must stay within Latin-1.
inline constexpr auto kFontFamily = "Inter";
inline constexpr auto kFallbackFontFamily = "Noto Sans Arabic";

// The order is part of the contract: each value is an index into AppTheme::textTheme and into the
// base scale in app_theme.cpp. titleMedium, for example, is 7 and picks the eighth row, size 16
// and weight 500. A new style needs its row at the same position.
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};
// Must match the number of TextStyle values, because it sizes the array that AppTheme::text()
// indexes without a bounds check.
inline constexpr int kTextStyleCount = 15;

// Filled by position as size, weight, spacing, line height: {15, 700, 0, 0} is 15 pixels, bold,
// with default spacing and the font's own line height.
struct TextStyleSpec
{
    qreal size = 14;  // logical pixels
    int weight = 400; // 100-900
    // In pixels, not relative to the size; negative values tighten the text.
    qreal letterSpacing = 0;
    qreal lineHeight = 0; // multiple of the size; 0 for the font's own
    // "Inter", falling back to "Noto Sans Arabic" for Arabic script.
    QFont font() const;
    // Returns a changed copy, as withWeight does, so calls can be chained on a shared spec without
    // altering it.
    TextStyleSpec withSize(qreal s) const
    {
        auto t = *this;
        t.size = s;
        return t;
    }
    TextStyleSpec withWeight(int w) const
    {
        auto t = *this;
        t.weight = w;
        return t;
    }
    bool operator==(const TextStyleSpec &) const = default;
};

// Each "on" colour is for content drawn on the colour it is named after, so the two should be
// changed together to keep text readable.
struct ColorSchemeSpec
{
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, surfaceContainer,
        surfaceContainerHighest, onSurfaceVariant, outline, outlineVariant, surfaceTint, background, onBackground;
    bool operator==(const ColorSchemeSpec &) const = default;
};

struct CardStyle
{
    QColor fill;
    qreal elevation = 0;
    qreal radius = 0;
    BorderSide border;
    bool operator==(const CardStyle &) const = default;
};

struct ListRowStyle
{
    qreal radius = 0;
    QColor selectedForeground;
    QColor selectedFill;
    TextStyleSpec title;
    QColor titleColor;
    bool operator==(const ListRowStyle &) const = default;
};

struct MenuStyle
{
    QColor fill;
    qreal radius = 0;
    BorderSide border;
    qreal elevation = 0;
    TextStyleSpec label;
    QColor labelColor;
    bool operator==(const MenuStyle &) const = default;
};

struct AppBarStyle
{
    QColor fill;
    qreal elevation = 0;
    bool centerTitle = false;
    bool operator==(const AppBarStyle &) const = default;
};

// The shadow is a full BoxShadow with its own offset and colour, not an elevation number as in the
// card and menu records.
struct TooltipStyle
{
    QMargins padding;
    qreal horizontalMargin = 0;
    QColor fill;
    BorderSide border;
    qreal radius = 0;
    BoxShadow shadow;
    TextStyleSpec text;
    QColor textColor;
    int waitMs = 0;
    bool operator==(const TooltipStyle &) const = default;
};

// Selected and unselected looks sit side by side. The borders are optional so that "no border" can
// be told apart from a border of some colour and width; petChips() has to resolve both when it
// converts this record.
struct ChipStyle
{
    QColor fill;
    QColor selectedFill;
    std::optional<QColor> checkmark; // none: the toolkit's own
    bool showCheckmark = true;
    std::optional<BorderSide> border;         // unselected
    std::optional<BorderSide> selectedBorder; // none when selected
    qreal radius = 0;
    TextStyleSpec label;
    QColor labelColor;
    QColor selectedLabelColor;
    std::optional<QColor> secondaryLabelColor;
    QMargins padding;
    QMargins labelPadding;
    bool operator==(const ChipStyle &) const = default;
};

// One record serves all five button kinds; they differ by values alone, such as a transparent
// fill, a missing border or an empty ledge.
struct ButtonStyle
{
    QColor fill; // transparent for text and outlined buttons
    QColor foreground;
    qreal elevation = 0;
    // A lower bound, so a long label can still make the button wider.
    QSize minimumSize;
    QMargins padding;
    TextStyleSpec label;
    qreal radius = 0;
    std::optional<BorderSide> border;
    QList<BoxShadow> ledge; // painted under the face while enabled
    bool operator==(const ButtonStyle &) const = default;
};

// Both borders are complete, so focus can change the width as well as the colour.
struct InputStyle
{
    QColor fill;
    QMargins contentPadding;
    QColor hintColor;
    QColor floatingLabelColor;
    qreal radius = 0;
    qreal gapPadding = 0;
    BorderSide enabledBorder;
    BorderSide focusedBorder;
    bool operator==(const InputStyle &) const = default;
};

// One colour for the moving part of both shapes, but a separate track for each, so the circular
// one can go without a visible track while the linear one keeps it.
struct ProgressStyle
{
    QColor color;
    QColor circularTrack;
    QColor linearTrack;
    bool operator==(const ProgressStyle &) const = default;
};

struct SnackBarStyle
{
    QColor fill;
    std::optional<QColor> actionColor;
    TextStyleSpec content;
    QColor contentColor;
    qreal elevation = 0;
    qreal radius = 0;
    bool floating = true;
    bool showCloseIcon = true;
    QColor closeIconColor;
    bool operator==(const SnackBarStyle &) const = default;
};

// Painters should use the helpers below, which turn the switch's state into a colour.
struct SwitchStyle
{
    QColor thumbOn, thumbOff, trackOn, trackOff, trackDisabled, outlineOn, outlineOff;
    qreal outlineWidth = 1;
    QColor thumb(bool on) const { return on ? thumbOn : thumbOff; }
    // Disabled wins over on: track(true, false) gives trackDisabled. The thumb and outline helpers
    // take no enabled flag, so those parts keep their on or off colour in a disabled switch.
    QColor track(bool on, bool enabled) const { return !enabled ? trackDisabled : (on ? trackOn : trackOff); }
    QColor outline(bool on) const { return on ? outlineOn : outlineOff; }
    bool operator==(const SwitchStyle &) const = default;
};

// The thumb has two elevations, at rest and pressed. The lengths default to 0, so a record left
// unfilled has no visible track or thumb.
struct SliderStyle
{
    qreal trackHeight = 0;
    QColor activeTrack, inactiveTrack, tickMark, thumb, overlay;
    qreal thumbRadius = 0;
    qreal elevation = 0;
    qreal pressedElevation = 0;
    bool operator==(const SliderStyle &) const = default;
};

struct DividerStyle
{
    // The room the divider takes in a layout is kept apart from the thickness of its line.
    QColor color;
    qreal space = 1;
    qreal thickness = 1;
    bool operator==(const DividerStyle &) const = default;
};

struct CheckBoxStyle
{
    QColor checkedFill;
    QColor uncheckedFill;
    QColor check;
    qreal radius = 0;
    BorderSide border;
    bool operator==(const CheckBoxStyle &) const = default;
};

struct RadioStyle
{
    QColor selected;
    QColor unselected;
    bool operator==(const RadioStyle &) const = default;
};

// The two label fonts are separate, so selection can change the weight as well as the colour.
struct TabBarStyle
{
    QColor indicator;
    QColor divider;
    QColor selectedLabel;
    QColor unselectedLabel;
    TextStyleSpec selectedFont;
    TextStyleSpec unselectedFont;
    bool operator==(const TabBarStyle &) const = default;
};

struct SegmentedStyle
{
    TextStyleSpec label;
    QColor selectedFill, fill, selectedForeground, foreground;
    BorderSide border;
    qreal radius = 0;
    bool operator==(const SegmentedStyle &) const = default;
};

struct SheetStyle
{
    QColor fill;
    // Named for the top corners only, unlike the plain radius of the menu and dialog records.
    qreal topRadius = 0;
    BorderSide border;
    bool operator==(const SheetStyle &) const = default;
};

struct DropDownStyle
{
    QColor fill;
    qreal radius = 0;
    BorderSide border;
    bool operator==(const DropDownStyle &) const = default;
};

struct DialogStyle
{
    QColor fill;
    qreal elevation = 0;
    std::optional<QColor> surfaceTint; // none: the toolkit's own
    qreal radius = 0;
    BorderSide border;
    TextStyleSpec title;
    QColor titleColor;
    bool operator==(const DialogStyle &) const = default;
};

// The pet game's chips (a theme extension): `PetGameChips::of` falls back to the ordinary chip
// style when a theme carries none.
struct PetGameChips
{
    // Borders here are always present, unlike in ChipStyle; a width of 0 stands for none.
    QColor fill;
    QColor selectedFill;
    bool showCheckmark = false;
    QMargins labelPadding;
    QMargins padding;
    BorderSide border;
    BorderSide selectedBorder;
    TextStyleSpec label;
    QColor labelColor;
    bool operator==(const PetGameChips &) const = default;
};

// Holds the source palette beside everything derived from it. Changing one member does not update
// the others, so a new palette calls for a new record from buildAppTheme.
struct AppTheme
{
    ThemePalette palette;
    bool light = false;
    QColor ink;
    QColor mutedInk;
    QPalette qpalette;
    // Indexed by TextStyle; read it through text() or font().
    std::array<TextStyleSpec, kTextStyleCount> textTheme;
    TextStyleSpec buttonLabel;
    ColorSchemeSpec colorScheme;
    QColor scaffoldBackground, cardColor, primaryColor;

    CardStyle card;
    ListRowStyle listRow;
    MenuStyle popupMenu;
    AppBarStyle appBar;
    TooltipStyle tooltip;
    ChipStyle chip;
    ButtonStyle floatingAction;
    ButtonStyle elevatedButton;
    ButtonStyle filledButton;
    ButtonStyle textButton;
    ButtonStyle outlinedButton;
    InputStyle input;
    ProgressStyle progress;
    SnackBarStyle snackBar;
    SwitchStyle switchStyle;
    SliderStyle slider;
    DividerStyle divider;
    CheckBoxStyle checkBox;
    RadioStyle radio;
    TabBarStyle tabBar;
    SegmentedStyle segmented;
    SheetStyle bottomSheet;
    DropDownStyle dropDown;
    DialogStyle dialog;
    std::optional<PetGameChips> petGameChips;

    // The reference points into this record and lasts only as long as it does; copy the spec when
    // the theme may be replaced or is a temporary.
    const TextStyleSpec &text(TextStyle style) const { return textTheme[std::size_t(style)]; }
    QFont font(TextStyle style) const { return text(style).font(); }
    // The pet game's chip style, or one made from the ordinary chip style when absent.
    PetGameChips petChips() const;

    // Compares every member, the QPalette and the optional pet chips included, so a single changed
    // colour makes two themes unequal.
    bool operator==(const AppTheme &) const = default;
};

// Stateless: equal palettes give equal records.
AppTheme buildAppTheme(const ThemePalette &palette);
