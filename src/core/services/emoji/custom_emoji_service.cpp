/*
 * Looks up custom emoji by id, caches them and keeps the collections a user can pick from. resolve
 * queues ids per server; a timer then runs flush, which fetches them in chunks, fills the cache or
 * the missing set and wakes the waiting callers. The list, upload and delete calls keep the owned
 * maps in step with the cache, and owned emoji are spared when the cache is trimmed. The service
 * can be destroyed during any wait, so the coroutines test an OwnerGuard before they touch members
 * again.
 */
#include "core/services/emoji/custom_emoji_service.h"

#include <QTimer>

#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/auth/auth_support.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/utils/text/emoji_tokens.h"

namespace {

// Used for community servers and the central service alike; the client it is given to decides
// which one is asked.
const QString kEmojis = QStringLiteral("/emojis");

// "emojis" of an answer (absent or null: empty), each through CustomEmoji::fromJson. Throws on
// a list or element of the wrong kind.
QList<CustomEmoji> emojisOf(const Json &answer)
{
    return rules::recordList<CustomEmoji>(answer, "emojis");
}

// An image path of a community server made absolute against its API URL.
QString absoluteUrl(const QString &apiUrl, const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    QString base = apiUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    // The base has lost its trailing slashes, so one is added only when the path does not begin
    // with one: "host/" with "img/1.png" and "host" with "/img/1.png" both give "host/img/1.png".
    return base + (trimmed.startsWith(u'/') ? trimmed : u'/' + trimmed);
}

// A missing, null or non-text value gives nullopt, but a text of spaces gives an optional holding
// "". A caller that needs real content has to test for both, as lookUpApiUrl does.
std::optional<QString> trimmedText(const Json &answer, const char *key)
{
    const Json *v = rules::value(answer, key);
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
    return text;
}

// A policy flag of the settings: absent or null reads as true; another kind ends the read.
bool policyFlag(const Json &settings, const char *key)
{
    const Json *v = rules::value(settings, key);
    if (!v)
        return true;
    if (!v->is_boolean())
        throw RecordParseError(key, "bool", *v);
    return v->get<bool>();
}

void logFailure(const char *name, std::exception_ptr error)
{
    safe_call_detail::logFailure(QString::fromLatin1(name), error, false);
}

} // namespace

CustomEmojiService::CustomEmojiService(ApiClients &api, AppModeState &mode, QObject *parent)
    : QObject(parent), m_api(api), m_mode(mode)
{
    // Going offgrid drops the personal emoji at once. Leaving that mode brings nothing back;
    // listPersonal has to run again.
    m_modeSubscription = m_mode.notifier().listen(this, [this](const AppMode &mode) {
        if (mode == AppMode::offgrid)
            forgetPersonal();
    });
}

CustomEmojiService::~CustomEmojiService()
{
    m_modeSubscription.cancel();
    // Batches that never got their turn end empty: their waiters must not wait forever.
    for (const auto &batch : std::as_const(m_batches))
        batch->done->complete();
    m_batches.clear();
}

// ---- resolution -----------------------------------------------------------------------------

QStringList CustomEmojiService::unresolved(const QStringList &ids) const
{
    // Keeps the first occurrence of each id that is neither cached nor known to be missing. With a
    // cached and b missing, the ids a, c, b, c give just c.
    QStringList out;
    for (const QString &id : ids)
        if (!m_cache.contains(id) && !m_missing.contains(id) && !out.contains(id))
            out.append(id);
    return out;
}

// No server id becomes the empty key, which fetch takes to mean the central service.
QCoro::Task<QList<CustomEmoji>> CustomEmojiService::resolve(QStringList ids, std::optional<QString> serverId)
{
    return enqueue(serverId.value_or(QString()), std::move(ids));
}

// Callers with the same key share one batch but each gets back only the ids it asked for. Ids that
// were already cached are not in the result; they have to be read with fromCache.
QCoro::Task<QList<CustomEmoji>> CustomEmojiService::enqueue(QString key, QStringList ids)
{
    const QStringList kept = unresolved(ids);
    if (kept.isEmpty())
        co_return QList<CustomEmoji>{};
    // operator[] creates an empty pointer for a new key, so an empty slot means that no batch is
    // waiting and a timer has to be started. Later callers find the batch and start none.
    std::shared_ptr<Batch> &slot = m_batches[key];
    if (!slot) {
        slot = std::make_shared<Batch>();
        // Every id queued for this key in the current turn of the event loop joins this batch.
        QTimer::singleShot(0, this, [this, key] { async::detach(this, flush(key), "resolving custom emoji"); });
    }
    // A copy of the pointer is needed for the time after the wait: flush takes the entry out of
    // the map, and the reference `slot` is then no longer valid.
    const std::shared_ptr<Batch> batch = slot;
    for (const QString &id : kept)
        if (!batch->idSet.contains(id)) {
            // The set finds duplicates quickly; the list keeps the order in which the ids were
            // asked for.
            batch->idSet.insert(id);
            batch->ids.append(id);
        }
    const QSet<QString> mine(kept.cbegin(), kept.cend());
    // The destructor also ends this wait, so the code after it uses only local values and no
    // member.
    co_await batch->done->wait();
    QList<CustomEmoji> out;
    for (const CustomEmoji &e : std::as_const(batch->result))
        if (mine.contains(e.id()))
            out.append(e);
    co_return out;
}

QCoro::Task<> CustomEmojiService::flush(QString key)
{
    // Taking the batch out of the map closes it. Ids queued while its requests are running open a
    // new batch with a timer of its own.
    const std::shared_ptr<Batch> batch = m_batches.take(key);
    if (!batch)
        co_return;
    async::OwnerGuard guard(this);
    // Checked again because another load may have brought some of the ids since they were queued.
    const QStringList ids = unresolved(batch->ids);
    for (qsizetype at = 0; at < ids.size(); at += kResolveChunk) {
        const QStringList chunk = ids.mid(at, kResolveChunk);
        auto request = fetch(key, chunk);
        const std::optional<QList<CustomEmoji>> answer = co_await std::move(request);
        // Leaves the loop, not the function: the batch still has to be completed below, or its
        // callers would wait forever.
        if (!guard)
            break;
        if (!answer)
            continue; // failed: the ids stay unresolved and a later look-up asks again
        QSet<QString> returned;
        for (const CustomEmoji &e : *answer)
            returned.insert(e.id());
        // A successful answer that leaves an id out means that there is no such emoji. Remembering
        // this keeps unresolved from asking for the id again.
        for (const QString &id : chunk)
            if (!returned.contains(id))
                m_missing.insert(id, true);
        trimMissing();
        for (const CustomEmoji &e : *answer)
            insertIntoCache(e);
        // Announced per chunk, so views can draw the first emoji while later chunks are still on
        // their way. A chunk that found nothing changes no cached emoji and is not announced.
        if (!answer->isEmpty())
            announce();
        batch->result += *answer;
    }
    batch->done->complete();
}

// The result has two empty forms that flush treats differently: nullopt means the question could
// not be asked or answered, and the ids may be tried again; an empty list means that none of the
// ids exists, and they are marked missing.
QCoro::Task<std::optional<QList<CustomEmoji>>> CustomEmojiService::fetch(QString key, QStringList ids)
{
    async::OwnerGuard guard(this);
    std::shared_ptr<ApiClient> client;
    QString apiUrl;
    if (key.isEmpty()) {
        client = m_api.coreApi;
    } else {
        auto lookup = apiUrlForServer(key);
        const auth::Caught<std::optional<QString>> url = co_await auth::caught(std::move(lookup));
        if (url.error) {
            logFailure("resolveEmojis", url.error);
            co_return std::nullopt;
        }
        if (!guard)
            co_return std::nullopt;
        if (!*url.value)
            co_return QList<CustomEmoji>{}; // no API URL: every id of the chunk is missing
        apiUrl = **url.value;
        client = m_api.clientFor(apiUrl);
    }
    if (!client)
        co_return std::nullopt;
    ApiClient::QueryParams query;
    query.append(qMakePair(QStringLiteral("ids"), ids.join(u',')));
    auto request = caught(client->get(QStringLiteral("/emojis/resolve"), query), emojisOf);
    Caught<QList<CustomEmoji>> answer = co_await std::move(request);
    if (answer.error) {
        logFailure("resolveEmojis", answer.error);
        co_return std::nullopt;
    }
    QList<CustomEmoji> emojis = std::move(*answer.value);
    // apiUrl is empty for the central service, whose image addresses stay as they came. Those of a
    // community server may be bare paths and are completed here.
    if (!apiUrl.isEmpty())
        for (CustomEmoji &e : emojis)
            e = e.copyWith({.url = absoluteUrl(apiUrl, e.url())});
    co_return emojis;
}

// Uses a remembered URL first, then joins a look-up already running for this server, and only then
// starts one. Batches that overlap therefore share a single request.
QCoro::Task<std::optional<QString>> CustomEmojiService::apiUrlForServer(QString serverId)
{
    if (const auto it = m_serverApiUrls.constFind(serverId); it != m_serverApiUrls.cend())
        co_return std::optional<QString>(*it);
    auto running = m_apiUrlInflight.value(serverId);
    if (!running.isValid()) {
        running = async::SharedTask<std::optional<QString>>::start(lookUpApiUrl(serverId));
        // A finished task put into the map would stay there, and later calls would get its old
        // result, even a failure.
        if (!running.isDone()) // an answer at once has already cleaned up after itself
            m_apiUrlInflight.insert(serverId, running);
    }
    co_return co_await running.result();
}

QCoro::Task<std::optional<QString>> CustomEmojiService::lookUpApiUrl(QString serverId)
{
    async::OwnerGuard guard(this);
    auto core = m_api.coreApi;
    if (!core)
        throw NetworkException(QStringLiteral("no central service"));
    auto request = core->get(QStringLiteral("/servers/") + api::pathSegment(serverId));
    const auth::Caught<Json> answer = co_await auth::caught(std::move(request));
    // Done before the error is looked at, so that a failed look-up does not block the next
    // attempt.
    if (guard)
        m_apiUrlInflight.remove(serverId);
    if (answer.error)
        std::rethrow_exception(answer.error);
    const std::optional<QString> url = trimmedText(*answer.value, "api_url");
    if (!url || url->isEmpty())
        co_return std::nullopt; // not remembered: the next batch asks again
    if (guard)
        m_serverApiUrls.insert(serverId, *url);
    co_return url;
}

// Returns a copy, so the caller's emoji stays valid when the cache later drops the entry.
std::optional<CustomEmoji> CustomEmojiService::fromCache(const QString &id) const
{
    if (const CustomEmoji *e = m_cache.find(id))
        return *e;
    return std::nullopt;
}

bool CustomEmojiService::isMissing(const QString &id) const
{
    return m_missing.contains(id);
}

void CustomEmojiService::insertIntoCache(const CustomEmoji &emoji)
{
    m_cache.insert(emoji.id(), emoji);
    // An id must not be cached and missing at once; a found emoji ends the missing state.
    m_missing.remove(emoji.id());
    if (m_cache.size() > kCacheCap) {
        qsizetype excess = m_cache.size() - kCacheCap;
        QStringList drop;
        // Walks from the front and passes over owned emoji. With an excess of 1 and the keys a
        // (owned), b and c, only b is dropped. If too few entries are free to go, the cache stays
        // above its cap.
        for (const QString &id : m_cache.keys()) {
            if (excess == 0)
                break;
            if (m_ownedPersonal.contains(id) || m_ownedServer.contains(id) || m_ownedAllServers.contains(id))
                continue;
            drop.append(id);
            --excess;
        }
        for (const QString &id : drop)
            m_cache.remove(id);
    }
    trimMissing();
}

void CustomEmojiService::trimMissing()
{
    if (m_missing.size() <= kCacheCap)
        return;
    // With a cap of n and n + 2 entries, mid(0, 2) picks the two at the front.
    const QStringList oldest = m_missing.keys().mid(0, m_missing.size() - kCacheCap);
    for (const QString &id : oldest)
        m_missing.remove(id);
}

void CustomEmojiService::announce()
{
    m_cacheChanges.add(std::monostate{});
}

// Inserts everything before the one announcement, so listeners find the whole list in the cache
// and are called once. An empty list is not announced.
void CustomEmojiService::primeCache(const QList<CustomEmoji> &emojis)
{
    for (const CustomEmoji &e : emojis)
        insertIntoCache(e);
    if (!emojis.isEmpty())
        announce();
}

void CustomEmojiService::addToOwned(const QList<CustomEmoji> &emojis)
{
    for (const CustomEmoji &e : emojis) {
        // Entered as owned before it goes into the cache, because insertIntoCache may trim at once
        // and would otherwise be free to drop it.
        m_ownedAllServers.insert(e.id(), e);
        insertIntoCache(e);
    }
    announce();
}

// ---- picking and shortcodes -----------------------------------------------------------------

QList<CustomEmoji> CustomEmojiService::cachedEmojis(bool allServers) const
{
    QList<CustomEmoji> out;
    // An id held by several maps is taken from the first one added, so the order of the add calls
    // decides which copy is used.
    QSet<QString> seen;
    const auto add = [&](const emoji_detail::OrderedMap<CustomEmoji> &map) {
        map.forEach([&](const QString &id, const CustomEmoji &e) {
            if (!seen.contains(id)) {
                seen.insert(id);
                out.append(e);
            }
        });
    };
    // The wider list ignores the two policy flags; they limit only the list for the current
    // server, whose own emoji come first.
    if (allServers) {
        add(m_ownedPersonal);
        add(m_ownedAllServers);
    } else {
        add(m_ownedServer);
        if (m_allowPersonal)
            add(m_ownedPersonal);
        if (m_allowExternal)
            add(m_ownedAllServers);
    }
    return out;
}

QString CustomEmojiService::resolveShortcodes(const QString &text, bool includeAllServers) const
{
    if (!text.contains(u':'))
        return text;
    const QList<CustomEmoji> pool = cachedEmojis(includeAllServers);
    return emoji_tokens::rewriteShortcodes(text, [&pool](const QString &name) -> std::optional<QString> {
        // When two emoji share a name, the first in the pool wins. For the current server that is
        // its own emoji before a personal one.
        for (const CustomEmoji &e : pool)
            if (e.name() == name)
                return e.toToken();
        return std::nullopt;
    });
}

// ---- collections ----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> CustomEmojiService::serverIdOf(CommunityTarget server)
{
    async::OwnerGuard guard(this);
    if (!server.serverId.isEmpty())
        co_return std::optional<QString>(server.serverId);
    const QString base = server.baseUrl;
    // Only one id is remembered, and it counts only for the base URL it was read from. Another
    // server, or an earlier answer without an id, leads to a new request.
    if (m_currentServerIdUrl == base && m_currentServerId)
        co_return std::optional<QString>(m_currentServerId);
    auto client = m_api.clientFor(server);
    if (!client)
        co_return std::nullopt;
    auto request = client->get(QStringLiteral("/info"));
    const auth::Caught<Json> answer = co_await auth::caught(std::move(request));
    // A failure leaves the remembered id and URL as they were.
    if (answer.error || !guard)
        co_return std::nullopt;
    const std::optional<QString> id = trimmedText(*answer.value, "server_id");
    m_currentServerId = id;
    m_currentServerIdUrl = base;
    co_return id;
}

// Reads the settings, then the list, then the server's id. Failed settings are only logged and the
// policy flags keep their last values. A failed list throws to the caller before the owned maps
// are touched.
QCoro::Task<QList<CustomEmoji>> CustomEmojiService::listServer(CommunityTarget server)
{
    async::OwnerGuard guard(this);
    auto client = m_api.clientFor(server);
    if (!client)
        throw NetworkException(QStringLiteral("no community server"));
    {
        auto request = client->get(QStringLiteral("/settings"));
        const auth::Caught<Json> settings = co_await auth::caught(std::move(request));
        // Throws because an empty list would tell the caller that the server has no emoji.
        if (!guard)
            throw NetworkException(QStringLiteral("session ended"));
        if (settings.error) {
            logFailure("listServer settings", settings.error);
        } else {
            try {
                m_allowPersonal = policyFlag(*settings.value, "allow_personal_emojis");
                m_allowExternal = policyFlag(*settings.value, "allow_external_emojis");
            } catch (...) {
                logFailure("listServer settings", std::current_exception());
            }
        }
    }
    const Json answer = co_await client->get(kEmojis);
    if (!guard)
        throw NetworkException(QStringLiteral("session ended"));
    const QList<CustomEmoji> listed = emojisOf(answer);
    const int limit = int(rules::integer(answer, "limit").value_or(0));
    const bool canManage = rules::strictFlag(answer, "can_manage").value_or(false);
    auto idTask = serverIdOf(server);
    const std::optional<QString> serverId = co_await std::move(idTask);
    if (!guard)
        throw NetworkException(QStringLiteral("session ended"));
    // No wait follows from here on, so the limit, the manage flag and the maps change together and
    // no other coroutine sees them half updated.
    m_emojiLimit = limit;
    m_canManage = canManage;
    QList<CustomEmoji> emojis;
    emojis.reserve(listed.size());
    for (const CustomEmoji &e : listed)
        emojis.append(serverId ? e.copyWith({.sourceServerId = *serverId}) : e);
    // This map holds one server's emoji and is replaced as a whole. m_ownedAllServers also holds
    // those of other servers, so it is only added to.
    m_ownedServer.clear();
    for (const CustomEmoji &e : emojis) {
        m_ownedServer.insert(e.id(), e);
        m_ownedAllServers.insert(e.id(), e);
    }
    // Comes after the owned maps are filled, so that trimming the cache spares these emoji.
    primeCache(emojis);
    co_return emojis;
}

// Asks the servers one after another. A server that has no client or fails is skipped, and the
// rest are still loaded.
QCoro::Task<> CustomEmojiService::loadAllServers(QStringList apiUrls)
{
    async::OwnerGuard guard(this);
    for (const QString &url : apiUrls) {
        if (!guard)
            co_return;
        auto client = m_api.clientFor(url);
        if (!client)
            continue;
        auto infoRequest = client->get(QStringLiteral("/info"));
        const auth::Caught<Json> info = co_await auth::caught(std::move(infoRequest));
        if (!guard)
            co_return;
        if (info.error) {
            logFailure("loadAllServers", info.error);
            continue;
        }
        // An answer without an id does not skip the server; its emoji are then kept without a
        // source server set here.
        const std::optional<QString> serverId = trimmedText(*info.value, "server_id");
        auto listRequest = caught(client->get(kEmojis), emojisOf);
        const Caught<QList<CustomEmoji>> list = co_await std::move(listRequest);
        if (!guard)
            co_return;
        if (list.error) {
            logFailure("loadAllServers", list.error);
            continue;
        }
        for (const CustomEmoji &listed : *list.value) {
            const CustomEmoji e = serverId ? listed.copyWith({.sourceServerId = *serverId}) : listed;
            m_ownedAllServers.insert(e.id(), e);
            insertIntoCache(e);
        }
        // Announced after each server, so its emoji can be shown before the slower ones have
        // answered.
        announce();
    }
}

QCoro::Task<QList<CustomEmoji>> CustomEmojiService::listPersonal()
{
    // Offgrid is no error here: the caller gets an empty list and no request is sent.
    if (m_mode.offgrid())
        co_return QList<CustomEmoji>{};
    async::OwnerGuard guard(this);
    auto core = m_api.coreApi;
    if (!core)
        throw NetworkException(QStringLiteral("no central service"));
    const Json answer = co_await core->get(kEmojis);
    const QList<CustomEmoji> emojis = emojisOf(answer);
    // The mode may have changed while the list was on its way.
    if (!guard || m_mode.offgrid())
        co_return QList<CustomEmoji>{};
    m_ownedPersonal.clear();
    // Filled before primeCache, whose trimming spares only emoji that are already owned.
    for (const CustomEmoji &e : emojis)
        m_ownedPersonal.insert(e.id(), e);
    primeCache(emojis);
    co_return emojis;
}

QCoro::Task<CustomEmoji> CustomEmojiService::uploadServer(CommunityTarget server, QString name, QByteArray bytes,
                                                          QString fileName, QString mimeType)
{
    async::OwnerGuard guard(this);
    auto client = m_api.clientFor(server);
    if (!client)
        throw NetworkException(QStringLiteral("no community server"));
    ApiClient::Fields fields;
    fields.append(qMakePair(QStringLiteral("name"), name));
    auto request = client->uploadFile(kEmojis, std::move(bytes), std::move(fileName), std::move(mimeType), fields);
    const Json answer = co_await std::move(request);
    CustomEmoji emoji = CustomEmoji::fromJson(answer);
    // The upload has succeeded by now, so the emoji is returned even when the service is gone and
    // can no longer store it.
    if (!guard)
        co_return emoji;
    auto idTask = serverIdOf(server);
    const std::optional<QString> serverId = co_await std::move(idTask);
    if (serverId)
        emoji = emoji.copyWith({.sourceServerId = *serverId});
    if (!guard)
        co_return emoji;
    // Stored only after the last wait, with the source server already set, so the maps and the
    // cache hold the same copy. The cache is written directly and nothing is announced; the caller
    // has the emoji as the return value.
    m_ownedServer.insert(emoji.id(), emoji);
    m_ownedAllServers.insert(emoji.id(), emoji);
    m_cache.insert(emoji.id(), emoji);
    m_missing.remove(emoji.id());
    co_return emoji;
}

QCoro::Task<> CustomEmojiService::deleteServer(CommunityTarget server, QString id)
{
    async::OwnerGuard guard(this);
    auto client = m_api.clientFor(server);
    if (!client)
        throw NetworkException(QStringLiteral("no community server"));
    // A refused or failed request throws here, before anything is removed, so the emoji stays
    // usable locally.
    co_await client->del(kEmojis + u'/' + api::pathSegment(id));
    if (!guard)
        co_return;
    m_ownedServer.remove(id);
    m_ownedAllServers.remove(id);
    m_cache.remove(id);
}

QCoro::Task<CustomEmoji> CustomEmojiService::uploadPersonal(QString name, QByteArray bytes, QString fileName,
                                                            QString mimeType)
{
    // Unlike listPersonal, this throws offgrid: there is no emoji it could return.
    if (m_mode.offgrid())
        throw std::logic_error(kPersonalNeedsAccount);
    async::OwnerGuard guard(this);
    auto core = m_api.coreApi;
    if (!core)
        throw NetworkException(QStringLiteral("no central service"));
    ApiClient::Fields fields;
    fields.append(qMakePair(QStringLiteral("name"), name));
    auto request = core->uploadFile(kEmojis, std::move(bytes), std::move(fileName), std::move(mimeType), fields);
    const Json answer = co_await std::move(request);
    const CustomEmoji emoji = CustomEmoji::fromJson(answer);
    // The mode is tested again because it may have changed during the upload. Storing the emoji
    // then would bring back what forgetPersonal had just cleared.
    if (guard && !m_mode.offgrid()) {
        m_ownedPersonal.insert(emoji.id(), emoji);
        m_cache.insert(emoji.id(), emoji);
        m_missing.remove(emoji.id());
    }
    co_return emoji;
}

// Does nothing offgrid, and the caller is not told. Otherwise the emoji is removed locally only
// after the central service has accepted the deletion.
QCoro::Task<> CustomEmojiService::deletePersonal(QString id)
{
    if (m_mode.offgrid())
        co_return;
    async::OwnerGuard guard(this);
    auto core = m_api.coreApi;
    if (!core)
        throw NetworkException(QStringLiteral("no central service"));
    co_await core->del(kEmojis + u'/' + api::pathSegment(id));
    if (!guard)
        co_return;
    m_ownedPersonal.remove(id);
    m_cache.remove(id);
}

// An emoji that also belongs to a server stays cached. With a and b personal and b also in a
// server map, only a leaves the cache. The cache is cleaned first because the ids come from the
// map cleared at the end.
void CustomEmojiService::forgetPersonal()
{
    for (const QString &id : m_ownedPersonal.keys())
        if (!m_ownedServer.contains(id) && !m_ownedAllServers.contains(id))
            m_cache.remove(id);
    m_ownedPersonal.clear();
}

// A copy in the map's own order; later changes to the collection do not reach it.
QList<CustomEmoji> CustomEmojiService::ownedPersonal() const
{
    QList<CustomEmoji> out;
    m_ownedPersonal.forEach([&out](const QString &, const CustomEmoji &e) { out.append(e); });
    return out;
}
