#include "core/services/app_mode.h"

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
    Preferences::instance().setValue(QLatin1String(kModeKey), "offgrid");
}

void AppModeController::exitToCore()
{
    state()->current = AppMode::core;
    Preferences::instance().remove(QLatin1String(kModeKey));
}

void AppModeController::notifySwitched() { state()->notifier.set(state()->current); }

void AppModeController::setHideRailToggle(bool hide)
{
    state()->hideRail.set(hide);
    if (hide)
        Preferences::instance().setValue(QLatin1String(kHideRailKey), true);
    else
        Preferences::instance().remove(QLatin1String(kHideRailKey));
}

bool AppModeController::showsRailToggle()
{
    return state()->current == AppMode::offgrid || !state()->hideRail.value();
}

void AppModeController::resetForTesting() { state() = std::make_unique<State>(); }
