#pragma once
// What the community services' sources share: the client check, list readers, the log line, the
// failure tests and two requests.
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"

namespace community {

inline std::shared_ptr<ApiClient> need(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

// The array under `key`, or an empty one when it is missing or not an array.
inline const Json &listOr(const Json &reply, const char *key)
{
    static const Json empty = Json::array();
    const Json *items = json::member(reply, key);
    return items && items->is_array() ? *items : empty;
}

// The array under `key` (missing or null: empty); any other type fails the read.
inline const Json &strictList(const Json &reply, const char *key)
{
    static const Json empty = Json::array();
    const Json *items = json::member(reply, key);
    if (!items || items->is_null())
        return empty;
    if (!items->is_array())
        throw std::runtime_error(std::string("type error: ") + key + " is not a list");
    return *items;
}

inline void log(const QString &line)
{
    qCInfo(lcCommunity).noquote() << QStringLiteral("[community] ") + line;
}

// "<prefix>" + the failure's text, cut and escaped for the log.
inline void logFailure(const QString &prefix, std::exception_ptr error)
{
    log(prefix + logsafe::text(failureText(error)));
}

// The failure as an ApiException, or none.
inline std::optional<ApiException> apiError(std::exception_ptr error)
{
    return describeFailure(error).refusal;
}

inline bool isApi(std::exception_ptr error)
{
    return describeFailure(error).kind == RequestFailure::Kind::refused;
}

// No usable answer: a transport failure or a time-out.
inline bool isNetwork(std::exception_ptr error)
{
    const RequestFailure::Kind kind = describeFailure(error).kind;
    return kind == RequestFailure::Kind::timedOut || kind == RequestFailure::Kind::unreachable;
}

inline bool isStatus(std::exception_ptr error, qint64 status)
{
    return describeFailure(error).isRefusal(status);
}

// Runs a write and treats 409 (already there) as success; other failures propagate.
inline QCoro::Task<> postIgnoring409(std::shared_ptr<ApiClient> client, QString path, std::optional<Json> body)
{
    std::exception_ptr error;
    try {
        co_await need(client)->post(path, std::move(body));
    } catch (...) {
        error = std::current_exception();
    }
    if (error && !isStatus(error, 409))
        std::rethrow_exception(error);
}

// The reply object of a GET as it came.
inline QCoro::Task<std::optional<Json>> getObject(std::shared_ptr<ApiClient> client, QString path,
                                                  ApiClient::QueryParams params = {})
{
    Json reply = co_await need(client)->get(path, params);
    co_return std::optional<Json>(std::move(reply));
}

} // namespace community
