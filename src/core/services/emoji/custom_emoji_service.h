#pragma once
// Everything the client knows about custom emoji for one session: the emoji the user can pick
// (personal emoji on the central service, the open community server's, and those of the other
// joined servers), a resolution cache for emoji met in message text by id, batched look-ups of
// ids not known yet, the shortcode rewrite before a send, the open server's emoji policy, and the
// create and delete calls of the managers.
//
// One per session context (session.customEmojis()), so personal emoji are forgotten at sign-out
// and at an account switch; entering offgrid mode forgets them too. Every call runs on the UI
// thread.
//
// Look-ups: ids asked for in one turn of the event loop are gathered per server key (a server id,
// or "" for the central service) and sent as requests of at most 100 ids, one after the other.
// An id the answer leaves out is remembered as missing and not asked for again (until it drops
// out of the 800 most recent); a failed request leaves its ids unresolved. Look-ups never fail
// towards their callers.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/models/custom_emoji.h"

class ApiClients;
class AppModeState;

namespace emoji_detail {
// A map that remembers the order in which its keys were first inserted; a key inserted again
// keeps its place and takes the new value.
template<typename V>
class OrderedMap
{
public:
    void insert(const QString &key, V value)
    {
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            it->value = std::move(value);
            return;
        }
        const quint64 seq = ++m_next;
        m_values.insert(key, Slot{std::move(value), seq});
        m_order.emplace(seq, key);
    }
    bool remove(const QString &key)
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return false;
        m_order.erase(it->seq);
        m_values.erase(it);
        return true;
    }
    bool contains(const QString &key) const { return m_values.contains(key); }
    const V *find(const QString &key) const
    {
        auto it = m_values.constFind(key);
        return it == m_values.cend() ? nullptr : &it->value;
    }
    qsizetype size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear()
    {
        m_values.clear();
        m_order.clear();
    }
    // Keys, oldest first.
    QStringList keys() const
    {
        QStringList out;
        out.reserve(m_values.size());
        for (const auto &[seq, key] : m_order)
            out.append(key);
        return out;
    }
    template<typename Fn>
    void forEach(Fn &&fn) const
    {
        for (const auto &[seq, key] : m_order)
            fn(key, m_values.value(key).value);
    }

private:
    struct Slot
    {
        V value{};
        quint64 seq = 0;
    };
    QHash<QString, Slot> m_values;
    std::map<quint64, QString> m_order;
    quint64 m_next = 0;
};
} // namespace emoji_detail

class CustomEmojiService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kResolveChunk = 100; // ids per look-up request
    static constexpr int kCacheCap = 800;     // entries of the resolution cache and of the missing set
    static constexpr auto kPersonalNeedsAccount = "Personal emoji requires a Vebrin account";

    CustomEmojiService(ApiClients &api, AppModeState &mode, QObject *parent = nullptr);
    ~CustomEmojiService() override;

    // The session's clients the emojis are asked with.
    ApiClients &api() const { return m_api; }

    // ---- resolution
    // Queues the ids that are neither cached nor known missing in the batch of `serverId` (the
    // central service's without one). Completes with the emoji fetched for them; with an empty
    // list at once when none had to be asked for (the caller reads cached ones with fromCache).
    QCoro::Task<QList<CustomEmoji>> resolve(QStringList ids, std::optional<QString> serverId = std::nullopt);
    std::optional<CustomEmoji> fromCache(const QString &id) const;
    bool isMissing(const QString &id) const;
    // Fires (asynchronously) after the cache gained emoji.
    reactive::Broadcast<std::monostate> &cacheChanges() { return m_cacheChanges; }
    void primeCache(const QList<CustomEmoji> &emojis);
    void addToOwned(const QList<CustomEmoji> &emojis);

    // ---- picking and the shortcode rewrite
    // With `allServers`: personal, then every server's. Without: the open server's, then personal
    // when the server allows them, then every server's when it allows external emoji. An id
    // present twice keeps its first place.
    QList<CustomEmoji> cachedEmojis(bool allServers) const;
    QString resolveShortcodes(const QString &text, bool includeAllServers = false) const;

    // ---- collections
    // The emoji of `server` (the open one: its policy and limit are kept as the open server's).
    QCoro::Task<QList<CustomEmoji>> listServer(CommunityTarget server);
    QCoro::Task<> loadAllServers(QStringList apiUrls);
    // Empty in offgrid mode, without a request.
    QCoro::Task<QList<CustomEmoji>> listPersonal();
    QCoro::Task<CustomEmoji> uploadServer(CommunityTarget server, QString name, QByteArray bytes, QString fileName,
                                          QString mimeType);
    QCoro::Task<> deleteServer(CommunityTarget server, QString id);
    // Fails at once in offgrid mode (std::logic_error with kPersonalNeedsAccount).
    QCoro::Task<CustomEmoji> uploadPersonal(QString name, QByteArray bytes, QString fileName, QString mimeType);
    // Does nothing in offgrid mode.
    QCoro::Task<> deletePersonal(QString id);

    // ---- the open server's policy, as last read or set
    bool serverAllowsPersonal() const { return m_allowPersonal; }
    bool serverAllowsExternal() const { return m_allowExternal; }
    void setServerAllowsPersonal(bool allow) { m_allowPersonal = allow; }
    void setServerAllowsExternal(bool allow) { m_allowExternal = allow; }
    int serverEmojiLimit() const { return m_emojiLimit; }
    bool serverCanManageEmojis() const { return m_canManage; }

    // Drops the personal emoji from the owned lists and the cache.
    void forgetPersonal();

    // For tests and the benchmark.
    qsizetype cacheSize() const { return m_cache.size(); }
    qsizetype missingSize() const { return m_missing.size(); }
    QList<CustomEmoji> ownedPersonal() const;

private:
    struct Batch
    {
        QStringList ids;
        QSet<QString> idSet;
        QList<CustomEmoji> result;
        std::shared_ptr<async::CompletionSignal> done = std::make_shared<async::CompletionSignal>();
    };

    QStringList unresolved(const QStringList &ids) const;
    QCoro::Task<QList<CustomEmoji>> enqueue(QString key, QStringList ids);
    QCoro::Task<> flush(QString key);
    QCoro::Task<std::optional<QList<CustomEmoji>>> fetch(QString key, QStringList ids);
    QCoro::Task<std::optional<QString>> apiUrlForServer(QString serverId);
    QCoro::Task<std::optional<QString>> lookUpApiUrl(QString serverId);
    // The id of `server`: the target's own, else its "/info" answer (remembered per server).
    QCoro::Task<std::optional<QString>> serverIdOf(CommunityTarget server);
    void insertIntoCache(const CustomEmoji &emoji);
    void trimMissing();
    void announce();

    ApiClients &m_api;
    AppModeState &m_mode;
    emoji_detail::OrderedMap<CustomEmoji> m_cache;
    emoji_detail::OrderedMap<bool> m_missing;
    QHash<QString, std::shared_ptr<Batch>> m_batches;
    QHash<QString, QString> m_serverApiUrls;
    QHash<QString, async::SharedTask<std::optional<QString>>> m_apiUrlInflight;
    emoji_detail::OrderedMap<CustomEmoji> m_ownedPersonal;
    emoji_detail::OrderedMap<CustomEmoji> m_ownedServer;
    emoji_detail::OrderedMap<CustomEmoji> m_ownedAllServers;
    reactive::Broadcast<std::monostate> m_cacheChanges;
    bool m_allowPersonal = true;
    bool m_allowExternal = true;
    int m_emojiLimit = 0;
    bool m_canManage = false;
    std::optional<QString> m_currentServerId;
    std::optional<QString> m_currentServerIdUrl;
    reactive::Subscription m_modeSubscription;
};
