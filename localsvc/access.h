#pragma once
// What a member may do in a community and in each of its channels: the community's bits from the
// member's roles (the owner and administrators hold every bit), narrowed or widened per channel by
// the channel's overrides (the default role's first, then the member's other roles, then the
// member), and a private or hidden channel seen only by those an override lets view it.
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "permissions.h"

namespace localsvc {

class Database;

class MemberAccess
{
public:
    // `communityBits` are the member's bits in the community (kAll for the owner and
    // administrators); `member` false gives no access to anything.
    MemberAccess(Database &db, QString communityId, QString userId, bool member, qint64 communityBits);

    bool member() const { return m_member; }
    qint64 community() const { return m_bits; }
    // The member's bits in a channel of the community; 0 for a channel of another community.
    qint64 channel(const QString &channelId);
    qint64 channel(const QVariantMap &channelRow);
    bool can(const QString &channelId, qint64 bits) { return (channel(channelId) & bits) == bits; }

    // The channel's row, refused unless the member may view it: 404 when it is not in the community
    // or hidden from the member, else 403 NO_CHANNEL_ACCESS. Then 403 MISSING_PERMISSION unless the
    // member holds every bit of `bits` there.
    QVariantMap require(const QString &channelId, qint64 bits = kViewChannel);

private:
    Database &m_db;
    QString m_communityId;
    QString m_userId;
    bool m_member = false;
    qint64 m_bits = 0;
    std::optional<QSet<QString>> m_roles; // the member's role ids, the default role's included
    QHash<QString, qint64> m_channels;    // channel id -> bits, computed once per channel
};

// Whether the community's settings let guest accounts join (they do unless switched off).
bool guestsMayJoin(const QVariantMap &community);

// Who hears a frame about one channel: the members of the community who may view it. Built once
// per frame; a public channel without overrides whose default role may view costs one query.
class ChannelAudience
{
public:
    ChannelAudience(Database &db, const QString &communityId, const QString &channelId,
                    std::function<qint64(const QString &userId)> communityBits);
    bool hears(const QString &userId);

private:
    Database &m_db;
    QString m_communityId;
    QString m_channelId;
    std::function<qint64(const QString &)> m_communityBits;
    QSet<QString> m_members;
    bool m_everyMember = false;
    QHash<QString, bool> m_decided;
};

} // namespace localsvc
