#pragma once
// Where the user last wrote (direct-message conversations and server channels, newest first, at
// most 50 per account), offered first by the share destination sheet; and the one piece of
// content (text and files) that waits for the user to pick where it goes.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class Preferences;

struct RecentDestination
{
    enum class Kind { dm, channel };
    Kind kind = Kind::dm;
    QString serverId; // channels only
    QString id;
    qint64 timeMs = 0;

    // "d:<id>" for a conversation, "c:<server id>:<id>" for a channel.
    QString key() const;
    Json toJson() const;
    static std::optional<RecentDestination> fromJson(const Json &value);
    bool operator==(const RecentDestination &) const = default;
};

class RecentDestinations
{
public:
    static constexpr int kLimit = 50;
    static constexpr auto kPrefix = "recent_destinations.";

    // `userId` names the signed-in user (none when signed out); `nowMs` is the clock.
    RecentDestinations(std::function<Preferences &()> preferences, std::function<std::optional<QString>()> userId);

    // Moves the place to the front of the current user's list (after every successful send).
    void record(const RecentDestination &destination);
    void recordChannel(const QString &serverId, const QString &channelId, qint64 nowMs);
    void recordConversation(const QString &conversationId, qint64 nowMs);
    // The current user's list, newest first.
    QList<RecentDestination> load() const;
    QList<RecentDestination> read(const QString &userId) const;
    // A stored list read back from its text: unreadable entries are skipped, newest first.
    static QList<RecentDestination> parseList(const QString &text);

private:
    std::function<Preferences &()> m_preferences;
    std::function<std::optional<QString>()> m_userId;
};

struct SharedAttachment
{
    enum class Kind { video, audio, file };
    QByteArray bytes;
    QString fileName;
    QString contentType;
    Kind kind = Kind::file;
    bool operator==(const SharedAttachment &) const = default;
};

struct PendingShare
{
    QString text;
    QList<SharedAttachment> files;
    bool forwarded = false;

    bool isEmpty() const { return text.isEmpty() && files.isEmpty(); }
    bool operator==(const PendingShare &) const = default;
};

class PendingShareInbox
{
public:
    reactive::ValueNotifier<std::optional<PendingShare>> &current() { return m_current; }
    // Publishes a share with content; an empty one changes nothing.
    void set(const PendingShare &share)
    {
        if (!share.isEmpty())
            m_current.set(share);
    }
    void clear() { m_current.set(std::nullopt); }

private:
    reactive::ValueNotifier<std::optional<PendingShare>> m_current;
};
