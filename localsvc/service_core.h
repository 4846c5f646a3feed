#pragma once
// What every handler area of the local service shares: the options and the database, the clock
// and the log, the service's own addresses, the sockets and the frames sent to them, and the one
// access check of community, channel and user. The areas reach each other through it; it owns
// them. Everything runs on the thread that owns the service.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "access.h"
#include "http_server.h"
#include "options.h"

namespace localsvc {

class Database;
struct Ctx;
struct Peer;
class AccountsArea;
class CentralArea;
class CommunityArea;
class MessagesArea;
class DmArea;
class KeysArea;
class MediaArea;
class PeopleArea;
class PetArea;
class MediaAuthority;

class Core : public QObject
{
public:
    explicit Core(Options options);
    ~Core() override;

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

    // Runs a handler's body, in a transaction when asked (rolled back on a refusal), and answers
    // its refusals and failures.
    HttpResponse guarded(bool transaction, const std::function<HttpResponse()> &body);
    // Tests: every transaction is rolled back once its answer is made, so a walk over every route
    // leaves the data as it found it.
    bool rollBackWrites = false;
    qint64 nowMs() const;
    void log(const QString &line) const;

    // Roles and members (community_roles.cpp): a member's bits (the owner's are all), the highest
    // role, the default role, and their records.
    bool isBanned(const QString &communityId, const QString &userId);
    qint64 memberPermissions(const QString &communityId, const QString &userId);
    qint64 highestRolePosition(const QString &communityId, const QString &userId);
    void ensureDefaultRole(const QString &communityId);
    Json roleJson(const QVariantMap &row);
    Json memberJson(const QString &communityId, const QVariantMap &row);
    Json memberListJson(const QString &communityId);
    // One access check for community, channel and user, and what follows a member's removal
    // (access.cpp).
    MemberAccess accessOf(const QString &communityId, const QString &userId);
    // Refuses (403 "timed_out" with "until" and "reason") while the member is timed out.
    void refuseTimedOut(const QString &communityId, const QString &userId);
    bool isTimedOut(const QString &communityId, const QString &userId);
    // Closes the member's sockets of the community (4003) after `farewell` when given, or with no
    // community every socket of the account (4001); they hear nothing more.
    void closeMemberSockets(const QString &communityId, const QString &userId, const Json &farewell = Json());
    // Sends a frame to the scope's sockets but `exceptUserId`'s; in a community only to those who
    // are members and may view the frame's channel at this moment.
    void relay(const QString &scope, const Json &frame, const QString &exceptUserId);
    void broadcast(const QString &scope, const Json &frame);
    // Sent once the request's transaction is written.
    void broadcastLater(const QString &scope, const Json &frame);
    // Tells every community `userId` belongs to that its presence changed ("presence_update", or
    // "bot_presence" where it is a bot), once the request's transaction is written.
    void presenceChanged(const QString &userId);
    // To every core socket of the account, once the request's transaction is written.
    void sendToUser(const QString &userId, const Json &frame);
    // The same to the account's sockets of one scope (a community id, or "core").
    void sendToUserIn(const QString &scope, const QString &userId, const Json &frame);

    Options options;
    // Open between start() and stop().
    std::unique_ptr<Database> db;
    HttpServer *http = nullptr;
    HttpServer *https = nullptr;
    QString selfHostedId; // the self-hosted server's community
    QList<Peer *> peers;  // the open websockets

    // The handler areas, made with the core and kept as long as it lives.
    std::unique_ptr<AccountsArea> accounts;
    std::unique_ptr<CentralArea> central;
    std::unique_ptr<CommunityArea> community;
    std::unique_ptr<MessagesArea> messages;
    std::unique_ptr<DmArea> dm;
    std::unique_ptr<KeysArea> keys;
    std::unique_ptr<MediaArea> media;
    std::unique_ptr<PeopleArea> people;
    std::unique_ptr<PetArea> pets;                  // pet_area.h
    std::unique_ptr<MediaAuthority> mediaAuthority; // media_authority.h
};

} // namespace localsvc
