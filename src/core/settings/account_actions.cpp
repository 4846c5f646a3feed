/*
 * Checks and sends a password change, maps the result of an account deletion, and obtains the
 * payment portal's page. The two network calls follow one path: a null client ends them early, the
 * POST is awaited through caught() so that a failure comes back as a value, and a plain function
 * turns the answer into what the caller shows or opens. Those plain functions hold the decisions
 * and no state is kept between calls. passwordChangeRefusal is not called by changePassword, so
 * the caller runs it first.
 */
#include "core/settings/account_actions.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/utils/links/open_link.h"

namespace user_settings {

std::optional<QString> passwordChangeRefusal(const QString &newPassword, const QString &confirm)
{
    if (newPassword != confirm)
        return QStringLiteral("passwords_no_match");
    // Both bounds are inclusive: 8 and 256 units pass, 7 and 257 do not. A character outside the
    // basic plane, such as most emoji, counts as two units.
    if (newPassword.size() < kMinPassword)
        return QStringLiteral("password_too_short");
    if (newPassword.size() > kMaxPassword)
        return QStringLiteral("password_too_long");
    return std::nullopt;
}

QString passwordChangeErrorText(std::exception_ptr error, const QString &baseUrl)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is found. A null pointer throws
        // nothing and, like an exception of another type, ends at the host text below.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &refused) {
        const QString code = refused.code.value_or(QString());
        if (code == QLatin1String("PASSWORD_TOO_SHORT"))
            return i18n::tr(QStringLiteral("password_too_short"));
        if (code == QLatin1String("PASSWORD_TOO_LONG"))
            return i18n::tr(QStringLiteral("password_too_long"));
        // The length codes are tested before this, so a 401 that carries PASSWORD_TOO_SHORT is
        // still reported as a length problem. Any one of the three signs is enough here.
        if (code == QLatin1String("INVALID_CREDENTIALS") || refused.status == 401 ||
            refused.error.toLower().contains(QLatin1String("incorrect")))
            return i18n::tr(QStringLiteral("wrong_current_password"));
        if (refused.error.isEmpty())
            return i18n::tr(QStringLiteral("action_failed"));
        return refused.error;
    } catch (...) {
    }
    const QUrl url(baseUrl);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : baseUrl;
    return i18n::trArgs(QStringLiteral("offgrid_err_unknown"), {{QStringLiteral("host"), host}});
}

QCoro::Task<std::optional<QString>> changePassword(std::shared_ptr<ApiClient> client, QString current, QString next)
{
    if (!client)
        co_return passwordChangeErrorText(nullptr, QString());
    auto posting = caught(client->post(QStringLiteral("/auth/change-password"),
                                       Json{{"current_password", current.toStdString()},
                                            {"new_password", next.toStdString()}}));
    const Caught<Json> answer = co_await std::move(posting);
    if (!answer.error)
        co_return std::nullopt;
    co_return passwordChangeErrorText(answer.error, client->baseUrl());
}

DeletionOutcome deletionOutcome(DeleteAccountResult result)
{
    switch (result) {
    case DeleteAccountResult::deleted:
    case DeleteAccountResult::alreadyGone:
    // An unconfirmed deletion signs out like a confirmed one, since the account may already be
    // gone.
    case DeleteAccountResult::unconfirmed:
        return {true, {}};
    case DeleteAccountResult::unauthorized:
        return {false, QStringLiteral("delete_account_session_expired")};
    case DeleteAccountResult::ownsHostedServer:
        return {false, QStringLiteral("delete_account_owns_servers")};
    case DeleteAccountResult::unsupported:
        return {false, QStringLiteral("delete_account_unsupported")};
    case DeleteAccountResult::serverError:
        break;
    }
    return {false, QStringLiteral("settings_delete_account_error")};
}

std::optional<QUrl> portalPage(const Json &answer)
{
    const std::optional<QString> text = json::member(answer, "portal_url") ? json::text(*json::member(answer, "portal_url"))
                                                                          : std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it, so what
    // is checked is what the service sent.
    const QUrl url(*text, QUrl::StrictMode);
    return links::isSecureWebLink(url) ? std::optional<QUrl>(url) : std::nullopt;
}

QCoro::Task<std::optional<QUrl>> requestBillingPortal(std::shared_ptr<ApiClient> client)
{
    if (!client)
        co_return std::nullopt;
    auto asking = caught(client->post(QStringLiteral("/billing/portal"), Json{{"return_url", client->baseUrl().toStdString()}}));
    const Caught<Json> answer = co_await std::move(asking);
    if (answer.error || !answer.value)
        co_return std::nullopt;
    co_return portalPage(*answer.value);
}

} // namespace user_settings
