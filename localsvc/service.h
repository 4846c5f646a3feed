#pragma once
// The local service: a stand-in for the central service, the community servers it hosts (each at
// "<base>/c/<id>") and one self-hosted server (a second listener over TLS), with its state in
// SQLite. Everything runs on the thread that owns it.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "crypto.h"
#include "http_server.h"
#include "signin_guard.h"
#include "upload_quota.h"

class QWebSocket;

namespace localsvc {

class MemberAccess;
class Database;

struct Options
{
    QString dataDir;     // folder of the database, outbox and secrets files; unused with `memory`
    bool memory = false; // keep everything in memory (tests)
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 0;       // 0: a free port
    bool selfHosted = true; // run the TLS listener of the self-hosted server
    quint16 tlsPort = 0;
    qint64 accessTtlSecs = 15 * 60;
    qint64 refreshTtlSecs = 30 * 24 * 3600;
    std::function<qint64()> clock; // milliseconds since the epoch; empty: the system clock
    bool quiet = false;            // no log lines (benchmarks)
    bool renewCertificate = false; // replace the self-hosted server's certificate with a new one
    ConnectionLimits connections;  // time-outs and caps of both listeners
};

class LocalService : public QObject
{
    Q_OBJECT
public:
    explicit LocalService(Options options, QObject *parent = nullptr);
    ~LocalService() override;

    bool start(QString *error);
    void stop();

    quint16 port() const;
    quint16 tlsPort() const;
    QString baseUrl() const;    // "http://127.0.0.1:<port>"
    QString tlsBaseUrl() const; // "https://127.0.0.1:<tls port>"
    QString communityUrl(const QString &communityId) const;
    // An address of this service's own uploads as it is stored: its path ("/uploads/<id>"), so it
    // does not name the port of the run that made it. Any other value is kept as it is.
    static QString storedMediaRef(const QString &value);
    // A stored picture reference as an address of this run (null stays null).
    Json mediaUrl(const QVariant &stored) const;
    QSslCertificate certificate() const { return m_tls.certificate; }
    QString selfHostedId() const { return m_selfHostedId; }
    // The one-time token that makes an account the self-hosted server's owner; empty once used or
    // after a restart (it is then read from its file in the data folder).
    QString claimToken() const { return m_claimToken; }
    // Where the self-hosted server's certificate and key are kept (empty with `memory`).
    QString certificatePath() const;
    QString keyPath() const;
    // What an operator needs at start: the self-hosted server's address and fingerprint, a valid
    // invite code (made when none is left) and, while the server is unclaimed, the claim token.
    QStringList selfHostedStartLines();
    // The operator's reset: a new temporary password (answered), to be changed at the next
    // sign-in; the account's lock and sessions end. None when no such account exists.
    std::optional<QString> resetSelfHostedPassword(const QString &username);
    // Test hooks of the hosting service (routes_hosting.cpp): marks a community hosted and
    // suspended, its data kept until `deleteAfterMs` (none: no date); a suspended community is
    // listed offline and its export answers an https link.
    void suspendHostedServer(const QString &communityId, std::optional<qint64> deleteAfterMs);
    // Lists the community with an API address on a loopback port nothing listens on, offline.
    void makeServerUnreachable(const QString &communityId);
    // Links of the mails sent, oldest first.
    QStringList outbox() const { return m_outbox; }
    QString dataDir() const { return m_options.memory ? QString() : m_options.dataDir; }
    int connectedSockets() const;
    // Connections open on the central listener (websockets included) and the bytes of answers
    // written there but not yet taken by their clients.
    int openConnections() const;
    qint64 queuedAnswerBytes() const;
    // Nanoseconds spent answering HTTP requests since the start (benchmarks tell the service's
    // share of a round trip from the program's).
    qint64 handlingNs() const { return m_handlingNs; }
    // Sees each HTTP request with its answer once it is made (tests check what clients sent).
    using RequestObserver = std::function<void(const HttpRequest &, const HttpResponse &)>;
    void setRequestObserver(RequestObserver observer) { m_requestObserver = std::move(observer); }
    // Held answers (tests), as a slow server gives them: while a rule is set, every request it
    // matches waits unhandled (later requests of its connection wait behind it). releaseHeld()
    // handles the waiting ones in the order they came and answers them; failHeld() answers them
    // with `status` without handling them, as a server that gave up on them. Both end the hold.
    using HoldRule = std::function<bool(const HttpRequest &)>;
    void holdRequests(HoldRule rule) { m_holdRule = std::move(rule); }
    void releaseHeld();
    void failHeld(int status);
    int heldRequests() const { return int(m_held.size()); }

    // Seeds two accounts, a community with channels, messages and an invite code (once per data
    // folder); answers the lines that tell how to sign in.
    QStringList seedDemo();
    // Operator switches (routes_auth.cpp). A banned account's sign-in and refresh are refused with
    // the reason and the address to contest it (either may be empty); a banned network (an address
    // or a subnet such as "10.0.0.0/8") cannot sign in. False when the account or text is unknown.
    bool banAccount(const QString &email, const QString &reason, const QString &contactEmail);
    bool unbanAccount(const QString &email);
    bool banNetwork(const QString &network);
    bool unbanNetwork(const QString &network);

    // Guest starts (routes_guest.cpp): at most `perHour` new guest accounts per network (an IPv4
    // /24 or an IPv6 /64) in any hour; 0 refuses every one. Kept in the database.
    void setGuestLimit(int perHour);
    int guestLimit();
    // The stand-in identity provider's settings, as the program's environment file names them
    // (client id and secret, authorization and token endpoints).
    QStringList identityProviderEnv();

    // Makes `userId`'s current game joinable by others through a new join id on the given platform
    // with its launch parameters (demo data and tests); answers the join id.
    // Times `userId` out in a community until `untilMs` (tests and demo data); 0 lifts it.
    void timeOutMember(const QString &communityId, const QString &userId, qint64 untilMs, const QString &reason);
    QString startJoinableActivity(const QString &userId, const QString &activityName, const QString &platform,
                                  const Json &params);
    // A bot account named `username` (a number added while the name is taken) installed in the
    // community, whose interactions are answered by script, with its command "demo" (option "mode");
    // answers its id (routes_interactions.cpp).
    QString addScriptedBot(const QString &communityId, const QString &username = QStringLiteral("scriptbot"));
    // Custom emoji (routes_emoji.cpp): with storage off every upload is refused with 503; the
    // limit of each community's emoji (50 unless set).
    void setEmojiStorageAvailable(bool available);
    void setEmojiLimit(int limit);
    // Sticker uploads are refused with 503 while the storage is switched off (tests).
    void setStickerStorageAvailable(bool available);
    // Every keys route answers 503 while encryption is switched off (routes_keys.cpp).
    void setEncryptionAvailable(bool available);
    // Leaves a moderation notice for `userId` ("action", "facts", "reason", "ground",
    // "contact_email", "automated" from `notice`; tests and demo data); answers its id, or an empty
    // text for an unknown account or a notice without facts.
    QString addModerationNotice(const QString &userId, const Json &notice);
    // Bytes that may be uploaded in any 24 hours by one account, and by all guests of one network.
    void setUploadQuota(qint64 perAccountBytes, qint64 perGuestNetworkBytes);
    // Adds `count` messages to a channel at once (text, markup, image placeholders, replies),
    // 30 s apart and ending now, written in turn by `authorIds` (benchmarks); answers how many.
    int seedMessages(const QString &channelId, const QStringList &authorIds, int count);
    // Adds `count` accepted one-to-one conversations of `userId` with new people, each with one
    // message from the other person, a minute apart in scattered order (benchmarks); answers how
    // many (0 for an unknown account).
    int seedConversations(const QString &userId, int count);
    // Server limits (routes_quota.cpp): joins into a community that already has `limit` members are
    // refused (tests); 0, the default, lifts the limit.
    void setMemberLimit(int limit);

private:
    struct Ctx;
    struct Peer;

    // Dispatch (router.cpp): every route is a row of one table; the most specific row for the
    // method and path wins, and its access is checked before its handler runs.
    struct Route;
    static const QList<Route> &routes();
    const Route *findRoute(unsigned scope, const Ctx &ctx, const QStringList &seg, bool *otherMethod);
    void admit(Ctx &ctx, const Route &route);
    HttpResponse handle(const HttpRequest &req, bool tls);
    // Runs a handler's body, in a transaction when asked (rolled back on a refusal), and answers
    // its refusals and failures.
    HttpResponse guarded(bool transaction, const std::function<HttpResponse()> &body);
    HttpResponse route(Ctx &ctx);
    qint64 bodyLimit(const QByteArray &method, const QByteArray &path) const;

    // Accounts and sessions (routes_accounts.cpp).
    struct NewAccount
    {
        QString email;
        QString username;
        QString password;
    };
    // The fields of a sign-up or guest upgrade, checked; refuses (throws) on the first bad one.
    NewAccount readNewAccount(Ctx &ctx, const QString &exceptUserId);
    HttpResponse registerAccount(Ctx &ctx);
    HttpResponse login(Ctx &ctx);
    HttpResponse guest(Ctx &ctx);
    HttpResponse refresh(Ctx &ctx, const QString &realm);
    HttpResponse upgrade(Ctx &ctx);
    HttpResponse passwordReset(Ctx &ctx);
    HttpResponse resetPasswordPage(Ctx &ctx);
    HttpResponse resetPassword(Ctx &ctx);
    HttpResponse resendConfirmation(Ctx &ctx);
    HttpResponse verifyEmail(Ctx &ctx);
    HttpResponse selfHostedLogin(Ctx &ctx);
    HttpResponse selfHostedRegister(Ctx &ctx);
    HttpResponse changePassword(Ctx &ctx);
    // The self-hosted server's own parts (routes_selfhosted.cpp).
    bool loadCertificate(QString *error);
    QString selfHostedInviteCode();
    HttpResponse selfHostedProfile(Ctx &ctx);
    Json issueTokens(const QString &userId);
    // The router's one check of the caller's access token; sets `ctx.me`.
    void authenticate(Ctx &ctx, const QString &realm);
    std::optional<QVariantMap> userForToken(const QString &token, const QString &realm, QByteArray *code);
    void sendMail(const QString &userId, const QString &email, const QString &purpose);
    // Guest limit, Google sign-in and upgrade, and the stand-in identity provider
    // (routes_guest.cpp).
    struct GuestSide;
    void guardGuestStart(Ctx &ctx);
    HttpResponse googleSignIn(Ctx &ctx);
    HttpResponse googleUpgrade(Ctx &ctx);
    HttpResponse identityProvider(Ctx &ctx, const QStringList &seg);
    GuestSide &guestSide();
    std::shared_ptr<GuestSide> m_guestSide;

    // Refuses (429 with the wait) an upload of `bytes` past the quota; counts it otherwise
    // (upload_quota.cpp).
    void chargeUpload(Ctx &ctx, const QString &userId, qint64 bytes);
    UploadQuota m_uploadQuota;

    // Password guessing (signin_guard.cpp): a 429 with the wait while the account or network is
    // held back; the outcome of a password check; a check run off this thread, after which
    // `then(right)` answers the request here, in a transaction.
    void refuseGuessing(const QString &account, const QString &network);
    void signInFailed(const QString &account, const QString &network);
    void signInSucceeded(const QString &account);
    HttpResponse afterPasswordCheck(const QString &password, const QString &encoded,
                                    std::function<HttpResponse(bool)> then);
    SignInGuard m_signInGuard;

    // Refusals of the operator's bans and of repeated reset requests (routes_auth.cpp).
    void refuseBannedNetwork(Ctx &ctx);
    void refuseBannedAccount(const QVariantMap &user);
    void throttlePasswordReset(const QString &email);

    // Central records (routes_central.cpp).
    HttpResponse profiles(Ctx &ctx, const QStringList &seg);
    HttpResponse settings(Ctx &ctx, const QStringList &seg);
    HttpResponse uploads(Ctx &ctx, const QStringList &seg);
    HttpResponse myServers(Ctx &ctx, const QStringList &seg);
    HttpResponse servers(Ctx &ctx, const QStringList &seg);
    // routes_quota.cpp
    HttpResponse serverQuota(Ctx &ctx);
    int freeServersOwnedBy(const QString &userId);
    void checkFreeServerQuota(const QString &userId);
    void checkMemberLimit(const QString &communityId);
    HttpResponse invitePreview(Ctx &ctx, const QString &code);

    // The own account, friends and the people directory (routes_people.cpp).
    HttpResponse myProfile(Ctx &ctx, const QStringList &seg);
    HttpResponse memberClan(Ctx &ctx, const QString &communityId, const QString &userId);
    HttpResponse friends(Ctx &ctx, const QStringList &seg);
    HttpResponse people(Ctx &ctx, const QStringList &seg);
    void addAccountFields(Json &user, const QVariantMap &row, bool self);
    Json friendJson(const QVariantMap &relation, const QString &otherId);
    QString friendState(const QString &myId, const QString &otherId);
    void sendToUser(const QString &userId, const Json &frame);
    bool seedCatalogue(QString *error);
    void seedDemoPeople(const QString &firstId, const QString &secondId);

    // Voice volumes, game joining and feedback (routes_settings.cpp).
    HttpResponse voiceVolumes(Ctx &ctx, const QString &myId);
    HttpResponse activities(Ctx &ctx, const QStringList &seg);
    HttpResponse feedback(Ctx &ctx);
    HttpResponse moderationNotices(Ctx &ctx, const QStringList &seg);

    // Community records and the routes every member shares (communities.cpp).
    HttpResponse communityInfo(Ctx &ctx);
    HttpResponse joinCommunity(Ctx &ctx);
    HttpResponse channelList(Ctx &ctx);
    HttpResponse newInvite(Ctx &ctx);
    QString createCommunity(const QString &name, const QString &ownerId, bool isPublic, bool selfHosted);
    void addMember(const QString &communityId, const QString &userId);
    // Also tells the user's core sockets ("servers_changed").
    void addToServerList(const QString &userId, const QString &communityId);
    void serversChanged(const QString &userId);
    bool isMember(const QString &communityId, const QString &userId);
    QString createChannel(const QString &communityId, const QString &name, const QString &type);
    Json postMessage(const QString &channelId, const QString &authorId, const QString &content);
    QString createInvite(const QString &communityId, const QString &userId, std::optional<qint64> maxUses,
                         std::optional<qint64> expiresMs);
    std::optional<QVariantMap> validInvite(const QString &code);
    Json serverJson(const QVariantMap &community);
    Json userJson(const QVariantMap &user, bool self);
    Json messageJson(const QVariantMap &row);
    Json channelJson(const QVariantMap &row, bool hasAccess = true);

    // Channel messages, reactions, tips, polls and reports (routes_messages.cpp).
    HttpResponse messages(Ctx &ctx, const QString &communityId, const QStringList &seg, const QString &myId,
                          bool owner);
    HttpResponse reports(Ctx &ctx);
    Json reactionsJson(const QString &messageId);
    Json tippersJson(const QString &messageId);
    // The poll's record; the viewer's votes go to `myVotes` when given.
    Json pollJson(const QString &pollId, const QString &viewerId, Json *myVotes);
    void broadcastLater(const QString &scope, const Json &frame);
    // The channel chat's extras (routes_chat.cpp): the member's bits in a channel, message frames
    // naming their channel at the top, timeout frames and purges of a member's messages.
    std::optional<HttpResponse> chatRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                           const QString &myId);
    static Json messageFrame(const char *type, const Json &message);
    void announceTimeout(const QString &communityId, const QString &userId);
    void purgeMessagesOf(const QString &communityId, const QString &userId, qint64 sinceMs);
    // A frame of an authenticated socket; false when it is not one of these routes' frames.
    bool onMessagingFrame(Peer *peer, const Json &frame);
    // Read state, notification flags and voice presence (routes_readstate.cpp).
    std::optional<HttpResponse> readStateRoute(Ctx &ctx, const QString &communityId, const QString &myId,
                                               const QStringList &seg);
    void readStateFrame(Peer *peer, const Json &frame);
    void markChannelRead(const QString &communityId, const QString &channelId, const QString &userId,
                         const std::optional<QString> &messageId, const Peer *origin);
    void dropVoiceSeats(const Peer *peer);
    // Community services (routes_community.cpp): roles and permissions, members and their ETag,
    // moderation, settings, invites, bots, categories and channel overrides; central reorder and delete.
    // Bot slash commands (routes_bot_commands.cpp): GET /commands, PUT /bots/{id}/commands.
    std::optional<HttpResponse> botCommandRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                 const QString &myId);
    void ensureBotCommandTable();
    // Bot interactions (routes_interactions.cpp): POST /interactions, GET /interactions/{id}[/ephemeral].
    std::optional<HttpResponse> interactionRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                  const QString &myId);
    void ensureInteractionTables();
    Json interactionJson(const QVariantMap &row);
    // Group timeouts (routes_group_timeouts.cpp): POST and DELETE /timeouts/everyone and
    // /timeouts/roles/{id}, with a dry run that only counts.
    std::optional<HttpResponse> groupTimeoutRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                   const QString &myId);
    void ensureGroupTimeoutTable();
    std::optional<HttpResponse> communityRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                const QVariantMap &me, const QVariantMap &community);
    std::optional<HttpResponse> centralCommunityRoutes(Ctx &ctx, const QStringList &seg);
    bool isBanned(const QString &communityId, const QString &userId);
    qint64 memberPermissions(const QString &communityId, const QString &userId);
    qint64 highestRolePosition(const QString &communityId, const QString &userId);
    void ensureDefaultRole(const QString &communityId);
    Json roleJson(const QVariantMap &row);
    Json memberJson(const QString &communityId, const QVariantMap &row);
    Json memberListJson(const QString &communityId);

    // Encryption keys: identities, look-ups, devices, backup, opt-out (routes_keys.cpp).
    HttpResponse keysRoutes(Ctx &ctx, const QStringList &seg);
    void ensureKeyTables();
    Json identityKeyJson(const QVariantMap &row);
    bool m_encryptionOff = false;
    bool m_keyTablesReady = false;
    // Threads and voice moderation (routes_threads.cpp).
    std::optional<HttpResponse> threadRoutes(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> voiceModerationRoutes(Ctx &ctx, const QStringList &seg);
    Json pinnedThreadsJson(const QString &communityId, MemberAccess &access);
    Json threadJson(const QVariantMap &row);
    void ensureThreadTable();
    // Sends the channel's voice_presence_update to the community.
    void announceVoiceChannel(const QString &communityId, const QString &channelId);
    bool m_threadTableReady = false;
    // Direct-message conversations, their messages and wrapped keys (routes_dm_keys.cpp).
    HttpResponse dmRoutes(Ctx &ctx, const QStringList &seg);
    void ensureDmTables();
    bool m_dmTablesReady = false;
    // Conversations, messages, reactions, mutes, attachments and calls (routes_dm.cpp).
    HttpResponse dmConversationRoutes(Ctx &ctx, const QStringList &seg);
    HttpResponse dmCallRoutes(Ctx &ctx, const QVariantMap &conversation, const QStringList &rest);
    HttpResponse dmCallsList(Ctx &ctx);
    HttpResponse conversationMuteRoute(Ctx &ctx, const QStringList &seg);
    // An opaque attachment of a direct message; none when the upload is an ordinary picture.
    std::optional<HttpResponse> dmAttachmentUpload(Ctx &ctx, const QString &myId);
    bool onDmFrame(Peer *peer, const Json &frame);
    void ensureDmConversationTables();
    QStringList dmParticipants(const QVariantMap &conversation);
    bool dmFriends(const QString &a, const QString &b);
    QVariantMap dmMember(const QVariantMap &conversation, const QString &userId);
    Json dmReactionsJson(const QString &messageId);
    Json dmMessageJson(const QVariantMap &row);
    Json dmConversationJson(const QVariantMap &row, const QString &me);
    Json dmCallJson(const QVariantMap &call);
    void settleDmCall(const QVariantMap &conversation, const QString &callId);
    void sendToConversation(const QVariantMap &conversation, const Json &frame, const QString &except);
    bool m_dmConversationTablesReady = false;
    QHash<QString, QList<qint64>> m_dmSendTimes; // post times per user, for the burst limit
    // Stickers of a community (routes_stickers.cpp).
    std::optional<HttpResponse> stickerRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                              const QString &myId);
    Json stickerJson(const QVariantMap &row);
    bool m_stickerStorageDown = false;
    // Link previews of the fixture pages, signed pictures, GIF search and favourites, community
    // uploads (routes_media.cpp). The public routes answer before sign-in.
    std::optional<HttpResponse> mediaRoutes(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> publicCommunityMediaRoute(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> communityMediaRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                     const QString &myId);
    qint64 mediaBodyLimit(const QByteArray &method, const QByteArray &path) const; // 0: not a media route
    QByteArray unfurlKey();
    QString signPicture(const QString &apiBase, const QString &pictureUrl);
    std::optional<QByteArray> ownPicture(const QString &pictureUrl, QByteArray *type);
    HttpResponse signedPicture(Ctx &ctx);
    HttpResponse signPictures(Ctx &ctx, const QString &apiBase);
    Json unfurlAnswer(const QString &link, const QString &apiBase);
    std::optional<QByteArray> gifMedia(const QString &file);
    HttpResponse gifPage(Ctx &ctx, bool search);
    Json gifFavoritesJson(const QString &userId);
    HttpResponse gifFavorites(Ctx &ctx, const QString &myId);
    // Uploads by byte range, presigned upload addresses and their downloads, join-link previews by
    // server slug (routes_attachments.cpp).
    HttpResponse attachmentDownload(Ctx &ctx, const QString &uploadId);
    HttpResponse presignUpload(Ctx &ctx);
    HttpResponse presignedDownload(Ctx &ctx, const QString &uploadId);
    HttpResponse slugPreview(Ctx &ctx, const QString &slug);
    QByteArray m_unfurlKey; // the picture signing key, made at the first start

    // One access check for community, channel and user, and what follows a member's removal
    // (access.cpp).
    MemberAccess accessOf(const QString &communityId, const QString &userId);
    // Refuses (403 "timed_out" with "until" and "reason") while the member is timed out.
    void refuseTimedOut(const QString &communityId, const QString &userId);
    // Closes the member's sockets of the community (4003) after `farewell` when given, or with no
    // community every socket of the account (4001); they hear nothing more.
    void closeMemberSockets(const QString &communityId, const QString &userId, const Json &farewell = Json());
    // Sends a frame to the scope's sockets but `exceptUserId`'s; in a community only to those who
    // are members and may view the frame's channel at this moment.
    void relay(const QString &scope, const Json &frame, const QString &exceptUserId);

    // Websockets.
    void onWebSocket(QWebSocket *ws, bool tls);
    void onSocketFrame(Peer *peer, const QString &text);
    void sendFrameError(Peer *peer, const QByteArray &code);
    void broadcast(const QString &scope, const Json &frame);

    qint64 nowMs() const;
    // The listener's port of the last run ("port", "tls_port"); 0 when none is kept.
    quint16 rememberedPort(const char *key) const;
    void rememberPort(const char *key, quint16 port);
    bool loadSecrets(QString *error);
    void log(const QString &line) const;

    Options m_options;
    std::unique_ptr<Database> m_db;
    HttpServer *m_http = nullptr;
    HttpServer *m_https = nullptr;
    QByteArray m_jwtKey;
    crypto::Certificate m_tls;
    QString m_selfHostedId;
    QString m_claimToken;
    QStringList m_outbox;
    QHash<QString, qint64> m_lastMailMs;  // user id -> when the last confirmation mail went out
    QHash<QString, qint64> m_lastResetMs; // lower-cased address -> when a reset was last asked for
    RequestObserver m_requestObserver;
    struct Held
    {
        HttpRequest request;
        bool tls = false;
        std::function<void(HttpResponse)> answer;
    };
    HoldRule m_holdRule;
    QList<Held> m_held;
    qint64 m_handlingNs = 0;
    QList<Peer *> m_peers;
    // Voice seats: "<community>|<user>" -> {"channel_id", "peer" (the socket's address), "user"}.
    QHash<QString, Json> m_voiceSeats;

    // Custom emoji (routes_emoji.cpp).
    std::optional<HttpResponse> emojiRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                            const QString &myId);
    HttpResponse personalEmojis(Ctx &ctx, const QStringList &seg);
    Json emojiJson(const QVariantMap &row);
    Json createEmoji(Ctx &ctx, const QString &kind, const QString &scopeId, const QString &userId,
                     std::optional<int> limit);
    bool m_emojiStorage = true;
    int m_emojiLimit = 50;

    // Hosting (routes_hosting.cpp).
    HttpResponse hosting(Ctx &ctx, const QStringList &seg);
    // The API address a community is listed with and whether it is listed online.
    QString listedApiUrl(const QString &communityId) const;
    bool listedOnline(const QString &communityId) const;
    QHash<QString, std::optional<qint64>> m_suspended; // community id -> data kept until (ms)
    QHash<QString, QString> m_unreachableUrls;         // community id -> closed loopback address
    int m_memberLimit = 0;                             // members of one community; 0: no limit
};

} // namespace localsvc
