#pragma once
// The requests of the sign-in screens, free of any screen: password sign-in with every step
// after the tokens are stored, registration, the new account's default avatar and the password
// reset request. Each turns its failures into an outcome the screen shows; none throws.
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/auth/sign_in_rules.h"

class AppContext;
class CoreHealth;

namespace auth {

enum class FailureKind {
    none,
    refused,   // the service answered with an error status
    transport, // no usable answer: the central service counts as unreachable
    other      // anything else
};

struct SignInOutcome
{
    bool signedIn = false; // both tokens came and were stored
    FailureKind failure = FailureKind::none;
    // refused: the refusal text; other: the "error_prefix" form; transport: empty (the screen
    // shows the unreachable text of the health state).
    QString message;
    bool emailNotVerified = false;
};

// Preference: the address of the last password sign-in on this machine, offered by the next
// sign-in form.
inline constexpr const char *kLastSignInEmailKey = "last_sign_in_email";

// POST "/auth/login" {"email": trimmed, "password": as typed}. With both tokens: stores them
// (the gate then shows the home screen) and remembers the address (kLastSignInEmailKey), applies the answer's "user" to EmailVerification, makes
// the default avatar when `makeAvatar`, reports the service reachable and connects the central
// and the community socket. These steps run to their end whatever happens to the screen that
// asked. A 2xx answer without both tokens is neither success nor failure.
QCoro::Task<SignInOutcome> signInWithPassword(AppContext &app, QString email, QString password, bool makeAvatar);
// What a failed sign-in shows, by kind: a refusal's text (the service counts as reachable), the
// unreachable state for a transport failure, and "error_prefix: <text>" for anything else.
SignInOutcome signInFailure(AppContext &app, std::exception_ptr error);
// The same, reporting to the health and analytics of `app` when there is one.
SignInOutcome describeSignInFailure(AppContext *app, std::exception_ptr error);

struct RegisterOutcome
{
    bool created = false;
    bool verificationRequired = false; // the answer's "email_verification_required"
    FailureKind failure = FailureKind::none;
    RegisterRefusal refusal; // when refused
    QString message;         // other: the "error_prefix" form
};

// POST "/auth/register" with the trimmed e-mail and user name, the password as typed, the terms
// accepted and the pending referral code (cleared after success).
QCoro::Task<RegisterOutcome> registerAccount(AppContext &app, QString email, QString username, QString password);

// A fresh random seed for a new account's picture, so the picture tells nothing about the
// account (a seed made from the address would let anyone test a guessed address against it).
QString newAvatarSeed();
// Draws a pixel-art picture from a new random seed, uploads it and sets it as the signed-in
// account of `app` as its avatar. Failures are logged and otherwise ignored.
QCoro::Task<> generateDefaultAvatar(QPointer<AppContext> app);

enum class ResetOutcome { sent, rateLimited, failed };
// POST "/auth/password-reset" {"email": trimmed}; a 429 is told apart from every other failure.
QCoro::Task<ResetOutcome> requestPasswordReset(AppContext &app, QString email);

// Sends an analytics event through `app`'s analytics without waiting.
void track(AppContext &app, const QString &event, Json properties = Json::object());

} // namespace auth
