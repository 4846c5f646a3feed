#include "core/services/games/join_launcher.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/utils/links/open_link.h"

namespace {

void joinLog(const QString &line)
{
    qCInfo(lcActivity).noquote() << line;
}

bool matchesWhole(const QString &text, const QRegularExpression &rule)
{
    return rule.match(text).hasMatch();
}

// A refusal of the central service (403); any other failure means the game is gone.
bool isForbidden(std::exception_ptr error)
{
    return describeFailure(error).isRefusal(403);
}

QCoro::Task<Json> resolveJoin(std::shared_ptr<ApiClient> client, QString joinId)
{
    if (!client)
        throw NetworkException(QStringLiteral("core server not configured"));
    // The id is one path segment, whatever it holds.
    const QString path = QStringLiteral("/activities/join/") + QString::fromLatin1(QUrl::toPercentEncoding(joinId));
    auto posting = client->post(path);
    co_return co_await std::move(posting);
}

} // namespace

std::optional<QUrl> JoinLauncher::uriFor(const QString &platform, const QHash<QString, QString> &params)
{
    static const QRegularExpression placeRule(QStringLiteral("\\A[0-9]{1,20}\\z"));
    static const QRegularExpression instanceRule(QStringLiteral("\\A[0-9a-fA-F\\-]{36}\\z"));
    if (platform != QLatin1String("roblox"))
        return std::nullopt;
    const QString placeId = params.value(QStringLiteral("placeId"));
    if (!matchesWhole(placeId, placeRule))
        return std::nullopt;
    const QString instanceId = params.value(QStringLiteral("gameInstanceId"));
    if (!instanceId.isEmpty() && !matchesWhole(instanceId, instanceRule))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("roblox"));
    url.setHost(QStringLiteral("experiences"));
    url.setPath(QStringLiteral("/start"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("placeId"), placeId);
    if (!instanceId.isEmpty())
        query.addQueryItem(QStringLiteral("gameInstanceId"), instanceId);
    url.setQuery(query);
    return url;
}

QCoro::Task<JoinOutcome> JoinLauncher::join(std::shared_ptr<ApiClient> core, QString joinId)
{
    auto resolving = caught([&core, &joinId] { return resolveJoin(core, joinId); });
    const Caught<Json> resolved = co_await std::move(resolving);
    const std::exception_ptr error = resolved.error;
    if (error) {
        joinLog(QStringLiteral("JoinLauncher: resolve failed: ") + failureText(error));
        co_return isForbidden(error) ? JoinOutcome::denied : JoinOutcome::gone;
    }
    const Json &answer = *resolved.value;

    const Json *platform = json::member(answer, "platform");
    const Json *params = json::member(answer, "params");
    if (!platform || !platform->is_string() || !params || !params->is_object())
        co_return JoinOutcome::gone;
    QHash<QString, QString> values;
    for (auto it = params->begin(); it != params->end(); ++it) {
        QString value;
        if (const auto s = json::text(*it))
            value = *s;
        else if (!it->is_null())
            value = json::dumpText(*it);
        values.insert(QString::fromStdString(it.key()), value);
    }
    const std::optional<QUrl> uri = uriFor(*json::text(*platform), values);
    if (!uri)
        co_return JoinOutcome::gone;

    auto launching = caught([&uri] { return links::launchExternal(*uri); });
    const Caught<bool> launched = co_await std::move(launching);
    const std::exception_ptr launchError = launched.error;
    const bool opened = launched.value.value_or(false);
    if (launchError) {
        joinLog(QStringLiteral("JoinLauncher: launch failed: ") + async::describe(launchError));
        co_return JoinOutcome::cannotOpen;
    }
    co_return opened ? JoinOutcome::launched : JoinOutcome::cannotOpen;
}
