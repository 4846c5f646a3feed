#pragma once
// The seasonal snow over the window: on unless the user switched it off on this device.
#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"

class Preferences;

class WinterSnow
{
public:
    // Preference: present and true means the snow is off.
    static constexpr auto kOffPreferenceKey = "winter_snow_off";

    // On until restore() ran.
    static reactive::ValueNotifier<bool> &enabled();
    // Start-up: the switch from the stored preference (on when absent or unreadable). Never fails.
    static QCoro::Task<> restore(const Preferences &prefs);

    static void resetForTesting();
};
