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
#include "options.h"
#include "recent_events.h"

class QWebSocket;

namespace localsvc {

class Core;
class MediaAuthority;
struct Ctx;
struct Peer;

class LocalService : public QObject
{
    Q_OBJECT
public:
    explicit LocalService(Options options, QObject *parent = nullptr);
    ~LocalService() override;

    bool start(QString *error);
    void stop();
    // Who may be in which media room (media_authority.h).
    MediaAuthority &mediaAuthority();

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
    QSslCertificate certificate() const;
    QString selfHostedId() const;
    // The one-time token that makes an account the self-hosted server's owner; empty once used or
    // after a restart (it is then read from its file in the data folder).
    QString claimToken() const;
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
    // Tests: the hosting state the community answers from now on (null: not hosted), and how
    // many Sparks checkouts were started.
    void setHostedStatus(const QString &communityId, const Json &status);
    int sparksCheckouts() const;
    // Links of the mails sent, oldest first.
    QStringList outbox() const;
    QString dataDir() const;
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
    // Handles the waiting ones as releaseHeld() does, then closes their connections instead of
    // answering: the work is done and its answer lost. The hold stays, so a client's resend waits
    // too; holdRequests({}) ends it.
    void dropHeld();

    // The route table as data (tests walk it): each row's scopes ("central", "self_hosted",
    // "community"), methods, path pattern ("*" matches one segment) and access by name ("public",
    // "signed_in", "account", "member", "present", "body_token").
    struct RouteInfo
    {
        QStringList scopes;
        QList<QByteArray> methods;
        QString pattern;
        QString access;
    };
    static QList<RouteInfo> routeTable();
    // Tests: while on, every write is rolled back once answered (its answer is still given).
    void rollBackWrites(bool on);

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
    // The community's kitten: an egg for a community without one, its lively days, hatching it
    // into a kitten of a coat ("ginger", "cream", "snow", "grey", "void"; false when there is no
    // egg or the coat is unknown), and its food. Each tells the community's sockets.
    void givePetEgg(const QString &communityId);
    void setEggDays(const QString &communityId, qint64 days);
    bool hatchPet(const QString &communityId, const QString &coat = QStringLiteral("ginger"));
    void setPetFood(const QString &communityId, qint64 food);
    void setPetPlace(const QString &communityId, const QString &kind, const QString &channelId);
    // The account's Sparks balance and the server wallet's, set outright (tests); whether the
    // community's pet lets visitors in; every visit of or to the community's pet ends.
    void setSparks(const QString &userId, qint64 balance);
    void setServerWallet(const QString &communityId, qint64 balance);
    void setPetVisitsOpen(const QString &communityId, bool open);
    void endPetVisits(const QString &communityId);
    // The pet's games (tests): closes a would-you-rather question; the number a channel's open
    // guess game waits for.
    void closePetRather(const QString &messageId);
    // Closes the kitten's name vote: it takes the leading name (false without an open vote).
    bool closeNameVote(const QString &communityId);
    std::optional<qint64> petGuessAnswer(const QString &channelId) const;
    // Every keys route answers 503 while encryption is switched off (routes_keys.cpp).
    void setEncryptionAvailable(bool available);
    // Leaves a moderation notice for `userId` ("action", "facts", "reason", "ground",
    // "contact_email", "automated" from `notice`; tests and demo data); answers its id, or an empty
    // text for an unknown account or a notice without facts.
    QString addModerationNotice(const QString &userId, const Json &notice);
    // The reports stored against one target (tests), oldest first: "reporter_id", "target_type",
    // "target_id", "reason" of each.
    QList<Json> storedReports(const QString &targetType, const QString &targetId) const;
    // Bytes that may be uploaded in any 24 hours by one account, and by all guests of one network.
    void setUploadQuota(qint64 perAccountBytes, qint64 perGuestNetworkBytes);
    // Adds `count` messages to a channel at once (text, markup, image placeholders, replies),
    // 30 s apart and ending now, written in turn by `authorIds` (benchmarks); answers how many.
    int seedMessages(const QString &channelId, const QStringList &authorIds, int count);
    // Adds `count` accepted one-to-one conversations of `userId` with new people, each with one
    // message from the other person, a minute apart in scattered order (benchmarks); answers how
    // many (0 for an unknown account).
    int seedConversations(const QString &userId, int count);
    // Adds `count` entries to a community's audit log at once, written by `actorId`, a second apart
    // and ending now (benchmarks); answers how many (0 for an unknown community).
    int seedAuditEntries(const QString &communityId, const QString &actorId, int count);
    // Server limits (routes_quota.cpp): joins into a community that already has `limit` members are
    // refused (tests); 0, the default, lifts the limit.
    void setMemberLimit(int limit);
    // Bots one account may own (5 unless set).
    void setBotLimit(int limit);
    // The service bans a community from the public listing (it is no longer public), with an
    // optional reason the owner is shown.
    void banFromPublicListing(const QString &communityId, const QString &reason);
    // Makes the account of `email` service staff ("/admin/..."); false when there is none.
    bool makeStaff(const QString &email);
    // What only the service grants a listing: the official mark, the Brazle perk, a member cap
    // (none or below 1: no cap of its own).
    void setListingPerks(const QString &communityId, bool official, bool brazled, std::optional<qint64> memberCap);
    // The server wallet's Sparks and the fortress styles its clan has won.
    void setClanTreasury(const QString &communityId, qint64 walletBalance, const QStringList &unlockedStyles);
    // The payment of a checkout URL this service answered came through: its Sparks are credited
    // once and the buyer hears "sparks_credited". False for an unknown or already credited one.
    bool completeCheckout(const QString &url);
    // Sparks granted to an account with a note; it hears "sparks_granted".
    void grantSparks(const QString &userId, qint64 amount, const QString &note);
    qint64 sparksBalance(const QString &userId) const;
    // Sends `frame` again to the account's core sockets, as a server does that delivers an event
    // twice (after a reconnect); tests.
    void resendToUser(const QString &userId, const Json &frame);
    // A catalogue item granted to an account ("reward_granted" tells it); false for an unknown
    // item, a perk or one it owns already. `source` says how it was earned ("grant" when empty).
    bool grantReward(const QString &userId, const QString &itemId, const QString &source = {});
    // The account's forge purchases are refused (403 "SHOP_BLOCKED") until allowed again.
    void blockShop(const QString &userId, bool blocked = true);
    // The shared world game's round ends: each player gets a result ("quorin_world_result").
    void endQuorinWorldRound();

private:
    // Dispatch (router.cpp): every route is a row of one table; the most specific row for the
    // method and path wins, and its access is checked before its handler runs.
    struct Route;
    static const QList<Route> &routes();
    const Route *findRoute(unsigned scope, const Ctx &ctx, const QStringList &seg, bool *otherMethod);
    // The one check of the route's access: the caller's token (setting the request's caller) and
    // membership of the route's community.
    void admit(Ctx &ctx, const Route &route);
    HttpResponse handle(const HttpRequest &req, bool tls);
    HttpResponse route(Ctx &ctx);
    qint64 bodyLimit(const QByteArray &method, const QByteArray &path) const;

    // Websockets.
    void onWebSocket(QWebSocket *ws, bool tls);
    void onSocketFrame(Peer *peer, const QString &text);
    std::optional<HttpResponse> checkHead(const HttpRequest &head, qint64 length, bool tls);
    bool admitTyping(Peer *peer, const Json &frame);
    // Voice frames ("voice_*") of an account in one scope, a few a second; the rest is dropped
    // before any look-up and counts towards closing the socket, as typing frames do.
    bool admitVoice(Peer *peer);
    // Counts a dropped frame of the socket and closes it once it keeps flooding.
    void countDropped(Peer *peer);
    void sendFrameError(Peer *peer, const QByteArray &code);

    // The listener's port of the last run ("port", "tls_port"); 0 when none is kept.
    quint16 rememberedPort(const char *key) const;
    void rememberPort(const char *key, quint16 port);

    std::unique_ptr<Core> m_core;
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
    // Typing frames let through per account, by channel or conversation and in all: a flooder
    // gains nothing by opening new sockets.
    RecentEvents m_typingEach;
    RecentEvents m_typingAll;
    RecentEvents m_voiceFrames; // per "<account>|<scope>"
};

} // namespace localsvc
