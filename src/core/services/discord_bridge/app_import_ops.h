#pragma once
// The import's server operations on a session's community services (roles, channels, categories,
// overrides and the server's settings), acting on the community server that is open.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "core/services/discord_bridge/discord_import.h"

class SessionContext;

namespace discord {

class AppImportOps : public DiscordImportOps
{
public:
    // Whether a channel holds messages; true when that cannot be told.
    using MessageCheck = std::function<QCoro::Task<bool>(QString channelId)>;

    // Without `messageCheck` every existing channel counts as holding messages, so a matching
    // text channel is only merged when the user asks for it.
    AppImportOps(SessionContext &session, QString serverId, MessageCheck messageCheck = {});

    QCoro::Task<QList<ServerItem>> roles() override;
    QCoro::Task<std::optional<QString>> createRole(QString color, QString name, qint64 permissions,
                                                   qint64 position) override;
    QCoro::Task<QList<ServerItem>> categories() override;
    QCoro::Task<std::optional<QString>> createCategory(QString name) override;
    QCoro::Task<QList<ServerItem>> channels() override;
    QCoro::Task<std::optional<QString>> createChannel(std::optional<QString> categoryId, QString name, bool isPrivate,
                                                      QString type) override;
    QCoro::Task<bool> setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId) override;
    QCoro::Task<std::optional<QString>> welcomeMessage() override;
    QCoro::Task<bool> setWelcome(std::optional<QString> channelId, QString message) override;
    QCoro::Task<bool> hasMessages(QString channelId) override;

private:
    QPointer<SessionContext> m_session;
    QString m_serverId;
    MessageCheck m_messageCheck;
};

} // namespace discord
