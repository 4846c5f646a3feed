#pragma once
// The client of the import bridge, the web service beside the central service that links a
// community server with a Discord guild: availability, link status, linking through the browser,
// channel pairs, history copies, the guild's structure and the staff switches.
//
// It has its own HTTP client. Every request but "/info" carries the signed-in user's access token
// (never logged). No operation throws: a failure, a refusal or a reply of the wrong shape gives
// nullopt or false and the caller shows its own message.
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/services/discord_bridge/discord_import.h"
#include "core/services/discord_bridge/discord_structure.h"

class QNetworkAccessManager;
class SessionContext;

namespace discord {

// The origin a link-start page must be on; any other link is never opened.
inline constexpr auto kDiscordOrigin = "https://discord.com";

// The bridge's base URL: `configured` ("DISCORD_BRIDGE_URL") with one trailing "/" removed, which
// must be https (http only for a loopback host); without it the bridge beside the central service
// when `coreUrl`'s host is one of the built-in domains or under one. "" means no bridge.
QString bridgeBaseUrlFrom(const QString &configured, const QString &coreUrl);
// The same from the environment file, read anew on each call.
QString bridgeBaseUrl();
// Whether a link-start URL may be opened: it starts with kDiscordOrigin followed by "/".
bool isDiscordPageUrl(const QString &url);

// What connect() came to; exactly one field is set.
struct ConnectOutcome
{
    std::optional<QString> error;     // a translation key
    std::optional<QString> url;       // the authorisation page that was opened
    std::optional<QString> guildName; // the server was linked already
};

struct StaffState
{
    std::optional<bool> userBlocked;
    std::optional<bool> serverPaused;
};

struct BridgeHooks
{
    // A valid access token of the session, or nullopt when nobody is signed in.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // Server id -> slug of the user's servers; an empty map when they cannot be read.
    std::function<QCoro::Task<QHash<QString, QString>>()> loadSlugs;
    // Installs the bridge's bot on a server; nullopt when installed, else the refusal's
    // translation key.
    std::function<QCoro::Task<std::optional<QString>>(QString apiUrl, QString botId, std::optional<qint64> permissions)>
        installBot;
    // Opens a URL in the external browser; true when it opened.
    std::function<QCoro::Task<bool>(QUrl)> openUrl;
    // The base URL, asked on every use (bridgeBaseUrl when empty).
    std::function<QString()> baseUrl;

    // The hooks of a session: its token manager, its server list, its community clients and the
    // process's link launcher.
    static BridgeHooks forSession(SessionContext &session);
};

class DiscordBridgeService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInfoTimeout{8000};
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};
    static constexpr std::chrono::milliseconds kStartTimeout{30000};
    static constexpr std::chrono::milliseconds kStructureTimeout{30000};
    static constexpr std::chrono::milliseconds kPairTimeout{60000};

    explicit DiscordBridgeService(BridgeHooks hooks, QObject *parent = nullptr);
    ~DiscordBridgeService() override;

    QString baseUrl() const;
    QCoro::Task<bool> available();
    // One request shared by concurrent callers; kept once it succeeded, asked again after a failure.
    QCoro::Task<std::optional<BridgeInfo>> info();
    QCoro::Task<std::optional<LinkStatus>> status(QString serverId);
    QCoro::Task<ConnectOutcome> connect(QString apiUrl, QString serverId, std::optional<QString> channelId = {});
    QCoro::Task<bool> openDiscord(QUrl url);
    QCoro::Task<bool> disconnect(QString serverId);
    // The reply as a whole; confirmedDiscordIds() reads which pairs the bridge made.
    QCoro::Task<std::optional<Json>> pair(QString serverId, QList<ChannelPair> pairs, bool announce = false);
    QCoro::Task<bool> unpair(QString serverId, QString channelId);
    QCoro::Task<bool> importHistory(QString serverId, QStringList discordChannelIds);
    // The raw structure reply; Structure::read() parses it.
    QCoro::Task<std::optional<Json>> structure(QString serverId);

    QCoro::Task<std::optional<StaffState>> staffState(std::optional<QString> userId, std::optional<QString> serverId);
    QCoro::Task<std::optional<bool>> setUserBlocked(QString userId, bool blocked, QString reason);
    QCoro::Task<std::optional<bool>> setServerPaused(QString serverId, bool paused, QString reason);

    // The "discord" values of a pairing reply's "linked" list (elements that are not objects, or
    // lack a text "discord", are left out).
    static QStringList confirmedDiscordIds(const std::optional<Json> &pairReply);

private:
    using Query = QList<QPair<QString, QString>>;
    enum class Verb { get, post };
    QCoro::Task<std::optional<Json>> call(Verb method, QString path, std::optional<Json> body, Query query,
                                          std::chrono::milliseconds timeout);
    QCoro::Task<std::optional<bool>> setFlag(QString path, Json body, std::string key);
    QCoro::Task<QString> slugOf(QString serverId);
    QCoro::Task<std::optional<BridgeInfo>> fetchInfo();

    BridgeHooks m_hooks;
    QNetworkAccessManager *m_http;
    std::optional<BridgeInfo> m_info;
    async::SharedTask<std::optional<BridgeInfo>> m_infoRequest;
    QHash<QString, QString> m_slugs;
};

} // namespace discord
