/*
 * Maps the chosen theme to the name of a built-in theme and passes that name down two routes:
 * applyLive calls a process-wide handler if one is set, and commit awaits a coroutine that reports
 * no error.
 */
#include "core/theme/app_icon.h"

#include <cmath>

#include "core/theme/color_math.h"

namespace {
std::function<void(const QString &)> &liveIconHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}
} // namespace

QString presetIdFor(const AppThemeConfig &config)
{
    if (auto type = config.type())
        return themeName(*type);
    // The dereference holds because a config without a type is a custom one, which has a primary.
    const double hue = colors::toHsl(*config.customPrimary()).hue;
    AppThemeType best = kAllThemeTypes.front();
    double bestDistance = -1;
    for (AppThemeType type : kAllThemeTypes) {
        double d = std::abs(colors::toHsl(paletteFor(type).primary).hue - hue);
        // Hue is a circle, so the distance goes the short way round: hues 350 and 10 differ by
        // 340, which becomes 20.
        if (d > 180)
            d = 360 - d;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = type;
        }
    }
    return themeName(best);
}

QString hexRgb(const QColor &color)
{
    // Zero padding keeps six digits once the mask has removed alpha: 0xFF00000A gives #00000a.
    return QStringLiteral("#%1").arg(color.rgba() & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

QColor logoPlateFor(const ThemePalette &palette)
{
    return colors::withSaturationLightness(palette.primary, 0.55, 0.12);
}

QCoro::Task<std::optional<QString>> commitLauncherIcon(QString presetId)
{
    Q_UNUSED(presetId);
    co_return std::nullopt;
}

void AppIcon::applyLive(const AppThemeConfig &config)
{
    if (const auto &handler = liveIconHandler())
        handler(presetIdFor(config));
}

QCoro::Task<std::optional<QString>> AppIcon::commit(AppThemeConfig config)
{
    co_return co_await commitLauncherIcon(presetIdFor(config));
}

void AppIcon::setLiveIconHandler(std::function<void(const QString &)> handler)
{
    liveIconHandler() = std::move(handler);
}
