/*
 * Turns one palette into a complete AppTheme. buildAppTheme first settles whether the palette is
 * light, then derives the inks that most controls share, and from these the QPalette, the type
 * scale and the control records. The text theme and button label are set before the controls
 * because several of them copy those values. Many records are filled by position, so their braces
 * must follow the member order in app_theme.h.
 */
#include "kit/theme/app_theme.h"

#include <QStringList>

#include "core/theme/color_math.h"

namespace {

using colors::argb;
using colors::mix;
using colors::withAlpha;
using colors::withAlpha8;

// Colours are written 0xAARRGGBB, alpha first, so a leading 00 means fully transparent.
constexpr quint32 kInk = 0xFF1E1F22;
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;
constexpr quint32 kTransparent = 0x00000000;
constexpr int kTooltipWaitMs = 500;

// The toolkit's base type scale: size, weight, letter spacing, line height.
constexpr TextStyleSpec kBaseScale[kTextStyleCount] = {
    {57, 400, -0.25, 1.12}, // display large
    {45, 400, 0, 1.16},     // display medium
    {36, 400, 0, 1.22},     // display small
    {32, 400, 0, 1.25},     // headline large
    {28, 400, 0, 1.29},     // headline medium
    {24, 400, 0, 1.33},     // headline small
    {22, 400, 0, 1.27},     // title large
    {16, 500, 0.15, 1.5},   // title medium
    {14, 500, 0.1, 1.43},   // title small
    {16, 400, 0.5, 1.5},    // body large
    {14, 400, 0.25, 1.43},  // body medium
    {12, 400, 0.4, 1.33},   // body small
    {14, 500, 0.1, 1.43},   // label large
    {12, 500, 0.5, 1.33},   // label medium
    {11, 500, 0.5, 1.45},   // label small
};

// Black-weight titles with tight spacing; the labels keep their spacing.
std::array<TextStyleSpec, kTextStyleCount> heavyTitles()
{
    // Starts from the base rows, which stand in TextStyle order. The body styles, label medium and
    // label small are not touched below and keep their base weight.
    std::array<TextStyleSpec, kTextStyleCount> scale;
    std::copy(std::begin(kBaseScale), std::end(kBaseScale), scale.begin());
    // With no spacing given, the base value stays: title medium goes from weight 500 to 600 but
    // keeps its 0.15.
    const auto heavy = [&](TextStyle s, int weight, std::optional<qreal> spacing) {
        auto &t = scale[std::size_t(s)];
        t.weight = weight;
        if (spacing)
            t.letterSpacing = *spacing;
    };
    heavy(TextStyle::displayLarge, 900, -1.5);
    heavy(TextStyle::displayMedium, 900, -1.2);
    heavy(TextStyle::displaySmall, 900, -1.0);
    heavy(TextStyle::headlineLarge, 900, -0.9);
    heavy(TextStyle::headlineMedium, 900, -0.7);
    heavy(TextStyle::headlineSmall, 900, -0.5);
    heavy(TextStyle::titleLarge, 900, -0.4);
    heavy(TextStyle::titleMedium, 600, std::nullopt);
    heavy(TextStyle::titleSmall, 600, std::nullopt);
    heavy(TextStyle::labelLarge, 600, std::nullopt);
    return scale;
}

QPalette makePalette(const ThemePalette &p, const QColor &ink, const QColor &mutedInk, const QColor &hint)
{
    // Fills all three colour groups, since a widget takes its colours from the group matching its
    // state. The disabled group differs from the other two only in its text roles and its
    // highlight.
    QPalette pal;
    const QColor white = argb(kWhite);
    const QColor disabledInk = withAlpha(ink, p.isLight() ? 0.45 : 0.38);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? disabledInk : ink;
        pal.setColor(group, QPalette::Window, p.background);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Base, p.cardBackground);
        pal.setColor(group, QPalette::AlternateBase, p.inputFill);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::PlaceholderText, hint);
        pal.setColor(group, QPalette::Button, p.cardBackground);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::BrightText, white);
        // A selection in a disabled control drops the accent and shows the divider colour.
        pal.setColor(group, QPalette::Highlight, disabled ? p.divider : p.primary);
        pal.setColor(group, QPalette::HighlightedText, white);
        pal.setColor(group, QPalette::ToolTipBase, p.cardBackground);
        pal.setColor(group, QPalette::ToolTipText, mutedInk);
        pal.setColor(group, QPalette::Link, p.isLight() ? p.primary : p.primaryLight);
        pal.setColor(group, QPalette::LinkVisited, p.primaryDark);
        pal.setColor(group, QPalette::Light, p.dividerLight);
        pal.setColor(group, QPalette::Midlight, p.dividerLight);
        pal.setColor(group, QPalette::Mid, p.divider);
        pal.setColor(group, QPalette::Dark, p.deepBackground);
        // Black at alpha 0x24 (36 of 255, about 14%) on light palettes, and 0x59 (89 of 255, about
        // 35%) on dark ones.
        pal.setColor(group, QPalette::Shadow, argb(p.isLight() ? 0x24000000 : 0x59000000));
    }
    return pal;
}

} // namespace

QFont TextStyleSpec::font() const
{
    // QFont has no line height, so lineHeight is not carried over; code that lays out lines has to
    // read it from the spec.
    QFont f;
    f.setFamilies({QString::fromLatin1(kFontFamily), QString::fromLatin1(kFallbackFontFamily)});
    // Pixel sizes are whole numbers above zero, so the tooltip's 12.5 becomes 13 and a size of 0
    // becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

PetGameChips AppTheme::petChips() const
{
    // buildAppTheme fills petGameChips, so the conversion below serves records where it is empty.
    if (petGameChips)
        return *petGameChips;
    // Radius, check mark colour and selected label colour have no counterpart in PetGameChips and
    // are left behind.
    PetGameChips fromChip;
    fromChip.fill = chip.fill;
    fromChip.selectedFill = chip.selectedFill;
    fromChip.showCheckmark = chip.showCheckmark;
    fromChip.labelPadding = chip.labelPadding;
    fromChip.padding = chip.padding;
    // An absent border becomes a zero-width one in the chip's own fill, because PetGameChips holds
    // plain borders, not optional ones.
    fromChip.border = chip.border.value_or(BorderSide{chip.fill, 0});
    fromChip.selectedBorder = chip.selectedBorder.value_or(BorderSide{chip.selectedFill, 0});
    fromChip.label = chip.label;
    fromChip.labelColor = chip.labelColor;
    return fromChip;
}

AppTheme buildAppTheme(const ThemePalette &p)
{
    AppTheme t;
    const bool light = p.isLight();
    const QColor white = argb(kWhite);
    const QColor transparent = argb(kTransparent);
    const QColor ink = light ? argb(kInk) : white;
    // Muted text keeps the ink's hue and only lowers its alpha: 0.82 on light, 0xB3 (179 of 255,
    // about 70%) on dark.
    const QColor mutedInk = light ? withAlpha(argb(kInk), 0.82) : withAlpha8(white, 0xB3);
    const QColor hint = argb(light ? 0xFF6B6E76 : 0xFF8B8B96);
    // The ledge goes to the elevated button alone; the other buttons get an empty list.
    const QList<BoxShadow> ledge = AppDecorations::ledge(p.primaryDark);

    t.palette = p;
    t.light = light;
    t.ink = ink;
    t.mutedInk = mutedInk;
    t.qpalette = makePalette(p, ink, mutedInk, hint);
    t.textTheme = heavyTitles();
    // Must come before the button, tab and segmented records, which copy it. The last 0 keeps the
    // font's own line height.
    t.buttonLabel = {15, 800, 0, 0};

    // Sixteen values of one type in ColorSchemeSpec's order, so two swapped entries would still
    // compile. On dark palettes the surface container, the outline variant and the background are
    // fixed greys; the palette's own background is kept in scaffoldBackground.
    t.colorScheme = {
        p.primary,
        white,
        p.secondary,
        white,
        argb(light ? 0xFFB00020 : 0xFFCF6679),
        light ? white : argb(kBlack),
        p.panelBackground,
        ink,
        light ? p.cardBackground : argb(0xFF211F26),
        light ? p.inputFill : p.cardBackground,
        argb(light ? 0xFF5C5E66 : 0xFFCAC4D0),
        p.divider,
        light ? p.dividerLight : argb(0xFF49454F),
        light ? transparent : p.primary,
        light ? white : argb(0xFF121212),
        light ? argb(kBlack) : white,
    };
    t.scaffoldBackground = p.background;
    t.cardColor = p.cardBackground;
    t.primaryColor = p.primary;

    t.card = {p.cardBackground, 0, AppDecorations::cardRadius, {p.divider, 1}};
    // The accent tint behind a selected row is stronger on dark palettes, 0.2 against 0.12.
    t.listRow = {AppDecorations::rowRadius, ink, withAlpha(p.primary, light ? 0.12 : 0.2), {15, 700, 0, 0}, ink};
    t.popupMenu = {p.panelBackground, AppDecorations::cardRadius, {p.divider, 1}, 12, {15, 700, 0, 0}, ink};
    t.appBar = {p.panelBackground, 4, false};
    // In member order: padding, horizontal margin 8, fill, border, radius 8, shadow, text, text
    // colour and wait. The shadow has the same two alphas as the QPalette's shadow role.
    t.tooltip = {QMargins(10, 7, 10, 7), 8,        p.cardBackground,
                 {p.divider, 1},         8,        {argb(light ? 0x24000000 : 0x59000000), QPointF(0, 4), 12, 0},
                 {12.5, 400, 0, 0},      mutedInk, kTooltipWaitMs};

    t.chip.fill = p.cardBackground;
    t.chip.selectedFill = p.primary;
    t.chip.checkmark = light ? std::optional<QColor>(white) : std::nullopt;
    t.chip.showCheckmark = true;
    t.chip.border = BorderSide{p.divider, 1};
    // A selected chip has no outline; its solid accent fill marks it instead.
    t.chip.selectedBorder = std::nullopt;
    t.chip.radius = AppDecorations::pillRadius;
    // Reads the text theme set above: label large arrives at weight 600 and leaves at 700, still
    // at size 14 with spacing 0.1. Setting the text theme later would give the default spec here.
    t.chip.label = t.text(TextStyle::labelLarge).withWeight(700);
    t.chip.labelColor = ink;
    t.chip.selectedLabelColor = light ? white : ink;
    t.chip.secondaryLabelColor = light ? std::optional<QColor>(white) : std::nullopt;
    t.chip.padding = QMargins(12, 6, 12, 6);
    t.chip.labelPadding = QMargins(4, 0, 4, 0);

    // The only button with an elevation and with its own corner radius, 16.
    t.floatingAction = {p.primary, white,        6, QSize(56, 56), QMargins(16, 16, 16, 16), t.buttonLabel,
                        16,        std::nullopt, {}};
    // Same as the filled button below except for the ledge, so a change of size or padding usually
    // belongs in both.
    t.elevatedButton = {
        p.primary,    white, 0, QSize(64, 48), QMargins(20, 12, 20, 12), t.buttonLabel, AppDecorations::buttonRadius,
        std::nullopt, ledge};
    t.filledButton = {
        p.primary,    white, 0, QSize(64, 48), QMargins(20, 12, 20, 12), t.buttonLabel, AppDecorations::buttonRadius,
        std::nullopt, {}};
    t.textButton = {
        transparent,  p.primary, 0, QSize(64, 40), QMargins(12, 8, 12, 8), t.buttonLabel, AppDecorations::buttonRadius,
        std::nullopt, {}};
    // With a transparent fill, the border alone shows the button's shape; it mixes some ink into
    // the divider colour to stand out more than a card's edge.
    t.outlinedButton = {transparent,
                        ink,
                        0,
                        QSize(64, 48),
                        QMargins(18, 12, 18, 12),
                        t.buttonLabel.withWeight(800),
                        AppDecorations::buttonRadius,
                        BorderSide{mix(p.divider, ink, 0.12), 1},
                        {}};

    // Focus changes both the border's colour and its width, from 1 to 1.5.
    t.input = {p.cardBackground, QMargins(16, 14, 16, 14), hint, p.primaryLight, AppDecorations::buttonRadius, 4,
               {p.divider, 1},   {p.primary, 1.5}};
    t.progress = {p.secondary, transparent, withAlpha(p.secondary, 0.2)};
    t.snackBar = {p.cardBackground,
                  light ? std::optional<QColor>(p.primaryLight) : std::nullopt,
                  {14, 400, 0, 0},
                  ink,
                  6,
                  12,
                  true,
                  true,
                  mutedInk};
    // The off track and the disabled track share the card colour, so a disabled switch that is on
    // loses its accent track. The outline is drawn in the divider colour when off and is
    // transparent when on.
    t.switchStyle = {white, mutedInk, p.primary, p.cardBackground, p.cardBackground, transparent, p.divider, 1};
    t.slider = {6, p.primary, p.divider, transparent, white, withAlpha(p.primary, 0.16), 9, 1, 6};
    t.divider = {p.divider, 1, 1};
    t.checkBox = {p.primary, transparent, white, 6, {mix(p.divider, ink, 0.3), 1.5}};
    t.radio = {p.primary, mix(p.divider, ink, 0.3)};
    // The selected tab's label has weight 800 and the others 700, so the same text can differ in
    // width between the two states.
    t.tabBar = {p.primary, transparent, ink, mutedInk, t.buttonLabel, t.buttonLabel.withWeight(700)};
    // withSize works on a copy, so the shared button label stays at 15.
    t.segmented = {t.buttonLabel.withSize(14).withWeight(800),
                   p.primary,
                   p.cardBackground,
                   white,
                   mutedInk,
                   {p.divider, 1},
                   AppDecorations::buttonRadius};
    t.bottomSheet = {p.panelBackground, AppDecorations::panelRadius, {p.divider, 1}};
    t.dropDown = {p.panelBackground, AppDecorations::cardRadius, {p.divider, 1}};
    // On light palettes the surface tint is explicitly transparent, which differs from none: none
    // leaves the choice to the toolkit.
    t.dialog = {p.panelBackground,
                8,
                light ? std::optional<QColor>(transparent) : std::nullopt,
                AppDecorations::panelRadius,
                {p.divider, 1},
                {24, 900, -0.5, 1.15},
                ink};

    // Unlike the ordinary chips, a selected one gets a faint accent tint and a lighter accent
    // border instead of a solid fill, and no check mark. Label padding is zero, so the outer
    // padding gives all the room around the text.
    PetGameChips pet;
    pet.fill = p.cardBackground;
    pet.selectedFill = withAlpha(p.primary, 0.2);
    pet.showCheckmark = false;
    pet.labelPadding = QMargins(0, 0, 0, 0);
    pet.padding = QMargins(14, 12, 14, 12);
    pet.border = {p.divider, 1};
    pet.selectedBorder = {p.primaryLight, 1};
    pet.label = {14, 600, 0, 1.0};
    pet.labelColor = ink;
    t.petGameChips = pet;
    return t;
}
