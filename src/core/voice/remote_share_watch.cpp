/*
 * Links the attached room's screen shares to the view: frames go to the frame store, viewer
 * messages to the inbox, and the watch list's gains to the audio tracks. While something is
 * watched, a repeating tick also reads the receivers' figures into a cache that reading() answers
 * from. What is kept belongs to one room, and attach() clears it before linking the next. A serial
 * raised there lets a read still waiting on the former room notice that its result is out of date.
 */
#include "core/voice/remote_share_watch.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/screen_share/viewer_status.h"
#include "core/voice/voice_room.h"
#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_watch.h"

namespace voice {

RemoteShareWatch::RemoteShareWatch(voice_view::ShareFrames &frames, voice_view::StreamWatch &watch,
                                   TimerSource &timers, const Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent), m_frames(frames), m_watch(watch), m_timers(timers), m_clock(clock), m_hooks(std::move(hooks))
{
    // Not kept in m_links, since it must outlast every change of room. It also restarts the ticks,
    // which stop when nothing is watched.
    connect(&m_watch, &voice_view::StreamWatch::changed, this, [this] {
        applyGains();
        schedule();
    });
}

RemoteShareWatch::~RemoteShareWatch()
{
    if (m_tick)
        m_tick->cancel();
}

void RemoteShareWatch::attach(VoiceRoom *room)
{
    // A null room passes this check even when none is attached, so the clearing below still runs.
    if (room == m_room.data() && room)
        return;
    for (const QMetaObject::Connection &c : std::exchange(m_links, {}))
        disconnect(c);
    // The last room's pictures, readings and viewers go with it.
    for (const QString &identity : std::exchange(m_framed, {}))
        m_frames.drop(identity);
    m_readings.clear();
    // A read of the former room returns without clearing this flag once the serial has changed, so
    // it has to be cleared here or the new room would never be read.
    m_reading = false;
    m_gains.clear();
    m_inbox.clear();
    m_room = room;
    ++m_serial;
    if (!room) {
        // m_room is already null, so a changed signal raised by this call sets no gains and starts
        // no tick.
        m_watch.clearWatched();
        if (m_tick)
            m_tick->cancel();
        return;
    }
    m_links << connect(room, &VoiceRoom::shareFrame, this,
                       [this](const QString &identity, const QImage &frame) {
                           // Remembered so that attach() can drop the pictures of shares that
                           // never reported their end.
                           m_framed.insert(identity);
                           m_frames.setFrame(identity, frame);
                       });
    m_links << connect(room, &VoiceRoom::shareFrameEnded, this, [this](const QString &identity) {
        m_framed.remove(identity);
        m_frames.drop(identity);
        m_readings.remove(identity);
    });
    m_links << connect(room, &VoiceRoom::dataReceived, this,
                       [this](const QString &topic, const QByteArray &payload, const QString &sender) {
                           onData(topic, payload, sender);
                       });
    m_links << connect(room, &VoiceRoom::changed, this, [this] { applyGains(); });
    // The sender outlives the room, so this link has to be taken down through m_links; otherwise
    // each attach would add another.
    m_links << connect(&m_frames, &voice_view::ShareFrames::viewSizeChanged, this,
                       [this](const QString &identity, QSize size) {
                           if (m_room)
                               m_room->setShareViewSize(identity, size);
                       });
    applyGains();
    schedule();
}

void RemoteShareWatch::onData(const QString &topic, const QByteArray &payload, const QString &sender)
{
    // The hooks are optional; without a sharing hook the user counts as not sharing.
    const bool sharing = m_hooks.sharing && m_hooks.sharing();
    if (topic == screen_share::kViewerTopic) {
        if (const std::optional<QString> line = m_inbox.takeStatus(sender, payload, sharing, m_clock.nowMs()))
            if (m_hooks.log)
                m_hooks.log(*line);
    } else if (topic == screen_share::kViewerMetricsTopic) {
        const bool kept = m_inbox.takeMetrics(sender, payload, sharing, m_clock.nowMs());
        // Logged only while sharing, with the payload's size and not its content.
        if (!kept && sharing && m_hooks.log)
            m_hooks.log(QStringLiteral("[ScreenShare] viewer metrics dropped from %1 (%2 bytes)")
                            .arg(sender.isEmpty() ? QStringLiteral("?") : sender)
                            .arg(payload.size()));
    }
}

void RemoteShareWatch::applyGains()
{
    if (!m_room)
        return;
    for (const RemoteShare &share : m_room->remoteShares()) {
        if (share.audioTrackId.isEmpty())
            continue;
        const double gain = m_watch.shareGain(share.identity);
        // Gains are remembered by track id: an unchanged 0.5 is not sent again, but a share that
        // comes back under a new track id gets its gain. The exact comparison works because the
        // stored value is the one last sent.
        if (const auto it = m_gains.constFind(share.audioTrackId); it != m_gains.cend() && *it == gain)
            continue;
        m_gains.insert(share.audioTrackId, gain);
        m_room->setRemoteVolume(share.audioTrackId, gain);
    }
}

void RemoteShareWatch::schedule()
{
    // An active tick is left alone, so frequent changed signals neither delay nor double it.
    if (!m_room || m_watch.watched().isEmpty() || (m_tick && m_tick->isActive()))
        return;
    m_tick = m_timers.start(this, kReadEvery, [this] {
        readNow();
        schedule();
    });
}

void RemoteShareWatch::readNow()
{
    // A tick skips while the last one still reads.
    if (!m_room || m_reading)
        return;
    // keys() returns a copy, which allows removing entries during the loop.
    for (const QString &identity : m_readings.keys())
        if (!m_watch.isWatching(identity))
            m_readings.remove(identity);
    const QStringList watched = m_watch.watched();
    if (watched.isEmpty())
        return;
    m_reading = true;
    // The lambda captures nothing and takes all it needs as parameters, because those are copied
    // into the coroutine and live across its waits, while captures would go with the temporary
    // lambda.
    async::detach(
        this,
        [](QPointer<RemoteShareWatch> self, QPointer<VoiceRoom> room, QStringList ids, quint64 serial) -> QCoro::Task<> {
            for (const QString &id : ids) {
                // Leaves the loop rather than the coroutine, so that m_reading is still cleared
                // below when only the room is gone.
                if (!self || !room)
                    break;
                auto reading = room->shareReading(id);
                std::optional<screen_share::ShareReceiverReading> got = co_await std::move(reading);
                // After a change of room m_reading belongs to the new room's reads and must not be
                // touched from here.
                if (!self || self->m_serial != serial)
                    co_return;
                // The user may have stopped watching during the wait. A failed reading also
                // removes the earlier one, so old figures are not shown as current.
                if (got && self->m_watch.isWatching(id))
                    self->m_readings.insert(id, *got);
                else
                    self->m_readings.remove(id);
            }
            if (self && self->m_serial == serial)
                self->m_reading = false;
        }(this, m_room, watched, m_serial),
        "share readings");
}

std::optional<screen_share::ShareReceiverReading> RemoteShareWatch::reading(const QString &identity) const
{
    const auto it = m_readings.constFind(identity);
    return it == m_readings.cend() ? std::nullopt : std::optional(*it);
}

screen_share::ShareViewerSource RemoteShareWatch::viewerSource(const QString &identity)
{
    screen_share::ShareViewerSource source;
    // The callbacks may outlive this object, so they hold it weakly: reads then give nothing and
    // sends are dropped. They look up m_room on each call and so follow a change of room.
    const QPointer<RemoteShareWatch> self(this);
    source.read = [self, identity]() -> std::optional<screen_share::ShareReceiverReading> {
        return self ? self->reading(identity) : std::nullopt;
    };
    source.send = [self](const QString &topic, const QByteArray &payload) {
        if (self && self->m_room)
            self->m_room->sendData(topic, payload);
    };
    return source;
}

} // namespace voice
