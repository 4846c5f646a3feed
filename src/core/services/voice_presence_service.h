#pragma once
// Who sits in which voice channel: reports the user's own voice presence to the community server
// (join, state changes, keep-alive pings, leave) over a socket, reads the presence of all channels
// of a server over REST and hands the server's presence updates to listeners. One per session
// context.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"

class ApiClient;
class QObject;
class ApiClients;
class WsClient;

struct VoicePresence
{
    QHash<QString, QList<Json>> channels; // channel id -> user objects (never an empty list)
    QHash<QString, QString> channelNames; // channel id -> non-empty name
};

class VoicePresenceService
{
public:
    using Listener = std::function<void(const QString &channelId, const QList<Json> &users)>;
    // A channel seats no more than its media room holds publishers.
    static constexpr int kMaxMembersPerChannel = 64;
    // What a channel's list can keep: each user once, by a non-empty id, only the server's members
    // when they are known, at most kMaxMembersPerChannel.
    static QList<Json> boundedUsers(const QList<Json> &users, const QSet<QString> *members = nullptr);

    explicit VoicePresenceService(ApiClients &api);

    // The voice channel's own socket while the voice engine holds one; frames go there, else on the
    // current community socket.
    reactive::ValueNotifier<std::shared_ptr<WsClient>> &defaultWs() { return m_defaultWs; }

    // Best effort: a frame that cannot go out is dropped without a report.
    void sendVoiceJoin(const std::optional<QString> &avatarUrl, const QString &channelId, bool deafened,
                       bool micEnabled, const QString &username);
    void sendVoiceStateUpdate(bool cameraEnabled, const QString &channelId, bool deafened, bool micEnabled,
                              bool pttActive, bool screenSharing);
    void sendVoicePing(const QString &channelId);
    void sendVoiceLeave(const QString &channelId);

    // The channels map of `server`; none on any failure.
    QCoro::Task<std::optional<QHash<QString, QList<Json>>>> fetchPresence(CommunityTarget server);
    // Another community server's presence by its API base URL; none on any failure.
    QCoro::Task<std::optional<VoicePresence>> fetchPresenceDetailFor(QString baseUrl);
    static QCoro::Task<std::optional<VoicePresence>> fetchPresenceDetailWith(std::shared_ptr<ApiClient> client);

    // Listens to "voice_presence_update" on the community socket current now; after the socket is
    // replaced the caller subscribes again.
    reactive::Subscription subscribe(QObject *owner, Listener listener);

    static VoicePresence parsePresence(const Json &reply);
    // The channel id and users of an update frame; none without "channel_id".
    static std::optional<std::pair<QString, QList<Json>>> parseUpdate(const Json &frame);

private:
    void send(const Json &frame);

    ApiClients &m_api;
    reactive::ValueNotifier<std::shared_ptr<WsClient>> m_defaultWs;
};
