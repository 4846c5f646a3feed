/*
 * Turns service refusals and form input into translated texts and, for sign-up, into the field
 * that should show them. Refusals are read in a fixed order: the machine-readable code first, then
 * the HTTP status, then a general text. The functions keep no state of their own, so the sign-in,
 * sign-up and guest screens can call them in any order.
 */
#include "core/auth/sign_in_rules.h"

#include "core/base/json.h"
#include "core/l10n/translations.h"

namespace auth {

namespace {
// Gives an empty string for a missing body, a body that is no object, an absent key or a value
// that is not a string, so callers need just one isEmpty() test. White space alone counts as empty
// too.
QString bodyText(const ApiException &error, const char *key)
{
    if (!error.body || !error.body->is_object())
        return {};
    const auto it = error.body->find(key);
    if (it == error.body->end() || !it->is_string())
        return {};
    return json::text(*it).value_or(QString()).trimmed();
}

bool hasCode(const ApiException &error, const char *code)
{
    return error.code && *error.code == QLatin1String(code);
}
} // namespace

// Outside status 403 the code is not looked at, and a 403 with an unknown code also falls through
// to the credentials text.
QString signInRefusedMessage(const ApiException &error)
{
    if (error.status == 403) {
        if (hasCode(error, "EMAIL_NOT_VERIFIED"))
            return i18n::tr(QStringLiteral("email_not_verified"));
        if (hasCode(error, "ACCOUNT_BANNED")) {
            const QString reason = bodyText(error, "reason");
            QString text = reason.isEmpty() ? i18n::tr(QStringLiteral("login_account_banned"))
                                            : i18n::trArgs(QStringLiteral("login_account_banned_reason"),
                                                           {{QStringLiteral("reason"), reason}});
            // The contact sentence is appended to either ban text, with or without a reason, and
            // is left out when the body names no address.
            const QString contact = bodyText(error, "contact_email");
            if (!contact.isEmpty())
                text += QLatin1Char(' ') +
                        i18n::trArgs(QStringLiteral("login_banned_contest"), {{QStringLiteral("email"), contact}});
            return text;
        }
        if (hasCode(error, "IP_BANNED"))
            return i18n::tr(QStringLiteral("login_network_blocked"));
    }
    return i18n::tr(QStringLiteral("invalid_credentials"));
}

bool isEmailNotVerified(const ApiException &error)
{
    return error.status == 403 && hasCode(error, "EMAIL_NOT_VERIFIED");
}

std::optional<QString> emailFieldError(const QString &value)
{
    const QString email = value.trimmed();
    if (email.isEmpty())
        return i18n::tr(QStringLiteral("enter_email"));
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    const bool valid =
        email.size() <= 254 && at > 0 && at < email.size() - 1 && email.mid(at + 1).contains(QLatin1Char('.'));
    if (!valid)
        return i18n::tr(QStringLiteral("email_invalid"));
    return std::nullopt;
}

std::optional<QString> passwordFieldError(const QString &value)
{
    if (value.size() < 8)
        return i18n::tr(QStringLiteral("password_too_short"));
    if (value.size() > 256)
        return i18n::tr(QStringLiteral("password_too_long"));
    return std::nullopt;
}

// Analytics gets its reason independently of the text on the form: the code if there is one,
// otherwise "409_duplicate" for a 409 or, say, "http_500".
RegisterRefusal registerRefusal(const ApiException &error)
{
    RegisterRefusal out;
    const QString code = error.code.value_or(QString());
    if (!code.isEmpty())
        out.analyticsReason = code;
    else if (error.status == 409)
        out.analyticsReason = QStringLiteral("409_duplicate");
    else
        out.analyticsReason = QStringLiteral("http_") + QString::number(error.status);

    struct Row
    {
        const char *code;
        SignUpField field;
        const char *key;
    };
    // A matching code decides by itself, whatever the status. A missing password shares the text
    // of one that is too short.
    static const Row rows[] = {
        {"USERNAME_TAKEN", SignUpField::username, "username_taken"},
        {"EMAIL_TAKEN", SignUpField::email, "email_taken"},
        {"USERNAME_INVALID", SignUpField::username, "username_invalid"},
        {"EMAIL_INVALID", SignUpField::email, "email_invalid"},
        {"PASSWORD_TOO_SHORT", SignUpField::password, "password_too_short"},
        {"PASSWORD_REQUIRED", SignUpField::password, "password_too_short"},
        {"PASSWORD_TOO_LONG", SignUpField::password, "password_too_long"},
    };
    for (const Row &row : rows) {
        if (code == QLatin1String(row.code)) {
            out.field = row.field;
            out.text = i18n::tr(QLatin1String(row.key));
            return out;
        }
    }
    // A 409 without a known code is told apart by its message: "Username already exists" lands on
    // the username field, and a message without that word on the email field.
    if (error.status == 409) {
        const bool username = error.error.toLower().contains(QStringLiteral("username"));
        out.field = username ? SignUpField::username : SignUpField::email;
        out.text = i18n::tr(username ? QStringLiteral("username_taken") : QStringLiteral("email_taken"));
        return out;
    }
    // The service's own message is shown as it came; without one the text ends in the status
    // number.
    out.text = !error.error.isEmpty()
                   ? error.error
                   : i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + QString::number(error.status);
    return out;
}

QString unexpectedFailureText(const QString &failure)
{
    return i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + failure;
}

// Rounds up by adding 59 before the division: 60 s gives 1, 61 s gives 120 / 60 = 2, and the
// default of 360 s gives 6. Zero and negative waits become 1, and anything over a day stays at
// 1440.
int guestWaitMinutes(std::chrono::seconds wait)
{
    const qint64 secs = std::max<qint64>(0, wait.count());
    return int(std::clamp<qint64>((secs + 59) / 60, 1, 1440));
}

// A ban outranks a wait when both are set, since waiting would not lift it.
QString guestStartFailureMessage(const GuestStart &start)
{
    if (start.banned)
        return i18n::tr(QStringLiteral("login_network_blocked"));
    if (start.retryAfter)
        return i18n::trArgs(QStringLiteral("guest_rate_limited"),
                            {{QStringLiteral("count"), QString::number(guestWaitMinutes(*start.retryAfter))}});
    return i18n::tr(QStringLiteral("join_something_wrong"));
}

} // namespace auth
