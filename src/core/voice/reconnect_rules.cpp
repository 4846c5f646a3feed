/*
 * Turns the causes and counts of a lost voice connection into decisions: what to do, what to show
 * and how long to wait. The rules are plain functions without state, so the caller keeps the round
 * and attempt numbers and passes them in. The watchdog is the one part with state: arm() starts a
 * chain of one-shot ticks that ends when it fires, gives up or is cancelled.
 */
#include "core/voice/reconnect_rules.h"

#include <algorithm>

#include "core/base/clock.h"

namespace voice {

QString toString(DisconnectReason reason)
{
    switch (reason) {
    case DisconnectReason::disconnected:
        return QStringLiteral("disconnected");
    case DisconnectReason::signalingConnectionFailure:
        return QStringLiteral("signalingConnectionFailure");
    case DisconnectReason::mediaConnectionFailure:
        return QStringLiteral("mediaConnectionFailure");
    case DisconnectReason::reconnectAttemptsExceeded:
        return QStringLiteral("reconnectAttemptsExceeded");
    case DisconnectReason::serverShutdown:
        return QStringLiteral("serverShutdown");
    case DisconnectReason::clientInitiated:
        return QStringLiteral("clientInitiated");
    case DisconnectReason::duplicateIdentity:
        return QStringLiteral("duplicateIdentity");
    case DisconnectReason::participantRemoved:
        return QStringLiteral("participantRemoved");
    case DisconnectReason::roomDeleted:
        return QStringLiteral("roomDeleted");
    case DisconnectReason::roomFlooded:
        return QStringLiteral("roomFlooded");
    case DisconnectReason::joinFailure:
        return QStringLiteral("joinFailure");
    case DisconnectReason::stateMismatch:
        return QStringLiteral("stateMismatch");
    case DisconnectReason::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Every failure other than media counts as a signaling loss, and both results lead to a rejoin in
// disconnectEffect().
DisconnectReason lostRoomReason(media::room::RoomFailure failure)
{
    return failure == media::room::RoomFailure::media ? DisconnectReason::mediaConnectionFailure
                                                      : DisconnectReason::signalingConnectionFailure;
}

std::optional<QString> joinFailureKey(media::room::RoomFailure failure)
{
    switch (failure) {
    case media::room::RoomFailure::unanswered:
        return QStringLiteral("voice_server_no_answer");
    case media::room::RoomFailure::unreachable:
        return QStringLiteral("voice_server_unreachable");
    default:
        return std::nullopt;
    }
}

bool joinTimeSpent(media::room::RoomFailure failure)
{
    return failure == media::room::RoomFailure::unanswered;
}

// The network reasons ask for a rejoin even when no session is left. The remaining ones need a
// session to act on: roomDeleted gives ended with one and none without.
DisconnectEffect disconnectEffect(DisconnectReason reason, bool sessionExists)
{
    switch (reason) {
    case DisconnectReason::disconnected:
    case DisconnectReason::signalingConnectionFailure:
    case DisconnectReason::mediaConnectionFailure:
    case DisconnectReason::reconnectAttemptsExceeded:
    case DisconnectReason::serverShutdown:
        return DisconnectEffect::rejoin;
    case DisconnectReason::clientInitiated:
        return DisconnectEffect::none;
    default:
        break;
    }
    if (!sessionExists)
        return DisconnectEffect::none;
    return reason == DisconnectReason::duplicateIdentity ? DisconnectEffect::movedAway : DisconnectEffect::ended;
}

std::chrono::seconds rejoinDelay(int round)
{
    // Returned early, which also keeps large rounds away from the shift below. Round 3 gives 1 <<
    // 3 = 8 s, and a negative round counts as 0.
    if (round >= 5)
        return std::chrono::seconds(30);
    return std::chrono::seconds(std::clamp(1 << std::max(round, 0), 1, 30));
}

std::chrono::seconds joinRetryDelay(int attempt)
{
    // Attempt 1 gives exponent 0 and 1 s, attempt 4 gives exponent 3 and 8 s; later attempts stay
    // there, and 0 or less waits 1 s.
    const int exponent = std::clamp(attempt - 1, 0, 3);
    return std::chrono::seconds(std::clamp(1 << exponent, 1, 8));
}

MicRepublishStep micRepublishStep(bool wanted, bool missing, bool settled)
{
    if (!wanted || !missing)
        return MicRepublishStep::none;
    return settled ? MicRepublishStep::publish : MicRepublishStep::waitForSettle;
}

// The order of the checks matters: an error that is no publisher reset ends the tries at once,
// while an unsettled room waits whatever the attempt number. In a settled room attempts 1 and 2
// are retried and the third gives up.
MicRepublishFailure micRepublishFailure(bool publisherReset, bool settled, int attempt)
{
    if (!publisherReset)
        return MicRepublishFailure::giveUp;
    if (!settled)
        return MicRepublishFailure::waitForSettle;
    return attempt >= 3 ? MicRepublishFailure::giveUp : MicRepublishFailure::retry;
}

QString toString(MicRepublishFailure failure)
{
    switch (failure) {
    case MicRepublishFailure::retry:
        return QStringLiteral("retry");
    case MicRepublishFailure::waitForSettle:
        return QStringLiteral("waitForSettle");
    case MicRepublishFailure::giveUp:
        break;
    }
    return QStringLiteral("giveUp");
}

std::chrono::seconds micRepublishRetryDelay(int attempt)
{
    return std::chrono::seconds(std::min(std::max(attempt, 1), 2));
}

bool isPublisherResetError(const QString &errorText)
{
    // Matched as case-sensitive parts of the error text. A text that matches none of them makes
    // micRepublishFailure() give up, so these must follow the wording of the errors raised.
    static constexpr const char *kSigns[] = {"can't addTransceiver", "peerConnection is null",
                                             "peerConnection not found", "publisher is closed",
                                             "Publisher connection reset"};
    return std::any_of(std::begin(kSigns), std::end(kSigns),
                       [&](const char *sign) { return errorText.contains(QLatin1String(sign)); });
}

ReconnectWatchdog::ReconnectWatchdog(QObject *context, TimerSource &timers, std::function<bool()> isConnected)
    : m_context(context), m_timers(timers), m_isConnected(std::move(isConnected))
{}

ReconnectWatchdog::~ReconnectWatchdog()
{
    cancel();
}

void ReconnectWatchdog::arm(std::function<void()> onFire)
{
    // Arming again drops the earlier callback without calling it and starts both counts from zero.
    cancel();
    m_onFire = std::move(onFire);
    schedule();
}

void ReconnectWatchdog::schedule()
{
    m_timer = m_timers.start(m_context, kInterval, [this] {
        // Cleared before tick(), so that a handle found afterwards means the callback armed the
        // watchdog again. Scheduling then would start a second chain.
        m_timer.reset();
        tick();
        if (m_onFire && !m_timer)
            schedule();
    });
}

void ReconnectWatchdog::tick()
{
    if (!m_onFire)
        return;
    m_elapsed += kInterval;
    if (m_isConnected()) {
        m_connectedFor += kInterval;
        // Connected from the first tick on, it fires at the fifth; a drop at the fourth zeroes the
        // streak and five more are needed.
        if (m_connectedFor >= kStableFor) {
            // Moved out first because cancel() empties m_onFire, and called last so that a new
            // arm() inside it is not wiped.
            std::function<void()> fire = std::move(m_onFire);
            cancel();
            fire();
        }
        return;
    }
    m_connectedFor = std::chrono::seconds(0);
    // Reached on disconnected ticks only, so a streak that begins at tick 88 may still fire at
    // tick 92.
    if (m_elapsed >= kGiveUpAfter)
        cancel();
}

void ReconnectWatchdog::cancel()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_onFire = nullptr;
    m_elapsed = std::chrono::seconds(0);
    m_connectedFor = std::chrono::seconds(0);
}

} // namespace voice
