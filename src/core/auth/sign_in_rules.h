#pragma once
// The sign-in and sign-up rules the screens share: the texts of a refused sign-in, the sign-up
// form's client-side checks, and how a refused registration lands on the form.
#include <QString>

#include <chrono>
#include <optional>

#include "core/api/api_errors.h"

namespace auth {

// The user text of a refused password sign-in (the service answered): an unconfirmed address, a
// banned account (with its reason and the address to contest it), a banned network; anything
// else reads "invalid_credentials".
QString signInRefusedMessage(const ApiException &error);
// True for the refusal that offers a new confirmation mail.
bool isEmailNotVerified(const ApiException &error);

// Sign-up form checks (lengths in UTF-16 units). Each gives the error text, or none.
std::optional<QString> emailFieldError(const QString &value);    // the trimmed value, at most 254
std::optional<QString> passwordFieldError(const QString &value); // as typed, 8 to 256

enum class SignUpField { none, username, email, password };

// Where a refused registration lands: a field with its text, or the form with a general text.
struct RegisterRefusal
{
    SignUpField field = SignUpField::none;
    QString text;
    QString analyticsReason; // the code, "409_duplicate", or the sanitised error
    bool operator==(const RegisterRefusal &) const = default;
};
RegisterRefusal registerRefusal(const ApiException &error);

// A failure that is neither a refusal nor a transport failure: "error_prefix", ": " and its text.
QString unexpectedFailureText(const QString &failure);

// The outcome of one guest start; the guest feature makes it, the sign-in screen shows it.
struct GuestStart
{
    bool ok = false;
    bool banned = false;                            // the network is blocked
    std::optional<std::chrono::seconds> retryAfter; // rate limited for this long
    bool operator==(const GuestStart &) const = default;
};
// Whole minutes of a guest wait, rounded up and kept to 1..1440.
int guestWaitMinutes(std::chrono::seconds wait);
// The text of a failed guest start: banned, rate limited (with the minutes) or failed.
QString guestStartFailureMessage(const GuestStart &start);

} // namespace auth
