/*
 * Runs settings saves strictly one after another. Debounced and immediate saves meet in queue(),
 * which either starts the run() loop or parks the save in the single waiting slot. The loop
 * empties that slot after each save and ends when it finds nothing there.
 */
#include "core/server_settings/settings_saver.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/utils/text/autosave.h"

namespace server_settings {

SettingsSaver::SettingsSaver(TimerSource &timers, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), m_timers(timers), m_delay(delay), m_autosave(std::make_unique<Autosave>(timers, delay))
{}

SettingsSaver::~SettingsSaver() = default;

void SettingsSaver::debounce(QObject *owner, std::function<Save()> make)
{
    // The view is held weakly and checked when the timer fires, because `make` reads from it.
    m_autosave->schedule([this, owner = QPointer<QObject>(owner), make = std::move(make)] {
        if (owner)
            queue(make());
    });
}

void SettingsSaver::flush()
{
    m_autosave->flush();
}

void SettingsSaver::saveNow(Save save)
{
    // The new save carries the whole state, the typed text included: the debounced one goes.
    m_autosave = std::make_unique<Autosave>(m_timers, m_delay);
    queue(std::move(save));
}

bool SettingsSaver::isPending() const
{
    return m_autosave->isArmed() || bool(m_next);
}

void SettingsSaver::queue(Save save)
{
    if (!save)
        return;
    if (m_running) {
        m_next = std::move(save); // the newest waiting save replaces an older one
        return;
    }
    m_running = true;
    async::detach(this, run(std::move(save)), "server settings save");
}

QCoro::Task<> SettingsSaver::run(Save save)
{
    async::OwnerGuard guard(this);
    while (save) {
        bool ok = false;
        try {
            auto saving = save();
            ok = co_await std::move(saving);
        } catch (...) {
            // A save that throws counts as failed, so the loop goes on and m_running is still
            // reset at the end.
            ok = false;
        }
        if (!guard)
            co_return;
        Q_EMIT saved(ok);
        // Checked again because a slot connected to saved() may have deleted the saver.
        if (!guard)
            co_return;
        // The exchange leaves the slot empty; otherwise the same save would run again.
        save = std::exchange(m_next, {});
    }
    m_running = false;
}

} // namespace server_settings
