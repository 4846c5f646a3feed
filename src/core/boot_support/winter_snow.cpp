/*
 * Holds the snow switch, its season and the one-time intro. The switch is stored inverted, as an
 * "off" flag, and restore brings it into memory at start.
 */
#include "core/boot_support/winter_snow.h"

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"

namespace {
constexpr int kSeasonStartDay = 26; // of November
}

WinterSnow::WinterSnow(const Clock &clock) : m_clock(&clock) {}

QCoro::Task<> WinterSnow::restore(const Preferences &prefs)
{
    bool on = true;
    try {
        on = !prefs.flag(QString::fromLatin1(kOffPreferenceKey));
    } catch (...) {
        // Preferences that cannot be read leave the snow on.
        on = true;
    }
    m_enabled.set(on);
    co_return;
}

QCoro::Task<bool> WinterSnow::setEnabled(Preferences &prefs, bool on)
{
    m_enabled.set(on);
    const QString key = QString::fromLatin1(kOffPreferenceKey);
    // Turning on removes the key instead of storing false; the answer tells whether the
    // preferences took the change, while the switch in memory has already moved.
    co_return on ? prefs.remove(key) : prefs.setValue(key, Json(true));
}

bool WinterSnow::inSeasonAt(const QDateTime &local)
{
    const QDate day = local.date();
    // 25 November is out, 26 November to 31 December is in, 1 January is out again.
    return day.month() == 12 || (day.month() == 11 && day.day() >= kSeasonStartDay);
}

bool WinterSnow::inSeason() const
{
    const QDateTime now = m_clock ? QDateTime::fromMSecsSinceEpoch(m_clock->nowMs()) : QDateTime::currentDateTime();
    return inSeasonAt(now.toLocalTime());
}

QCoro::Task<bool> WinterSnow::takeIntro(Preferences &prefs)
{
    if (m_introTaken)
        co_return false;
    // Set before the preferences are read, so a failure also uses up this object's only try.
    m_introTaken = true;
    const QString key = QString::fromLatin1(kIntroPreferenceKey);
    try {
        if (prefs.flag(key))
            co_return false;
        // True only if the mark was stored, so an intro that could not be recorded is not shown.
        co_return prefs.setValue(key, Json(true));
    } catch (...) {
        co_return false;
    }
}

QColor WinterSnow::capColor(bool light)
{
    return light ? QColor(0xDD, 0xE8, 0xF5) : QColor(0xF7, 0xFB, 0xFF);
}
