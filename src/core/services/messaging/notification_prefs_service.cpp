/*
 * Reads and writes the push preferences over the central service's "/settings" endpoint and
 * answers from a cache in between. load() fetches a reply and hands it to applySettings(), which
 * rebuilds the cache; setEnabled() changes the cache first, then writes, and puts the old value
 * back if the write fails. In offgrid mode neither touches the network. Both check an OwnerGuard
 * after waiting, so the cache is left alone once the session has ended.
 */
#include "core/services/messaging/notification_prefs_service.h"

#include <QLoggingCategory>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"

const QStringList &NotificationPrefsService::keys()
{
    static const QStringList list{QStringLiteral("push_all"), QStringLiteral("push_direct_messages"),
                                  QStringLiteral("push_channel_messages"), QStringLiteral("push_friend_requests"),
                                  QStringLiteral("push_voice_waiting")};
    return list;
}

namespace {

QCoro::Task<Json> getSettings(std::shared_ptr<ApiClient> client)
{
    auto request = client->get(QStringLiteral("/settings"));
    co_return co_await std::move(request);
}

// Empty when the write went through, else the failure's description.
QCoro::Task<QString> writeSetting(std::shared_ptr<ApiClient> client, QString key, bool enabled)
{
    // On is stored as no entry at all, off as the text "false": switching push_all off sends a PUT
    // with that key and "false", switching it on sends DELETE /settings/push_all.
    auto request = caught(enabled ? client->del(QStringLiteral("/settings/") + api::pathSegment(key))
                                  : client->put(QStringLiteral("/settings"), Json{{"key", key}, {"value", "false"}}));
    const Caught<Json> written = co_await std::move(request);
    if (written.error)
        co_return async::describe(written.error);
    co_return QString();
}

} // namespace

void NotificationPrefsService::applySettings(const Json &reply)
{
    // Cleared before the reply is checked, so one without a "data" array leaves every preference
    // on.
    m_cache.clear();
    const Json *data = json::member(reply, "data");
    if (!data || !data->is_array())
        return;
    for (const Json &entry : *data) {
        if (!entry.is_object())
            continue;
        const Json *key = json::member(entry, "key");
        if (!key || !key->is_string())
            continue;
        const QString name = QString::fromStdString(key->get<std::string>());
        // Settings outside keys() are skipped and never enter the cache from here.
        if (!keys().contains(name))
            continue;
        const Json *value = json::member(entry, "value");
        // Other JSON types are compared by their text: a boolean false dumps as "false" and
        // switches the preference off like the string, while null, 0 or a missing value leaves it
        // on.
        const QString text = !value               ? QStringLiteral("null")
                             : value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                  : QString::fromStdString(value->dump());
        m_cache.insert(name, text != QLatin1String("false"));
    }
}

QCoro::Task<bool> NotificationPrefsService::load()
{
    if (m_mode.offgrid())
        co_return true;
    const std::shared_ptr<ApiClient> client = m_api.coreApi;
    if (!client)
        co_return false;
    async::OwnerGuard guard(&m_owner);
    auto request = caught(getSettings(client));
    const Caught<Json> reply = co_await std::move(request);
    if (!guard)
        co_return false;
    if (reply.error) {
        qCInfo(lcPush).noquote() << QStringLiteral("[Push] Notification preferences unavailable, using defaults: ") +
                                        logsafe::text(async::describe(reply.error));
        co_return false;
    }
    applySettings(*reply.value);
    co_return true;
}

QCoro::Task<bool> NotificationPrefsService::setEnabled(QString key, bool enabled)
{
    if (m_mode.offgrid())
        co_return false;
    // Read before the insert below, as the rollback needs the old value.
    const bool previous = isEnabled(key);
    m_cache.insert(key, enabled);
    const std::shared_ptr<ApiClient> client = m_api.coreApi;
    // Stands as the failure when there is no client, so that case takes the same rollback path as
    // a refused write.
    QString failure = QStringLiteral("no central service");
    async::OwnerGuard guard(&m_owner);
    if (client) {
        auto write = writeSetting(client, key, enabled);
        failure = co_await std::move(write);
    }
    if (!guard)
        co_return false;
    if (failure.isEmpty())
        co_return true;
    qCInfo(lcPush).noquote() << QStringLiteral("[Push] Failed to save notification preference ") + logsafe::text(key) +
                                    QStringLiteral(": ") + logsafe::text(failure);
    m_cache.insert(key, previous);
    co_return false;
}
