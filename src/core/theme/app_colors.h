#pragma once
// The one place every screen takes its colours from: the palette in force and about sixty colour
// roles derived from it, each with a rule for light and one for dark palettes. Roles are computed
// on every read, so a screen repainted after a theme change shows the new colours; text roles go
// through `readable`, whose solves are cached per palette (and roleText's per palette and colour).
// UI thread only.
#include <QColor>
#include <QList>

#include <optional>

#include "core/theme/theme_palette.h"

class AppColors
{
public:
    // ---- the palette in force (initially the dark palette of the black theme)
    static const ThemePalette &palette();
    // Replaces the palette. An equal palette keeps the cache of solved text colours.
    static void setPalette(const ThemePalette &palette);
    static bool isLight();

    static QColor primary() { return palette().primary; }
    static QColor primaryDark() { return palette().primaryDark; }
    static QColor primaryLight() { return palette().primaryLight; }
    static QColor secondary() { return palette().secondary; }
    static QColor background() { return palette().background; }
    static QColor panelBackground() { return palette().panelBackground; }
    static QColor cardBackground() { return palette().cardBackground; }
    static QColor divider() { return palette().divider; }
    static QColor inputFill() { return palette().inputFill; }
    static QColor deepBackground() { return palette().deepBackground; }
    static QColor dividerLight() { return palette().dividerLight; }

    // ---- ink and its alpha steps
    static QColor onSurface();
    static QColor onSurface70();
    static QColor onSurface60();
    static QColor onSurface54();
    static QColor onSurface38();
    static QColor onSurface30();
    static QColor onSurface24();
    static QColor onSurface12();
    static QColor onSurface10();
    static QColor onSurfaceAlpha(double alpha);
    static QColor voiceWashSubtitle();

    // ---- text colours with a guaranteed contrast
    static QColor textSecondary();
    static QColor textTertiary();
    static QColor textSecondaryHigh();
    static QColor textBright();
    static QColor statusText(const QColor &color);
    static QColor roleText(const QColor &color);
    static QColor pillText(const QColor &color);
    static QColor guestBadgeText();
    // White or ink, whichever reads better on `fill` (always white on dark palettes).
    static QColor onFill(const std::optional<QColor> &fill = std::nullopt);

    // ---- fills and state colours
    static QColor hover();
    static QColor selected();
    static QColor selectedBorder();
    static QColor roleFill(const QColor &color);
    static QColor glowPrimary(double alpha);
    static QColor guestBadgeFill();
    static QColor petPillFill();
    static QColor petVisitingFill();
    static QColor petLilac();
    static QColor petVisitingInk();
    static QColor slab();
    static QColor warnFill();
    static QColor dangerFill();

    // ---- fixed pairs
    static QColor success();
    static QColor danger();
    static QColor dangerSoft();
    static QColor goldText();
    static QColor hatTipText();
    static QColor soundboard();
    static QColor tivroDashNight();
    static QColor tivroDashMiami();
    // `dark` on dark palettes, `light` on light ones.
    static QColor pick(const QColor &dark, const QColor &light);

    // ---- the contrast solver
    // The surfaces ordinary text sits on, in a fixed order.
    static QList<QColor> textGrounds();
    // An opaque colour whose worst contrast against `on` (else textGrounds) reaches `ratio` as far
    // as moving its lightness allows: darker on light palettes, lighter on dark ones.
    static QColor readable(const QColor &color, double ratio, const std::optional<QList<QColor>> &on = std::nullopt);

    // Tests: number of cached solves, and back to a fresh process.
    static int cachedSolveCount();
    static void resetForTesting();
};
