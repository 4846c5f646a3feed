#pragma once
// What the community services' sources share: the client check, list readers and the log line.
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"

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
inline Json strictList(const Json &reply, const char *key)
{
    const Json *items = json::member(reply, key);
    if (!items || items->is_null())
        return Json::array();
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

inline bool offgrid()
{
    return AppModeController::current() == AppMode::offgrid;
}

// The failure as an ApiException, or none.
inline std::optional<ApiException> apiError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

inline bool isApi(std::exception_ptr error)
{
    return apiError(error).has_value();
}

inline bool isNetwork(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace community
