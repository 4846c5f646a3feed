#pragma once
// The pet's one road to the network. Every call names the server it is about (the central
// service's id of the community server): its community REST client comes from the API URL the
// server list gave (rememberApiUrl), else from one central look-up shared by every caller that
// asks while it runs. Ids go into paths as one percent-encoded segment each. One per session
// context, inside PetStates.
//
// Failures reach the caller as ApiException / NetworkException, except where a call says
// otherwise; an unknown server fails with PetUnknownServer.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/pets/pet_games.h"
#include "core/pets/pet_records.h"
#include "core/models/channel.h"
#include "core/pets/pet_reports.h"

class ApiClient;
class ApiClients;
class MessageActions;
struct ReportReceipt;
class VoicePresenceService;
class WsClient;

// No community address is known for the server, and the central service gave none.
class PetUnknownServer : public std::runtime_error
{
public:
    explicit PetUnknownServer(const QString &serverId);
};

// Feeding from the server's wallet was refused while the server is hosted on trial (409 "hosting").
class PetHostingRefused : public std::runtime_error
{
public:
    PetHostingRefused(std::optional<qint64> daysLeft, std::optional<qint64> sparksLeft);
    std::optional<qint64> daysLeft;
    std::optional<qint64> sparksLeft;
};

// The member's Sparks do not pay for the pack (402).
class PetNotEnoughSparks : public std::runtime_error
{
public:
    PetNotEnoughSparks();
};

// A fresh key for one feeding (a version-4 UUID from the secure generator); both servers of
// one feeding get the same key.
QString newPetRequestId();

class PetService : public QObject
{
    Q_OBJECT
public:
    PetService(ApiClients &api, VoicePresenceService *voicePresence, QObject *parent = nullptr);
    ~PetService() override;

    // Keeps a non-empty address; a new or changed one bumps addresses().
    void rememberApiUrl(const QString &serverId, const QString &url);
    std::optional<QString> apiUrlOf(const QString &serverId) const;
    reactive::ValueNotifier<qint64> &addresses() { return m_addresses; }

    // GET "/pet" ("tz" only when given); a 404 is the empty view. With `withCore` and a pet or an
    // egg, the central part is added (addCore).
    QCoro::Task<PetView> load(QString serverId, QString tz = {}, bool withCore = true);
    // Central GET "/servers/{id}/pet" merged in; a failure is logged and leaves the view as given.
    QCoro::Task<PetView> addCore(QString serverId, PetView view);
    QCoro::Task<PetPetResult> pet(QString serverId);
    // POST "/pet/trick" {"trick"}.
    QCoro::Task<> trick(QString serverId, QString trickId);
    // POST "/pet/visitor-trick" {"visit_id", "trick"}: a trick of a pet visiting that server.
    QCoro::Task<> visitorTrick(QString serverId, QString visitId, QString trickId);
    QCoro::Task<> setCoat(QString serverId, QString coat);
    QCoro::Task<> setPersonality(QString serverId, QString text);
    QCoro::Task<PetSettings> saveSettings(QString serverId, PetSettings settings, bool withTz);
    // POST "/pet/summon"; the answer's place, else the one asked for.
    QCoro::Task<PetPlace> summon(QString serverId, PetPlace place);
    QCoro::Task<QList<VisitHost>> visitHosts(QString serverId);
    // POST "/pet/feed-server" from the server's wallet: the pet's food after it.
    QCoro::Task<qint64> feedServer(QString serverId, QString pack, QString requestId);
    // The member pays centrally ("/servers/{id}/pet/feed"), then the community is told
    // ("/pet/fed", the same key; a 409 "already posted" is done): the newest food count.
    QCoro::Task<qint64> feedMine(QString serverId, QString pack, QString requestId);
    QCoro::Task<PetVisit> answerVisit(QString serverId, QString visitId, bool accept);
    // Summoning and visits (pet_visits.cpp).
    // POST "/pet/visits" {"host_server_id"}: the new visit.
    QCoro::Task<PetVisit> askVisit(QString serverId, QString hostServerId);
    // GET "/voice/presence": the people in each voice channel (empty on any failure, logged).
    QCoro::Task<QHash<QString, int>> voiceCounts(QString serverId);
    // GET "/channels/{id}/my-permissions": the bits, none on any failure (logged).
    QCoro::Task<std::optional<qint64>> channelPermissions(QString serverId, QString channelId);
    // GET "/channels": the server's channel list, in its order.
    QCoro::Task<QList<Channel>> channels(QString serverId);
    // The channels the member may call the pet to, in the server's order: the candidates of the
    // channel list, their permissions all asked at once (petSummonPlaces). A failed channel list
    // fails.
    QCoro::Task<QList<Channel>> summonPlaces(QString serverId);
    // The games (pet_games.cpp); a 404 (the game is over) fails with PetGameOver.
    // POST "/pet/rather" {"message_id", "option"}: the counts with the member's vote.
    QCoro::Task<PetRatherVotes> rather(QString serverId, QString messageId, int option);
    // GET "/pet/rather/{message}".
    QCoro::Task<PetRatherVotes> ratherCounts(QString serverId, QString messageId);
    // POST "/pet/guess" {"number", "channel_id"}: the pet's answer (none for one it does not name).
    QCoro::Task<std::optional<PetGuessResult>> guess(QString serverId, qint64 number, QString channelId);
    // The central name vote: POST "/servers/{id}/pet/name-vote" {"name"} (a 409: it has closed).
    QCoro::Task<> vote(QString serverId, QString name);
    // Reports (pet_reports.cpp). A report goes to the community ("/pet/reports"), then to the
    // central service as a "pet_message" report. A 404 or 429 there, or no way to reach it, fails
    // at once; any other community refusal fails after the central report went out. A 409 on
    // either side is a report made already (done).
    QCoro::Task<ReportReceipt> report(MessageActions &central, QString messageId, QString serverId,
                                      PetReportReason reason, QString channelId, QString excerpt);
    // GET "/pet/reports" ("state" all or open).
    QCoro::Task<PetReportsPage> reports(QString serverId, bool all = false);
    QCoro::Task<> dismissReport(QString serverId, QString reportId);
    QCoro::Task<> deleteReported(QString serverId, QString reportId);

    // The socket that carries the server's events: the voice room's when it serves that
    // address, else the community socket when it does; none without a known address.
    std::shared_ptr<WsClient> wsOf(const QString &serverId) const;
    // Fires when the community socket, the voice room's socket or the address table changes.
    reactive::SyncBroadcast<int> &socketChanges() { return m_socketChanges; }

    // The community client of the server (remembered address, else the central look-up).
    QCoro::Task<std::shared_ptr<ApiClient>> community(QString serverId);

private:
    QCoro::Task<std::optional<QString>> coreApiUrl(QString serverId);
    QCoro::Task<std::optional<QString>> lookUp(QString serverId);

    ApiClients &m_api;
    VoicePresenceService *m_voicePresence;
    QHash<QString, QString> m_apiUrls;
    QHash<QString, async::SharedTask<std::optional<QString>>> m_inflight;
    reactive::ValueNotifier<qint64> m_addresses{0};
    reactive::SyncBroadcast<int> m_socketChanges;
};
