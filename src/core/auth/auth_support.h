#pragma once
// Small helpers the sign-in flows share: token values of an answer, refusal checks, a wait on
// the project's timer source, and the random texts and PKCE challenge of browser sign-in.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json.h"

class TimerSource;

namespace auth {

// A task's result or its failure (see core/api/request_failure.h), under the names the sign-in
// flows have used.
using ::Caught;
using ::caught;

// The failure of a task without a result (null when it succeeded).
using Failure = Caught<void>;
inline QCoro::Task<Failure> caughtVoid(QCoro::Task<> task)
{
    return caught(std::move(task));
}

// The value of `key` in an answer object as text: a string as it is, any other non-null JSON
// value in its JSON text form; none when missing or null.
std::optional<QString> tokenText(const Json &answer, const char *key);
// True when `error` is an ApiException with this status (0: any) and code.
bool isRefusal(std::exception_ptr error, qint64 status, const QString &code);
// The status of an ApiException; none for any other failure (or none at all).
std::optional<qint64> refusalStatus(std::exception_ptr error);
// Waits `delay` on `timers` (so tests decide when it ends).
QCoro::Task<> sleepOnTimers(TimerSource &timers, std::chrono::milliseconds delay);

// 32 characters, each drawn uniformly from "abcdef0123456789" with the system's secure generator.
QString generateNonce();
// Unpadded base64url of SHA-256 over the verifier's ASCII bytes.
QString pkceChallenge(const QString &verifier);

} // namespace auth
