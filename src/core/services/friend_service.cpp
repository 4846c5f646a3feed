/*
 * Talks to the central service about friends, requests and blocks, and keeps the resulting lists
 * for the user interface. FriendService makes single calls; FriendStore holds the four lists, an
 * index from user id to state, and an overlay of states shown before the server has answered. A
 * user's change goes into the overlay first, then to the server, and is either rolled back or
 * followed by a forced refresh that brings the real lists. Socket events, sign-in and reconnection
 * also lead to a refresh, while sign-out and a mode change empty the store. Since the store can be
 * reset or destroyed during any wait, code after a co_await checks its guard, and fetched lists
 * are kept only if the generation is unchanged.
 */
#include "core/services/friend_service.h"

#include <algorithm>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"

namespace {

const QString kOffgridRefusal = QStringLiteral("Friends are not available on a self-hosted server");
const QString kSendFailed = QStringLiteral("Error sending request");

// Gives a list or throws, and never returns nullopt itself; the optional is there for coreList,
// whose fallback result is nullopt. The parameters are taken by value because they must outlive
// the suspension at the request.
QCoro::Task<std::optional<QList<Friend>>> getList(std::shared_ptr<ApiClient> client, QString path, std::string key)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    const Json reply = co_await client->get(path);
    QList<Friend> list;
    // A reply without the key, or with something other than an array under it, counts as an empty
    // list and not as a failure. For the store that means the known entries are replaced by none.
    const Json *items = json::member(reply, key);
    if (items && items->is_array())
        for (const Json &element : *items)
            list.push_back(Friend::fromJson(element));
    co_return list;
}

// The same list, for a load that tells its failure.
QCoro::Task<QList<Friend>> getFriendList(std::shared_ptr<ApiClient> client, QString path, std::string key)
{
    auto reading = getList(std::move(client), std::move(path), std::move(key));
    std::optional<QList<Friend>> list = co_await std::move(reading);
    // Can be dereferenced without a test, because getList either returns a list or throws.
    co_return std::move(*list);
}

QCoro::Task<ListLoad<Friend>> blockedLoad(std::shared_ptr<ApiClient> client)
{
    auto load =
        loadList<Friend>([client] { return getFriendList(client, QStringLiteral("/friends/blocked"), "blocked"); },
                         QStringLiteral("loadBlocked"));
    co_return co_await std::move(load);
}

// Runs one write; true when the server accepted it.
QCoro::Task<bool> write(std::shared_ptr<ApiClient> client, QByteArray verb, QString path, std::optional<Json> body)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    // Any verb other than PUT and POST is sent as a delete, and a body given with it is not used.
    if (verb == "PUT")
        co_await client->put(path, std::move(body));
    else if (verb == "POST")
        co_await client->post(path, std::move(body));
    else
        co_await client->del(path);
    co_return true;
}

// Adds the mode check and the name of the call to write. Since write returns true or throws, a
// false seen by callers comes from the fallback passed here. The mode is held by reference and
// must outlive the call, whereas the client is shared and stays alive by itself.
QCoro::Task<bool> coreWrite(const AppModeState &mode, std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                            std::optional<Json> body, QString name)
{
    auto call = coreOnlyCall<bool>(
        mode, false, [client, verb, path, body] { return write(client, verb, path, body); }, std::move(name));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QList<Friend>>> coreList(const AppModeState &mode, std::shared_ptr<ApiClient> client,
                                                   QString path, std::string key, QString name)
{
    auto call = coreOnlyCall<std::optional<QList<Friend>>>(
        mode, std::nullopt, [client, path, key] { return getList(client, path, key); }, std::move(name));
    co_return co_await std::move(call);
}

// The server's refusal unchanged; any other failure logged and put in words.
ApiException refusalOf(std::exception_ptr error)
{
    // Status 0 marks a failure that carries no answer from the server, so callers can tell it from
    // a refusal with an HTTP status.
    const RequestFailure failure = describeFailure(error);
    if (failure.refusal)
        return *failure.refusal;
    qCInfo(lcApi).noquote() << (failure.isTransport() ? QStringLiteral("Network error in sendFriendRequest: ")
                                                      : QStringLiteral("Error sending friend request: ")) +
                                   failureText(error);
    return ApiException(0, kSendFailed);
}

QString friendSeg(const QString &id)
{
    return api::pathSegment(id);
}

} // namespace

QString toString(FriendState state)
{
    // Indexed by the enum's value, so the names must stay in the order of FriendState and a new
    // state needs an entry here.
    static const char *const names[] = {"none", "pendingOut", "pendingIn", "friends", "blocked"};
    return QStringLiteral("FriendState.") + QLatin1String(names[int(state)]);
}

// ---- FriendService

std::shared_ptr<ApiClient> FriendService::core() const
{
    // May be null; getList, write and sendFriendRequest test for that before using it. The
    // returned copy keeps the client alive until the request that uses it has ended.
    return m_api.coreApi;
}

QCoro::Task<std::optional<QList<Friend>>> FriendService::fetchFriends()
{
    return coreList(m_mode, core(), QStringLiteral("/friends"), "friends", QStringLiteral("loadFriends"));
}

QCoro::Task<std::optional<QList<Friend>>> FriendService::fetchFriendRequests()
{
    return coreList(m_mode, core(), QStringLiteral("/friends/requests/incoming"), "requests",
                    QStringLiteral("loadFriendRequests"));
}

QCoro::Task<std::optional<QList<Friend>>> FriendService::fetchOutgoingRequests()
{
    return coreList(m_mode, core(), QStringLiteral("/friends/requests/outgoing"), "requests",
                    QStringLiteral("loadOutgoingRequests"));
}

// Nullopt means the request was accepted. Unlike the other writes it does not go through
// coreOnlyCall, because the user is to be told why it failed and a plain false could not carry
// that.
QCoro::Task<std::optional<ApiException>> FriendService::sendFriendRequest(QString username)
{
    if (m_mode.offgrid())
        co_return ApiException(0, kOffgridRefusal);
    const auto client = core();
    Json body = Json::object();
    body["username"] = username;
    // The lambda may capture by reference, since body and client live in this coroutine's frame
    // until the await below is over. The test for a client sits inside it so that a missing one
    // becomes an error like any other.
    auto call = caught([&] {
        if (!client)
            throw NetworkException(QStringLiteral("no client"));
        return client->post(QStringLiteral("/friends/request"), std::move(body));
    });
    const Caught<Json> sent = co_await std::move(call);
    if (!sent.error)
        co_return std::nullopt;
    ApiException refusal = refusalOf(sent.error);
    // Held back (too many requests, or the same person again too soon): said in the user's words.
    if (refusal.status == 429)
        refusal.error = i18n::tr(QStringLiteral("friend_request_too_soon"));
    co_return refusal;
}

QCoro::Task<bool> FriendService::acceptFriendRequest(QString requestId)
{
    return coreWrite(m_mode, core(), "PUT",
                     QStringLiteral("/friends/requests/") + friendSeg(requestId) + QStringLiteral("/accept"),
                     std::nullopt, QStringLiteral("acceptFriendRequest"));
}

QCoro::Task<bool> FriendService::rejectFriendRequest(QString requestId)
{
    return coreWrite(m_mode, core(), "DELETE", QStringLiteral("/friends/requests/") + friendSeg(requestId),
                     std::nullopt, QStringLiteral("rejectFriendRequest"));
}

QCoro::Task<bool> FriendService::cancelRequest(QString requestId)
{
    return coreWrite(m_mode, core(), "DELETE", QStringLiteral("/friends/requests/") + friendSeg(requestId),
                     std::nullopt, QStringLiteral("cancelRequest"));
}

QCoro::Task<bool> FriendService::removeFriend(QString userId)
{
    return coreWrite(m_mode, core(), "DELETE", QStringLiteral("/friends/") + friendSeg(userId), std::nullopt,
                     QStringLiteral("removeFriend"));
}

QCoro::Task<bool> FriendService::blockUser(QString userId)
{
    return coreWrite(m_mode, core(), "POST", QStringLiteral("/friends/block"), Json{{"user_id", userId}},
                     QStringLiteral("blockUser"));
}

QCoro::Task<bool> FriendService::unblockUser(QString userId)
{
    return coreWrite(m_mode, core(), "DELETE", QStringLiteral("/friends/blocked/") + friendSeg(userId), std::nullopt,
                     QStringLiteral("unblockUser"));
}

QCoro::Task<ListLoad<Friend>> FriendService::loadBlocked()
{
    // Offgrid, where nobody can be blocked: none, loaded.
    auto client = core();
    auto call = coreOnlyCall<ListLoad<Friend>>(
        m_mode, ListLoad<Friend>::loaded({}), [client] { return blockedLoad(client); }, QStringLiteral("loadBlocked"));
    co_return co_await std::move(call);
}

// ---- FriendStore

FriendStore::FriendStore(ApiClients &api, AppModeState &mode, TokenManager &tokens, const Clock &clock, QObject *parent)
    : QObject(parent), m_api(api), m_mode(mode), m_tokens(tokens), m_clock(clock), m_service(api, mode)
{}

FriendStore::~FriendStore()
{
    for (auto &sub : m_subs)
        sub.cancel();
}

bool FriendStore::offgrid() const
{
    return m_mode.offgrid();
}

std::optional<QString> FriendStore::currentUserId() const
{
    return m_tokens.currentUserId();
}

// Finds the other side of an entry, which can name the two users in either order. Without a
// profile id it takes whichever id is not the signed-in user's: signed in as "a", both a/b and b/a
// give "b".
QString FriendStore::otherId(const Friend &f) const
{
    if (f.friendProfile() && !f.friendProfile()->id().isEmpty())
        return f.friendProfile()->id();
    return f.userId() == currentUserId() ? f.friendId() : f.userId();
}

// The overlay wins over the index, so a change just made by the user is seen at once and a refresh
// that ends meanwhile does not hide it.
FriendState FriendStore::stateOf(const QString &userId) const
{
    if (auto it = m_optimistic.constFind(userId); it != m_optimistic.constEnd())
        return *it;
    return m_byUser.value(userId, FriendState::none);
}

std::optional<Friend> FriendStore::incomingFrom(const QString &userId) const
{
    for (const Friend &f : m_incoming)
        if (otherId(f) == userId)
            return f;
    return std::nullopt;
}

std::optional<Friend> FriendStore::outgoingTo(const QString &userId) const
{
    for (const Friend &f : m_outgoing)
        if (otherId(f) == userId)
            return f;
    return std::nullopt;
}

// Looks in the overlay, then the index, and then takes "none" only if the lists have been loaded.
// Before the first load an unknown person keeps the state they came with, since absence proves
// nothing yet.
Person FriendStore::decorate(const Person &person) const
{
    std::optional<FriendState> state;
    if (auto it = m_optimistic.constFind(person.id()); it != m_optimistic.constEnd())
        state = *it;
    else if (auto known = m_byUser.constFind(person.id()); known != m_byUser.constEnd())
        state = *known;
    else if (m_loaded)
        state = FriendState::none;
    if (!state || *state == person.friendState())
        return person;
    return person.copyWith({.friendState = state});
}

reactive::Subscription FriendStore::listen(QObject *owner, std::function<void()> onChange)
{
    ensureWired();
    return m_changes.listen(owner, [onChange = std::move(onChange)](const quint64 &) { onChange(); });
}

void FriendStore::notify()
{
    // The running count makes each notification a new value; listeners ignore the number.
    m_changes.add(++m_changeCount);
}

// Rebuilds the index from the four lists. Later inserts overwrite earlier ones, so the order of
// the loops is the precedence: someone in both the outgoing requests and the friends is a friend,
// and a block beats everything. Code that changes a list must call this, or cover the user with an
// overlay entry until a later rebuild.
void FriendStore::reindex()
{
    QHash<QString, FriendState> byUser;
    for (const Friend &f : std::as_const(m_outgoing))
        byUser.insert(otherId(f), FriendState::pendingOut);
    for (const Friend &f : std::as_const(m_incoming))
        byUser.insert(otherId(f), FriendState::pendingIn);
    for (const Friend &f : std::as_const(m_friends))
        byUser.insert(otherId(f), FriendState::friends);
    for (const Friend &f : std::as_const(m_blocked))
        byUser.insert(otherId(f), FriendState::blocked);
    m_byUser = std::move(byUser);
}

void FriendStore::forceRefreshDetached()
{
    async::detach(this, refresh(true), "friends refresh");
}

// Subscribes to the socket and to the sign-in state, each half at most once under its own flag. It
// is called from the entry points again and again, so a half that was not possible earlier, for
// lack of a socket or because of offgrid mode, is made up for later.
void FriendStore::ensureWired()
{
    if (!m_socketWired && !offgrid() && m_api.coreWs) {
        m_socketWired = true;
        WsClient &ws = *m_api.coreWs;
        for (const char *type : {"friend_request", "friend_accepted", "friend_removed"})
            m_subs << ws.on(QString::fromLatin1(type)).listen(this, [this](const Json &) { forceRefreshDetached(); });
        m_subs << ws.connectionStateStream().listen(this, [this](const WsConnectionState &state) {
            // Events may have been missed while the connection was down, so loaded lists are
            // fetched again. Before the first load there is nothing to correct.
            if (state == WsConnectionState::connected && m_loaded)
                forceRefreshDetached();
        });
    }
    // Marked only once subscribed: an early use in offgrid mode must not leave the store deaf to
    // the next sign-in and sign-out.
    if (m_signInWired || offgrid())
        return;
    m_subs << m_tokens.authStateStream().listen(this, [this](const AuthStatus &status) {
        if (status == AuthStatus::authenticated)
            forceRefreshDetached();
        else
            reset();
    });
    m_subs << m_mode.notifier().listen(this, [this](const AppMode &) { reset(); });
    m_signInWired = true;
}

// At most one refresh runs at a time and later callers wait for it. An unforced call returns at
// once while the last complete fetch is younger than kFreshFor; without a complete fetch the lists
// always count as stale.
QCoro::Task<> FriendStore::refresh(bool force)
{
    ensureWired();
    if (offgrid() || !currentUserId())
        co_return;
    if (m_refreshInFlight.isValid() && !m_refreshInFlight.isDone()) {
        // The running fetch may have read the lists before the change that led to this call, so
        // one more round is noted. This caller waits for the running round only; the repeat starts
        // by itself afterwards, and several forced calls share it.
        if (force)
            m_refreshAgain = true;
        // Waits on a copy, because runRefresh and reset clear the member while callers are still
        // waiting.
        const auto running = m_refreshInFlight;
        co_await running.result();
        co_return;
    }
    const bool stale = !m_lastCompleteFetchMs ||
                       m_clock.nowMs() - *m_lastCompleteFetchMs >= std::chrono::milliseconds(kFreshFor).count();
    if (!force && !stale)
        co_return;
    const quint64 id = ++m_refreshSeq;
    m_refreshInFlight = async::SharedTask<void>::start(runRefresh(id));
    const auto running = m_refreshInFlight;
    co_await running.result();
}

QCoro::Task<> FriendStore::runRefresh(quint64 id)
{
    async::OwnerGuard guard(this);
    auto fetching = fetch();
    co_await std::move(fetching);
    if (!guard)
        co_return;
    // Only the newest refresh may clear the handle. If number 4 is running when a reset moves the
    // sequence to 5 and the next refresh becomes 6, the end of 4 must leave the handle of 6 alone.
    // Clearing also has to come before the repeat below, which would otherwise find this refresh
    // still in flight and merely join it.
    if (m_refreshSeq == id)
        m_refreshInFlight = {};
    if (m_refreshAgain && m_refreshSeq == id) {
        m_refreshAgain = false;
        forceRefreshDetached();
    }
}

QCoro::Task<> FriendStore::fetch()
{
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    // The three start at once and run side by side.
    auto friendsTask = m_service.fetchFriends();
    auto incomingTask = m_service.fetchFriendRequests();
    auto outgoingTask = m_service.fetchOutgoingRequests();
    const auto friends = co_await std::move(friendsTask);
    const auto incoming = co_await std::move(incomingTask);
    const auto outgoing = co_await std::move(outgoingTask);
    // A reset during the wait means the answers may belong to a previous sign-in, so they are
    // dropped whole.
    if (!guard || generation != m_generation)
        co_return;
    // A list that could not be read is nullopt and leaves the known one in place; an empty list
    // that was read does replace it.
    if (friends)
        m_friends = *friends;
    if (incoming)
        m_incoming = *incoming;
    if (outgoing)
        m_outgoing = *outgoing;
    // Set even when a list is missing. The cleared time below then makes the next unforced refresh
    // ask again instead of treating the partial result as fresh.
    m_loaded = true;
    if (friends && incoming && outgoing)
        m_lastCompleteFetchMs = m_clock.nowMs();
    else
        m_lastCompleteFetchMs.reset();
    reindex();
    notify();
}

// Loads on first use only; it does not look at the age of lists already there.
QCoro::Task<> FriendStore::ensureLoaded()
{
    if (!m_loaded) {
        auto loading = refresh(false);
        co_await std::move(loading);
    } else {
        ensureWired();
    }
}

// Reads the blocked list apart from the other three, since fetch does not cover it. It has no age
// limit and does not join a running read; ensureBlockedLoaded adds the sharing for callers who
// only need the list once.
QCoro::Task<> FriendStore::refreshBlocked()
{
    ensureWired();
    if (offgrid())
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    auto loading = m_service.loadBlocked();
    ListLoad<Friend> blocked = co_await std::move(loading);
    if (!guard || generation != m_generation)
        co_return;
    if (blocked.failed()) {
        // Nobody is taken for unblocked: what was known stays, and the next ensureBlockedLoaded
        // asks again.
        m_blockedFailure = std::move(blocked.failure);
        notify();
        co_return;
    }
    m_blockedFailure.reset();
    m_blocked = std::move(blocked.items);
    m_blockedLoaded = true;
    reindex();
    notify();
}

QCoro::Task<> FriendStore::ensureBlockedLoaded()
{
    if (offgrid() || !currentUserId() || m_blockedLoaded)
        co_return;
    // Callers that arrive during a load share it. A finished load that failed does not block a new
    // attempt, because the list is then still not marked as loaded.
    if (!m_blockedLoad.isValid() || m_blockedLoad.isDone())
        m_blockedLoad = async::SharedTask<void>::start(refreshBlocked());
    const auto running = m_blockedLoad;
    co_await running.result();
}

// Forgets everything tied to the current user or mode. Raising the generation makes fetches still
// under way discard their answers, so lists of the old session cannot reappear after the clearing.
void FriendStore::reset()
{
    ++m_generation;
    m_userChanges.outdateAll();
    m_refreshInFlight = {};
    ++m_refreshSeq; // the forgotten refresh no longer clears or repeats anything
    m_friends.clear();
    m_incoming.clear();
    m_outgoing.clear();
    m_blocked.clear();
    m_byUser.clear();
    m_optimistic.clear();
    m_loaded = false;
    m_lastCompleteFetchMs.reset();
    m_refreshAgain = false;
    m_blockedLoaded = false;
    m_blockedFailure.reset();
    m_blockedLoad = {};
    notify();
}

// Finds the user behind a request id; nullopt when the id is in neither request list, for example
// before they were loaded.
std::optional<QString> FriendStore::partyOf(const QString &requestId) const
{
    for (const QList<Friend> *list : {&m_incoming, &m_outgoing})
        for (const Friend &f : *list)
            if (f.id() == requestId)
                return otherId(f);
    return std::nullopt;
}

// Removes the user's entries and returns them with their original positions in ascending order,
// which putBack relies on. Taking b from [a, b, c] leaves [a, c] and returns b with position 1.
FriendStore::Taken FriendStore::takeOut(QList<Friend> &list, const QString &userId) const
{
    Taken taken;
    QList<Friend> kept;
    kept.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (otherId(list.at(i)) == userId)
            taken.push_back({i, list.at(i)});
        else
            kept.push_back(list.at(i));
    }
    list = std::move(kept);
    return taken;
}

// Undoes takeOut. Ascending order makes the old positions fit: with b at 1 and c at 2 taken from
// [a, b, c, d], inserting them into [a, d] gives [a, b, d] and then the full list. A refresh may
// have replaced the list meanwhile, so entries already back are skipped and positions past the end
// are moved to the end.
void FriendStore::putBack(QList<Friend> &list, const Taken &taken) const
{
    for (const auto &[at, entry] : taken) {
        const bool present =
            std::any_of(list.cbegin(), list.cend(), [id = entry.id()](const Friend &f) { return f.id() == id; });
        if (!present)
            list.insert(std::min(at, list.size()), entry);
    }
}

QCoro::Task<std::optional<ApiException>> FriendStore::sendRequest(QString username, QString userId)
{
    ensureWired();
    async::OwnerGuard guard(this);
    auto changing = optimistic::change<std::optional<ApiException>>(
        this, m_userChanges, userId,
        {
            .apply =
                [this, userId] {
                    m_optimistic.insert(userId, FriendState::pendingOut);
                    notify();
                },
            .send = [this, username] { return m_service.sendFriendRequest(username); },
            .refused = [](const std::optional<ApiException> &refusal) { return refusal.has_value(); },
            .rollBack =
                [this, userId] {
                    m_optimistic.remove(userId);
                    notify();
                },
        });
    auto settled = co_await std::move(changing);
    // A refused request returns its reason without a refresh, as no list was changed for it.
    if (settled.outcome != optimistic::Outcome::kept)
        co_return std::move(settled.result);
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!guard)
        co_return std::nullopt;
    // The overlay entry is kept until the refresh has run, so the user does not flicker back to
    // "none" in between. If a later change for the same user has begun, the entry belongs to that
    // one and stays.
    if (m_userChanges.isNewest(settled.ticket))
        m_optimistic.remove(userId);
    notify();
    co_return std::nullopt;
}

// Shared path of accept, decline and cancel. The overlay needs a user id while the caller has a
// request id, so the user is looked up first. For an unknown request the change is tracked under
// the request id and no state is shown ahead of the answer.
QCoro::Task<bool> FriendStore::requestAction(QString requestId, RequestAction action)
{
    ensureWired();
    async::OwnerGuard guard(this);
    const auto party = partyOf(requestId);
    auto changing = optimistic::change<bool>(
        this, m_userChanges, party.value_or(requestId),
        {
            .apply =
                [this, party, action] {
                    if (party)
                        m_optimistic.insert(*party,
                                            action == RequestAction::accept ? FriendState::friends : FriendState::none);
                    notify();
                },
            .send =
                [this, requestId, action] {
                    return action == RequestAction::accept    ? m_service.acceptFriendRequest(requestId)
                           : action == RequestAction::decline ? m_service.rejectFriendRequest(requestId)
                                                              : m_service.cancelRequest(requestId);
                },
            .refused = [](const bool &ok) { return !ok; },
            .rollBack =
                [this, party] {
                    if (!party)
                        return;
                    m_optimistic.remove(*party);
                    notify();
                },
        });
    const auto settled = co_await std::move(changing);
    const bool ok = settled.result;
    if (settled.outcome == optimistic::Outcome::ownerGone)
        co_return ok;
    // Runs after a refusal too, since the request may have been withdrawn or answered elsewhere
    // and the lists here be out of date.
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!guard)
        co_return ok;
    if (party && m_userChanges.isNewest(settled.ticket))
        m_optimistic.remove(*party);
    notify();
    co_return ok;
}

QCoro::Task<bool> FriendStore::accept(QString requestId)
{
    return requestAction(std::move(requestId), RequestAction::accept);
}

QCoro::Task<bool> FriendStore::decline(QString requestId)
{
    return requestAction(std::move(requestId), RequestAction::decline);
}

QCoro::Task<bool> FriendStore::cancel(QString requestId)
{
    return requestAction(std::move(requestId), RequestAction::cancel);
}

QCoro::Task<bool> FriendStore::remove(QString userId)
{
    ensureWired();
    async::OwnerGuard guard(this);
    // Shared by the two lambdas: apply fills it and rollBack reads it, possibly after a long wait.
    auto taken = std::make_shared<Taken>();
    auto changing = optimistic::change<bool>(this, m_userChanges, userId,
                                             {
                                                 .apply =
                                                     [this, userId, taken] {
                                                         // The index is not rebuilt here and may still say
                                                         // "friends"; this overlay entry hides that until the
                                                         // refresh or the roll-back.
                                                         m_optimistic.insert(userId, FriendState::none);
                                                         *taken = takeOut(m_friends, userId);
                                                         notify();
                                                     },
                                                 .send = [this, userId] { return m_service.removeFriend(userId); },
                                                 .refused = [](const bool &ok) { return !ok; },
                                                 .rollBack =
                                                     [this, userId, taken] {
                                                         m_optimistic.remove(userId);
                                                         putBack(m_friends, *taken);
                                                         notify();
                                                     },
                                             });
    const auto settled = co_await std::move(changing);
    const bool ok = settled.result;
    if (settled.outcome == optimistic::Outcome::ownerGone)
        co_return ok;
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!guard)
        co_return ok;
    if (m_userChanges.isNewest(settled.ticket))
        m_optimistic.remove(userId);
    notify();
    co_return ok;
}

// Takes the user out of the friends and the incoming requests at once and puts both back on a
// refusal. Unlike the other changes, a successful block leaves its overlay entry in place after
// the refresh.
QCoro::Task<bool> FriendStore::block(QString userId)
{
    ensureWired();
    async::OwnerGuard guard(this);
    auto takenFriends = std::make_shared<Taken>();
    auto takenIncoming = std::make_shared<Taken>();
    auto changing = optimistic::change<bool>(this, m_userChanges, userId,
                                             {
                                                 .apply =
                                                     [this, userId, takenFriends, takenIncoming] {
                                                         m_optimistic.insert(userId, FriendState::blocked);
                                                         *takenFriends = takeOut(m_friends, userId);
                                                         *takenIncoming = takeOut(m_incoming, userId);
                                                         notify();
                                                     },
                                                 .send = [this, userId] { return m_service.blockUser(userId); },
                                                 .refused = [](const bool &ok) { return !ok; },
                                                 .rollBack =
                                                     [this, userId, takenFriends, takenIncoming] {
                                                         m_optimistic.remove(userId);
                                                         putBack(m_friends, *takenFriends);
                                                         putBack(m_incoming, *takenIncoming);
                                                         reindex();
                                                         notify();
                                                     },
                                             });
    const auto settled = co_await std::move(changing);
    const bool ok = settled.result;
    if (settled.outcome == optimistic::Outcome::ownerGone)
        co_return ok;
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!guard)
        co_return ok;
    if (m_userChanges.isNewest(settled.ticket)) {
        if (ok) {
            // Stays until unblock or reset: the friends lists do not carry blocks.
            m_optimistic.insert(userId, FriendState::blocked);
            // Detached, so the caller gets the result of the block without waiting for the list.
            // Until that list arrives the overlay entry alone shows the user as blocked.
            async::detach(this, refreshBlocked(), "blocked list refresh");
        } else {
            m_optimistic.remove(userId);
        }
    }
    notify();
    co_return ok;
}

QCoro::Task<bool> FriendStore::unblock(QString userId)
{
    ensureWired();
    async::OwnerGuard guard(this);
    auto taken = std::make_shared<Taken>();
    auto changing = optimistic::change<bool>(this, m_userChanges, userId,
                                             {
                                                 .apply =
                                                     [this, userId, taken] {
                                                         m_optimistic.insert(userId, FriendState::none);
                                                         *taken = takeOut(m_blocked, userId);
                                                         // The refresh after an unblock does not read the
                                                         // blocked list, so the entry has to leave both list
                                                         // and index here. Otherwise "blocked" would show
                                                         // again once the overlay entry is removed.
                                                         reindex();
                                                         notify();
                                                     },
                                                 .send = [this, userId] { return m_service.unblockUser(userId); },
                                                 .refused = [](const bool &ok) { return !ok; },
                                                 .rollBack =
                                                     [this, userId, taken] {
                                                         // Sets "blocked" instead of just removing the entry:
                                                         // if the blocked list was never loaded, nothing was
                                                         // taken out and the index would know of no block.
                                                         m_optimistic.insert(userId, FriendState::blocked);
                                                         putBack(m_blocked, *taken);
                                                         reindex();
                                                         notify();
                                                     },
                                             });
    const auto settled = co_await std::move(changing);
    const bool ok = settled.result;
    if (settled.outcome == optimistic::Outcome::ownerGone)
        co_return ok;
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!guard)
        co_return ok;
    // After a refusal the "blocked" entry set by the roll-back must stay, so only a success
    // removes the overlay.
    if (ok && m_userChanges.isNewest(settled.ticket))
        m_optimistic.remove(userId);
    notify();
    co_return ok;
}
