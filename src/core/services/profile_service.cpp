#include "core/services/profile_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/cache/cache_manager.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"

namespace {
QCoro::Task<std::optional<User>> fetchProfile(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await client->get(QStringLiteral("/profiles/me"));
    co_return User::fromJson(reply);
}
} // namespace

ProfileService::ProfileService(SessionContext &session) : m_session(session) {}

QCoro::Task<std::optional<User>> ProfileService::getMyProfile()
{
    // The session's own clients: a reply always belongs to the account that asked.
    std::shared_ptr<ApiClient> client = AppModeController::current() == AppMode::offgrid
                                            ? ApiConfig::communityApi(m_session.api())
                                            : m_session.api().coreApi;
    if (!client)
        co_return std::nullopt;
    async::OwnerGuard guard(&m_session);
    // The call is made before the co_await: GCC 12 destroys a lambda temporary of an awaited
    // expression twice.
    auto call = safeApiCall<std::optional<User>>(
        std::nullopt, [client] { return fetchProfile(client); }, QStringLiteral("getMyProfile"));
    const auto profile = co_await std::move(call);
    if (!guard)
        co_return std::nullopt;
    if (profile)
        m_ownProfile = profile;
    co_return profile;
}

void ProfileService::invalidateCache(const QString &userId) { m_session.caches().users.remove(userId); }
