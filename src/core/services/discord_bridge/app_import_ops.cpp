#include "app_import_ops.h"

#include "core/context/session_context.h"
#include "core/models/record_rules.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/role_service.h"
#include "core/services/community/server_service.h"
#include "core/services/messaging/message_service.h"

namespace discord {

AppImportOps::AppImportOps(SessionContext &session, CommunityTarget server)
    : m_session(&session), m_server(std::move(server)), m_serverId(m_server.serverId)
{}

QCoro::Task<QList<ServerItem>> AppImportOps::roles()
{
    QList<ServerItem> out;
    if (!m_session)
        co_return out;
    const QList<::Role> roles = co_await m_session->roles().listRoles();
    for (const ::Role &r : roles)
        out.append({r.id(), r.name(), r.isDefault() ? QStringLiteral("default") : QString()});
    co_return out;
}

QCoro::Task<std::optional<QString>> AppImportOps::createRole(QString color, QString name, qint64 permissions,
                                                             qint64 position)
{
    if (!m_session)
        co_return std::nullopt;
    const std::optional<::Role> role = co_await m_session->roles().createRole(color, name, permissions, position);
    if (!role)
        co_return std::nullopt;
    co_return role->id();
}

QCoro::Task<QList<ServerItem>> AppImportOps::categories()
{
    QList<ServerItem> out;
    if (!m_session)
        co_return out;
    const QList<::Category> categories = co_await m_session->channels().loadCategories();
    for (const ::Category &c : categories)
        out.append({c.id(), c.name(), QString()});
    co_return out;
}

QCoro::Task<std::optional<QString>> AppImportOps::createCategory(QString name)
{
    if (!m_session)
        co_return std::nullopt;
    const std::optional<::Category> category = co_await m_session->channels().createCategory(name);
    if (!category)
        co_return std::nullopt;
    co_return category->id();
}

QCoro::Task<QList<ServerItem>> AppImportOps::channels()
{
    QList<ServerItem> out;
    if (!m_session)
        co_return out;
    const QList<::Channel> channels = co_await m_session->channels().loadChannels(m_serverId);
    for (const ::Channel &c : channels) {
        if (!c.parentChannelId())
            out.append({c.id(), c.name(), c.type()});
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> AppImportOps::createChannel(std::optional<QString> categoryId, QString name,
                                                                bool isPrivate, QString type)
{
    if (!m_session)
        co_return std::nullopt;
    const QString visibility = isPrivate ? QStringLiteral("private") : QStringLiteral("public");
    const std::optional<::Channel> channel =
        co_await m_session->channels().createChannel(categoryId, name, type, visibility);
    if (!channel)
        co_return std::nullopt;
    co_return channel->id();
}

QCoro::Task<bool> AppImportOps::setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId)
{
    if (!m_session)
        co_return false;
    const QString target = QStringLiteral("role");
    const std::optional<PermissionOverride> set =
        co_await m_session->roles().setChannelOverride(channelId, allow, deny, roleId, target);
    co_return set.has_value();
}

QCoro::Task<std::optional<QString>> AppImportOps::welcomeMessage()
{
    if (!m_session)
        co_return std::nullopt;
    const std::optional<Json> settings = co_await m_session->servers().getServerSettings();
    if (!settings)
        co_return std::nullopt;
    const Json *v = rules::value(*settings, "welcome_message");
    co_return v && v->is_string() ? *json::text(*v) : QString();
}

QCoro::Task<bool> AppImportOps::setWelcome(std::optional<QString> channelId, QString message)
{
    if (!m_session)
        co_return false;
    ServerSettingsPatch patch;
    patch.welcomeEnabled = true;
    patch.welcomeMessage = message;
    if (channelId)
        patch.welcomeChannelId = *channelId;
    const bool saved = co_await m_session->servers().updateServerSettings(patch);
    co_return saved;
}

QCoro::Task<bool> AppImportOps::hasMessages(QString channelId)
{
    if (!m_session)
        co_return true;
    auto loading = m_session->messages().loadMessages(m_server, channelId, std::nullopt, 1);
    const MessagePage page = co_await std::move(loading);
    // A load that gave up after its pages of deleted messages cannot tell: older ones may be there.
    co_return page.failed || !page.messages.isEmpty() || page.hasMore;
}

} // namespace discord
