#pragma once
// The others' shares in the voice session, and what they tell the user's own share: their
// pictures into the session's ShareFrames, their sound at the volumes of the session's
// StreamWatch, a once-a-second receiver reading of each watched share for the full-screen viewer
// (which reports back on the room's data), and, while the user shares, the viewers' status and
// metrics taken through screen_share::ShareViewerInbox (the status into the share log).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/screen_share/viewer_metrics.h"
#include "core/screen_share/viewer_sampler.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace voice_view {
class ShareFrames;
class StreamWatch;
} // namespace voice_view

namespace voice {

class VoiceRoom;

class RemoteShareWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReadEvery{1};

    struct Hooks
    {
        // Whether the user's own share is live (the viewers' reports count only then).
        std::function<bool()> sharing;
        // A line of the share log.
        std::function<void(const QString &line)> log;
    };

    RemoteShareWatch(voice_view::ShareFrames &frames, voice_view::StreamWatch &watch, TimerSource &timers,
                     const Clock &clock, Hooks hooks, QObject *parent = nullptr);
    ~RemoteShareWatch() override;

    // The session's room (none: it went); what the last room showed is dropped.
    void attach(VoiceRoom *room);
    // What the full-screen viewer of `identity`'s share reads and where it reports.
    screen_share::ShareViewerSource viewerSource(const QString &identity);
    // The last reading of a watched share (none before the first, or unwatched).
    std::optional<screen_share::ShareReceiverReading> reading(const QString &identity) const;
    // The viewers' summaries of the user's share; emptied at its start.
    screen_share::ShareViewerInbox &inbox() { return m_inbox; }
    // Reads every watched share once (the tick does; tests call it).
    void readNow();

private:
    void onData(const QString &topic, const QByteArray &payload, const QString &sender);
    void applyGains();
    void schedule();

    voice_view::ShareFrames &m_frames;
    voice_view::StreamWatch &m_watch;
    TimerSource &m_timers;
    const Clock &m_clock;
    Hooks m_hooks;
    QPointer<VoiceRoom> m_room;
    QList<QMetaObject::Connection> m_links;
    QHash<QString, screen_share::ShareReceiverReading> m_readings;
    QSet<QString> m_framed;         // the sharers whose pictures this room put up
    QHash<QString, double> m_gains; // by share sound track, as last set
    std::shared_ptr<TimerHandle> m_tick;
    bool m_reading = false; // a tick's reads still run
    quint64 m_serial = 0;   // counts the rooms attached
    screen_share::ShareViewerInbox m_inbox;
};

} // namespace voice
