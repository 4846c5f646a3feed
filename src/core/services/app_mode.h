#pragma once
// Core mode (the central service) or offgrid mode (one self-hosted server). The mode belongs to the
// application context (AppContext::mode(), AppContext::offgridMode()).
#include <QString>

#include <functional>
#include <memory>

#include "core/base/reactive.h"

class Preferences;

enum class AppMode { core, offgrid };
QString toString(AppMode mode);

// The mode of one application context; its choices are kept in that context's preferences, read
// through `preferences` (a test may replace them).
class AppModeState
{
public:
    explicit AppModeState(std::function<Preferences &()> preferences);
    ~AppModeState();
    AppModeState(const AppModeState &) = delete;
    AppModeState &operator=(const AppModeState &) = delete;

    AppMode value() const;
    bool offgrid() const { return value() == AppMode::offgrid; }
    // What observers see; changes only through restore() and notifySwitched().
    reactive::ValueNotifier<AppMode> &notifier();
    reactive::ValueNotifier<bool> &hideRailToggle();

    void restore();
    void enterOffgrid();
    void exitToCore();
    void notifySwitched();
    // Publishes the choice at once; true when it was also stored.
    bool setHideRailToggle(bool hide);
    bool showsRailToggle() const;

    // Back to the state of a fresh context (tests); listeners of the old notifiers are dropped.
    void reset();

private:
    struct State;
    std::function<Preferences &()> m_preferences;
    std::unique_ptr<State> m_state;
};
