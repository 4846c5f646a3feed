#pragma once
// The user's community servers: the list on the central service (load, reorder, leave, delete),
// the look-up of one server, creating one, a server's settings and public profile, and discovery.
// Joins and invites are InviteService's, the member list MemberService's, bots and commands
// BotService's. One per session context (SessionContext::servers()). Every operation answers its
// fallback instead of raising unless its comment says otherwise.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/api_client.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/discovery_facets.h"
#include "core/models/server.h"
#include "core/models/welcome_overlay.h"

struct CommunityTarget;
class ApiClients;
class AppModeState;
class TokenManager;

// The outcome of looking up one server: found, gone (404) or failed (no verdict).
struct ServerFetch
{
    std::optional<Server> server;
    bool gone = false;
    bool failed = false;

    static ServerFetch found(Server s) { return ServerFetch{std::move(s), false, false}; }
    static ServerFetch goneResult() { return ServerFetch{std::nullopt, true, false}; }
    static ServerFetch failedResult() { return ServerFetch{std::nullopt, false, true}; }
};

// The user's free hosted servers: how many exist, how many may, and whether one more may be made.
struct FreeTierQuota
{
    int used = 0;
    int max = 0;
    bool canCreate = false;

    // The object under "free" of "/me/server-quota"; tolerant of missing and mistyped keys.
    static FreeTierQuota fromJson(const Json &free);
    bool operator==(const FreeTierQuota &) const = default;
};

// The keys of a community server's settings to change; only the given ones are sent.
struct ServerSettingsPatch
{
    std::optional<QString> serverName;
    std::optional<QString> serverIconUrl;
    std::optional<QString> registrationMode;
    std::optional<bool> pushNotificationsEnabled;
    std::optional<bool> pushContentEnabled;
    std::optional<bool> pushSenderNameEnabled;
    std::optional<bool> showVoiceActivity;
    std::optional<bool> allowExternalEmojis;
    std::optional<bool> allowPersonalEmojis;
    std::optional<bool> allowGuestJoin;
    std::optional<qint64> guestAutokickDays;
    std::optional<qint64> spamMaxMessagesPerMinute;
    std::optional<qint64> spamTimeoutSeconds;
    std::optional<bool> welcomeEnabled;
    std::optional<QString> welcomeChannelId;
    std::optional<QString> welcomeMessage;
    std::optional<QStringList> welcomeImageUrls;
    std::optional<QString> welcomeMode;
    std::optional<QList<QPair<QString, WelcomeOverlay>>> welcomeImageOverlays; // image URL, overlay

    // The patch body in the settings' key order; an empty object when nothing is given.
    Json toJson() const;
};

// A change of a server's public profile on the central service. "name", "description", "tags"
// and "category" are always sent (null when none); the others only when given.
struct ServerProfilePatch
{
    QString name;
    std::optional<QString> description;
    std::optional<QString> iconUrl;
    std::optional<QString> bannerUrl;
    std::optional<bool> isPublic;
    std::optional<QStringList> tags;
    std::optional<QString> category;
    std::optional<bool> searchIndexing;
    std::optional<QString> nameColor;
    std::optional<double> bannerPosition;

    Json toJson() const;
};

struct DiscoverQuery
{
    QString query;
    QString category;
    QStringList tags;
    QString sort = QStringLiteral("relevant");
    bool onlineOnly = true;
    bool officialOnly = false;
    int limit = 24;
    int offset = 0;
};
// The query of "/servers/discover", in its fixed key order.
ApiClient::QueryParams discoverQueryParams(const DiscoverQuery &query);

struct DiscoverPage
{
    QList<Server> servers;
    qint64 total = 0;
    // Set when the page could not be loaded (then no servers and total 0).
    std::optional<RequestFailure> failure;
};

// The self-hosted servers saved on this device, as the server list sees them in offgrid mode.
// Empty until the bookmark store installs its own (setOffgridServers).
class OffgridServers
{
public:
    virtual ~OffgridServers() = default;
    virtual QCoro::Task<QList<Server>> servers() = 0;
    virtual QCoro::Task<std::optional<Server>> byServerId(QString serverId) = 0;
    // The owner id of the bookmark of that URL; none without a bookmark or with an empty owner.
    virtual QCoro::Task<std::optional<QString>> ownerForUrl(QString url) = 0;
    // Removes the bookmark of that URL and purges what is stored for that server.
    virtual QCoro::Task<> forgetByUrl(QString url) = 0;
};

class ServerService
{
public:
    // The server list parse failed (an entry's "server" is not an object).
    static QList<Server> parseServerList(const Json &reply);
    // "pending-" and ".local" both in the URL: a hosted server with no reachable API yet.
    static bool isPendingUrl(const QString &url);

    ServerService(ApiClients &api, const AppModeState &mode, TokenManager &tokens);
    ~ServerService();
    ServerService(const ServerService &) = delete;
    ServerService &operator=(const ServerService &) = delete;

    void setOffgridServers(std::shared_ptr<OffgridServers> servers);
    std::shared_ptr<OffgridServers> offgridServers() const;
    // The time limit of one server look-up; none: the client's own (tests shorten it).
    void setLookupTimeout(std::optional<std::chrono::milliseconds> timeout);

    // ---- the list
    // The saved servers in offgrid mode, else the central list; failed (with no servers) when
    // the central service did not answer it.
    QCoro::Task<ListLoad<Server>> loadServers();
    // The list as the central service now holds it; an empty list at once for no ids; none on failure.
    QCoro::Task<std::optional<QList<Server>>> reorderServers(QStringList serverIds);
    QCoro::Task<ServerFetch> getServerResult(QString serverId);
    QCoro::Task<std::optional<Server>> getServer(QString serverId);
    // True when the central list dropped the server and the membership was removed (or needed no removal).
    QCoro::Task<bool> leaveServer(QString serverId);
    // True when the central service deleted the server; the membership is removed afterwards.
    QCoro::Task<bool> deleteServer(QString serverId);
    QCoro::Task<> forgetOffgridServerByUrl(QString url);
    // Owner ids of the servers of the last parsed list.
    const QHash<QString, QString> &ownersFromList() const;

    // ---- creating
    // {"server", "token", "owner_user_id", "api_url"}; raises on failure.
    QCoro::Task<Json> createServer(QString name, bool isPublic);
    // {"server", "api_url"}; raises on failure.
    QCoro::Task<Json> createFreeTierServer(QString name, std::optional<bool> isPublic = std::nullopt);
    // The central service's count of the user's free hosted servers; none when it did not answer one.
    QCoro::Task<std::optional<FreeTierQuota>> loadFreeTierQuota();

    // ---- settings, profile, discovery
    // The settings of the server `target` names.
    QCoro::Task<std::optional<Json>> getServerSettings(const CommunityTarget &target);
    // True without a request for an empty patch.
    QCoro::Task<bool> updateServerSettings(const CommunityTarget &target, ServerSettingsPatch patch);
    QCoro::Task<std::optional<Server>> updateServer(QString serverId, ServerProfilePatch patch);
    // Raise the request's failure.
    QCoro::Task<Server> updateSlugStrict(QString serverId, QString slug);
    QCoro::Task<Server> setClanTag(QString serverId, QString clanTag);
    QCoro::Task<DiscoverPage> discoverServers(DiscoverQuery query = {});
    QCoro::Task<DiscoveryFacets> fetchDiscoveryFacets();
    QCoro::Task<QList<Server>> fetchTrendingServers();
    QCoro::Task<std::optional<Json>> fetchServerModeration(QString serverId);

    struct State;

private:
    // DELETE "/members/me" on the server's own API (skipped for placeholder or unknown URLs).
    QCoro::Task<bool> deleteCommunityMembership(QString serverId, std::optional<QString> knownApiUrl);
    QCoro::Task<> forgetOffgridServerByUrlOf(QString serverId);

    ApiClients &m_api;
    const AppModeState &m_mode;
    TokenManager &m_tokens;
    std::shared_ptr<State> m_state;
};
