#pragma once
// The account's own actions at the foot of the account tab, without widgets: the password change
// (checked before it is sent, its refusals as the dialog words them), what a deletion's result
// leads to, and the payment portal's page (opened over https only).
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/services/profile_service.h"

class ApiClient;

namespace user_settings {

inline constexpr int kMinPassword = 8;   // UTF-16 code units
inline constexpr int kMaxPassword = 256; // UTF-16 code units

// Why a new password is not sent, as a translation key (a mismatch first, then its length);
// none: send it. The current password is the server's to check.
std::optional<QString> passwordChangeRefusal(const QString &newPassword, const QString &confirm);

// The dialog's text for a change the server refused (`status`, its error code and text), or,
// when `error` is no server answer at all, "Couldn't connect to" the host of `baseUrl`.
QString passwordChangeErrorText(std::exception_ptr error, const QString &baseUrl);

// Sends the change to `account`, the account's server (the self-hosted one in offgrid mode, else
// the central service). None when it was changed, else the dialog's text. The passwords are never
// logged.
QCoro::Task<std::optional<QString>> changePassword(std::shared_ptr<ApiClient> account, QString current, QString next);

// What follows a deletion: the local sign-out (the account is gone, or may be), or a status text.
struct DeletionOutcome
{
    bool signOut = false;
    QString statusKey; // an error to show when not signing out
};
DeletionOutcome deletionOutcome(DeleteAccountResult result);

// The payment portal's page from the service's answer: https only, http only on a loopback host;
// none for anything else.
std::optional<QUrl> portalPage(const Json &answer);
// POST "/billing/portal" to the central service with its base URL to come back to; none on
// failure.
QCoro::Task<std::optional<QUrl>> requestBillingPortal(std::shared_ptr<ApiClient> central);

// The file name the data export is offered as.
inline const QString kExportFileName = QStringLiteral("vebrin-my-data.json");

} // namespace user_settings
