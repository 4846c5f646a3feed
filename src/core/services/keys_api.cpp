#include "core/services/keys_api.h"
#include "core/api/request_failure.h"
#include "core/services/keys_records_json.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/services/app_mode.h"

namespace {

enum class Verb { get, put, post, del };

struct Request
{
    Verb verb = Verb::get;
    QString path;
    std::optional<Json> body;
    ApiClient::QueryParams query;
};

template <typename T> KeysResult<T> failed(KeysKind kind, QString reason = {}, std::optional<qint64> status = {})
{
    KeysResult<T> result;
    result.kind = kind;
    result.reason = std::move(reason);
    result.status = status;
    return result;
}

template <typename T> KeysResult<T> okWith(T value)
{
    KeysResult<T> result;
    result.kind = KeysKind::ok;
    result.value = std::move(value);
    return result;
}

KeysResult<Json> classify(std::exception_ptr error, bool absentIsAnswer)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 404 && absentIsAnswer)
            return failed<Json>(KeysKind::absent);
        if (e.status == 409)
            return failed<Json>(KeysKind::conflict);
        if (e.status == 503)
            return failed<Json>(KeysKind::disabled);
        return failed<Json>(KeysKind::unavailable, e.error, e.status);
    } catch (const NetworkException &e) {
        return failed<Json>(KeysKind::unavailable, e.message);
    } catch (...) {
        return failed<Json>(KeysKind::unavailable, failureText(std::current_exception()));
    }
}

// One request, its outcome mapped onto the result kinds. A 404 is an answer (absent) unless
// `absentIsAnswer` is off, when it is a failure with its status.
QCoro::Task<KeysResult<Json>> send(const AppModeState &mode, std::shared_ptr<ApiClient> api, Request request,
                                   bool absentIsAnswer)
{
    if (mode.offgrid())
        co_return failed<Json>(KeysKind::unavailable, QStringLiteral("offgrid session has no Core"));
    if (!api)
        co_return failed<Json>(KeysKind::unavailable, QStringLiteral("no central service client"));
    auto call = caught(request.verb == Verb::get    ? api->get(request.path, request.query)
                       : request.verb == Verb::put  ? api->put(request.path, request.body)
                       : request.verb == Verb::post ? api->post(request.path, request.body)
                                                    : api->del(request.path));
    Caught<Json> answer = co_await std::move(call);
    if (!answer.error)
        co_return okWith<Json>(std::move(*answer.value));
    co_return classify(answer.error, absentIsAnswer);
}

// The value of an ok answer read by `read` (a reply of the wrong shape is unavailable); other
// kinds pass on.
template <typename T, typename Read> KeysResult<T> mapped(const KeysResult<Json> &raw, Read read)
{
    if (!raw.ok())
        return failed<T>(raw.kind, raw.reason, raw.status);
    try {
        return okWith<T>(read(*raw.value));
    } catch (...) {
        return failed<T>(KeysKind::unavailable, failureText(std::current_exception()));
    }
}

} // namespace

KeysApi::KeysApi(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

QCoro::Task<KeysResult<IdentityKeyRecord>> KeysApi::getMyIdentity()
{
    auto sending = send(m_mode, m_api.coreApi, {Verb::get, QStringLiteral("/keys/identity"), {}, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<IdentityKeyRecord>(raw, &IdentityKeyRecord::fromJson);
}

QCoro::Task<KeysResult<IdentityKeyRecord>> KeysApi::putIdentity(QString identityPub, bool rotate)
{
    Json body{{"identity_pub", identityPub}, {"alg", 1}, {"rotate", rotate}};
    auto sending = send(m_mode, m_api.coreApi, {Verb::put, QStringLiteral("/keys/identity"), body, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<IdentityKeyRecord>(raw, &IdentityKeyRecord::fromJson);
}

QCoro::Task<KeysResult<UserKeysLookup>> KeysApi::getUserKeys(QStringList userIds)
{
    QStringList ids;
    for (const QString &id : userIds)
        if (!id.trimmed().isEmpty() && !ids.contains(id))
            ids << id;
    UserKeysLookup lookup;
    const auto api = m_api.coreApi;
    // The mode is the application's, which outlives the session's requests.
    const AppModeState &mode = m_mode;
    for (qsizetype at = 0; at < ids.size(); at += kUserBatch) {
        const QString batch = ids.mid(at, kUserBatch).join(QLatin1Char(','));
        auto sending =
            send(mode, api, {Verb::get, QStringLiteral("/keys/users"), {}, {{QStringLiteral("ids"), batch}}}, true);
        const KeysResult<Json> raw = co_await std::move(sending);
        if (raw.kind == KeysKind::absent)
            co_return failed<UserKeysLookup>(KeysKind::unavailable, QStringLiteral("unexpected 404 from /keys/users"),
                                             404);
        if (raw.kind == KeysKind::conflict)
            co_return failed<UserKeysLookup>(KeysKind::unavailable, QStringLiteral("unexpected 409 from /keys/users"),
                                             409);
        if (!raw.ok())
            co_return failed<UserKeysLookup>(raw.kind, raw.reason, raw.status);
        const Json &answer = *raw.value;
        if (!answer.is_object())
            continue;
        if (const auto keys = answer.find("keys"); keys != answer.end() && keys->is_array())
            for (const Json &element : *keys)
                if (element.is_object() && element.contains("user_id") && element["user_id"].is_string())
                    lookup.keys.insert(keys_json::textOf(element, "user_id"), IdentityKeyRecord::fromJson(element));
        if (const auto missing = answer.find("missing"); missing != answer.end() && missing->is_array())
            for (const Json &element : *missing)
                if (element.is_string())
                    lookup.missing << QString::fromStdString(element.get<std::string>());
    }
    co_return okWith(std::move(lookup));
}

QCoro::Task<KeysResult<bool>> KeysApi::putDevice(QString deviceId, QString platform)
{
    Json body{{"device_id", deviceId}, {"label", "Linux"}, {"platform", platform}};
    auto sending = send(m_mode, m_api.coreApi, {Verb::put, QStringLiteral("/keys/devices"), body, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<bool>(raw, [](const Json &) { return true; });
}

QCoro::Task<KeysResult<QList<DeviceRecord>>> KeysApi::listDevices()
{
    auto sending = send(m_mode, m_api.coreApi, {Verb::get, QStringLiteral("/keys/devices"), {}, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<QList<DeviceRecord>>(
        raw, [](const Json &json) { return keys_json::objectsUnder<DeviceRecord>(json, "devices"); });
}

QCoro::Task<KeysResult<bool>> KeysApi::putBackup(QString blob)
{
    Json body{{"blob", blob}, {"kdf", 1}};
    auto sending = send(m_mode, m_api.coreApi, {Verb::post, QStringLiteral("/keys/backup"), body, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<bool>(raw, [](const Json &) { return true; });
}

QCoro::Task<KeysResult<IdentityBackupRecord>> KeysApi::getBackup()
{
    auto sending = send(m_mode, m_api.coreApi, {Verb::get, QStringLiteral("/keys/backup"), {}, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<IdentityBackupRecord>(raw, &IdentityBackupRecord::fromJson);
}

QCoro::Task<KeysResult<bool>> KeysApi::setOptedOut(bool optedOut)
{
    auto sending =
        send(m_mode, m_api.coreApi, {optedOut ? Verb::put : Verb::del, QStringLiteral("/keys/opt-out"), {}, {}}, true);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<bool>(raw, [](const Json &) { return true; });
}

QCoro::Task<KeysResult<ConversationKeys>> KeysApi::getConversationKeys(QString conversationId)
{
    const QString path =
        QStringLiteral("/dm/conversations/") + api::pathSegment(conversationId) + QStringLiteral("/keys");
    auto sending = send(m_mode, m_api.coreApi, {Verb::get, path, {}, {}}, false);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<ConversationKeys>(raw, &ConversationKeys::fromJson);
}

QCoro::Task<KeysResult<ConversationKeys>>
KeysApi::putConversationKeys(QString conversationId, QList<ConversationKeyEntry> entries, qint64 epoch)
{
    Json list = Json::array();
    for (const ConversationKeyEntry &entry : entries)
        list.push_back(entry.toJson());
    const QString path =
        QStringLiteral("/dm/conversations/") + api::pathSegment(conversationId) + QStringLiteral("/keys");
    auto sending =
        send(m_mode, m_api.coreApi, {Verb::put, path, Json{{"key_epoch", epoch}, {"entries", list}}, {}}, false);
    const KeysResult<Json> raw = co_await std::move(sending);
    co_return mapped<ConversationKeys>(raw, &ConversationKeys::fromJson);
}
