/*
 * Answers the import's calls from memory: reads return lists the test fills, and creations return
 * invented ids or a configured refusal. A creation is not added to those lists, so a later read
 * still gives what the test put there. One private helper decides the outcome of the list reads
 * and another that of the creations. A call that is logged is logged before its outcome is known,
 * so refused ones appear too; the list reads and the welcome read add no line.
 */
#pragma once
// DiscordImportOps that keeps a scripted server in memory and records every call as one line
// ("createRole Mods", "override c-1 role-2 allow=1 deny=0", ...), so import tests read as lists.
#include <QSet>
#include <QStringList>

#include "core/services/discord_bridge/discord_import.h"

namespace testsupport {

class RecordingImportOps : public discord::DiscordImportOps
{
public:
    QList<discord::ServerItem> existingRoles;
    QList<discord::ServerItem> existingCategories;
    QList<discord::ServerItem> existingChannels;
    // Reads that fail ("roles", "categories", "channels").
    QSet<QString> unreadable;
    QSet<QString> busy;   // channels here that hold messages
    // Compared exactly, and shared by roles, categories and channels: a name in here is refused
    // for all three.
    QSet<QString> refuse; // names whose creation fails
    bool refuseOverrides = false;
    // Starts as a present but empty text; std::nullopt is a different answer, one that carries no
    // text at all.
    std::optional<QString> ownWelcome = QString();
    QStringList calls;
    // Shared by all kinds of creation, so no two ids carry the same number.
    int next = 0;

    QCoro::Task<ListLoad<discord::ServerItem>> roles() override { co_return read("roles", existingRoles); }
    QCoro::Task<std::optional<QString>> createRole(QString color, QString name, qint64 permissions,
                                                   qint64 position) override
    {
        // The line puts the name before the colour, the reverse of the parameters.
        calls << QStringLiteral("createRole %1 %2 %3 %4").arg(name, color).arg(permissions).arg(position);
        co_return made(name);
    }
    QCoro::Task<ListLoad<discord::ServerItem>> categories() override
    {
        co_return read("categories", existingCategories);
    }
    QCoro::Task<std::optional<QString>> createCategory(QString name) override
    {
        calls << QStringLiteral("createCategory ") + name;
        co_return made(name);
    }
    QCoro::Task<ListLoad<discord::ServerItem>> channels() override { co_return read("channels", existingChannels); }
    QCoro::Task<std::optional<QString>> createChannel(std::optional<QString> categoryId, QString name, bool isPrivate,
                                                      QString type) override
    {
        // No category shows as "in=-", so a private voice channel outside any category reads
        // "createChannel voice Lounge in=- private".
        calls << QStringLiteral("createChannel %1 %2 in=%3%4")
                     .arg(type, name, categoryId.value_or(QStringLiteral("-")),
                          isPrivate ? QStringLiteral(" private") : QString());
        co_return made(name);
    }
    QCoro::Task<bool> setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId) override
    {
        calls << QStringLiteral("override %1 %2 allow=%3 deny=%4").arg(channelId, roleId).arg(allow).arg(deny);
        co_return !refuseOverrides;
    }
    QCoro::Task<std::optional<QString>> welcomeMessage() override { co_return std::optional<QString>(ownWelcome); }
    QCoro::Task<bool> setWelcome(std::optional<QString> channelId, QString message) override
    {
        calls << QStringLiteral("welcome %1 %2").arg(channelId.value_or(QStringLiteral("-")), message);
        co_return true;
    }
    QCoro::Task<bool> hasMessages(QString channelId) override
    {
        calls << QStringLiteral("hasMessages ") + channelId;
        co_return busy.contains(channelId);
    }

private:
    ListLoad<discord::ServerItem> read(const char *what, const QList<discord::ServerItem> &items) const
    {
        if (unreadable.contains(QLatin1String(what)))
            return ListLoad<discord::ServerItem>::failedWith(RequestFailure{RequestFailure::Kind::refused, 500});
        return ListLoad<discord::ServerItem>::loaded(items);
    }
    // New ids are "id<n>-<name>"; a refused name gets none.
    std::optional<QString> made(const QString &name)
    {
        // A refusal returns before the counter moves: creating A, B and C with B refused gives
        // "id1-A", nothing, "id2-C".
        if (refuse.contains(name))
            return std::nullopt;
        return QStringLiteral("id%1-%2").arg(++next).arg(name);
    }
};

} // namespace testsupport
