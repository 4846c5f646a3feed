#pragma once
// The import's server operations on a session's community services (roles, channels, categories,
// overrides, the server's settings and the channels' messages), acting on the community server it
// is made for.
#include <QPointer>
#include <QString>

#include "core/api/community_target.h"
#include "core/services/discord_bridge/discord_import.h"

class ChannelService;
class MessageService;
class RoleService;
class ServerService;

namespace discord {

class AppImportOps : public DiscordImportOps
{
public:
    // The session's community services; `owner` is that session: once it is gone each read fails.
    struct Services
    {
        QObject &owner;
        RoleService &roles;
        ChannelService &channels;
        ServerService &servers;
        MessageService &messages;
    };

    AppImportOps(Services services, CommunityTarget target);

    // Without a session each read fails.
    QCoro::Task<ListLoad<ServerItem>> roles() override;
    QCoro::Task<std::optional<QString>> createRole(QString color, QString name, qint64 permissions,
                                                   qint64 position) override;
    QCoro::Task<ListLoad<ServerItem>> categories() override;
    QCoro::Task<std::optional<QString>> createCategory(QString name) override;
    QCoro::Task<ListLoad<ServerItem>> channels() override;
    QCoro::Task<std::optional<QString>> createChannel(std::optional<QString> categoryId, QString name, bool isPrivate,
                                                      QString type) override;
    QCoro::Task<bool> setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId) override;
    QCoro::Task<std::optional<QString>> welcomeMessage() override;
    QCoro::Task<bool> setWelcome(std::optional<QString> channelId, QString message) override;
    // Loads the channel's newest message (a page of one): true when one came back, when only
    // deleted messages came back and older pages are left, when the load failed, and without a
    // session; false only when the channel is known to hold no message.
    QCoro::Task<bool> hasMessages(QString channelId) override;

private:
    Services m_services;
    QPointer<QObject> m_owner;
    CommunityTarget m_target;
};

} // namespace discord
