/*
 * Holds the selected theme and brightness mode, writes both to the preferences and keeps the
 * resolved palette in step with them. ThemeNotifier and BrightnessNotifier each own one piece of
 * state, and ThemeState listens to both and recomputes the palette when either changes. At boot,
 * loadThemePreference waits for the platform brightness, reads the stored values and restores them
 * without writing them back. The rebuild handler and the accent sync are process-wide hooks, and
 * while unset they are skipped.
 */
#include "core/theme/theme_state.h"

#include <chrono>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kThemeKey = "app_theme";
constexpr auto kBrightnessKey = "app_brightness";
// The profile's accent colours trail the last theme change by this much.
constexpr auto kAccentSyncDelay = 2000ms;

std::function<void()> &rebuildHandler()
{
    // A function-local static is constructed on first use, so the setter works even during the
    // start-up of other static objects.
    static std::function<void()> handler;
    return handler;
}

AccentSync &accentSync()
{
    static AccentSync sync;
    return sync;
}

} // namespace

QString modeName(AppBrightnessMode mode)
{
    switch (mode) {
    case AppBrightnessMode::dark:
        return QStringLiteral("dark");
    case AppBrightnessMode::light:
        return QStringLiteral("light");
    case AppBrightnessMode::system:
        return QStringLiteral("system");
    }
    return QStringLiteral("dark");
}

QString displayString(AppBrightnessMode mode)
{
    return QStringLiteral("AppBrightnessMode.") + modeName(mode);
}

AppBrightnessMode brightnessModeFromString(const std::optional<QString> &text)
{
    if (text)
        for (auto mode : {AppBrightnessMode::dark, AppBrightnessMode::light, AppBrightnessMode::system})
            if (modeName(mode) == *text)
                return mode;
    // Absent or unknown text gives dark, so a damaged preference can't stop the boot.
    return AppBrightnessMode::dark;
}

// ---- platform brightness

QCoro::Task<> PlatformBrightness::ready()
{
    co_return;
}

// ---- theme

ThemeNotifier::ThemeNotifier(AppThemeConfig initial, ThemeStore store)
    : m_store(std::move(store)), m_state(std::move(initial))
{}

ThemeNotifier::~ThemeNotifier()
{
    // Drops a sync still waiting for its delay, so none starts from this timer once the notifier
    // is gone.
    if (m_accentSync)
        m_accentSync->cancel();
}

QCoro::Task<bool> ThemeNotifier::setTheme(AppThemeConfig config)
{
    // Everything visible changes before anything is awaited.
    m_state.set(config);
    // The new palette has to be in place before the rebuild, because widgets read their colours
    // from it as they rebuild.
    AppColors::setPalette(config.resolve(AppColors::isLight()));
    rebuildEveryWidget();
    AppIcon::applyLive(config);

    // Each change restarts the delay: three themes picked within two seconds lead to one sync,
    // with the colours of the last.
    if (m_accentSync)
        m_accentSync->cancel();
    // The accents come from the dark palette even while the app is light, so switching brightness
    // doesn't alter what is synced.
    const ThemePalette dark = config.resolve(false);
    // The closure copies the palette and looks up the sync function only when it fires, so a
    // function set during the delay is still used.
    m_accentSync = m_store.timers.start(&m_timerContext, kAccentSyncDelay, [dark] {
        if (const AccentSync &sync = accentSync())
            async::detach(sync(dark.primary, dark.secondary), "syncAccentColor");
    });

    // A failed write leaves the change in effect for this run.
    const bool stored = m_store.preferences().setValue(QString::fromLatin1(kThemeKey), config.encode());
    if (!stored)
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the theme is kept for this run only");
    co_return stored;
}

// ---- brightness

BrightnessNotifier::BrightnessNotifier(AppBrightnessMode initial, PlatformBrightness &platform, ThemeStore store)
    : m_store(std::move(store)), m_platform(&platform), m_state(AppBrightnessState{initial, platform.current()})
{
    m_platformChanges =
        m_platform->changes().listen(&m_observer, [this](const Brightness &) { didChangePlatformBrightness(); });
}

BrightnessNotifier::~BrightnessNotifier() = default;

QCoro::Task<> BrightnessNotifier::setMode(AppBrightnessMode mode)
{
    // The mode takes effect before the write, so a failed write costs only persistence and is
    // logged, not returned to the caller.
    update({mode, m_platform->current()});
    if (!m_store.preferences().setValue(QString::fromLatin1(kBrightnessKey), modeName(mode)))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the brightness mode is kept for this run only");
    co_return;
}

void BrightnessNotifier::didChangePlatformBrightness()
{
    // Keeps the user's mode and refreshes just the platform's half of the state.
    update({state().mode, m_platform->current()});
}

void BrightnessNotifier::restore(AppBrightnessMode mode)
{
    // Same update as setMode but without a write, as the value has just come from the preferences.
    update({mode, m_platform->current()});
}

void BrightnessNotifier::follow(PlatformBrightness &platform)
{
    // Stops listening to the old platform before the pointer moves, so its changes no longer
    // trigger updates. The call at the end picks up the new platform's current brightness without
    // waiting for a change.
    m_platformChanges.cancel();
    m_platform = &platform;
    m_platformChanges =
        m_platform->changes().listen(&m_observer, [this](const Brightness &) { didChangePlatformBrightness(); });
    didChangePlatformBrightness();
}

void BrightnessNotifier::update(const AppBrightnessState &next)
{
    // Read before the state is replaced; afterwards both sides of the comparison would be the same
    // and no rebuild would follow.
    const bool wasLight = state().isLight();
    m_state.set(next);
    if (wasLight != next.isLight())
        rebuildEveryWidget();
}

// ---- providers

ThemeState::ThemeState(ThemeStore store, AppThemeConfig theme, AppBrightnessMode mode)
    : m_store(store), m_theme(std::move(theme), store), m_brightness(mode, m_fixedPlatform, store),
      m_palette(m_theme.state().resolve(m_brightness.state().isLight()))
{
    // The constructor computes the first palette itself, so these listeners matter only for later
    // changes.
    m_theme.provider().listen(&m_owner, [this](const AppThemeConfig &) { recompute(); });
    m_brightness.provider().listen(&m_owner, [this](const AppBrightnessState &) { recompute(); });
}

QCoro::Task<std::optional<QString>> ThemeState::commitIcon(AppThemeConfig config)
{
    // A commit function held by this object takes precedence over the platform routine.
    if (m_iconCommit)
        co_return co_await m_iconCommit(std::move(config));
    co_return co_await AppIcon::commit(std::move(config));
}

void ThemeState::recompute()
{
    m_palette.set(m_theme.state().resolve(m_brightness.state().isLight()));
}

// ---- boot

QCoro::Task<> loadThemePreference(ThemeState &state)
{
    // The desktop's first answer decides the palette of mode system; the source bounds the wait.
    co_await state.platform().ready();

    auto &prefs = state.store().preferences();
    const AppThemeConfig theme = AppThemeConfig::decode(prefs.string(QString::fromLatin1(kThemeKey)));
    const AppBrightnessMode mode = brightnessModeFromString(prefs.string(QString::fromLatin1(kBrightnessKey)));
    const AppBrightnessState brightness{mode, state.platform().current()};
    // Set before the two restores, since restoring the brightness can rebuild the widgets, which
    // then read this palette.
    AppColors::setPalette(theme.resolve(brightness.isLight()));
    state.theme().restore(theme);
    state.brightness().restore(mode);

    // The config is passed as a parameter, not captured: the coroutine frame keeps its own copy,
    // while the temporary lambda and its captures would be gone after this statement. Detaching
    // lets the boot go on without waiting for the icon.
    async::detach([](AppThemeConfig config) -> QCoro::Task<> { co_await AppIcon::commit(config); }(theme),
                  "AppIcon.commit");
}

void rebuildEveryWidget()
{
    if (const auto &handler = rebuildHandler())
        handler();
}

void setRebuildHandler(std::function<void()> handler)
{
    rebuildHandler() = std::move(handler);
}

void setAccentSync(AccentSync sync)
{
    accentSync() = std::move(sync);
}
