/*
 * Holds the output volume and the per-user volumes and turns them, with the deafened state, into
 * calls on the host's remote tracks. setOutputVolume and setUserVolume clamp and store the value
 * and refresh the view before they touch a track; a user's volume also enters the queue, which
 * keeps one value and one timer per user until writeNow passes the value on. Volume and deafen are
 * separate paths: the first sets gains and stands back while deafened, the second switches tracks
 * and leaves gains alone. flush() has to run before destruction if pending volumes are to be
 * saved.
 */
#include "core/voice/volume_controls.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace voice {

std::optional<QString> voiceMenuUserId(const QString &userId, const QString &identity)
{
    QString taken = userId.trimmed();
    if (taken.isEmpty())
        taken = identity.trimmed();
    if (taken.isEmpty())
        return std::nullopt;
    // "bot:42" becomes "42", whichever of the two arguments it came from.
    if (taken.startsWith(QLatin1String("bot:")))
        taken = taken.mid(4);
    return taken;
}

VolumePersistQueue::VolumePersistQueue(TimerSource &timers, QObject *context, Write write,
                                       std::chrono::milliseconds delay)
    : m_timers(timers), m_context(context), m_write(std::move(write)), m_delay(delay)
{}

VolumePersistQueue::~VolumePersistQueue()
{
    // The timers' callbacks capture this queue, so none may fire after it is gone. Volumes still
    // pending are dropped, not written.
    for (const auto &timer : std::as_const(m_running))
        timer->cancel();
}

void VolumePersistQueue::schedule(const QString &userId, double volume)
{
    // A user already waiting keeps the first place in the order; only the value and the timer are
    // replaced. Changes to 0.4 and then 0.7 within the delay write 0.7 once.
    if (!m_pending.contains(userId))
        m_order.push_back(userId);
    m_pending.insert(userId, volume);
    if (const auto running = m_running.take(userId))
        running->cancel();
    m_running.insert(userId, m_timers.start(m_context, m_delay, [this, userId] { writeNow(userId); }));
}

void VolumePersistQueue::writeNow(const QString &userId)
{
    // Reached from the timer itself or from flush(); in the second case the timer is still running
    // and would otherwise fire later for nothing.
    if (const auto running = m_running.take(userId))
        running->cancel();
    m_order.removeOne(userId);
    const auto pending = m_pending.constFind(userId);
    if (pending == m_pending.constEnd())
        return;
    const double volume = *pending;
    // Erased before the write, so that a schedule() made from inside it leaves a new entry that
    // stays.
    m_pending.erase(pending);
    m_write(userId, volume);
}

void VolumePersistQueue::flush()
{
    // A copy, because writeNow removes each user from m_order during the loop.
    const QStringList users = m_order;
    for (const QString &userId : users)
        writeNow(userId);
}

VolumeControls::VolumeControls(VolumeHost &host, TimerSource &timers, VolumePersistQueue::Write write, QObject *parent)
    : QObject(parent), m_host(host), m_queue(timers, this, std::move(write))
{}

double VolumeControls::userVolume(const std::optional<QString> &userId) const
{
    if (!userId)
        return 1.0;
    return m_userVolumes.value(*userId, 1.0);
}

void VolumeControls::restoreOutputVolume(double volume)
{
    m_outputVolume = std::clamp(volume, 0.0, 2.0);
}

QCoro::Task<> VolumeControls::setOutputVolume(double volume)
{
    async::OwnerGuard guard(this);
    m_outputVolume = std::clamp(volume, 0.0, 2.0);
    m_host.refresh();
    auto save = m_host.saveOutputVolume(m_outputVolume);
    // The tracks follow only after the save has finished. They take m_outputVolume as it is then,
    // so a newer value set during the wait is the one applied.
    co_await std::move(save);
    if (!guard)
        co_return;
    applyVolumeToRemoteTracks();
}

void VolumeControls::setUserVolume(const QString &userId, double volume, const std::optional<RemoteMember> &member)
{
    const double clamped = std::clamp(volume, 0.0, 2.0);
    m_userVolumes.insert(userId, clamped);
    m_host.refresh();
    if (member && !m_host.deafened())
        applyTo(*member, clamped);
    m_queue.schedule(userId, clamped);
}

void VolumeControls::applyTo(const RemoteMember &member, double userVolume)
{
    for (const RemoteAudio &audio : member.audio) {
        if (audio.trackId.isEmpty())
            continue;
        // An output volume of 1.5 and a user volume of 0.5 give a gain of 0.75. A screen share's
        // sound ignores the user volume and takes the member's share volume.
        m_host.setTrackVolume(audio.trackId, m_outputVolume * (audio.screenShare ? member.shareVolume : userVolume));
    }
}

void VolumeControls::applyVolumeToRemoteTracks()
{
    if (!m_host.hasRoom() || m_host.deafened())
        return;
    // An identity missing from the map yields an empty user id, so the identity itself is looked
    // up; a user without an entry plays at 1.0.
    for (const RemoteMember &member : m_host.remoteMembers())
        applyTo(member, userVolume(voiceMenuUserId(m_identityToUserId.value(member.identity), member.identity)));
}

void VolumeControls::applyDeafenedToRemoteTracks()
{
    if (!m_host.hasRoom())
        return;
    const bool deafened = m_host.deafened();
    for (const RemoteMember &member : m_host.remoteMembers()) {
        for (const RemoteAudio &audio : member.audio) {
            silenceLocally(audio.trackId, deafened);
            m_host.setPublicationEnabled(member.identity, audio.trackId, !deafened);
        }
    }
}

void VolumeControls::silenceLocally(const QString &trackId, bool deafened)
{
    if (trackId.isEmpty())
        return;
    // A throw is caught per track, so the loop in applyDeafenedToRemoteTracks still reaches the
    // server call and the remaining tracks.
    try {
        const bool enabled = m_host.trackEnabled(trackId);
        if (deafened && enabled)
            m_host.setTrackEnabled(trackId, false);
        else if (!deafened && !enabled)
            m_host.setTrackEnabled(trackId, true);
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[VOICE] local deafen on" << trackId << "failed:" << e.what();
    }
}

QCoro::Task<> VolumeControls::silenceArrival(QString trackId, std::function<bool()> isDeafened,
                                             std::function<bool()> started)
{
    async::OwnerGuard guard(this);
    if (!isDeafened())
        co_return;
    // Capturing trackId by reference works because the coroutine keeps its by-value parameter
    // alive across the waits.
    const auto silence = [this, &trackId] {
        try {
            m_host.setTrackEnabled(trackId, false);
        } catch (const std::exception &e) {
            qCWarning(lcVoice).noquote() << "[VOICE] deafen on arrival of" << trackId << "failed:" << e.what();
        }
    };
    silence();
    // A turn of the event loop until the track has started (at most 32), then one more.
    for (int turn = 0; turn <= 32; ++turn) {
        // Jumping to 32 makes this turn the last: a track started at turn 0 waits once, one seen
        // started at turn 5 waits six times in total, and one that never starts waits 33 times.
        if (turn < 32 && started())
            turn = 32;
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(0);
        co_await qCoro(tick).waitForTimeout();
        // The controls may have been destroyed during the wait, and the second silence would use
        // m_host.
        if (!guard)
            co_return;
    }
    // Asked again because the user may have undeafened while this was waiting.
    if (isDeafened())
        silence();
}

} // namespace voice
