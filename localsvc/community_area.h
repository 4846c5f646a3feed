#pragma once
// A community and what every member shares: records, joining, invites, roles and members,
// moderation, bots, slash commands, interactions, group timeouts, threads, voice, read state.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

// Whom an audit entry is about: a member, a role, a channel, or nothing (all empty).
struct AuditTarget
{
    QString type; // "member", "role", "channel"
    QString id;
    QString name;
};

class CommunityArea
{
public:
    explicit CommunityArea(Core &shared) : core(shared) {}

    // Community records and the routes every member shares (communities.cpp).
    HttpResponse communityInfo(Ctx &ctx);
    HttpResponse joinCommunity(Ctx &ctx);
    HttpResponse channelList(Ctx &ctx);
    HttpResponse newInvite(Ctx &ctx);
    QString createCommunity(const QString &name, const QString &ownerId, bool isPublic, bool selfHosted);
    void addMember(const QString &communityId, const QString &userId);
    // The greeting of a server whose welcome is on, in its welcome channel, for one who just
    // joined: the text with "{username}" filled in, the first picture and its name box.
    void postWelcome(const QString &communityId, const QString &userId);
    // Also tells the user's core sockets ("servers_changed").
    void addToServerList(const QString &userId, const QString &communityId);
    void serversChanged(const QString &userId);
    // Tells every member's core sockets ("servers_changed").
    void serversChangedForMembers(const QString &communityId);
    // The stored "registration_mode" of the community's settings: "invite" (the default), "open"
    // or "closed".
    QString registrationMode(const QString &communityId);
    bool isMember(const QString &communityId, const QString &userId);
    QString createChannel(const QString &communityId, const QString &name, const QString &type);
    Json postMessage(const QString &channelId, const QString &authorId, const QString &content);
    QString createInvite(const QString &communityId, const QString &userId, std::optional<qint64> maxUses,
                         std::optional<qint64> expiresMs);
    Json messageJson(const QVariantMap &row);
    // Read state, notification flags and voice presence (routes_readstate.cpp).
    std::optional<HttpResponse> readStateRoute(Ctx &ctx, const QString &communityId, const QString &myId,
                                               const QStringList &seg);
    void readStateFrame(Peer *peer, const Json &frame);
    void dropVoiceSeats(const Peer *peer);
    // POST /voice/leave-beacon {"token"}: the caller's seat in the community's voice rooms goes,
    // as its "voice_leave" frame would (the program sends both; whichever comes second finds none).
    HttpResponse leaveBeacon(Ctx &ctx);
    // The voice channel the member sits in; empty when none.
    QString voiceChannelOf(const QString &communityId, const QString &userId) const;
    // The media authority ended the account's seat in the channel (a right or the membership
    // lost, a timeout): the seat goes and its program is told, as after a moderator's disconnect.
    void voiceDisconnected(const QString &communityId, const QString &userId, const QString &channelId);
    // What the account publishes in its media room changed: its seat's share and camera flags
    // are settled again (and the channel told when they changed).
    void mediaFeedsChanged(const QString &communityId, const QString &userId);
    // Bot slash commands (routes_bot_commands.cpp): GET /commands, PUT /bots/{id}/commands.
    std::optional<HttpResponse> botCommandRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                 const QString &myId);
    // Bot interactions (routes_interactions.cpp): POST /interactions, GET /interactions/{id}[/ephemeral].
    std::optional<HttpResponse> interactionRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                  const QString &myId);
    // Group timeouts (routes_group_timeouts.cpp): POST and DELETE /timeouts/everyone and
    // /timeouts/roles/{id}, with a dry run that only counts.
    std::optional<HttpResponse> groupTimeoutRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                   const QString &myId);
    // Community services (routes_community.cpp): roles and permissions, members and their ETag,
    // moderation, settings, invites, bots, categories and channel overrides. The central server
    // list's order and a server's deletion (communities.cpp).
    std::optional<HttpResponse> communityRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                const QVariantMap &me, const QVariantMap &community);
    std::optional<HttpResponse> centralCommunityRoutes(Ctx &ctx, const QStringList &seg);
    // Roles and their ranks, roles given and taken, moderators' nicknames and GET "/audit-log"
    // (routes_roles.cpp); communityRoutes asks these first.
    std::optional<HttpResponse> roleRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                           const QString &myId, const QString &ownerId);
    // One entry of the community's audit log, in the request's transaction (community_audit.cpp).
    void recordAudit(const QString &communityId, const QString &actorId, const char *action, const AuditTarget &target,
                     const Json &details = Json::object());
    // A member as an audit entry names it (its username as the name).
    AuditTarget memberTarget(const QString &userId);
    // Threads and voice moderation (routes_threads.cpp).
    std::optional<HttpResponse> threadRoutes(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> voiceModerationRoutes(Ctx &ctx, const QStringList &seg);
    // The soundboard's sounds, hidden built-ins and blocks of members (routes_soundboard.cpp).
    std::optional<HttpResponse> soundboardRoutes(Ctx &ctx, const QStringList &seg);
    // A "soundboard_play" frame for a voice channel of the peer's community.
    void soundboardPlayFrame(Peer *peer, const QString &channelId, const Json &frame);
    std::optional<HttpResponse> chessRoutes(Ctx &ctx, const QStringList &seg);
    // The rhythm ride's songs, uploads and round attests (routes_tivro.cpp).
    std::optional<HttpResponse> tivroDashRoutes(Ctx &ctx, const QStringList &seg);
    // The egg hunt's rounds of a voice channel (routes_kesso.cpp).
    std::optional<HttpResponse> kessoTrailRoutes(Ctx &ctx, const QStringList &seg);
    // Operator and test switches the service hands on.
    QString addScriptedBot(const QString &communityId, const QString &username = QStringLiteral("scriptbot"));
    // `count` audit entries by `actorId`, a second apart and ending now (community_audit.cpp);
    // answers how many (0 for an unknown community).
    int seedAuditEntries(const QString &communityId, const QString &actorId, int count);

private:
    Json channelJson(const QVariantMap &row, bool hasAccess = true);
    void markChannelRead(const QString &communityId, const QString &channelId, const QString &userId,
                         const std::optional<QString> &messageId, const Peer *origin);
    void ensureBotCommandTable();
    void ensureInteractionTables();
    Json interactionJson(const QVariantMap &row);
    void ensureGroupTimeoutTable();
    void ensureAuditTable();
    HttpResponse auditLog(Ctx &ctx, const QString &communityId, const QString &myId);
    Json pinnedThreadsJson(const QString &communityId, MemberAccess &access);
    Json threadJson(const QVariantMap &row);
    void ensureThreadTable();
    void ensureSoundboardTables();
    bool soundboardBlocked(const QString &communityId, const QString &userId);
    bool maySoundboardManage(const QString &communityId, const QString &userId);
    void soundboardRefuseManage(const QString &communityId, const QString &userId);
    HttpResponse soundboardBlock(Ctx &ctx, const QString &userId, qint64 bits);
    HttpResponse soundboardUpload(Ctx &ctx);
    HttpResponse soundboardEdit(Ctx &ctx, const QString &soundId);
    void soundboardRefuseNameTaken(const QString &communityId, const QString &name, const QString &exceptId);
    Json soundJson(const QVariantMap &row);
    // A seat's share and camera flags: what its member says, with the stream right, and (with a
    // media server) only what the server sees it publish. True when they changed.
    bool settleStreamFlags(const QString &communityId, const QString &userId, Json &seat);
    // Sends the channel's voice_presence_update to the community.
    void announceVoiceChannel(const QString &communityId, const QString &channelId);

    Core &core;
    bool m_threadTableReady = false;
    // Voice seats: "<community>|<user>" -> {"channel_id", "peer" (the socket's address), "user",
    // "claimed" (the share and camera flags its member's program last said)}.
    QHash<QString, Json> m_voiceSeats;
    // A moderator's mute and deafen, "<community>|<user>": they outlast the seat, as on a real server.
    struct ServerVoice
    {
        bool muted = false;
        bool deafened = false;
    };
    QHash<QString, ServerVoice> m_serverVoice;
    QHash<QString, QSet<QString>> m_chessAttests; // community|channel|game -> who reported it
    QHash<QString, Json> m_kessoRounds;            // community|channel|round -> the round
    int m_kessoRoundCount = 0;
    struct TivroSong
    {
        QByteArray bytes;
        QByteArray type;
    };
    QHash<QString, TivroSong> m_tivroSongs;          // community|song -> the upload
    QHash<QString, QSet<QString>> m_tivroAttests;    // community|channel|round|phase -> who attested
    RecentEvents m_threadStarts; // per "<community>|<member>"
    RecentEvents m_roleCreates;  // per community
};

} // namespace localsvc
