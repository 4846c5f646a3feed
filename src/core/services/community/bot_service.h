#pragma once
// Bots: the user's own bots on the central service (create, edit, delete, transfer, rotate the
// secret, clan tag), the public directory, bots installed on a community server, and the bots and
// slash commands of the open community server. A bot's
// secret is handed to the caller once and kept nowhere, never logged. One per session context
// (SessionContext::bots()).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/api/request_failure.h"

#include <exception>
#include <optional>

#include "core/base/json.h"

struct CommunityTarget;
class ApiClients;
class AppModeState;
class RoleService;
class TokenManager;
class WornCosmetics;

struct MyBots
{
    QList<Json> bots;
    bool canCreate = false;
    QString reason;
    bool failed = false;
    // A "/bots/mine" answer: "can_create" true when missing, "reason" "" when missing; throws for
    // a "can_create" of another kind.
    static MyBots fromJson(const Json &reply);
};

struct BotRefusal
{
    QString key;                 // a translation key
    std::optional<qint64> limit; // the number of bots allowed
};

struct BotClanChoice
{
    QString serverId;
    QString serverName;
    QString clanTag;
};

struct BotClanChoices
{
    std::optional<QString> wornServerId;
    QList<BotClanChoice> choices;
    static BotClanChoices fromJson(const Json &reply);
};

struct BotDirectoryPage
{
    QList<Json> bots;
    qint64 total = 0;
    // A "/bots/discover" answer: the objects of "bots", "total" 0 when missing.
    static BotDirectoryPage fromJson(const Json &reply);
};

// Why a bot could not be created, from the failure createBot raised.
BotRefusal createRefusal(std::exception_ptr error);
// The translation key of an install refusal code.
QString installRefusalKey(const QString &code);

class BotService
{
public:
    // All of one session but the application's parts; `owner` is the session, whose end stops
    // what still runs.
    BotService(ApiClients &api, const AppModeState &mode, TokenManager &tokens, WornCosmetics &cosmetics,
               RoleService &roles, QObject &owner)
        : m_api(api), m_mode(mode), m_tokens(tokens), m_cosmetics(cosmetics), m_roles(roles), m_owner(owner)
    {}

    // ---- central service
    // Raise an ApiException the server refused with; none on other failures.
    QCoro::Task<std::optional<Json>> createBot(QString name, QString description, QString usage, QString iconUrl,
                                               bool isPublic, qint64 requestedPermissions);
    QCoro::Task<std::optional<Json>> updateBot(QString id, QString name, QString description, QString usage,
                                               QString iconUrl, bool isPublic, qint64 requestedPermissions);
    QCoro::Task<std::optional<QString>> rotateSecret(QString id);
    QCoro::Task<bool> deleteBot(QString id);
    // A translation key on failure, none when done.
    QCoro::Task<std::optional<QString>> transferBot(QString id, QString email);
    QCoro::Task<std::optional<Json>> getBot(QString id);
    QCoro::Task<MyBots> listMyBotsWithAccess();
    QCoro::Task<QList<Json>> listMyBots();
    QCoro::Task<BotDirectoryPage> discoverBots(QString query = QString(), int limit = 20, int offset = 0);
    // Records the worn clan tag and banner of each bot (none for bots without one).
    QCoro::Task<> loadBotClans(QStringList botIds);
    QCoro::Task<std::optional<BotClanChoices>> clanChoices(QString botId);
    // An empty server id takes the tag off. A translation key on failure, none when done.
    QCoro::Task<std::optional<QString>> setBotClan(QString botId, QString serverId);

    // ---- a community server, each call to the one `target` names
    // None when installed, else the refusal's code (or error text), "network" or "failed".
    QCoro::Task<std::optional<QString>> installBotOnServer(const CommunityTarget &target, QString botId,
                                                           std::optional<qint64> permissions = std::nullopt);
    QCoro::Task<bool> uninstallBot(const CommunityTarget &target, QString botId);
    // The bots installed there, or the failure of their load.
    QCoro::Task<ListLoad<Json>> listInstalledBots(const CommunityTarget &target);
    QCoro::Task<bool> setBotPermissions(const CommunityTarget &target, QString botId, qint64 permissions);
    // The owner, or a member with administrator or manage-server.
    QCoro::Task<bool> canInstallBotsOn(const CommunityTarget &target, QString ownerId);

    // Its slash commands (of one channel when given); none on failure.
    QCoro::Task<QList<Json>> loadCommands(const CommunityTarget &target,
                                          std::optional<QString> channelId = std::nullopt);
    // Its bots; none on failure (loadBotList says when it failed).
    QCoro::Task<QList<Json>> loadBots(const CommunityTarget &target);
    QCoro::Task<ListLoad<Json>> loadBotList(const CommunityTarget &target);
    QCoro::Task<std::optional<QString>> loadBotName(const CommunityTarget &target, QString botId);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    TokenManager &m_tokens;
    WornCosmetics &m_cosmetics;
    RoleService &m_roles;
    QObject &m_owner;
};
