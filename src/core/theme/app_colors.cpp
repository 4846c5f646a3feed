/*
 * Derives colour roles from one global palette and adjusts text colours until they contrast enough
 * with the surfaces behind them. Text roles call readable(), which looks in a cache and otherwise
 * lets solve() move the lightness step by step against a list of grounds. roleText() keeps a
 * second cache in front of that, because building its ground list is itself costly. setPalette()
 * only raises a generation number; each cache compares it with its own on the next read and
 * empties itself when they differ. All this state is one unlocked static object.
 */
#include "core/theme/app_colors.h"

#include <QHash>

#include <algorithm>

#include "core/theme/color_math.h"

namespace {

using colors::argb;
using colors::withAlpha;
using colors::withAlpha8;

// Base colours for text, as ARGB: the dark one serves light palettes and white serves dark ones.
constexpr quint32 kInk = 0xFF1E1F22;
constexpr quint32 kWhite = 0xFFFFFFFF;
// Distinct (colour, ratio, grounds) solves kept per palette; role colours of many servers must
// not grow it without bound.
constexpr int kMaxCachedSolves = 1024;
// Lightness change per solver step. Lightness runs from 0 to 1, so a solve takes about a hundred
// steps at most.
constexpr double kSolveStep = 0.01;

// Identifies a solve within one palette. The palette is not part of the key, so the cache has to
// be emptied when the palette changes.
struct SolveKey
{
    quint32 color;
    double ratio;
    QList<quint32> grounds; // empty: the ordinary text grounds
    bool operator==(const SolveKey &) const = default;
};

// Hashes the same three fields that operator== compares, so equal keys hash alike. The order of
// grounds counts in both.
size_t qHash(const SolveKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.color, key.ratio, qHashRange(key.grounds.begin(), key.grounds.end()));
}

// Palette and caches together. The generations start equal, which is right because the caches
// start empty.
struct State
{
    ThemePalette palette = paletteFor(AppThemeType::black);
    quint64 paletteGeneration = 0;
    quint64 cacheGeneration = 0;
    QHash<SolveKey, quint32> cache;
    // roleText per opaque role colour, for the palette of roleGeneration: its ground list alone
    // (thirteen blends) costs more than the cached solve it leads to.
    quint64 roleGeneration = 0;
    QHash<quint32, quint32> roleTexts;
};

State &colourState()
{
    static State s;
    return s;
}

QColor ink()
{
    return AppColors::isLight() ? argb(kInk) : argb(kWhite);
}

// `c` with the hue of the palette's primary and saturation 0.12; lightness kept.
QColor tintedGrey(quint32 c)
{
    // Only hue and saturation are replaced, so the grey takes on the theme's tint while its
    // lightness stays the starting point for readable().
    colors::Hsl hsl = colors::toHsl(argb(c));
    hsl.hue = colors::toHsl(AppColors::primary()).hue;
    hsl.saturation = 0.12;
    return colors::fromHsl(hsl);
}

// Moves the lightness away from the grounds, darker on light palettes and lighter on dark ones,
// until the worst contrast reaches `ratio`. Hue and saturation are kept and alpha is dropped.
QColor solve(const QColor &color, const QList<QColor> &grounds, double ratio)
{
    colors::Hsl hsl = colors::toHsl(colors::opaque(color));
    QColor current = colors::fromHsl(hsl);
    const double step = AppColors::isLight() ? -kSolveStep : kSolveStep;
    while (true) {
        // 21 is the highest WCAG contrast, black on white, so any ground can only lower it. With
        // an empty ground list the starting colour is returned for any ratio up to 21.
        double worst = 21.0;
        for (const QColor &g : grounds)
            worst = std::min(worst, contrastRatio(current, g));
        if (worst >= ratio)
            return current;
        const double next = hsl.lightness + step;
        // At the end of the range the last colour is returned even though it misses the ratio. On
        // a dark palette a lightness of 0.995 would step to 1.005, so the colour stays as it is.
        if (next < 0.0 || next > 1.0)
            return current;
        hsl.lightness = next;
        current = colors::fromHsl(hsl);
    }
}

// The seven ordinary grounds plus the role colour at two strengths over three surfaces, thirteen
// in all. The 0.15 tint is the one roleFill() paints, so the two values belong together.
QList<QColor> roleGrounds(const QColor &opaqueRole)
{
    QList<QColor> grounds = AppColors::textGrounds();
    for (const QColor &surface : {AppColors::panelBackground(), AppColors::background(), AppColors::cardBackground()}) {
        grounds << colors::over(withAlpha(opaqueRole, 0.15), surface);
        grounds << colors::over(withAlpha(opaqueRole, 0.3), surface);
    }
    return grounds;
}

QList<QColor> badgeGrounds()
{
    QList<QColor> grounds;
    // The same alpha as guestBadgeFill(). If one changes alone, guestBadgeText() is solved against
    // a fill that is not the one painted.
    const QColor fill = withAlpha(AppColors::primary(), 0.18);
    for (const QColor &g : AppColors::textGrounds())
        grounds << colors::over(fill, g);
    return grounds;
}

} // namespace

const ThemePalette &AppColors::palette()
{
    return colourState().palette;
}

void AppColors::setPalette(const ThemePalette &palette)
{
    State &s = colourState();
    // Returning before the generation is raised is what keeps the caches for an equal palette.
    if (s.palette == palette)
        return;
    s.palette = palette;
    // The number only grows, so going back to an earlier palette also starts with empty caches
    // once something has been read in between.
    ++s.paletteGeneration;
}

bool AppColors::isLight()
{
    return colourState().palette.isLight();
}

// ---- ink

QColor AppColors::onSurface()
{
    return ink();
}
// In this group the number in the name is the dark-palette alpha in percent: 0xB3 is 179 of 255,
// about 0.70. Light palettes have their own value, here 0.82.
QColor AppColors::onSurface70()
{
    return isLight() ? withAlpha(ink(), 0.82) : withAlpha8(ink(), 0xB3);
}
QColor AppColors::onSurface60()
{
    return isLight() ? withAlpha(ink(), 0.76) : withAlpha8(ink(), 0x99);
}
QColor AppColors::onSurface54()
{
    return isLight() ? withAlpha(ink(), 0.7) : withAlpha8(ink(), 0x8A);
}
QColor AppColors::onSurface38()
{
    return isLight() ? withAlpha(ink(), 0.56) : withAlpha8(ink(), 0x62);
}
QColor AppColors::onSurface30()
{
    return isLight() ? withAlpha(ink(), 0.45) : withAlpha8(ink(), 0x4D);
}
QColor AppColors::onSurface24()
{
    return isLight() ? withAlpha(ink(), 0.3) : withAlpha8(ink(), 0x3D);
}
QColor AppColors::onSurface12()
{
    return isLight() ? withAlpha(ink(), 0.12) : withAlpha8(ink(), 0x1F);
}
QColor AppColors::onSurface10()
{
    return isLight() ? withAlpha(ink(), 0.09) : withAlpha8(ink(), 0x1A);
}

// On light palettes 0.5 becomes 0.59 and 1.0 is clamped from 1.14 to 1. Below 0.2 the value is
// unchanged, so there is a jump at the threshold: 0.19 stays 0.19 while 0.2 becomes 0.26.
QColor AppColors::onSurfaceAlpha(double alpha)
{
    if (!isLight())
        return withAlpha(ink(), alpha);
    // Light palettes need stronger ink for the same visual weight, except for faint washes.
    return withAlpha(ink(), alpha < 0.2 ? alpha : std::clamp(1.1 * alpha + 0.04, 0.0, 1.0));
}

QColor AppColors::voiceWashSubtitle()
{
    return onSurfaceAlpha(0.8);
}

// ---- text

QColor AppColors::textSecondary()
{
    // The literals are starting points, not final colours; readable() may move them until the
    // ratio holds on every ordinary ground.
    return isLight() ? readable(tintedGrey(0xFF5C5E66), 5.5) : readable(argb(0xFF9E9E9E), 4.5);
}

QColor AppColors::textTertiary()
{
    return isLight() ? readable(tintedGrey(0xFF666971), 4.8) : readable(argb(0xFF757575), 4.5);
}

QColor AppColors::textSecondaryHigh()
{
    return isLight() ? readable(argb(0xFF4E5058), 7) : readable(argb(0xFFBDBDBD), 4.5);
}

QColor AppColors::textBright()
{
    return isLight() ? readable(argb(0xFF3A3C42), 8) : readable(argb(0xFFE0E0E0), 4.5);
}

QColor AppColors::statusText(const QColor &color)
{
    // On dark palettes the colour passes through untouched, alpha included, and no contrast is
    // enforced.
    return isLight() ? readable(color, 4.5) : color;
}

QColor AppColors::roleText(const QColor &color)
{
    State &s = colourState();
    // Has to come before the lookup, or a text colour solved for the previous palette could be
    // returned.
    if (s.roleGeneration != s.paletteGeneration) {
        s.roleTexts.clear();
        s.roleGeneration = s.paletteGeneration;
    }
    // The key ignores alpha, so a translucent role colour shares the entry of its opaque form.
    const QColor role = colors::opaque(color);
    const auto it = s.roleTexts.constFind(role.rgba());
    if (it != s.roleTexts.constEnd())
        return argb(*it);
    const QColor text = readable(role, 4.5, roleGrounds(role));
    // The map is emptied as a whole when full. Entries can be solved again, so this costs time but
    // does not change the colours.
    if (s.roleTexts.size() >= kMaxCachedSolves)
        s.roleTexts.clear();
    s.roleTexts.insert(role.rgba(), text.rgba());
    return text;
}

QColor AppColors::pillText(const QColor &color)
{
    return isLight() ? roleText(color) : color;
}

QColor AppColors::guestBadgeText()
{
    return readable(primaryLight(), 4.5, badgeGrounds());
}

QColor AppColors::onFill(const std::optional<QColor> &fill)
{
    if (!isLight() || !fill)
        return argb(kWhite);
    // A tie goes to white. Without a fill the answer above is white on light palettes too.
    return contrastRatio(argb(kWhite), *fill) >= contrastRatio(argb(kInk), *fill) ? argb(kWhite) : argb(kInk);
}

// ---- fills

QColor AppColors::hover()
{
    // Translucent ink on light palettes but a plain surface colour on dark ones; textGrounds()
    // blends either over the panel.
    return isLight() ? withAlpha(ink(), 0.06) : panelBackground();
}
QColor AppColors::selected()
{
    return withAlpha(secondary(), isLight() ? 0.16 : 0.12);
}
QColor AppColors::selectedBorder()
{
    return withAlpha(secondary(), isLight() ? 0.45 : 0.18);
}
QColor AppColors::roleFill(const QColor &color)
{
    return withAlpha(color, 0.15);
}
QColor AppColors::glowPrimary(double alpha)
{
    return withAlpha(primary(), alpha);
}
QColor AppColors::guestBadgeFill()
{
    return withAlpha(primary(), 0.18);
}
QColor AppColors::petPillFill()
{
    return withAlpha(primary(), 0.22);
}
QColor AppColors::petVisitingFill()
{
    return withAlpha(secondary(), 0.18);
}
QColor AppColors::petLilac()
{
    return colors::mix(primaryLight(), ink(), 0.35);
}
QColor AppColors::petVisitingInk()
{
    return colors::mix(secondary(), ink(), 0.4);
}
QColor AppColors::slab()
{
    return isLight() ? inputFill() : argb(0xFF424242);
}
QColor AppColors::warnFill()
{
    return argb(isLight() ? 0xFFC2410C : 0xFFEF6C00);
}
QColor AppColors::dangerFill()
{
    return argb(isLight() ? 0xFFD92D20 : 0xFFF44336);
}

// ---- fixed pairs

QColor AppColors::success()
{
    // This and the other fixed pairs pick one of two literals by palette lightness alone. They
    // skip the solver, so a palette with other surfaces does not shift them.
    return argb(isLight() ? 0xFF035E44 : 0xFF10B981);
}
QColor AppColors::danger()
{
    return argb(isLight() ? 0xFFB42318 : 0xFFF44336);
}
QColor AppColors::dangerSoft()
{
    return argb(isLight() ? 0xFFA8231C : 0xFFE57373);
}
QColor AppColors::goldText()
{
    return argb(isLight() ? 0xFF6B4F14 : 0xFFE8C98A);
}
QColor AppColors::hatTipText()
{
    return argb(isLight() ? 0xFF5B3A9E : 0xFFCDB7FF);
}
QColor AppColors::soundboard()
{
    return argb(isLight() ? 0xFF6D28D9 : 0xFFA259FF);
}
QColor AppColors::tivroDashNight()
{
    return argb(isLight() ? 0xFFB4235A : 0xFFFF8098);
}
QColor AppColors::tivroDashMiami()
{
    return argb(isLight() ? 0xFF047857 : 0xFF34D399);
}
QColor AppColors::pick(const QColor &dark, const QColor &light)
{
    return isLight() ? light : dark;
}

// ---- solver

QList<QColor> AppColors::textGrounds()
{
    const ThemePalette &p = palette();
    // readable() calls this for its default grounds, so nothing used here may call readable()
    // without a ground list, or the two would recurse. The selected and hovered panels are blended
    // first because contrast is measured against the colour actually seen.
    return {p.background,
            p.panelBackground,
            p.cardBackground,
            p.inputFill,
            p.deepBackground,
            colors::over(selected(), p.panelBackground),
            colors::over(hover(), p.panelBackground)};
}

QColor AppColors::readable(const QColor &color, double ratio, const std::optional<QList<QColor>> &on)
{
    State &s = colourState();
    // Stale solves are dropped on the first read after a palette change, before the lookup, since
    // the key does not name the palette.
    if (s.cacheGeneration != s.paletteGeneration) {
        s.cache.clear();
        s.cacheGeneration = s.paletteGeneration;
    }
    // Ratio and grounds are in the key because one colour can have several answers, such as 4.5 on
    // ordinary surfaces and 4.5 on badge fills.
    SolveKey key{color.rgba(), ratio, {}};
    if (on) {
        key.grounds.reserve(on->size() + 1);
        key.grounds << 0u; // marks an explicit ground list, even an empty one
        for (const QColor &g : *on)
            key.grounds << g.rgba();
    }
    auto it = s.cache.constFind(key);
    if (it != s.cache.constEnd())
        return argb(*it);

    const QColor solved = solve(color, on ? *on : textGrounds(), ratio);
    if (s.cache.size() >= kMaxCachedSolves)
        s.cache.clear();
    s.cache.insert(std::move(key), solved.rgba());
    return solved;
}

int AppColors::cachedSolveCount()
{
    return int(colourState().cache.size());
}

void AppColors::resetForTesting()
{
    // Replaces palette, generations and caches in one assignment, so the counters stay in step
    // with the emptied caches.
    colourState() = State{};
}
