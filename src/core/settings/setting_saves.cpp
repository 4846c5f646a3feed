/*
 * Runs the writes of settings controls, keeping one entry per key with its confirmed, newest and
 * waiting values. A change stores the value as waiting and starts a write chain unless one is
 * already running; the chain writes until nothing waits, then reports a single outcome. Only that
 * last write decides between success, putting the control back and marking it unsaved. Keys must
 * be bound before changes to them have an effect.
 */
#include "core/settings/setting_saves.h"

#include "core/base/async.h"
#include "core/base/caught.h"

namespace user_settings {

SettingSaves::SettingSaves(Status status, QObject *parent) : QObject(parent), m_status(std::move(status)) {}

SettingSaves::~SettingSaves() = default;

void SettingSaves::bind(const QString &key, QVariant confirmed, Control control)
{
    // A new entry instead of an update in place: a chain still running for the old one keeps it
    // alive and finishes without touching this one.
    auto entry = std::make_shared<Entry>();
    entry->control = std::move(control);
    entry->last = confirmed;
    entry->confirmed = std::move(confirmed);
    m_entries[key] = std::move(entry);
}

bool SettingSaves::isBound(const QString &key) const
{
    return m_entries.count(key) != 0;
}

void SettingSaves::change(const QString &key, QVariant value)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    const std::shared_ptr<Entry> entry = it->second;
    entry->last = value;
    entry->waiting = std::move(value);
    // The task runs up to its first wait at once, so running is already set when a second change
    // comes in.
    if (!entry->running)
        async::detach(this, run(key, entry), "settings save");
}

void SettingSaves::retry(const QString &key)
{
    // Only typed controls are ever marked unsaved, so for the others this does nothing.
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->second->unsaved)
        return;
    change(key, it->second->last);
}

QVariant SettingSaves::confirmed(const QString &key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? QVariant() : it->second->confirmed;
}

bool SettingSaves::writing(const QString &key) const
{
    const auto it = m_entries.find(key);
    return it != m_entries.end() && it->second->running;
}

bool SettingSaves::unsaved(const QString &key) const
{
    const auto it = m_entries.find(key);
    return it != m_entries.end() && it->second->unsaved;
}

void SettingSaves::setUnsaved(const QString &key, Entry &entry, bool unsaved)
{
    if (entry.unsaved == unsaved)
        return;
    entry.unsaved = unsaved;
    Q_EMIT unsavedChanged(key, unsaved);
}

// One write after the other, each time the newest value asked for. The entry is held here, so a
// key bound anew meanwhile does not receive this chain's outcome.
QCoro::Task<> SettingSaves::run(QString key, std::shared_ptr<Entry> entry)
{
    async::OwnerGuard guard(this);
    entry->running = true;
    bool held = false;
    while (entry->waiting) {
        // Emptied before the write, so a change made during the wait fills it again and the loop
        // goes round. With 1 confirmed and changes to 2, 3 and 4 in quick succession, 2 is
        // written, then 4; if 4 fails, the control returns to 2.
        const QVariant value = *std::exchange(entry->waiting, std::nullopt);
        auto writing = caught([&entry, &value] { return entry->control.write(value); });
        const Caught<bool> answer = co_await std::move(writing);
        // After this object is destroyed no member may be touched, and no outcome is reported.
        if (!guard)
            co_return;
        held = answer.value.value_or(false);
        if (held)
            entry->confirmed = value;
    }
    entry->running = false;
    const bool current = m_entries.count(key) && m_entries[key] == entry;
    if (!current)
        co_return;
    if (held) {
        setUnsaved(key, *entry, false);
        if (!entry->control.successKey.isEmpty() && m_status)
            m_status(entry->control.successKey, false);
    } else {
        if (entry->control.typed) {
            setUnsaved(key, *entry, true);
        } else {
            // The newest value must follow the control back to the confirmed one.
            entry->last = entry->confirmed;
            if (entry->control.show)
                entry->control.show(entry->confirmed);
        }
        if (m_status)
            m_status(entry->control.failureKey, true);
    }
    Q_EMIT settled(key, held);
}

} // namespace user_settings
