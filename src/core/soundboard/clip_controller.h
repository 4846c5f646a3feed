#pragma once
// Decides when the clip buffer runs, whose voices it keeps and what the member announces. The
// voice link calls `sync` on every change of the call; the buffer runs while the member may add
// sounds to the call's server and there is a room, restarts for a new room, and stays off for
// the rest of a room after three failed buffer calls. The buffer's calls go out one at a time in
// the order asked; those queued for an earlier run are dropped.
//
// The member's own "vebrin.clip" and "vebrin.clipping" follow its consent and its running buffer
// whether or not a buffer runs. A failed publish is tried again after 2, 4 and 8 s (4 tries);
// a withdrawn consent is tried again until it holds, at last every 32 s.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "core/base/reactive.h"
#include "core/soundboard/clip_buffer.h"

class TimerHandle;
class TimerSource;

namespace soundboard {

class ClipController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFailuresPerRoom = 3;
    static constexpr int kPublishTries = 4;
    static constexpr std::chrono::seconds kPublishRetry{2}; // doubled per try, at most 32 s

    // `available` is told each change of whether the member's buffer runs and the room shows it.
    ClipController(ClipBuffer &buffer, TimerSource &timers, std::function<void(bool)> available,
                   QObject *parent = nullptr);
    ~ClipController() override;

    void sync(bool enabled, ClipCall call);
    // The recorded samples, oldest first; empty at once while the buffer does not run. A failure
    // stops the buffer, counts against the room and is thrown to the caller.
    QCoro::Task<QVector<float>> snapshot();
    // Whether anyone's voice can be in a clip: another allows it, or the member does.
    bool hasVoices() const { return !m_call.allowed.isEmpty() || m_call.allowSelf.value_or(false); }
    bool running() const { return m_running; }
    bool started() const { return m_started; }
    bool available() const { return m_available; }
    // The member's buffer runs and the room shows it; and another in the call keeps one (set
    // by the voice link). The clip indicator shows while either holds.
    reactive::ValueNotifier<bool> &availableState() { return m_availableState; }
    reactive::ValueNotifier<bool> &othersClipping() { return m_othersClipping; }
    const ClipCall &call() const { return m_call; }
    void dispose();

private:
    using Job = std::function<QCoro::Task<>()>;
    void syncBuffer(bool want);
    void stopRunning();
    void stopBuffer();
    void failed();
    void syncAvailable();
    void syncAttributes();
    void publish(ClipAttributes desired, bool withdrawing);
    void cancelRetry();
    // Runs `task` in its turn unless the run it was queued for has ended; a failure counts.
    void send(qint64 generation, std::function<QCoro::Task<>()> task);
    void enqueue(Job job);
    QCoro::Task<> pump();
    void onStoppedByItself();

    QPointer<ClipBuffer> m_buffer;
    TimerSource &m_timers;
    std::function<void(bool)> m_onAvailable;
    ClipCall m_call;
    bool m_disposed = false;

    // The buffer.
    bool m_running = false;
    bool m_started = false;
    bool m_available = false;
    const void *m_runRoom = nullptr;
    const void *m_failRoom = nullptr;
    int m_failures = 0;
    qint64 m_generation = 0;
    QSet<QString> m_sentIncluded;
    bool m_sentIncludeLocal = false;
    bool m_sentLocalMuted = true;
    std::deque<Job> m_queue;
    bool m_pumping = false;

    // The attributes.
    const void *m_lastPublisher = nullptr;
    bool m_hasLast = false;
    ClipAttributes m_lastDesired;
    int m_tries = 0;
    bool m_inFlight = false;
    bool m_publishFailed = false;
    bool m_retryDue = false;
    std::shared_ptr<TimerHandle> m_retry;
    reactive::ValueNotifier<bool> m_availableState{false};
    reactive::ValueNotifier<bool> m_othersClipping{false};
};

} // namespace soundboard
