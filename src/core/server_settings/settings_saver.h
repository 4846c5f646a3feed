#pragma once
// The saves of one server's settings. Typing is debounced on an Autosave (1500 ms on the
// context's TimerSource) and every save runs one at a time: a save asked for while one is in
// flight waits, and of several waiting only the newest runs (each carries the whole state). The
// saver belongs to the session, so a save started as its dialog closes still finishes.
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class Autosave;
class TimerSource;

namespace server_settings {

class SettingsSaver : public QObject
{
    Q_OBJECT
public:
    // A self-contained save: it holds what it sends, not the view that made it, and tells
    // whether the server took it.
    using Save = std::function<QCoro::Task<bool>()>;
    static constexpr std::chrono::milliseconds kTypingDelay{1500};

    explicit SettingsSaver(TimerSource &timers, std::chrono::milliseconds delay = kTypingDelay,
                           QObject *parent = nullptr);
    ~SettingsSaver() override;

    // After the delay without another call, `make` builds the save that then runs. `owner` is
    // the view `make` reads: once it is gone the pending save is dropped (views flush() before).
    void debounce(QObject *owner, std::function<Save()> make);
    // Runs a debounced save at once (a view closing).
    void flush();
    // Queues a save at once (switches, choices, uploads), dropping a debounced one: this save
    // carries the whole state too.
    void saveNow(Save save);

    bool isPending() const;
    bool isSaving() const { return m_running; }

Q_SIGNALS:
    // One save ended; `ok`: the server took it.
    void saved(bool ok);

private:
    void queue(Save save);
    QCoro::Task<> run(Save save);

    TimerSource &m_timers;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<Autosave> m_autosave;
    Save m_next;
    bool m_running = false;
};

} // namespace server_settings
