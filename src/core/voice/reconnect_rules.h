#pragma once
// The rules behind a voice session that survives network trouble: the watchdog that covers a
// "reconnected" event that never came, what each reason of a lost room means, when the
// microphone is published again after a reconnect, and the waits of the rejoin loop.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/media/room/room_failure.h"

class TimerHandle;
class TimerSource;

namespace voice {

// Why a room went away.
enum class DisconnectReason {
    disconnected,
    signalingConnectionFailure,
    mediaConnectionFailure, // a peer connection failed or stayed disconnected, or was hung up
    reconnectAttemptsExceeded,
    serverShutdown,
    clientInitiated,
    duplicateIdentity,
    participantRemoved,
    roomDeleted,
    roomFlooded, // the media server flooded the room and it was left
    joinFailure,
    stateMismatch,
    unknown,
};
QString toString(DisconnectReason reason);

// Why a joined room went away, from what ended it.
DisconnectReason lostRoomReason(media::room::RoomFailure failure);
// The line a first join shows when the media server let it into no room (none: the plain error),
// and whether the server stopped answering (its wait was the join's time: no second try).
std::optional<QString> joinFailureKey(media::room::RoomFailure failure);
bool joinTimeSpent(media::room::RoomFailure failure);

enum class DisconnectEffect {
    none,      // our own disconnect, or nothing left to end
    rejoin,    // the rejoin loop starts; no message
    movedAway, // the account joined elsewhere: leave without telling the server
    ended,     // the session ends, the server is told
};
// `sessionExists`: the session is marked connected or still has its room.
DisconnectEffect disconnectEffect(DisconnectReason reason, bool sessionExists);

// The wait before rejoin round `round` (0 first): 1, 2, 4, 8, 16, then 30 s.
std::chrono::seconds rejoinDelay(int round);
// The wait after the `attempt`th failed try (1-based) of a join's token or room: 1, 2, 4 s ...
// at most 8 s.
std::chrono::seconds joinRetryDelay(int attempt);

enum class MicRepublishStep { none, waitForSettle, publish };
MicRepublishStep micRepublishStep(bool wanted, bool missing, bool settled);
enum class MicRepublishFailure { retry, waitForSettle, giveUp };
MicRepublishFailure micRepublishFailure(bool publisherReset, bool settled, int attempt);
QString toString(MicRepublishFailure failure);
// The wait before the next try after the `attempt`th failed one: 1 s, then 2 s.
std::chrono::seconds micRepublishRetryDelay(int attempt);
// A publish failure that follows a reset of the publishing connection (it may heal).
bool isPublisherResetError(const QString &errorText);

// Fires once the room has been seen connected on 5 ticks of 1 s in a row after arming; stops
// without firing after 90 s.
class ReconnectWatchdog
{
public:
    static constexpr std::chrono::seconds kStableFor{5};
    static constexpr std::chrono::seconds kInterval{1};
    static constexpr std::chrono::seconds kGiveUpAfter{90};

    // `context` bounds the timers' lifetime; `timers` outlives the watchdog.
    ReconnectWatchdog(QObject *context, TimerSource &timers, std::function<bool()> isConnected);
    ~ReconnectWatchdog();

    void arm(std::function<void()> onFire);
    void tick();
    void cancel();
    bool armed() const { return bool(m_onFire); }

private:
    void schedule();

    QObject *m_context;
    TimerSource &m_timers;
    std::function<bool()> m_isConnected;
    std::function<void()> m_onFire;
    std::shared_ptr<TimerHandle> m_timer;
    std::chrono::seconds m_elapsed{0};
    std::chrono::seconds m_connectedFor{0};
};

} // namespace voice
