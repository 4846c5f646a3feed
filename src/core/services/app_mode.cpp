/*
 * Keeps the mode twice: `current`, which value() answers and which enterOffgrid() and exitToCore()
 * change at once, and a notifier, which follows only on restore() or notifySwitched(). A switch is
 * therefore one of those two calls, then notifySwitched() once observers may react. In the
 * preferences a default is stored as a missing key: core mode and a visible rail toggle both
 * remove theirs.
 */
#include "core/services/app_mode.h"

#include "core/base/log.h"
#include "core/base/preferences.h"

namespace {
constexpr auto kModeKey = "app_mode";
constexpr auto kHideRailKey = "app_mode_hide_rail_toggle";
} // namespace

struct AppModeState::State
{
    AppMode current = AppMode::core;
    reactive::ValueNotifier<AppMode> notifier{AppMode::core};
    reactive::ValueNotifier<bool> hideRail{false};
};

QString toString(AppMode mode)
{
    return mode == AppMode::offgrid ? QStringLiteral("AppMode.offgrid") : QStringLiteral("AppMode.core");
}

AppModeState::AppModeState(std::function<Preferences &()> preferences)
    : m_preferences(std::move(preferences)), m_state(std::make_unique<State>())
{}
AppModeState::~AppModeState() = default;

AppMode AppModeState::value() const { return m_state->current; }
reactive::ValueNotifier<AppMode> &AppModeState::notifier() { return m_state->notifier; }
reactive::ValueNotifier<bool> &AppModeState::hideRailToggle() { return m_state->hideRail; }

// A missing mode or one other than exactly "offgrid" gives core. The rail choice is set before the
// mode is announced, so a mode observer that calls showsRailToggle() gets the restored answer.
void AppModeState::restore()
{
    auto &prefs = m_preferences();
    const auto stored = prefs.string(QLatin1String(kModeKey));
    m_state->current = stored == QStringLiteral("offgrid") ? AppMode::offgrid : AppMode::core;
    m_state->hideRail.set(prefs.flag(QLatin1String(kHideRailKey)));
    notifySwitched();
}

void AppModeState::enterOffgrid()
{
    // Set before the write, so a failed write costs only the memory of the mode, not the switch
    // itself.
    m_state->current = AppMode::offgrid;
    if (!m_preferences().setValue(QLatin1String(kModeKey), "offgrid"))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] offgrid mode is kept for this run only");
}

void AppModeState::exitToCore()
{
    m_state->current = AppMode::core;
    if (!m_preferences().remove(QLatin1String(kModeKey)))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] core mode is kept for this run only");
}

void AppModeState::notifySwitched() { m_state->notifier.set(m_state->current); }

bool AppModeState::setHideRailToggle(bool hide)
{
    m_state->hideRail.set(hide);
    auto &prefs = m_preferences();
    const bool stored =
        hide ? prefs.setValue(QLatin1String(kHideRailKey), true) : prefs.remove(QLatin1String(kHideRailKey));
    if (!stored)
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the rail toggle choice is kept for this run only");
    return stored;
}

bool AppModeState::showsRailToggle() const
{
    // The hide choice counts only in core mode: with hide set, core gives false and offgrid still
    // gives true.
    return m_state->current == AppMode::offgrid || !m_state->hideRail.value();
}

// Replaces the notifiers too, so references taken from notifier() or hideRailToggle() before this
// call must not be used after it. The preferences stay as they are.
void AppModeState::reset() { m_state = std::make_unique<State>(); }
