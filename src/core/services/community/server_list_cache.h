#pragma once
// The last server list of the signed-in user, kept in the device settings' blob file
// "server_list_cache" so the server rail can be drawn before the central service answers. The
// copy belongs to one user id, holds at most kMaxServers servers, is not rewritten when unchanged,
// and is removed whenever the session stops being signed in. One per application context
// (AppContext::serverListCache()).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/models/server.h"

class FileDeviceSettingsBlobs;
class QObject;
class ServerService;
class TokenManager;

struct ServerListLoad
{
    QList<Server> servers;
    // Set when the network load failed; the servers are then the cached or fallback list.
    std::optional<RequestFailure> failure;

    bool failed() const { return failure.has_value(); }
};

class ServerListCache
{
public:
    static constexpr auto kBlobKey = "server_list_cache";
    static constexpr int kVersion = 1;
    static constexpr int kMaxServers = 200;

    ServerListCache(std::shared_ptr<FileDeviceSettingsBlobs> blobs, TokenManager &tokens);
    ~ServerListCache();
    ServerListCache(const ServerListCache &) = delete;
    ServerListCache &operator=(const ServerListCache &) = delete;

    // The blob text for a list (its first kMaxServers servers).
    static QString encode(const QString &uid, const QList<Server> &servers);
    // The servers of a blob text when it is of this version and of `uid`, else none; throws on
    // text that is not JSON.
    static std::optional<QList<Server>> decode(const QString &text, const QString &uid);

    // Writes the list for `uid` unless another user is signed in now or the text is unchanged.
    QCoro::Task<> save(QString uid, QList<Server> servers);
    // The cached list of `uid`; none without a usable blob of that user.
    QCoro::Task<std::optional<QList<Server>>> load(QString uid);
    QCoro::Task<> clear();

    struct State;

private:
    void ensureAuthListener();

    std::shared_ptr<State> m_state;
    TokenManager &m_tokens;
};

// The server list for the home shell: the network load, with the cached list of `uid` handed to
// `onCached` when it is ready first; a fresh list is saved for `uid`. Without `uid` nothing is
// read or written. The cache belongs to `cacheOwner` (the application context): nothing of it is
// touched once that is gone.
QCoro::Task<ServerListLoad> loadServerList(ServerService &servers, ServerListCache &cache, QObject &cacheOwner,
                                           std::function<QCoro::Task<>(QList<Server>)> onCached, QList<Server> fallback,
                                           std::optional<QString> uid);
