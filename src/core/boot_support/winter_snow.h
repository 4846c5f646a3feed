#pragma once
// The seasonal snow over the chat: on unless the user switched it off on this device, and shown
// only in the season (26 November to 31 December, local time, on the clock it was given). The
// switch is the app's (AppContext::winterSnow()).
#include <QColor>
#include <QDateTime>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/reactive.h"

class Clock;
class Preferences;

class WinterSnow
{
public:
    // Preference: present and true means the snow is off.
    static constexpr auto kOffPreferenceKey = "winter_snow_off";
    // Preference: true once the introduction was shown.
    static constexpr auto kIntroPreferenceKey = "winter_snow_intro_seen";

    // The season on the system clock.
    WinterSnow() = default;
    // The season on `clock` (kept; it outlives this switch).
    explicit WinterSnow(const Clock &clock);

    // On until restore() ran.
    reactive::ValueNotifier<bool> &enabled() { return m_enabled; }
    // Start-up: the switch from the stored preference (on when absent or unreadable). Never fails.
    QCoro::Task<> restore(const Preferences &prefs);
    // Publishes `on` at once, then stores it (off as the key set, on as the key removed). True
    // when the store held; on false the published value stays for this run.
    QCoro::Task<bool> setEnabled(Preferences &prefs, bool on);

    // Whether `local` falls in the season: any day of December, or 26 November or later.
    static bool inSeasonAt(const QDateTime &local);
    // The date is read at every call.
    bool inSeason() const;
    // The snow is on and in season.
    bool showing() const { return m_enabled.value() && inSeason(); }
    // True exactly once: the first ask of this process when the introduction was never shown
    // (which it then records); false when the store fails.
    QCoro::Task<bool> takeIntro(Preferences &prefs);

    // The colour of settled snow on a light or a dark palette.
    static QColor capColor(bool light);

private:
    const Clock *m_clock = nullptr;
    reactive::ValueNotifier<bool> m_enabled{true};
    bool m_introTaken = false;
};
