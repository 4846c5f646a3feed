/*
 * Checks a feedback, posts it to the central service and reduces whatever happens to one of three
 * results. `send` refuses what cannot succeed before any request, then builds the body and posts
 * it. Errors of the request are caught and sorted by `resultOfFailure`, so they reach the caller
 * as a result and not as an exception.
 */
#include "core/shell/feedback_service.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/process_flags.h"
#include "core/services/env.h"
#include "core/services/reward_service.h"
#include "core/utils/text/text_basics.h"

namespace {
// A refusal for being too short, as the service words it, or a plain failure. Not logged: the
// result is what the screen shows.
FeedbackResult resultOfFailure(std::exception_ptr error)
{
    // Rethrowing is how the type of a stored exception is found. An `ApiException` is searched for
    // the service's wording; other errors are plain failures.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.error.contains(QLatin1String("too_short")) ? FeedbackResult::tooShort : FeedbackResult::failed;
    } catch (...) {
        return FeedbackResult::failed;
    }
}
} // namespace

QString FeedbackService::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (!QCoreApplication::instance() || version.isEmpty())
        return {};
    return version + QLatin1Char('+') + process_flags::buildNumber();
}

QCoro::Task<FeedbackResult> failedFeedback()
{
    co_return FeedbackResult::failed;
}

QCoro::Task<FeedbackResult> FeedbackService::send(FeedbackRoute route, QString category, QString message,
                                                  std::optional<int> rating, std::optional<Json> metrics)
{
    if (route.offgrid)
        co_return FeedbackResult::failed;
    const QString trimmed = text::trimmed(message);
    // The length is counted after trimming, so 39 characters between spaces are refused and 40
    // pass. With a rating even an empty message goes out.
    if (!rating && trimmed.size() < kMinMessageLength)
        co_return FeedbackResult::tooShort;

    Json body = Json::object();
    body["message"] = trimmed;
    body["category"] = category;
    if (rating)
        body["rating"] = *rating;
    if (metrics && !metrics->is_null() && !metrics->empty())
        body["metrics"] = *metrics;
    body["app_version"] = appVersion();
    body["platform"] = installPlatformKey();

    // A missing client is thrown inside `caught`, so it takes the same way as a failed request and
    // ends as `failed`.
    auto posting = caught([&route, &body] {
        const std::shared_ptr<ApiClient> &client = route.core;
        if (!client)
            throw NetworkException(QStringLiteral("core server not configured"));
        return client->post(QStringLiteral("/feedback"), body);
    });
    const Caught<Json> answer = co_await std::move(posting);
    if (answer.error)
        co_return resultOfFailure(answer.error);
    // Ratings do not touch the rewards. `granted` counts only as a JSON true; a missing field or
    // another type is passed on as false.
    if (!rating && route.rewards) {
        const Json *granted = json::member(*answer.value, "granted");
        route.rewards->notifyChanged(granted && granted->is_boolean() && granted->get<bool>());
    }
    co_return FeedbackResult::sent;
}
