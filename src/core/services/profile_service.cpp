#include "core/services/profile_service.h"

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/cache/cache_manager.h"
#include "core/services/app_mode.h"

namespace {
std::optional<User> &ownProfile()
{
    static std::optional<User> profile;
    return profile;
}
QCoro::Task<std::optional<User>> fetchProfile(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await client->get(QStringLiteral("/profiles/me"));
    co_return User::fromJson(reply);
}
} // namespace

QCoro::Task<std::optional<User>> ProfileService::getMyProfile()
{
    std::shared_ptr<ApiClient> client = AppModeController::current() == AppMode::offgrid ? ApiConfig::communityApi()
                                                                                          : ApiConfig::coreApiPtr();
    if (!client)
        co_return std::nullopt;
    // The call is made before the co_await: GCC 12 destroys a lambda temporary of an awaited
    // expression twice.
    auto call = safeApiCall<std::optional<User>>(
        std::nullopt, [client] { return fetchProfile(client); }, QStringLiteral("getMyProfile"));
    const auto profile = co_await std::move(call);
    if (profile)
        ownProfile() = profile;
    co_return profile;
}

const std::optional<User> &ProfileService::myProfile() { return ownProfile(); }

void ProfileService::invalidateCache(const QString &userId) { CacheManager::instance().users.remove(userId); }

void ProfileService::resetForTesting() { ownProfile().reset(); }
