#include "app_import_ops.h"

#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/models/record_rules.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/community_support.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/messaging/message_service.h"

namespace discord {
namespace {

// A read that cannot be made: the session is gone.
template <typename T> ListLoad<T> noSession()
{
    return ListLoad<T>::failedWith(
        describeFailure(std::make_exception_ptr(NetworkException(QStringLiteral("no session")))));
}

} // namespace

AppImportOps::AppImportOps(Services services, CommunityTarget target)
    : m_services(services), m_owner(&services.owner), m_target(std::move(target))
{}

QCoro::Task<ListLoad<ServerItem>> AppImportOps::roles()
{
    if (!m_owner)
        co_return noSession<ServerItem>();
    auto reading = m_services.roles.listRoles(m_target);
    const ListLoad<::Role> roles = co_await std::move(reading);
    if (roles.failure)
        co_return ListLoad<ServerItem>::failedWith(*roles.failure);
    QList<ServerItem> out;
    for (const ::Role &r : roles.items)
        out.append({r.id(), r.name(), r.isDefault() ? QStringLiteral("default") : QString()});
    co_return ListLoad<ServerItem>::loaded(out);
}

QCoro::Task<std::optional<QString>> AppImportOps::createRole(QString color, QString name, qint64 permissions,
                                                             qint64 position)
{
    if (!m_owner)
        co_return std::nullopt;
    const std::optional<::Role> role =
        co_await m_services.roles.createRole(m_target, color, name, permissions, position);
    if (!role)
        co_return std::nullopt;
    co_return role->id();
}

QCoro::Task<ListLoad<ServerItem>> AppImportOps::categories()
{
    if (!m_owner)
        co_return noSession<ServerItem>();
    auto reading = m_services.channels.loadCategories(m_target);
    const ListLoad<::Category> categories = co_await std::move(reading);
    if (categories.failure)
        co_return ListLoad<ServerItem>::failedWith(*categories.failure);
    QList<ServerItem> out;
    for (const ::Category &c : categories.items)
        out.append({c.id(), c.name(), QString()});
    co_return ListLoad<ServerItem>::loaded(out);
}

QCoro::Task<std::optional<QString>> AppImportOps::createCategory(QString name)
{
    if (!m_owner)
        co_return std::nullopt;
    auto creating = m_services.channels.createCategory(m_target, name);
    const std::optional<::Category> category = co_await std::move(creating);
    if (!category)
        co_return std::nullopt;
    co_return category->id();
}

QCoro::Task<ListLoad<ServerItem>> AppImportOps::channels()
{
    if (!m_owner)
        co_return noSession<ServerItem>();
    auto reading = m_services.channels.loadChannels(m_target);
    const ListLoad<::Channel> channels = co_await std::move(reading);
    if (channels.failure)
        co_return ListLoad<ServerItem>::failedWith(*channels.failure);
    QList<ServerItem> out;
    for (const ::Channel &c : channels.items) {
        if (!c.parentChannelId())
            out.append({c.id(), c.name(), c.type()});
    }
    co_return ListLoad<ServerItem>::loaded(out);
}

QCoro::Task<std::optional<QString>> AppImportOps::createChannel(std::optional<QString> categoryId, QString name,
                                                                bool isPrivate, QString type)
{
    if (!m_owner)
        co_return std::nullopt;
    const QString visibility = isPrivate ? QStringLiteral("private") : QStringLiteral("public");
    auto creating = m_services.channels.createChannel(m_target, categoryId, name, type, visibility);
    const std::optional<::Channel> channel = co_await std::move(creating);
    if (!channel)
        co_return std::nullopt;
    co_return channel->id();
}

QCoro::Task<bool> AppImportOps::setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId)
{
    if (!m_owner)
        co_return false;
    const QString target = QStringLiteral("role");
    const std::optional<PermissionOverride> set =
        co_await m_services.roles.setChannelOverride(m_target, channelId, allow, deny, roleId, target);
    co_return set.has_value();
}

QCoro::Task<std::optional<QString>> AppImportOps::welcomeMessage()
{
    if (!m_owner)
        co_return std::nullopt;
    const std::optional<Json> settings = co_await m_services.servers.getServerSettings(m_target);
    if (!settings)
        co_return std::nullopt;
    const Json *v = rules::value(*settings, "welcome_message");
    co_return v && v->is_string() ? *json::text(*v) : QString();
}

QCoro::Task<bool> AppImportOps::setWelcome(std::optional<QString> channelId, QString message)
{
    if (!m_owner)
        co_return false;
    ServerSettingsPatch patch;
    patch.welcomeEnabled = true;
    patch.welcomeMessage = message;
    if (channelId)
        patch.welcomeChannelId = *channelId;
    const bool saved = co_await m_services.servers.updateServerSettings(m_target, patch);
    co_return saved;
}

QCoro::Task<bool> AppImportOps::hasMessages(QString channelId)
{
    if (!m_owner)
        co_return true;
    auto loading = m_services.messages.loadMessages(m_target, channelId, std::nullopt, 1);
    const MessagePage page = co_await std::move(loading);
    // A load that gave up after its pages of deleted messages cannot tell: older ones may be there.
    co_return page.failed || !page.messages.isEmpty() || page.hasMore;
}

} // namespace discord
