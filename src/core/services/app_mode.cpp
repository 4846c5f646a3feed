#include "core/services/app_mode.h"

#include "core/base/log.h"
#include "core/base/preferences.h"

namespace {
constexpr auto kModeKey = "app_mode";
constexpr auto kHideRailKey = "app_mode_hide_rail_toggle";

struct State
{
    AppMode current = AppMode::core;
    reactive::ValueNotifier<AppMode> notifier{AppMode::core};
    reactive::ValueNotifier<bool> hideRail{false};
};

std::unique_ptr<State> &state()
{
    static std::unique_ptr<State> s = std::make_unique<State>();
    return s;
}
} // namespace

QString toString(AppMode mode)
{
    return mode == AppMode::offgrid ? QStringLiteral("AppMode.offgrid") : QStringLiteral("AppMode.core");
}

AppMode AppModeController::current() { return state()->current; }
reactive::ValueNotifier<AppMode> &AppModeController::notifier() { return state()->notifier; }
reactive::ValueNotifier<bool> &AppModeController::hideRailToggle() { return state()->hideRail; }

void AppModeController::restore()
{
    auto &prefs = Preferences::instance();
    const auto stored = prefs.string(QLatin1String(kModeKey));
    state()->current = stored == QStringLiteral("offgrid") ? AppMode::offgrid : AppMode::core;
    state()->hideRail.set(prefs.flag(QLatin1String(kHideRailKey)));
    notifySwitched();
}

void AppModeController::enterOffgrid()
{
    state()->current = AppMode::offgrid;
    if (!Preferences::instance().setValue(QLatin1String(kModeKey), "offgrid"))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] offgrid mode is kept for this run only");
}

void AppModeController::exitToCore()
{
    state()->current = AppMode::core;
    if (!Preferences::instance().remove(QLatin1String(kModeKey)))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] core mode is kept for this run only");
}

void AppModeController::notifySwitched() { state()->notifier.set(state()->current); }

void AppModeController::setHideRailToggle(bool hide)
{
    state()->hideRail.set(hide);
    auto &prefs = Preferences::instance();
    const bool stored =
        hide ? prefs.setValue(QLatin1String(kHideRailKey), true) : prefs.remove(QLatin1String(kHideRailKey));
    if (!stored)
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the rail toggle choice is kept for this run only");
}

bool AppModeController::showsRailToggle()
{
    return state()->current == AppMode::offgrid || !state()->hideRail.value();
}

void AppModeController::resetForTesting() { state() = std::make_unique<State>(); }
