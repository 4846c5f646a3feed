#pragma once
// The seasonal snow over the window: on unless the user switched it off on this device. The
// switch is the app's (AppContext::winterSnow()).
#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"

class Preferences;

class WinterSnow
{
public:
    // Preference: present and true means the snow is off.
    static constexpr auto kOffPreferenceKey = "winter_snow_off";

    // On until restore() ran.
    reactive::ValueNotifier<bool> &enabled() { return m_enabled; }
    // Start-up: the switch from the stored preference (on when absent or unreadable). Never fails.
    QCoro::Task<> restore(const Preferences &prefs);
    // Publishes `on` at once, then stores it (off as the key set, on as the key removed). True
    // when the store held; on false the published value stays for this run.
    QCoro::Task<bool> setEnabled(Preferences &prefs, bool on);

private:
    reactive::ValueNotifier<bool> m_enabled{true};
};
