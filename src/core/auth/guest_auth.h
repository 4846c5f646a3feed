#pragma once
// Guest accounts: one click makes an account on the central service without address or
// password. The outcome of a start, the rate-limit wait a refusal carries, the user text of a
// failed start, the generated guest avatar and the switch from a guest session to another account.
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

#include "core/auth/sign_in_rules.h"

class ApiException;
class AppContext;

using GuestStart = auth::GuestStart;

namespace guest {

// The wait of a 429 refusal when its body names none.
inline constexpr std::chrono::seconds kDefaultWait{360};
// The pause before the second refresh that should drop the guest claim.
inline constexpr std::chrono::milliseconds kClaimRetryDelay{2000};

// None unless `error` is an ApiException with status 429; then its body's "retry_after_seconds"
// rounded up to a whole second when it is a positive number, else kDefaultWait.
std::optional<std::chrono::seconds> rateLimitWait(std::exception_ptr error);
std::optional<std::chrono::seconds> rateLimitWait(const ApiException &error);
// The four outcomes of a start.
inline GuestStart succeeded() { return {true, false, std::nullopt}; }
inline GuestStart bannedStart() { return {false, true, std::nullopt}; }
inline GuestStart rateLimitedStart(std::chrono::seconds wait) { return {false, false, wait}; }
inline GuestStart failedStart() { return {}; }

// Makes a guest account and signs it in. Never throws. `entry` names the place that asked
// ("auth_screen", "join_link") for analytics only. The start is ok once the tokens are stored;
// the avatar and the sockets after that are best effort.
QCoro::Task<GuestStart> continueAsGuest(AppContext &app, QString entry);
// Draws a picture for the new guest and makes it the profile's avatar. Never throws.
QCoro::Task<> generateGuestAvatar();

// Connects the current session's central socket, then its community socket, each awaited; a
// failure is logged, never thrown.
QCoro::Task<> connectSessionSockets();

// Leaves the guest session for another account: drafts and queued direct messages are dropped,
// the guest's tokens cleared, every socket and community client closed, the new tokens stored
// and the sockets connected. A failing step ends the switch and reaches the caller.
QCoro::Task<> switchCoreSession(QString accessToken, QString refreshToken);

// Refreshes the session until its access token no longer carries the guest claim: once, and
// after kClaimRetryDelay (on the TimerSource) once more. True when the claim is gone (or was
// never there).
QCoro::Task<bool> dropGuestClaim();

} // namespace guest
