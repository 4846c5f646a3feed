#include "core/services/hosting_service.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/l10n/translations.h"
#include "core/services/community/community_support.h"

HostingExport HostingExport::fromJson(const Json &object)
{
    HostingExport out;
    out.downloadUrl = rules::text(object, "download_url", {});
    out.sizeBytes = rules::numberAsInteger(object, "size_bytes", 0);
    out.expiresInSeconds = rules::numberAsInteger(object, "expires_in", 0);
    return out;
}

HostingPlan HostingPlan::fromJson(const Json &object)
{
    HostingPlan out;
    out.size = rules::text(object, "size", {});
    out.recommendedMembers = rules::numberAsInteger(object, "recommended_members", 0);
    return out;
}

HostingCatalog HostingCatalog::fromJson(const Json &object)
{
    HostingCatalog out;
    const Json *plans = json::member(object, "plans");
    if (!plans || plans->is_null())
        return out;
    if (!plans->is_array())
        throw RecordParseError("plans", "a list", *plans);
    for (const Json &plan : *plans) {
        if (!plan.is_object())
            throw RecordParseError("plans", "a list of objects", plan);
        out.plans.push_back(HostingPlan::fromJson(plan));
    }
    return out;
}

std::optional<HostingPlan> HostingCatalog::largerThan(const QString &size) const
{
    for (qsizetype i = 0; i < plans.size(); ++i)
        if (plans[i].size == size)
            return i + 1 < plans.size() ? std::optional(plans[i + 1]) : std::nullopt;
    return std::nullopt;
}

std::optional<HostingPlan> HostingCatalog::planOfSize(const QString &size) const
{
    for (const HostingPlan &plan : plans)
        if (plan.size == size)
            return plan;
    return std::nullopt;
}

namespace hosting {
namespace {
std::shared_ptr<ApiClient> needHostingClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

QCoro::Task<HostingCatalog> fetchCatalog(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needHostingClient(core)->get(QStringLiteral("/hosting/plans"));
    co_return HostingCatalog::fromJson(reply);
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

QCoro::Task<HostingCatalog> loadCatalog(const AppModeState &mode, std::shared_ptr<ApiClient> core)
{
    auto call = coreOnlyCall<HostingCatalog>(
        mode, HostingCatalog{},
        [core] { return fetchCatalog(core); },
        QStringLiteral("hostingCatalog"));
    co_return co_await std::move(call);
}

QCoro::Task<> addToMyServers(std::shared_ptr<ApiClient> core, QString serverId)
{
    co_await community::postIgnoring409(needHostingClient(core), QStringLiteral("/me/servers/") + api::pathSegment(serverId),
                             std::nullopt);
}

} // namespace hosting

namespace tier_info {

QString hostingSizeLabel(const QString &size)
{
    if (size.isEmpty())
        return {};
    const QString label = i18n::trOr(QStringLiteral("hosted_size_") + size, QString());
    if (!label.isEmpty())
        return label;
    return size.left(1).toUpper() + size.mid(1);
}

} // namespace tier_info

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
