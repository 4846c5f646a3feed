#pragma once
// The hosting state of a server hosted by the service and the data export of a suspended one,
// asked of the central service: GET "/hosting/status/{id}" and POST "/hosting/export/{id}"; the
// catalogue of hosting plans (GET "/hosting/plans"); and its payment subscription.
// Failures (ApiException, NetworkException) reach the caller, except the catalogue's.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/hosting_status.h"
#include "core/models/subscription_info.h"

class ApiClient;
class AppModeState;

// One hosting plan: its size name ("small", "medium", "large") and the member count up to which
// it is recommended (0: no recommendation).
struct HostingPlan
{
    QString size;
    qint64 recommendedMembers = 0;

    // Tolerant: a missing or null text is "", a missing or null number 0.
    static HostingPlan fromJson(const Json &object);
    bool operator==(const HostingPlan &) const = default;
};

// The plans in the order the service lists them.
struct HostingCatalog
{
    QList<HostingPlan> plans;

    // An absent or null "plans" is empty; an element that is not an object fails the parse.
    static HostingCatalog fromJson(const Json &object);
    // The plan after the first one of `size`; none when no plan has it or it is the last.
    std::optional<HostingPlan> largerThan(const QString &size) const;
    // The first plan of `size`, none when there is none.
    std::optional<HostingPlan> planOfSize(const QString &size) const;
};

// A prepared data export: where to download it, its size and how long the link lives.
struct HostingExport
{
    QString downloadUrl;
    qint64 sizeBytes = 0;
    qint64 expiresInSeconds = 0;

    // Missing keys give the empty text and 0; a key of another kind throws RecordParseError.
    static HostingExport fromJson(const Json &object);
    bool operator==(const HostingExport &) const = default;
};

namespace hosting {

QCoro::Task<HostingStatus> status(std::shared_ptr<ApiClient> core, QString serverId);
QCoro::Task<HostingExport> exportData(std::shared_ptr<ApiClient> core, QString serverId);
// Never fails: offgrid, a failed request or a reply that does not parse give the empty catalogue
// (the failure is logged).
QCoro::Task<HostingCatalog> loadCatalog(const AppModeState &mode, std::shared_ptr<ApiClient> core);
// Adds the server to the user's list on the central service (POST "/me/servers/{id}"); an
// answer 409 (already there) counts as done. Other failures reach the caller.
QCoro::Task<> addToMyServers(std::shared_ptr<ApiClient> core, QString serverId);

} // namespace hosting

namespace tier_info {
// A plan size as shown: "" for none, its "hosted_size_<size>" text, else the size with its first
// letter in upper case ("xl" gives "Xl").
QString hostingSizeLabel(const QString &size);
} // namespace tier_info

// GET "/billing/subscription/" + server id on the central service's client. A 404 means the server
// has no subscription (none); every other failure, and a reply that does not parse, reaches the
// caller.
QCoro::Task<std::optional<SubscriptionInfo>> getSubscription(std::shared_ptr<ApiClient> coreApi, QString serverId);
