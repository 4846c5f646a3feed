#pragma once
// How loud everyone else is in a voice session: the output volume (0..2), a volume per other user
// (0..2, saved through VolumePersistQueue 500 ms after that user's last change), the sound of a
// watched screen share, and deafen's double silence (the server stops sending, the local track is
// switched off, also for tracks that arrive while deafened). The session composes one and gives it
// a VolumeHost: the room's remote audio, the media calls, the view and the saved output volume.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TimerHandle;
class TimerSource;

namespace voice {

// The user id under which the member menu, the member rows and the volumes know a participant:
// `userId` trimmed, else `identity` trimmed, without a leading "bot:"; none when both are empty.
std::optional<QString> voiceMenuUserId(const QString &userId, const QString &identity);

// Debounces the saving of per-user volumes: only the last volume of a burst is written, `delay`
// after that user's last change; users do not delay each other. flush() writes what is pending
// at once (leaving a session).
class VolumePersistQueue
{
public:
    using Write = std::function<void(const QString &userId, double volume)>;

    VolumePersistQueue(TimerSource &timers, QObject *context, Write write,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(500));
    ~VolumePersistQueue();

    void schedule(const QString &userId, double volume);
    void flush();
    bool hasPending() const { return !m_order.isEmpty(); }

private:
    void writeNow(const QString &userId);

    TimerSource &m_timers;
    QObject *m_context;
    Write m_write;
    std::chrono::milliseconds m_delay;
    QHash<QString, double> m_pending;
    QStringList m_order; // insertion order of the pending users
    QHash<QString, std::shared_ptr<TimerHandle>> m_running;
};

// One remote audio track of a participant.
struct RemoteAudio
{
    QString trackId;          // the media track's id; empty: skipped
    bool screenShare = false; // the sound of a screen share
};

struct RemoteMember
{
    QString identity;
    // The share's volume for this member: the viewer's volume times the master share volume
    // while the share is watched and not muted, else 0.
    double shareVolume = 0.0;
    std::vector<RemoteAudio> audio;
};

class VolumeHost
{
public:
    virtual ~VolumeHost() = default;
    virtual bool hasRoom() const = 0;
    virtual bool deafened() const = 0;
    virtual std::vector<RemoteMember> remoteMembers() const = 0;
    // Failures are the host's to log; they never reach the controls.
    virtual void setTrackVolume(const QString &trackId, double volume) = 0;
    // The local media track of a remote track; throws when it cannot be switched.
    virtual bool trackEnabled(const QString &trackId) const = 0;
    virtual void setTrackEnabled(const QString &trackId, bool enabled) = 0;
    // Asks the media server to send (or stop sending) a member's track.
    virtual void setPublicationEnabled(const QString &identity, const QString &trackId, bool enabled) = 0;
    virtual void refresh() = 0;
    virtual QCoro::Task<> saveOutputVolume(double volume) = 0;
};

class VolumeControls : public QObject
{
    Q_OBJECT
public:
    // `write` saves one user's volume (VoiceVolumeService::setPreference, not awaited).
    VolumeControls(VolumeHost &host, TimerSource &timers, VolumePersistQueue::Write write, QObject *parent = nullptr);

    double outputVolume() const { return m_outputVolume; }
    const QHash<QString, double> &userVolumes() const { return m_userVolumes; }
    // Filled from the saved preferences when a session starts.
    void setUserVolumes(QHash<QString, double> volumes) { m_userVolumes = std::move(volumes); }
    // The saved output volume a session starts from (clamped to 0..2); not saved again.
    void restoreOutputVolume(double volume);
    void setIdentityToUserId(QHash<QString, QString> map) { m_identityToUserId = std::move(map); }
    // The user's volume, 1.0 without an entry.
    double userVolume(const std::optional<QString> &userId) const;

    QCoro::Task<> setOutputVolume(double volume);
    // With the user's member, its tracks change at once (unless deafened).
    void setUserVolume(const QString &userId, double volume, const std::optional<RemoteMember> &member = std::nullopt);
    void applyVolumeToRemoteTracks();
    void applyDeafenedToRemoteTracks();
    // A track subscribed while deafened: silenced now, and again once it has started (up to 33
    // turns of the event loop), while `isDeafened` still says so.
    QCoro::Task<> silenceArrival(QString trackId, std::function<bool()> isDeafened,
                                 std::function<bool()> started);
    // Leaving writes the pending volumes at once.
    void flush() { m_queue.flush(); }
    VolumePersistQueue &queue() { return m_queue; }

private:
    void applyTo(const RemoteMember &member, double userVolume);
    void silenceLocally(const QString &trackId, bool deafened);

    VolumeHost &m_host;
    VolumePersistQueue m_queue;
    double m_outputVolume = 1.0;
    QHash<QString, double> m_userVolumes;
    QHash<QString, QString> m_identityToUserId;
};

} // namespace voice
