#pragma once
// The rule a user name must pass before the registration form or the change-username dialog
// sends it.
#include <QString>

#include <optional>

// The translated error to show under a user name field, or none when the name is acceptable.
// Checks the trimmed text; the caller decides whether to trim what it sends.
std::optional<QString> usernameFieldError(const QString &text);
// The translation key of that error (same rules), for callers that keep the key.
std::optional<QString> usernameFieldErrorKey(const QString &text);
