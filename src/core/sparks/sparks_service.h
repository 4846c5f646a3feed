#pragma once
// The Sparks calls of the central service: packs and checkout, the user's own Sparks and history,
// a server's wallet, members' levels, plan, ladder and visibility, and the transfer of Sparks to a
// server's wallet. The role sync of a ladder goes to the community server itself. Failures
// (ApiException, NetworkException, RecordParseError) reach the caller unless a call says otherwise.
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/sparks/sparks_records.h"

class ApiClient;
class SupporterLevels;

namespace sparks {

// Days of a plan's cost a pack must hold to start it.
inline constexpr qint64 kStartDays = 7;
// The daily cost of the plan a hosted server resumes on.
inline constexpr qint64 kResumeDailyCost = 2;
// Rows of a history page.
inline constexpr int kHistoryPageSize = SparksHistoryPage::kRows;

// The "packs" of a reply, keeping those with a key and more than 0 Sparks, in order.
QList<SparksPack> packsFromJson(const Json &reply);
QCoro::Task<QList<SparksPack>> packs(std::shared_ptr<ApiClient> core);
// The smallest pack holding a week of a plan that costs `dailyCost` a day (the first of equals).
std::optional<SparksPack> packToStart(const QList<SparksPack> &packs, qint64 dailyCost);
// The checkout address ("" when the reply has none); `startPlan` only when given.
QCoro::Task<QString> checkout(std::shared_ptr<ApiClient> core, QString serverId, QString pack,
                              std::optional<QString> startPlan);
// A checkout of a pack for the user's own balance.
QCoro::Task<QString> checkoutForMe(std::shared_ptr<ApiClient> core, QString pack);
// A checkout of the pack that starts "hosting_small" on the server; fails with "no pack starts
// the plan" when none qualifies.
QCoro::Task<QString> resumeHostingCheckout(std::shared_ptr<ApiClient> core, QString serverId);
// Whether a checkout address may be opened in the browser: https with a host, or http to this
// machine only.
bool isOpenableCheckoutUrl(const QUrl &url);

QCoro::Task<MySparks> me(std::shared_ptr<ApiClient> core);
QCoro::Task<ServerWallet> serverWallet(std::shared_ptr<ApiClient> core, QString serverId);
QCoro::Task<MemberLevels> memberLevels(std::shared_ptr<ApiClient> core, QString serverId);
// Gives `amount` Sparks to the server's wallet; on success the server's levels are stale in
// `levels` (when given). The caller makes `requestId` once per confirmed give.
QCoro::Task<> transfer(std::shared_ptr<ApiClient> core, QString serverId, qint64 amount, QString requestId,
                       SupporterLevels *levels);
QCoro::Task<SparksHistoryPage> serverHistory(std::shared_ptr<ApiClient> core, QString serverId,
                                             std::optional<QString> before);
QCoro::Task<SparksHistoryPage> myHistory(std::shared_ptr<ApiClient> core, std::optional<QString> before);
QCoro::Task<> startPlan(std::shared_ptr<ApiClient> core, QString serverId, QString plan);
QCoro::Task<> cancelPlan(std::shared_ptr<ApiClient> core, QString serverId);
QCoro::Task<> setLevels(std::shared_ptr<ApiClient> core, QString serverId, QList<SparksLevelConfig> levels);
// Asks the edited server to grant its level roles again. Never fails: no server (null) or a
// failure is swallowed.
QCoro::Task<> syncLevelRoles(std::shared_ptr<ApiClient> community);
QCoro::Task<> setShowMe(std::shared_ptr<ApiClient> core, QString serverId, bool show, SupporterLevels *levels);

// The translation key of a failed Sparks call's error code; none for any other failure.
std::optional<QString> errorKey(const std::exception_ptr &error);
std::optional<QString> errorKeyOfCode(const QString &code);

} // namespace sparks
