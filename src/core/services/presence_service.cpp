#include "core/services/presence_service.h"

#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/services/app_mode.h"
#include "core/utils/format/status_helper.h"

namespace {

const char *const kPickedKey = "status.manual";

bool isStatus(const QString &s)
{
    return s == QLatin1String("online") || s == QLatin1String("away") || s == QLatin1String("busy") ||
           s == QLatin1String("offline");
}

// The end of one request: its failure, if any.
using Sent = Caught<Json>;

QCoro::Task<Sent> sendPresence(QCoro::Task<Json> task)
{
    return caught(std::move(task));
}

QCoro::Task<std::optional<Json>> fetchSettings(std::shared_ptr<ApiClient> client)
{
    std::optional<Json> answer;
    try {
        Json reply = co_await client->get(QStringLiteral("/settings"));
        answer.emplace(std::move(reply));
    } catch (...) {
        answer.reset(); // the picked status is simply unknown
    }
    co_return answer;
}

} // namespace

std::optional<QString> PresenceService::pickedStatusFrom(const Json &answer)
{
    const Json *data = json::member(answer, "data");
    if (!data || !data->is_array())
        return std::nullopt;
    for (const Json &element : *data) {
        if (!element.is_object())
            continue;
        const Json *key = json::member(element, "key");
        if (!key || json::text(*key) != QString::fromLatin1(kPickedKey))
            continue;
        const Json *value = json::member(element, "value");
        if (!value)
            return std::nullopt;
        const QString text = value->is_string() ? *json::text(*value) : json::dumpText(*value);
        return isStatus(text) ? std::optional<QString>(text) : std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PresenceService::loadPickedStatus()
{
    const auto client = m_api.coreApi;
    if (m_mode.offgrid() || !client)
        co_return std::nullopt;
    auto call = fetchSettings(client);
    const auto answer = co_await std::move(call);
    co_return answer ? pickedStatusFrom(*answer) : std::nullopt;
}

QCoro::Task<> PresenceService::savePickedStatus(QString status)
{
    const auto client = m_api.coreApi;
    if (m_mode.offgrid() || !client)
        co_return;
    auto call = sendPresence(client->put(QStringLiteral("/settings"), Json{{"key", kPickedKey}, {"value", status}}));
    const Sent sent = co_await std::move(call);
    if (sent.error)
        qCInfo(lcApi).noquote() << QStringLiteral("Error saving picked status: ") + failureText(sent.error);
}

PresenceService::PresenceService(ApiClients &api, const AppModeState &mode, const TokenManager &tokens,
                                 std::optional<QString> userId, QObject &owner)
    : m_api(api), m_mode(mode), m_tokens(tokens), m_owner(owner), m_ownStatus(std::move(userId))
{}

QCoro::Task<bool> PresenceService::updateUserStatus(QString status)
{
    Json body{{"status", status}};
    if (m_activityLive && m_activityLive())
        body["activity_live"] = true;
    std::exception_ptr error;
    if (m_mode.offgrid()) {
        if (m_lastOffgridStatus == status)
            co_return true;
        // The self-hosted server the account's tokens belong to.
        const auto client =
            m_api.clientFor(CommunityTarget::atUrl(m_tokens.baseUrl().value_or(QString())));
        if (!client)
            co_return false;
        async::OwnerGuard guard(&m_owner);
        auto call = sendPresence(client->patch(QStringLiteral("/profiles/me"), body));
        const Sent sent = co_await std::move(call);
        error = sent.error;
        if (guard && !error)
            m_lastOffgridStatus = status;
    } else {
        const auto client = m_api.coreApi;
        if (!client)
            co_return false;
        auto call = sendPresence(client->post(QStringLiteral("/profiles/me/presence"), body));
        const Sent sent = co_await std::move(call);
        error = sent.error;
    }
    if (error)
        qCInfo(lcApi).noquote() << QStringLiteral("Error updating user status: ") + failureText(error);
    co_return !error;
}

QCoro::Task<> PresenceService::publishActivityRecord(std::optional<PresenceActivity> activity)
{
    const auto client = m_api.coreApi;
    if (m_mode.offgrid() || !client)
        co_return;
    const PresenceActivity a = activity.value_or(PresenceActivity{});
    auto call = client->post(QStringLiteral("/profiles/me/presence"),
                             Json{{"game_key", a.gameKey.value_or(QString())},
                                  {"activity_name", a.activityName.value_or(QString())},
                                  {"activity_kind", "game"}});
    co_await std::move(call);
}

