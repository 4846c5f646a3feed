#pragma once
// The voice presence of one server's channels as its channel list shows it: who is in each voice
// channel, the avatars known by user id, and the user's own leave. For 30 s after the user left a
// voice channel the user is taken out of what the server still reports for it, and the channel
// keeps the others the media room knew. It also remembers the identity and avatar maps last handed
// to the voice engine, so only a change is handed on. Once the server's members and voice channels
// are known it keeps only those, each channel at most the room's cap of members, whatever the
// server sends. No timers and no requests: the list feeds it.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "core/base/json.h"

// A media-room participant as the list reads it (the voice engine fills these).
struct VoiceParticipant
{
    QString identity; // user id; "bot:<id>" for a bot
    QString name;
    bool isLocal = false;
    bool micPublished = false;
    bool micMuted = false;
    bool cameraPublished = false;
    bool cameraMuted = false;
    bool screenSharing = false;
};

namespace channel_list {

class VoicePresenceBook
{
public:
    const QHash<QString, QList<Json>> &presence() const { return m_presence; }
    const QHash<QString, QString> &avatars() const { return m_avatars; }
    void addAvatar(const QString &userId, const QString &url) { m_avatars.insert(userId, url); }
    // A server switch: nothing is known of the new server yet.
    void clear();
    // The server's members and its voice channels, once loaded: presence of anyone or anywhere
    // else is dropped, now and from then on.
    void setMembers(QSet<QString> userIds);
    void setVoiceChannels(QSet<QString> channelIds);

    // The presence of every channel as fetched, for the user `userId` at `nowMs`.
    void replace(QHash<QString, QList<Json>> fetched, const std::optional<QString> &userId, qint64 nowMs);
    // One channel's members as the socket reports them.
    void update(const QString &channelId, QList<Json> members, const std::optional<QString> &userId, qint64 nowMs);
    // The user left `channelId`: it keeps the other participants of the room, named from what is
    // known (the server's entry, the room, `displayNames`, the identity).
    void selfLeft(const QString &channelId, const QList<VoiceParticipant> &participants,
                  const QHash<QString, QString> &displayNames, qint64 nowMs);

    // The identity and avatar maps of `channelId`'s members, each only when it differs from the
    // one last handed out (which it then becomes).
    struct Maps
    {
        std::optional<QHash<QString, QString>> identities;
        std::optional<QHash<QString, QString>> avatars;
    };
    Maps changedMaps(const QString &channelId);

private:
    bool isSelfLeaveActive(const QString &channelId, qint64 nowMs);
    bool stripSelfIfLeaveActive(const QString &channelId, QList<Json> &members, const std::optional<QString> &userId,
                                qint64 nowMs);
    QList<Json> seedRemainingFromParticipants(const QString &channelId, const QList<VoiceParticipant> &participants,
                                              const QHash<QString, QString> &displayNames) const;

    // What `members` of `channelId` the book keeps (none for a channel it does not keep).
    QList<Json> kept(const QString &channelId, const QList<Json> &members) const;
    // Each channel of `book` as kept(), channels left empty dropped.
    void keepBounded(QHash<QString, QList<Json>> &book) const;
    void prune();

    QHash<QString, QList<Json>> m_presence;
    std::optional<QSet<QString>> m_members;
    std::optional<QSet<QString>> m_voiceChannels;
    QHash<QString, QString> m_avatars;
    QHash<QString, QString> m_sentIdentityMap;
    QHash<QString, QString> m_sentAvatarMap;
    std::optional<QString> m_selfLeftChannelId;
    std::optional<qint64> m_selfLeftAtMs;
};

} // namespace channel_list
