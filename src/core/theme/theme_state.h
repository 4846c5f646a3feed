#pragma once
// The user's two appearance choices, the theme and the brightness mode (dark, light, or following
// the desktop), stored in the preferences, restored at boot, and kept in step with the palette in
// force. Observers watch three values: the selected theme, the brightness state and the palette
// derived from both. UI thread only.
#include <QColor>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/reactive.h"
#include "core/theme/theme_palette.h"

class Preferences;

enum class AppBrightnessMode { dark, light, system };

// Where the appearance choices are stored (the preferences store in force when a choice is
// written) and the timers of the delayed accent sync; both outlive the state.
struct ThemeStore
{
    std::function<Preferences &()> preferences;
    TimerSource &timers;
};

// "dark", "light", "system".
QString modeName(AppBrightnessMode mode);
// "AppBrightnessMode.dark", ...
QString displayString(AppBrightnessMode mode);
// The mode named exactly `text`, else dark.
AppBrightnessMode brightnessModeFromString(const std::optional<QString> &text);

struct AppBrightnessState
{
    AppBrightnessMode mode = AppBrightnessMode::dark;
    Brightness platformBrightness = Brightness::dark; // the desktop's setting when the state was made

    bool isLight() const
    {
        return mode == AppBrightnessMode::light ||
               (mode == AppBrightnessMode::system && platformBrightness == Brightness::light);
    }
    bool operator==(const AppBrightnessState &) const = default;
};

// The desktop's light or dark setting. The shell hands the theme state a source that asks the
// desktop; this base answers dark and never changes.
class PlatformBrightness
{
public:
    virtual ~PlatformBrightness() = default;

    Brightness current() const { return m_value.value(); }
    // Listeners hear every change.
    reactive::ValueNotifier<Brightness> &changes() { return m_value; }
    // Completes once the first answer is in, or the source has given up waiting for one.
    virtual QCoro::Task<> ready();
    void report(Brightness brightness) { m_value.set(brightness); }

private:
    reactive::ValueNotifier<Brightness> m_value{Brightness::dark};
};

class ThemeNotifier
{
public:
    ThemeNotifier(AppThemeConfig initial, ThemeStore store);
    ~ThemeNotifier();

    const AppThemeConfig &state() const { return m_state.value(); }
    reactive::ValueNotifier<AppThemeConfig> &provider() { return m_state; }

    // Applies `config` at once (palette, restyle, live icon), syncs the accent to the profile 2 s
    // after the last change, and completes once "app_theme" is written: true when that held.
    QCoro::Task<bool> setTheme(AppThemeConfig config);
    // Boot: takes the restored theme without storing it again.
    void restore(const AppThemeConfig &config) { m_state.set(config); }

private:
    ThemeStore m_store;
    reactive::ValueNotifier<AppThemeConfig> m_state;
    QObject m_timerContext;
    std::shared_ptr<TimerHandle> m_accentSync;
};

class BrightnessNotifier
{
public:
    BrightnessNotifier(AppBrightnessMode initial, PlatformBrightness &platform, ThemeStore store);
    ~BrightnessNotifier();

    const AppBrightnessState &state() const { return m_state.value(); }
    reactive::ValueNotifier<AppBrightnessState> &provider() { return m_state; }

    // Applies `mode` at once and completes once "app_brightness" is written.
    QCoro::Task<> setMode(AppBrightnessMode mode);
    // The desktop's setting changed; only matters in mode system.
    void didChangePlatformBrightness();
    // Boot: takes the restored mode without storing it again.
    void restore(AppBrightnessMode mode);
    // Follows `platform` (not owned) from now on; the state takes its current answer at once.
    void follow(PlatformBrightness &platform);
    PlatformBrightness &platform() const { return *m_platform; }

private:
    void update(const AppBrightnessState &next);

    ThemeStore m_store;
    PlatformBrightness *m_platform;
    reactive::ValueNotifier<AppBrightnessState> m_state;
    QObject m_observer;
    reactive::Subscription m_platformChanges;
};

// The program's appearance choices (one per application context, in its ui()): the selected theme,
// the brightness and the palette they give. Until followPlatform() it takes the desktop as dark.
class ThemeState
{
public:
    explicit ThemeState(ThemeStore store, AppThemeConfig theme = AppThemeConfig(),
                        AppBrightnessMode mode = AppBrightnessMode::dark);
    ThemeState(const ThemeState &) = delete;
    ThemeState &operator=(const ThemeState &) = delete;

    ThemeNotifier &theme() { return m_theme; }
    const ThemeNotifier &theme() const { return m_theme; }
    BrightnessNotifier &brightness() { return m_brightness; }
    // The selected theme resolved for the current brightness; follows both.
    reactive::ValueNotifier<ThemePalette> &palette() { return m_palette; }

    // Mode system follows `platform` (not owned; it outlives this state) from now on.
    void followPlatform(PlatformBrightness &platform) { m_brightness.follow(platform); }
    PlatformBrightness &platform() const { return m_brightness.platform(); }
    const ThemeStore &store() const { return m_store; }

    // Makes a theme's preset the launcher icon: nothing on success, else an error text. The
    // platform's routine (AppIcon::commit) unless another is set (a test, a shell with an icon).
    using IconCommit = std::function<QCoro::Task<std::optional<QString>>(AppThemeConfig config)>;
    void setIconCommit(IconCommit commit) { m_iconCommit = std::move(commit); }
    QCoro::Task<std::optional<QString>> commitIcon(AppThemeConfig config);

private:
    void recompute();

    ThemeStore m_store;
    IconCommit m_iconCommit;
    PlatformBrightness m_fixedPlatform; // dark, before followPlatform()
    ThemeNotifier m_theme;
    BrightnessNotifier m_brightness;
    reactive::ValueNotifier<ThemePalette> m_palette;
    QObject m_owner;
};

// Boot: waits for the desktop's first answer, restores the theme and brightness preferences into
// `state` and installs the palette they give.
QCoro::Task<> loadThemePreference(ThemeState &state);

// Marks every open view for restyling; the shell installs what that means for its widgets.
void rebuildEveryWidget();
void setRebuildHandler(std::function<void()> handler);

// The profile's accent colours follow the theme (dark primary and secondary). The profile
// service installs the sender; without one nothing is sent.
using AccentSync = std::function<QCoro::Task<>(QColor primary, QColor secondary)>;
void setAccentSync(AccentSync sync);
