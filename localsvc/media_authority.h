#pragma once
// The media authority: who may be in which media room, enforced on the media server (Janus,
// VideoRoom) over its client and admin APIs (janus/janus_link.h).
//
// A grant is a signed envelope (HS256, the service's own key) naming the room, the participant's
// feed id, the account, what it may do, its expiry and the server token it carries; the server
// learns the token through the admin API ("add_token") and forgets it when the grant ends. A room
// is made on the server at its first grant (Opus, VP8, talking events) with a random secret that
// only the service knows, and lives until its last grant ended or its call ended; a participant
// who left keeps the grant until it expires and may come back with it, as a real server's token
// allows. The
// service watches each room as a silent participant: a feed no live grant names is kicked, a
// second feed of one account replaces the older one, and a participant without the right to
// speak, or muted by a moderator, has its audio muted ("moderate"). A grant with the stream right
// also names a share feed: the account's second feed, which carries its screen share and never
// counts as a second seat; a share feed without such a grant is kicked like any unnamed feed. After the server
// restarts, the rooms are made again and unexpired tokens added again.
//
// Only the service makes rooms (VideoRoom's admin key), and a room admits only the tokens of its
// own grants (its "allowed" list), so a grant of one room opens no other; a subscription must
// carry the private id of a publisher in the room. A feed shows only its grant's account. A sanction (a ban, a
// kick, a disconnect, a lost right, a block, a deafen) also ends what the account listens to: its
// subscriber handles are found over the admin API and detached, then and twice a second while a
// room is live. A listener is a session's subscriber handle in a room where the same session
// holds a granted, undeafened seat; any other subscriber handle in the service's rooms goes.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "http_server.h"
#include "janus/janus_link.h"

namespace localsvc {

class Core;
struct Ctx;

class MediaAuthority : public QObject
{
public:
    struct GrantRequest
    {
        QString room;      // "channel_<id>" or "call_<id>"
        QString community; // the community of a channel room; empty for a call
        QString account;
        QString name; // shown to the others
        bool speak = true;
        bool serverMuted = false;
        // The grant names a second feed for a screen share (the stream right, or a call).
        bool share = false;
    };
    static constexpr qint64 kGrantTtlMs = 3600 * 1000;
    // Grants one account may get in a minute (all rooms); a new grant of the same room replaces
    // the older one.
    static constexpr int kGrantsPerMinute = 10;
    static constexpr qint64 kGrantWindowMs = 60 * 1000;

    MediaAuthority(Core &core, JanusEndpoints endpoints);
    ~MediaAuthority() override;

    void start();
    // Whether a media server is configured and its link is up.
    bool available() const;
    QString serverUrl() const;

    // Answers {"token", "url"} once the room exists and the server knows the token, else 503
    // "MEDIA_OFF". `extra` is merged into the answer.
    HttpResponse grant(const GrantRequest &request, Json extra = Json::object());
    // POST /livekit/token {room: "channel_<id>", username} of a community: a grant of a voice
    // channel for a member with CONNECT there (administrators have it).
    HttpResponse channelToken(Ctx &ctx);
    // The claims of an envelope this service signed and that has not expired.
    std::optional<Json> verify(const QString &envelope) const;

    // Moderation: the account's feeds in the community's rooms are kicked and its grants end.
    void disconnect(const QString &community, const QString &account);
    // A moderator moved the account out of the voice channel `fromChannel`: what it holds of that
    // room ends after a grace (for its program to leave on its own) unless it sits there again.
    void moved(const QString &community, const QString &account, const QString &fromChannel);
    static constexpr int kMoveGraceMs = 10000;
    void setMoveGraceMsForTesting(int ms) { m_moveGraceMs = ms; }
    // How often grants are looked at for their expiry (kExpiryCheckMs).
    void setExpiryCheckMsForTesting(int ms);
    // A moderator's mute, kept for the account's grants of the community's rooms.
    void setServerMuted(const QString &community, const QString &account, bool muted);
    // A moderator's deafen: the account's seats keep their place but hear nothing (its listening
    // handles are detached while it lasts).
    void setServerDeafened(const QString &community, const QString &account, bool deafened);
    // The community's rights changed (roles, overrides, timeouts, membership): each grant of its
    // rooms is looked at again; a member who may no longer connect (or is timed out) is
    // disconnected, one who may no longer speak is muted, one without the stream right loses video.
    void recheck(const QString &community);
    // The account's grants of the room end and its feeds and listeners go (a call after a block).
    void revoke(const QString &room, const QString &account);
    // The room ends: its feeds go, its grants end.
    void endRoom(const QString &room);

    // For tests: the feed ids the service saw in a room, and whether the room exists on the server.
    QList<quint64> feedsOf(const QString &room) const;
    bool roomLive(const QString &room) const;
    // Whether a moderator's verdict silences the account's feeds in the community's rooms.
    bool silenced(const QString &community, const QString &account) const
    {
        return m_muted.contains(community + u'|' + account);
    }
    // What the account really sends in the room, as the server says: video on its seat (with the
    // stream right) and its share feed. nullopt without a media server, when nothing is known.
    struct Published
    {
        bool camera = false;
        bool share = false;
    };
    std::optional<Published> published(const QString &room, const QString &account) const;
    // For tests: whether the account's seat in the room may send audio and video now.
    bool mayPublish(const QString &room, const QString &account, bool video) const;
    // How many listener handles were detached so far.
    int listenersEnded() const { return m_listenersEnded; }
    // The most a publisher of a new room may send, in bit/s (the server caps it by REMB).
    static constexpr int kRoomBitrate = 8000000;
    void setRoomBitrateForTesting(int bitsPerSecond) { m_roomBitrate = bitsPerSecond; }
    // How often the link to the server came up (a restart makes it one more).
    int serverStarts() const { return m_serverStarts; }

private:
    struct Grant
    {
        QString token; // the server's token
        QString room;
        QString community;
        QString account;
        quint64 feed = 0;
        quint64 shareFeed = 0; // 0: the grant allows no screen share
        qint64 issuedMs = 0;
        qint64 expiresMs = 0;
        bool speak = true;
        bool serverMuted = false;
        bool deafened = false;
        bool video = false; // the stream right: camera video and a share
        bool joined = false;
        // A newer grant of the account's room took over: the token is gone from the server, the
        // seat stays until the newer one sits down (or it leaves).
        bool replaced = false;
    };
    struct Room
    {
        QString name;
        QString community;
        quint64 id = 0;
        quint64 watcher = 0;  // the service's own silent participant
        QString watcherToken; // the watcher's place in the room's "allowed" list
        QString secret;
        bool live = false;                     // made on the server (and watched)
        bool everUsed = false;                 // a participant was in it
        QHash<quint64, QStringList> audioMids; // feed -> its audio streams
        QHash<quint64, QStringList> videoMids; // feed -> its video streams (a share feed's too)
        QList<std::function<void(bool)>> waiting;
    };

    void ensureRoom(Room &room, std::function<void(bool)> then);
    void makeRoom(const QString &name);
    void serverUp();
    void serverDown();
    void roomEvent(quint64 roomId, const Json &data);
    // `display`: the name the feed gave the server, when the event says it (a feed may show only
    // its grant's account, its share feed that account after kShareDisplayPrefix).
    void feedSeen(Room &room, quint64 feed, const Json &streams, const Json &display);
    // The community hears that what the feed's account publishes changed (its seat's flags).
    void publishedChanged(const QString &community, const QString &account);
    // `left`: the feed left on its own (its grant stays until it expires); else it was kicked.
    void feedGone(Room &room, quint64 feed, bool left);
    void applyMute(Room &room, const Grant &grant);
    void kick(Room &room, quint64 feed);
    // Both feeds of a grant: its seat and its share.
    void kickGrant(Room &room, const Grant &grant);
    void endGrant(const QString &token);
    void destroyRoom(const QString &name);
    Room *roomById(quint64 id);
    Grant *grantOfFeed(const QString &room, quint64 feed);
    void expire();
    // Whether the grant's holder may still be in its channel room; false ends it (kicked).
    bool stillAllowed(Grant &grant);
    // Finds every VideoRoom subscriber handle on the server and detaches those that are no
    // listener of this service's rooms (see above).
    void sweepListeners();
    void allowToken(const Room &room, const QString &token, bool allow, JanusLink::Reply reply = {});

    Core &m_core;
    JanusEndpoints m_endpoints;
    std::unique_ptr<JanusLink> m_link;
    QTimer *m_expiry = nullptr;
    QByteArray m_key;
    QHash<QString, Room> m_rooms;   // name -> room
    QHash<QString, Grant> m_grants; // server token -> grant
    int m_serverStarts = 0;
    int m_moveGraceMs = kMoveGraceMs;
    int m_roomBitrate = kRoomBitrate;
    QSet<QString> m_muted;                        // "<community>|<account>" muted by a moderator
    QSet<QString> m_deafened;                     // "<community>|<account>" deafened by a moderator
    QHash<QString, QList<qint64>> m_recentGrants; // account -> when its grants of the last minute were made
    bool m_sweeping = false;
    bool m_sweepAgain = false;
    int m_listenersEnded = 0;
};

} // namespace localsvc
