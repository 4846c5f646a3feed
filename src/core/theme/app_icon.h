#pragma once
// The launcher icon follows the theme: each theme maps onto one of six icon presets, handed to
// the platform. On this desktop both platform routines change nothing; they are hooks that the
// shell can fill.
#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/theme/theme_palette.h"

// The preset of a theme: a built-in theme's own name; for a custom theme the built-in whose dark
// primary is nearest in hue (the earlier on a tie).
QString presetIdFor(const AppThemeConfig &config);

// "#" and the red, green and blue of `color` as six lower-case hex digits; alpha dropped.
QString hexRgb(const QColor &color);

// The logo's plate: the palette's primary with saturation 0.55 and lightness 0.12.
QColor logoPlateFor(const ThemePalette &palette);

// The platform's launcher-icon routine: nothing on success, else an error text. Completes at once
// and changes nothing on this platform.
QCoro::Task<std::optional<QString>> commitLauncherIcon(QString presetId);

class AppIcon
{
public:
    // Hands the theme's preset to the platform's live-icon routine.
    static void applyLive(const AppThemeConfig &config);
    // Makes the theme's preset the launcher icon; nothing on success, else an error text.
    static QCoro::Task<std::optional<QString>> commit(AppThemeConfig config);

    // The live-icon routine; none by default (the platform has no live icon).
    static void setLiveIconHandler(std::function<void(const QString &presetId)> handler);
};
