#pragma once
// The readers of the import bridge's replies: the structure of a linked Discord guild (roles,
// categories, channels, skipped channels, existing pairs, welcome text), the link status and the
// bridge info; and the rules that match Discord channels with the channels of a server here.
//
// Every reader refuses a reply as a whole (nullopt) when a list or a number has the wrong JSON
// type; elements of a list that are not objects are skipped. Permission values are kept within
// the 26 permission bits of this system.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json.h"

namespace discord {

// All 26 permission bits of this system.
inline constexpr qint64 kPermissionMask = 0x3FFFFFF;
// "View channel".
inline constexpr qint64 kViewChannel = 0x1;

struct Role
{
    QString id;
    QString name;
    QString color; // "#rrggbb" or empty
    qint64 position = 0;
    qint64 permissions = 0;
    bool everyone = false;
};

struct Category
{
    QString id;
    QString name;
};

struct Overwrite
{
    QString role;
    qint64 allow = 0;
    qint64 deny = 0;
};

struct Channel
{
    QString id;
    QString name;
    QString type = QStringLiteral("text"); // "text" or "voice"
    std::optional<QString> parentId;
    QList<Overwrite> overwrites;

    bool isText() const { return type == QLatin1String("text"); }
    bool isVoice() const { return type == QLatin1String("voice"); }
    // Whether the everyone role (when known) is denied "View channel" here.
    bool isPrivateFor(const std::optional<QString> &everyoneRoleId) const;
};

struct Structure
{
    QString guildName;
    QList<Role> roles;
    QList<Category> categories;
    QList<Channel> channels;
    QStringList skipped;
    // Discord channel id -> channel id here ("" when the pair names none), in reply order.
    QList<QPair<QString, QString>> pairs;
    QString welcomeMessage;
    std::optional<QString> systemChannelId;

    // nullopt when `reply` is not an object, or a list or number in it has the wrong type.
    static std::optional<Structure> read(const Json &reply);

    QList<Channel> textChannels() const;
    QList<Role> importableRoles() const;
    const Channel *channel(const QString &id) const;
    // The channel here that a Discord channel is paired with; nullopt when it has no pair.
    std::optional<QString> pairOf(const QString &discordId) const;
    // The Discord channel paired with a channel here; nullopt when none is.
    std::optional<QString> discordPartnerOf(const QString &channelId) const;
};

struct LinkStatus
{
    QString guildName;
    bool linked = false;
    // Channel id here -> name of its Discord partner ("" when the bridge names none), reply order.
    QList<QPair<QString, QString>> pairs;

    static std::optional<LinkStatus> read(const Json &reply);
};

struct BridgeInfo
{
    QString botId;
    std::optional<qint64> permissions;

    // nullopt unless "linkable" is true and "bot_id" is a string; a "permissions" that is present
    // but not a number refuses the reply.
    static std::optional<BridgeInfo> read(const Json &reply);
};

// An existing role, category or channel of the server here as the import sees it. For a role
// `kind` is "default" for the server's default role; for a channel it is the channel's type.
struct ServerItem
{
    QString id;
    QString name;
    QString kind;
};

// The name lower-cased with everything but a-z and 0-9 removed.
QString channelKey(const QString &name);
// The first item of the channel's type whose name has the channel's key; none for an empty key.
std::optional<ServerItem> existingChannelFor(const Channel &channel, const QList<ServerItem> &items);
// The name of a new channel made beside a busy one: the name followed by "-discord".
QString separateChannelName(const QString &name);

} // namespace discord
