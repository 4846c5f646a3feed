/*
 * Builds the paths and bodies of the rewards calls, sends them through the core client and turns
 * the replies into models. Each request method takes the current client from m_api and gives
 * coreOnlyCall or coreOnlyCallVoid a lambda that starts one of the coroutines in the unnamed
 * namespace, along with the mode, a name and, where there is a result, the value to fall back on.
 * The coroutines signal trouble by throwing, so the fallback stands for every kind of failure.
 */
#include "core/rewards/reward_requests.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"

namespace rewards {

namespace {

constexpr auto kMine = "/rewards/me";

// Called inside the request coroutines, so a missing client takes the same path as a failed
// request instead of being dereferenced.
std::shared_ptr<ApiClient> needRewardsClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

// The tail brings its own slash: "/hat" gives "/rewards/me/hat", and no tail gives "/rewards/me".
QString minePath(const char *tail = "")
{
    return QLatin1String(kMine) + QLatin1String(tail);
}

// Parameters are taken by value because the coroutine frame must own them across its suspensions;
// references could outlive the caller's strings. GET ignores the body, and any method other than
// GET and PUT is sent as POST.
QCoro::Task<Json> send(std::shared_ptr<ApiClient> core, QString method, QString path, std::optional<Json> body)
{
    // This local share keeps the client alive until the reply is in, even if its other owners let
    // go of it meanwhile.
    auto client = needRewardsClient(core);
    if (method == QLatin1String("GET"))
        co_return co_await client->get(path);
    if (method == QLatin1String("PUT"))
        co_return co_await client->put(path, body);
    co_return co_await client->post(path, body);
}

QCoro::Task<std::optional<Rewards>> rewardsOf(std::shared_ptr<ApiClient> core, QString method, QString path,
                                              std::optional<Json> body)
{
    const Json reply = co_await send(std::move(core), std::move(method), std::move(path), std::move(body));
    co_return std::optional<Rewards>(Rewards::fromJson(reply));
}

QCoro::Task<QList<CommunityQuest>> questsOf(std::shared_ptr<ApiClient> core, QString path)
{
    const Json reply = co_await needRewardsClient(core)->get(path);
    co_return communityQuestsFrom(reply);
}

QCoro::Task<std::optional<bool>> onboardedOf(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needRewardsClient(core)->post(minePath("/onboarded"));
    // Always a filled optional: false means the server answered but this was not the first time,
    // and none is left to the failure fallback.
    co_return std::optional<bool>(firstOnboarding(reply));
}

QCoro::Task<> postSeen(std::shared_ptr<ApiClient> core)
{
    co_await needRewardsClient(core)->post(minePath("/seen"));
}

QCoro::Task<std::optional<RewardCollection>> collectionOf(std::shared_ptr<ApiClient> core, QString path)
{
    const Json reply = co_await needRewardsClient(core)->get(path);
    co_return std::optional<RewardCollection>(RewardCollection::fromJson(reply));
}

} // namespace

// No id and an empty id give the same body, {"hat_id": ""}.
Json wearHatBody(const std::optional<QString> &hatId)
{
    return Json{{"hat_id", hatId.value_or(QString()).toStdString()}};
}

Json wearWeaponBody(const std::optional<QString> &weaponId)
{
    return Json{{"weapon_id", weaponId.value_or(QString()).toStdString()}};
}

Json wearVehicleBody(const std::optional<QString> &vehicleId)
{
    // Unlike the other two bodies, the presence of the id decides here, not its text: "kart" gives
    // {"item_id": "vehicle:kart"}, no id gives {"item_id": null}.
    Json body = Json::object();
    body["item_id"] = vehicleId ? Json((QStringLiteral("vehicle:") + *vehicleId).toStdString()) : Json(nullptr);
    return body;
}

QList<CommunityQuest> communityQuestsFrom(const Json &reply)
{
    const Json *data = json::member(reply, "data");
    return data ? rules::lenientRecordListOf<CommunityQuest>(*data,
                                                             [](const Json &e) { return CommunityQuest::fromJson(e); })
                : QList<CommunityQuest>{};
}

bool firstOnboarding(const Json &reply)
{
    const Json *first = json::member(reply, "first");
    // The type is tested first because get<bool>() throws on a value that is not a boolean;
    // "first": 1 or "first": "true" therefore reads as false.
    return first && first->is_boolean() && first->get<bool>();
}

QCoro::Task<std::optional<Rewards>> RewardRequests::rewardsCall(QString method, QString path, std::optional<Json> body,
                                                                QString name)
{
    // The client is fixed when the call starts, so a later change of coreApi does not affect it.
    // The lambda is a plain function that passes its captures on by value, so the coroutine it
    // starts does not depend on the lambda object staying alive.
    auto core = m_api.coreApi;
    auto call = coreOnlyCall<std::optional<Rewards>>(
        m_mode, std::nullopt, [core, method, path, body] { return rewardsOf(core, method, path, body); },
        std::move(name));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Rewards>> RewardRequests::loadMine()
{
    // Hands on the task of rewardsCall without awaiting it, so no second coroutine frame is
    // needed; the same goes for the other methods that return rewards.
    return rewardsCall(QStringLiteral("GET"), minePath(), std::nullopt, QStringLiteral("loadRewards"));
}

QCoro::Task<std::optional<Rewards>> RewardRequests::wearHat(std::optional<QString> hatId)
{
    return rewardsCall(QStringLiteral("PUT"), minePath("/hat"), wearHatBody(hatId), QStringLiteral("wearHat"));
}

QCoro::Task<std::optional<Rewards>> RewardRequests::wearWeapon(std::optional<QString> weaponId)
{
    return rewardsCall(QStringLiteral("PUT"), minePath("/weapon"), wearWeaponBody(weaponId),
                       QStringLiteral("wearWeapon"));
}

QCoro::Task<std::optional<Rewards>> RewardRequests::wearVehicle(std::optional<QString> vehicleId)
{
    return rewardsCall(QStringLiteral("PUT"), minePath("/vehicle"), wearVehicleBody(vehicleId),
                       QStringLiteral("wearVehicle"));
}

QCoro::Task<std::optional<Rewards>> RewardRequests::setCollectionPublic(bool visible)
{
    return rewardsCall(QStringLiteral("PUT"), minePath("/visibility"), Json{{"public", visible}},
                       QStringLiteral("setCollectionVisibility"));
}

QCoro::Task<std::optional<Rewards>> RewardRequests::reportQuorinKingdom()
{
    return rewardsCall(QStringLiteral("POST"), minePath("/quorin-kingdom"), std::nullopt,
                       QStringLiteral("rewardsQuorinKingdom"));
}

QCoro::Task<QList<CommunityQuest>> RewardRequests::loadCommunityQuests(QString serverId)
{
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId) + QStringLiteral("/quests");
    // With an empty list as the fallback, the caller cannot tell a failure from a server without
    // quests.
    auto call = coreOnlyCall<QList<CommunityQuest>>(
        m_mode, {}, [core, path] { return questsOf(core, path); }, QStringLiteral("communityQuests"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<bool>> RewardRequests::markOnboarded()
{
    auto core = m_api.coreApi;
    auto call = coreOnlyCall<std::optional<bool>>(
        m_mode, std::nullopt, [core] { return onboardedOf(core); }, QStringLiteral("rewardsOnboarded"));
    co_return co_await std::move(call);
}

QCoro::Task<> RewardRequests::markSeen()
{
    auto core = m_api.coreApi;
    // There is no result to fall back on, so the caller does not learn whether the mark arrived.
    auto call = coreOnlyCallVoid(
        m_mode, [core] { return postSeen(core); }, QStringLiteral("rewardsMarkSeen"));
    co_await std::move(call);
}

QCoro::Task<std::optional<RewardCollection>> RewardRequests::loadUserCollection(QString userId)
{
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/rewards/users/") + api::pathSegment(userId);
    auto call = coreOnlyCall<std::optional<RewardCollection>>(
        m_mode, std::nullopt, [core, path] { return collectionOf(core, path); }, QStringLiteral("loadUserRewards"));
    co_return co_await std::move(call);
}

} // namespace rewards
