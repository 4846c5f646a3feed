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

class QWebSocket;

namespace localsvc {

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
    QSslCertificate certificate() const { return m_tls.certificate; }
    QString selfHostedId() const { return m_selfHostedId; }
    // The one-time token that makes an account the self-hosted server's owner; empty once used or
    // after a restart (it is then read from its file in the data folder).
    QString claimToken() const { return m_claimToken; }
    // Links of the mails sent, oldest first.
    QStringList outbox() const { return m_outbox; }
    QString dataDir() const { return m_options.memory ? QString() : m_options.dataDir; }
    int connectedSockets() const;

    // Seeds two accounts, a community with channels, messages and an invite code (once per data
    // folder); answers the lines that tell how to sign in.
    QStringList seedDemo();
    // Makes `userId`'s current game joinable by others through a new join id on the given platform
    // with its launch parameters (demo data and tests); answers the join id.
    QString startJoinableActivity(const QString &userId, const QString &activityName, const QString &platform,
                                  const Json &params);

private:
    struct Ctx;
    struct Peer;

    HttpResponse handle(const HttpRequest &req, bool tls);
    HttpResponse route(Ctx &ctx);
    HttpResponse routeCentral(Ctx &ctx);
    HttpResponse routeSelfHosted(Ctx &ctx);
    HttpResponse routeCommunity(Ctx &ctx, const QString &communityId, const QStringList &seg);
    qint64 bodyLimit(const QByteArray &method, const QByteArray &path) const;

    // Accounts and sessions.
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
    Json issueTokens(const QString &userId);
    QVariantMap authenticate(Ctx &ctx, const QString &realm);
    std::optional<QVariantMap> userForToken(const QString &token, const QString &realm, QByteArray *code);
    void sendMail(const QString &userId, const QString &email, const QString &purpose);

    // Central records.
    HttpResponse profiles(Ctx &ctx, const QStringList &seg);
    HttpResponse settings(Ctx &ctx, const QStringList &seg);
    HttpResponse uploads(Ctx &ctx, const QStringList &seg);
    HttpResponse myServers(Ctx &ctx, const QStringList &seg);
    HttpResponse servers(Ctx &ctx, const QStringList &seg);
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

    // Community records.
    QString createCommunity(const QString &name, const QString &ownerId, bool isPublic, bool selfHosted);
    void addMember(const QString &communityId, const QString &userId);
    void addToServerList(const QString &userId, const QString &communityId);
    bool isMember(const QString &communityId, const QString &userId);
    QString createChannel(const QString &communityId, const QString &name, const QString &type);
    Json postMessage(const QString &channelId, const QString &authorId, const QString &content);
    QString createInvite(const QString &communityId, const QString &userId, std::optional<qint64> maxUses,
                         std::optional<qint64> expiresMs);
    std::optional<QVariantMap> validInvite(const QString &code);
    Json serverJson(const QVariantMap &community);
    Json userJson(const QVariantMap &user, bool self);
    Json messageJson(const QVariantMap &row);
    Json channelJson(const QVariantMap &row);

    // Community services (routes_community.cpp): roles and permissions, members and their ETag,
    // moderation, settings, invites, bots, categories and channel overrides; central reorder and delete.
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
    void broadcastLater(const QString &scope, const Json &frame);

    // Websockets.
    void onWebSocket(QWebSocket *ws, bool tls);
    void onSocketFrame(Peer *peer, const QString &text);
    void broadcast(const QString &scope, const Json &frame);

    qint64 nowMs() const;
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
    QHash<QString, qint64> m_lastMailMs; // user id -> when the last confirmation mail went out
    QList<Peer *> m_peers;
};

} // namespace localsvc
