#include "core/boot_support/winter_snow.h"

#include "core/base/preferences.h"

reactive::ValueNotifier<bool> &WinterSnow::enabled()
{
    static reactive::ValueNotifier<bool> on{true};
    return on;
}

QCoro::Task<> WinterSnow::restore(const Preferences &prefs)
{
    bool on = true;
    try {
        on = !prefs.flag(QString::fromLatin1(kOffPreferenceKey));
    } catch (...) {
        on = true;
    }
    enabled().set(on);
    co_return;
}

void WinterSnow::resetForTesting()
{
    enabled().set(true);
}
