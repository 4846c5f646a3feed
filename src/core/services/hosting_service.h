#pragma once
// The hosting state of a server hosted by the service and the data export of a suspended one,
// asked of the central service: GET "/hosting/status/{id}" and POST "/hosting/export/{id}"; and
// its payment subscription.
// Failures (ApiException, NetworkException) reach the caller.
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/hosting_status.h"
#include "core/models/subscription_info.h"

class ApiClient;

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

} // namespace hosting

// GET "/billing/subscription/" + server id on the central service's client. A 404 means the server
// has no subscription (none); every other failure, and a reply that does not parse, reaches the
// caller.
QCoro::Task<std::optional<SubscriptionInfo>> getSubscription(std::shared_ptr<ApiClient> coreApi, QString serverId);
