/*
 * Keeps a socket open to each listed community server other than the current one, and passes their
 * new messages on as one stream. sync() compares the wanted addresses with the open sockets,
 * closes what is no longer wanted and connects what is missing. Each connection also loads the
 * user's names on that server, which become its mention patterns. A filter shared by all sockets
 * lets a message id through once while it is remembered.
 */
#include "core/api/community_ws_pool.h"

#include <QUrl>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/log.h"
#include "core/models/member.h"
#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/mention_patterns.h"
#include "core/services/profile_service.h"

namespace {
constexpr size_t kSeenIdsKept = 256; // the duplicate filter remembers this many message ids

bool isPlaceholderApiUrl(const QString &url)
{
    return url.contains(QLatin1String("pending-")) && url.contains(QLatin1String(".local"));
}

// The server's host only: the rest of its address is not needed to tell which one failed.
void socketLog(const QString &url, const QString &what, std::exception_ptr error)
{
    qCInfo(lcSockets).noquote()
        << QStringLiteral("[sockets] %1 (%2): %3").arg(what, QUrl(url).host(), async::describe(error));
}

void addName(QSet<QString> &patterns, const std::optional<QString> &name)
{
    // Stored in lower case, so "Anna" and "anna" make one pattern. Empty names are left out.
    if (name && !name->isEmpty())
        patterns.insert(name->toLower());
}
} // namespace

CommunityWsPool::CommunityWsPool(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{}

CommunityWsPool::~CommunityWsPool()
{
    disconnectAll();
}

WsClient *CommunityWsPool::clientFor(const QString &url) const
{
    // The pointer is borrowed: the pool keeps its share of the socket only until the address is
    // disconnected. Null means that the address is not pooled.
    auto it = m_clients.constFind(url);
    return it == m_clients.constEnd() ? nullptr : it->get();
}

QCoro::Task<> CommunityWsPool::sync(QStringList apiUrls, std::optional<QString> currentUrl)
{
    QStringList wanted;
    for (const QString &raw : apiUrls) {
        const QString url = raw.trimmed();
        // With "a", "b", "b" and an empty entry listed and "a" current, only "b" is wanted.
        if (url.isEmpty() || isPlaceholderApiUrl(url) || (currentUrl && url == *currentUrl) || wanted.contains(url))
            continue;
        wanted << url;
    }
    // keys() returns a copy, so disconnectOne() can remove entries during the loop. A server that
    // has just become the current one loses its pooled socket here.
    for (const QString &url : m_clients.keys())
        if (!wanted.contains(url))
            disconnectOne(url);
    std::vector<async::SharedTask<void>> connecting;
    QStringList wantedNew;
    // After shutdown sockets are still closed above, but no new ones are opened.
    if (!m_services.shutDown()) {
        for (const QString &url : wanted) {
            if (!m_clients.contains(url)) {
                wantedNew << url;
                // All attempts are started before the first is waited for, so a slow server
                // doesn't hold up the others. `wantedNew` grows in step with `connecting`, and the
                // same index gives the address for the log.
                connecting.push_back(async::SharedTask<void>::start(connectOne(url)));
            }
        }
    }
    for (size_t i = 0; i < connecting.size(); ++i) {
        auto waiting = caught(connecting[i].result());
        const Caught<void> connected = co_await std::move(waiting);
        // The socket keeps trying to reconnect by itself.
        if (connected.error)
            socketLog(wantedNew[i], QStringLiteral("connect failed"), connected.error);
    }
}

QCoro::Task<> CommunityWsPool::connectOne(QString url)
{
    // In offgrid mode a server is also its own auth base; otherwise none is passed.
    const std::optional<QString> authBaseUrl = m_services.mode.offgrid() ? std::optional<QString>(url) : std::nullopt;
    auto socket = m_services.api.makeSocket(url, authBaseUrl);
    // Entered before connecting, so another sync() during the attempt finds the address present
    // and opens no second socket.
    m_clients.insert(url, socket);
    // Runs on its own, so the socket doesn't wait for the names, and a failure to load them
    // doesn't stop it.
    async::detach(this, loadMentionPatterns(url, authBaseUrl), "loading mention patterns");

    QList<reactive::Subscription> subscriptions;
    subscriptions << socket->on(QStringLiteral("new_message")).listen(this, [this, url](const Json &frame) {
        onNewMessageFrame(url, frame);
    });
    subscriptions << socket->on(QStringLiteral("member_updated")).listen(this, [this](const Json &frame) {
        const Json *userId = json::member(frame, "user_id");
        if (!userId || userId->is_null())
            return;
        // The id may come as a string or as a number: 42 becomes "42", which serves as the cache
        // key.
        const QString id = userId->is_string() ? *json::text(*userId) : json::dumpText(*userId);
        if (!id.isEmpty())
            m_services.profiles.invalidateCache(id);
    });
    // The listeners are in place before connect(), so frames that arrive right after it are not
    // missed.
    m_subscriptions.insert(url, subscriptions);
    co_await socket->connect();
}

void CommunityWsPool::onNewMessageFrame(const QString &url, const Json &frame)
{
    const Json *message = json::member(frame, "message");
    const Json *id = message ? json::member(*message, "id") : nullptr;
    // A frame without a usable id can't be checked for duplicates and is passed on each time.
    if (id && !id->is_null()) {
        const QString messageId = id->is_string() ? *json::text(*id) : json::dumpText(*id);
        if (!messageId.isEmpty()) {
            if (m_seenMessageIds.contains(messageId))
                return;
            m_seenMessageIds.insert(messageId);
            m_seenMessageOrder.push_back(messageId);
            // The 257th id pushes out the first. The set answers the lookup and the queue keeps
            // the age, so both must change together.
            if (m_seenMessageOrder.size() > kSeenIdsKept) {
                m_seenMessageIds.remove(m_seenMessageOrder.front());
                m_seenMessageOrder.pop_front();
            }
        }
    }
    m_newMessages.add(PooledNewMessageEvent{url, frame});
}

QCoro::Task<> CommunityWsPool::loadMentionPatterns(QString url, std::optional<QString> authBaseUrl)
{
    // The pool may be gone after any of the waits below, so the guard is asked before each use of
    // a member. `patterns` and `client` belong to the coroutine and stay usable.
    async::OwnerGuard guard(this);
    QSet<QString> patterns;
    // The session's registry client: no new, never-closed client per pooled server.
    auto client = m_services.api.clientFor(url, authBaseUrl);
    auto loadingMember =
        caught(client->get(QStringLiteral("/members/me")), [](const Json &reply) { return Member::fromJson(reply); });
    const Caught<Member> member = co_await std::move(loadingMember);
    if (member.error) {
        // Mentions of the nickname and roles go unnoticed on this server.
        socketLog(url, QStringLiteral("member names for mentions not loaded"), member.error);
    } else {
        if (guard)
            m_services.cosmetics.remember(member.value->worn());
        addName(patterns, member.value->nickname());
        for (const Role &role : member.value->roles())
            addName(patterns, role.name());
    }
    if (!guard)
        co_return;
    std::optional<User> profile;
    // Without an auth base the profile comes from the profile service, otherwise from the server
    // itself.
    if (!authBaseUrl) {
        profile = co_await m_services.profiles.getMyProfile();
    } else {
        auto loadingProfile = caught(client->get(QStringLiteral("/profiles/me")),
                                     [](const Json &reply) { return User::fromJson(reply); });
        const Caught<User> own = co_await std::move(loadingProfile);
        if (own.error)
            socketLog(url, QStringLiteral("profile names for mentions not loaded"), own.error);
        else if (guard)
            m_services.cosmetics.remember(own.value->worn());
        // Empty after a failure, in which case only the names found so far are used.
        profile = own.value;
    }
    if (!guard)
        co_return;
    if (profile) {
        addName(patterns, profile->displayName());
        addName(patterns, profile->username());
    }
    // Reached after failed loads too, so the set may be partial or empty.
    m_services.mentionPatterns.setPatterns(url, patterns);
}

void CommunityWsPool::disconnectOne(const QString &url)
{
    // Cancelled before the socket goes down, so no frame reaches the pool from an address it has
    // given up. An unknown address yields an empty list and a null socket, and nothing happens.
    for (auto &subscription : m_subscriptions.take(url))
        subscription.cancel();
    if (auto socket = m_clients.take(url))
        socket->disconnect();
}

void CommunityWsPool::disconnectAll()
{
    const QStringList urls = m_clients.keys();
    for (const QString &url : urls)
        disconnectOne(url);
    // The filter starts afresh, so an id seen before is let through again if the pool is filled
    // once more.
    m_seenMessageIds.clear();
    m_seenMessageOrder.clear();
}
