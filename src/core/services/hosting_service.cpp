#include "core/services/hosting_service.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"

HostingExport HostingExport::fromJson(const Json &object)
{
    HostingExport out;
    out.downloadUrl = rules::text(object, "download_url", {});
    out.sizeBytes = rules::numberAsInteger(object, "size_bytes", 0);
    out.expiresInSeconds = rules::numberAsInteger(object, "expires_in", 0);
    return out;
}

namespace hosting {
namespace {
std::shared_ptr<ApiClient> needHostingClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}
} // namespace

QCoro::Task<HostingStatus> status(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply =
        co_await needHostingClient(core)->get(QStringLiteral("/hosting/status/") + api::pathSegment(serverId));
    co_return HostingStatus::fromJson(reply);
}

QCoro::Task<HostingExport> exportData(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply =
        co_await needHostingClient(core)->post(QStringLiteral("/hosting/export/") + api::pathSegment(serverId));
    co_return HostingExport::fromJson(reply);
}

} // namespace hosting

QCoro::Task<std::optional<SubscriptionInfo>> getSubscription(std::shared_ptr<ApiClient> coreApi, QString serverId)
{
    Json reply;
    try {
        reply = co_await coreApi->get(QStringLiteral("/billing/subscription/") + api::pathSegment(serverId));
    } catch (const ApiException &e) {
        if (e.status == 404)
            co_return std::nullopt;
        throw;
    }
    co_return SubscriptionInfo::fromJson(reply);
}
