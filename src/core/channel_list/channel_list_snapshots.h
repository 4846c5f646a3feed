#pragma once
// The last loaded channel list of every server the session has shown, so a server shown again
// paints at once before its load returns. One per session context
// (`SessionContext::channelListSnapshots()`, made on first use), so nothing of one account or mode
// reaches the next. Snapshots are values; applying one copies it.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/models/category.h"
#include "core/models/channel.h"

struct ChannelListSnapshot
{
    QList<Channel> channels;
    QList<Category> categories;
    qint64 permissions = 0;
    QSet<QString> mentionPatterns;
    bool hasAllAccess = false;
    QSet<QString> accessiblePrivateIds;
    QHash<QString, QList<Channel>> threads;
};

class ChannelListSnapshots : public QObject
{
    Q_OBJECT
public:
    // Servers kept; the one stored longest ago goes first.
    static constexpr int kMaxServers = 256;

    std::optional<ChannelListSnapshot> find(const QString &serverId) const;
    void store(const QString &serverId, ChannelListSnapshot snapshot);
    // Replaces the threads of a stored snapshot; nothing when none is stored.
    void replaceThreads(const QString &serverId, const QHash<QString, QList<Channel>> &threads);
    int size() const { return int(m_byServer.size()); }

private:
    QHash<QString, ChannelListSnapshot> m_byServer;
    QStringList m_order; // oldest first
};
