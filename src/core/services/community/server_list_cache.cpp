/*
 * Turns a server list into one versioned JSON blob tagged with its user and back again, and lets a
 * list load show that copy while the central request is still running. Saving and loading share
 * one State, which remembers the last text written or accepted and owns the anchor of the sign-in
 * listener; either path installs that listener on first use. loadServerList ties the parts
 * together: it starts the request, offers the cached list, then waits for the fresh one and stores
 * it.
 */
#include "core/services/community/server_list_cache.h"

#include <QObject>
#include <QPointer>

#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/services/community/community_support.h"
#include "core/services/community/server_service.h"
#include "core/services/device_settings_store.h"

// Held by shared_ptr so that a read, write or removal in progress keeps the blobs and the
// remembered text alive even after the cache object is destroyed.
struct ServerListCache::State
{
    std::shared_ptr<FileDeviceSettingsBlobs> blobs;
    std::optional<QString> lastJson;
    std::unique_ptr<QObject> anchor; // owner of the session listener
    bool listening = false;
};

namespace {

void cacheLog(const QString &line)
{
    qCInfo(lcCommunity).noquote() << QStringLiteral("[ServerListCache] ") + line;
}

Json serverEntry(const Server &s)
{
    Json e{{"id", s.id()}, {"owner_id", s.ownerId()}, {"name", s.name()}, {"slug", s.slug()}};
    if (s.iconUrl())
        e["icon_url"] = *s.iconUrl();
    e["api_url"] = s.apiUrl();
    e["is_public"] = s.isPublic();
    e["online"] = s.online();
    e["is_official"] = s.isOfficial();
    if (s.tier())
        e["tier"] = *s.tier();
    e["brazled"] = true;
    if (s.clanTag())
        e["clan_tag"] = *s.clanTag();
    e["position"] = s.position();
    if (s.lastChannelId())
        e["last_channel_id"] = *s.lastChannelId();
    return e;
}

QCoro::Task<> clearBlob(std::shared_ptr<ServerListCache::State> state)
{
    // Forgotten before the removal is awaited: with the old text still remembered, a later save of
    // the same list would compare equal and write no blob.
    state->lastJson.reset();
    co_await state->blobs->remove(QString::fromLatin1(ServerListCache::kBlobKey));
}

} // namespace

ServerListCache::ServerListCache(std::shared_ptr<FileDeviceSettingsBlobs> blobs, TokenManager &tokens)
    : m_state(std::make_shared<State>()), m_tokens(tokens)
{
    m_state->blobs = std::move(blobs);
    m_state->anchor = std::make_unique<QObject>();
}

ServerListCache::~ServerListCache() = default;

QString ServerListCache::encode(const QString &uid, const QList<Server> &servers)
{
    Json list = Json::array();
    for (qsizetype i = 0; i < servers.size() && i < kMaxServers; ++i)
        list.push_back(serverEntry(servers[i]));
    return json::dumpText(Json{{"v", kVersion}, {"uid", uid}, {"servers", std::move(list)}});
}

std::optional<QList<Server>> ServerListCache::decode(const QString &text, const QString &uid)
{
    const std::optional<Json> decoded = json::parse(text.toUtf8());
    if (!decoded)
        throw std::runtime_error("malformed JSON");
    const Json *v = json::member(*decoded, "v");
    const Json *owner = json::member(*decoded, "uid");
    const Json *servers = json::member(*decoded, "servers");
    // Each pointer and type is checked before its value is read, so the order of these conditions
    // matters. A blob of another version, user or shape is simply no cache; below, an entry that
    // is not an object is skipped without rejecting the rest.
    if (!v || !v->is_number_integer() || v->get<qint64>() != kVersion || !owner || !owner->is_string() ||
        QString::fromStdString(owner->get<std::string>()) != uid || !servers || !servers->is_array())
        return std::nullopt;
    QList<Server> list;
    for (const Json &s : *servers)
        if (s.is_object())
            list.push_back(Server::fromJson(s));
    return list;
}

void ServerListCache::ensureAuthListener()
{
    if (m_state->listening)
        return;
    m_state->listening = true;
    // Weak because the listener hangs on the anchor that State owns: a strong reference would let
    // the listener keep State, and so its own anchor, alive.
    std::weak_ptr<State> weak = m_state;
    m_tokens.authStateStream().listen(m_state->anchor.get(), [weak](const AuthStatus &status) {
        if (status == AuthStatus::authenticated)
            return;
        if (auto state = weak.lock())
            async::detach(clearBlob(state), "clearing the server list cache");
    });
}

QCoro::Task<> ServerListCache::save(QString uid, QList<Server> servers)
{
    ensureAuthListener();
    // The user may have changed while the list was loading. Without this check the former user's
    // list could be written after the sign-out had removed the blob.
    const std::optional<QString> current = m_tokens.currentUserId();
    if (!current || *current != uid)
        co_return;
    const QString text = encode(uid, servers);
    auto state = m_state;
    if (state->lastJson == text)
        co_return;
    state->lastJson = text;
    std::exception_ptr error;
    auto call = caught([&] { return state->blobs->write(QString::fromLatin1(kBlobKey), text); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (error)
        cacheLog(QStringLiteral("write failed: ") + logsafe::text(failureText(error)));
}

QCoro::Task<std::optional<QList<Server>>> ServerListCache::load(QString uid)
{
    ensureAuthListener();
    auto state = m_state;
    // decode runs inside the guarded call, so its exception on malformed JSON lands in
    // result.error just like a failed read, and the caller gets none.
    auto call = caught([&] { return state->blobs->read(QString::fromLatin1(kBlobKey)); },
                       [state, uid](const std::optional<QString> &text) {
                           std::optional<QList<Server>> result;
                           if (text && !text->isEmpty()) {
                               result = decode(*text, uid);
                               // Seeding the remembered text means that a save of the same list
                               // after the network answers writes nothing.
                               if (result)
                                   state->lastJson = *text;
                           }
                           return result;
                       });
    const Caught<std::optional<QList<Server>>> result = co_await std::move(call);
    if (result.error) {
        cacheLog(QStringLiteral("unreadable, ignoring: ") + logsafe::text(failureText(result.error)));
        co_return std::nullopt;
    }
    co_return *result.value;
}

QCoro::Task<> ServerListCache::clear()
{
    co_await clearBlob(m_state);
}

QCoro::Task<ServerListLoad> loadServerList(ServerService &servers, ServerListCache &cache, QObject &cacheOwner,
                                           std::function<QCoro::Task<>(QList<Server>)> onCached, QList<Server> fallback,
                                           std::optional<QString> uid)
{
    // The cache's owner may go while the list loads (the end of a test, the program closing).
    QPointer<QObject> app(&cacheOwner);
    ServerListCache *store = &cache;
    // Started before the cache is read so that both run side by side.
    auto network = async::SharedTask<ListLoad<Server>>::start(servers.loadServers());
    std::optional<QList<Server>> cached;
    if (uid && onCached) {
        cached = co_await store->load(*uid);
        if (!app)
            co_return ServerListLoad{fallback, std::nullopt};
        // Once the request has finished, the older copy is not shown at all. onCached is awaited,
        // so the fresh list is not returned before the cached one has been handled.
        if (cached && !cached->isEmpty() && !network.isDone()) {
            auto shown = onCached(*cached);
            co_await std::move(shown);
        }
    }
    const ListLoad<Server> fresh = co_await network.result();
    if (fresh.failed()) {
        // Cached servers win over the fallback, and the failure is still passed on, so the caller
        // has both a list and the error. An empty cached list counts as none.
        if (cached && !cached->isEmpty())
            co_return ServerListLoad{*cached, fresh.failure};
        co_return ServerListLoad{fallback, fresh.failure};
    }
    // The owner is checked again because it may have gone during the network wait; store is a
    // plain pointer and must not be used after that.
    if (uid && app)
        co_await store->save(*uid, fresh.items);
    co_return ServerListLoad{fresh.items, std::nullopt};
}
