#include "core/boot_support/winter_snow.h"

#include "core/base/json.h"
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

QCoro::Task<bool> WinterSnow::setEnabled(Preferences &prefs, bool on)
{
    m_enabled.set(on);
    const QString key = QString::fromLatin1(kOffPreferenceKey);
    co_return on ? prefs.remove(key) : prefs.setValue(key, Json(true));
}
