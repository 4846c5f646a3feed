#include "core/boot_support/winter_snow.h"

#include "core/base/preferences.h"

QCoro::Task<> WinterSnow::restore(const Preferences &prefs)
{
    bool on = true;
    try {
        on = !prefs.flag(QString::fromLatin1(kOffPreferenceKey));
    } catch (...) {
        on = true;
    }
    m_enabled.set(on);
    co_return;
}
