/*
 * Reads, caches and changes user profiles over HTTP for one session. Each request ends in an
 * Outcome, so a failure travels as a value until the method turns it into an empty result, an
 * enum, a text key or an exception. Lookups by id go through m_cache, which holds profiles and
 * remembered misses with an expiry time. The account's own profile is kept apart in m_ownProfile,
 * next to the id it was loaded for, and getMyProfile has to record that id before cachedMe or
 * syncAccentColor can do anything. After a wait, an OwnerGuard tells whether the service is still
 * there.
 */
#include "core/services/profile_service.h"

#include <QPointer>
#include <QSet>

#include <vector>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/cache/cache_manager.h"
#include "core/models/pet_event.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"
#include "core/theme/theme_state.h"
#include "core/utils/text/text_basics.h"

namespace {

using namespace std::chrono_literals;

// The outcome of one request: the decoded reply, or the failure it raised.
using Outcome = Caught<Json>;

// Wrapping the task keeps a failed request from throwing at the co_await, so callers can test
// their guard first and look at the failure afterwards.
QCoro::Task<Outcome> attempt(QCoro::Task<Json> task)
{
    return caught(std::move(task));
}

// Starting value for requests that may find no client. It takes the same path as a lost
// connection: changeUsername ends in failed, deleteMyAccount in unconfirmed, and lookupProfile may
// still fall back on an expired profile.
Outcome closedOutcome()
{
    return {std::nullopt, std::make_exception_ptr(NetworkException(QStringLiteral("no client")))};
}

// A User from a reply, its worn cosmetics taken into `worn` (when given); a reply that is no
// profile becomes the failure of the outcome.
std::optional<User> userOf(Outcome &outcome, WornCosmetics *worn)
{
    // The request itself failed, so the error is already set and stays as it is for the caller to
    // log or sort.
    if (!outcome.value)
        return std::nullopt;
    try {
        User user = User::fromJson(*outcome.value);
        if (worn)
            worn->remember(user.worn());
        return user;
    } catch (...) {
        // Callers log or classify outcome.error whenever no user comes back, so a parse failure
        // has to be put there. The unusable value is dropped so that the outcome does not hold
        // both.
        outcome.error = std::current_exception();
        outcome.value.reset();
        return std::nullopt;
    }
}

// Empty for failures other than a refusal by the server. An empty optional equals neither 404 nor
// 405, so a lost connection is not taken for a missing profile or a missing route.
std::optional<qint64> statusOf(std::exception_ptr error)
{
    const RequestFailure failure = describeFailure(error);
    if (failure.kind != RequestFailure::Kind::refused)
        return std::nullopt;
    return failure.status;
}

void logLine(const QString &line)
{
    qCInfo(lcApi).noquote() << line;
}

// How a failed username change reads; failures other than ApiException and NetworkException are
// rethrown.
UsernameChangeError usernameFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        static const QHash<QString, UsernameChangeError> byCode = {
            {QStringLiteral("USERNAME_TAKEN"), UsernameChangeError::taken},
            {QStringLiteral("USERNAME_RESERVED"), UsernameChangeError::reserved},
            {QStringLiteral("USERNAME_COOLDOWN"), UsernameChangeError::cooldown},
            {QStringLiteral("USERNAME_INVALID"), UsernameChangeError::invalid},
        };
        // The code is finer than the status and goes first: a 409 with USERNAME_RESERVED gives
        // reserved, while a 409 with no code or an unknown one drops through to taken.
        if (e.code && byCode.contains(*e.code))
            return byCode.value(*e.code);
        // A 404 is read as a server that does not offer username changes, not as a missing user.
        if (e.status == 404)
            return UsernameChangeError::unsupported;
        if (e.status == 409)
            return UsernameChangeError::taken;
        logLine(QStringLiteral("API error in changeUsername: ") + QString::number(e.status) + QLatin1Char(' ') +
                e.error);
        return UsernameChangeError::failed;
    } catch (const NetworkException &e) {
        logLine(QStringLiteral("Network error in changeUsername: ") + e.toString());
        return UsernameChangeError::failed;
    }
}

// Sorts a failed deletion by what is known about the account afterwards. A NetworkException gives
// unconfirmed, because the server may have carried out the request before the connection broke.
// Unlike usernameFailure this rethrows nothing, so deleteMyAccount always has a result to return.
DeleteAccountResult deletionFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A refusal because a hosted server is still owned says so whatever its status.
        if (e.code == QStringLiteral("OWNS_HOSTED_SERVER"))
            return DeleteAccountResult::ownsHostedServer;
        // Nothing was left to delete, which callers can tell apart from a real failure.
        if (e.status == 404)
            return DeleteAccountResult::alreadyGone;
        if (e.status == 401)
            return DeleteAccountResult::unauthorized;
        logLine(QStringLiteral("API error in deleteMyAccount: ") + QString::number(e.status) + QLatin1Char(' ') +
                e.error);
        return DeleteAccountResult::serverError;
    } catch (const NetworkException &e) {
        logLine(QStringLiteral("Network error in deleteMyAccount: ") + e.toString());
        return DeleteAccountResult::unconfirmed;
    } catch (...) {
        logLine(QStringLiteral("Error in deleteMyAccount: ") + failureText(std::current_exception()));
        return DeleteAccountResult::serverError;
    }
}

// isAccountId, without building a view of the all-zero id for every call.
bool isAccount(const QString &id)
{
    // Built on the first call and kept. The sizes are compared before the text, so an id of
    // another length is settled without looking at its characters.
    static const QString zero = QString::fromUtf16(kPetAuthorId);
    return !id.isEmpty() && (id.size() != zero.size() || id != zero);
}

// The seven fields whose change is visible as presence.
bool presenceDiffers(const User &a, const User &b)
{
    // Other fields are left out on purpose of the rule: a user whose bio alone changed gets a new
    // cache entry in remember() but is not announced through m_updates.
    return a.status() != b.status() || a.lastSeen() != b.lastSeen() || a.statusMessage() != b.statusMessage() ||
           a.activityName() != b.activityName() || a.activityUpdatedAt() != b.activityUpdatedAt() ||
           a.displayName() != b.displayName() || a.avatarUrl() != b.avatarUrl();
}

// The array is created before the loop, so an empty list is sent as [] and not as null.
Json idList(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id);
    return list;
}

} // namespace

// The enumerator's number is the index into the names, so they must stand in the order in which
// the enum declares its values. A new enumerator needs its name at the same position, otherwise
// the read is wrong or goes past the end.
QString toString(DeleteAccountResult result)
{
    static const char *const names[] = {"deleted",          "alreadyGone", "unconfirmed", "unauthorized",
                                        "ownsHostedServer", "serverError", "unsupported"};
    return QStringLiteral("DeleteAccountResult.") + QLatin1String(names[int(result)]);
}

// Indexed by the enumerator's number as well, with the same demand on the order of the names.
QString toString(UsernameChangeError error)
{
    static const char *const names[] = {"taken", "reserved", "cooldown", "invalid", "unsupported", "failed"};
    return QStringLiteral("UsernameChangeError.") + QLatin1String(names[int(error)]);
}

// Picks the text key for a failed clan change. atCommunity says which server was being asked,
// since the same status means different things: a 403 from the core gives
// clan_wear_not_requestable, one from the community gives clan_wear_not_member. An empty result
// means that no particular reason can be named.
std::optional<QString> clanWearErrorKey(std::exception_ptr error, bool atCommunity)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        // Only an unreachable community has a key of its own; a lost connection to the core is
        // left without one.
        return atCommunity ? std::optional<QString>(QStringLiteral("clan_wear_community_offline")) : std::nullopt;
    } catch (const ApiException &e) {
        if (!atCommunity)
            return e.status == 403 ? std::optional<QString>(QStringLiteral("clan_wear_not_requestable")) : std::nullopt;
        static const QHash<QString, QString> byCode = {
            {QStringLiteral("CLAN_NOT_MEMBER"), QStringLiteral("clan_wear_not_member")},
            {QStringLiteral("CLAN_NO_TAG"), QStringLiteral("clan_wear_no_tag")},
            {QStringLiteral("CLAN_NOT_ON_RAIL"), QStringLiteral("clan_wear_not_listed")},
            {QStringLiteral("CLAN_NOT_REQUESTED"), QStringLiteral("clan_wear_expired")},
            {QStringLiteral("CLAN_COMMUNITY_NOT_RECOGNIZED"), QStringLiteral("clan_wear_not_recognized")},
            {QStringLiteral("CLAN_UNAVAILABLE"), QStringLiteral("clan_wear_vebrin_down")},
            {QStringLiteral("CLAN_CORE_FAILED"), QStringLiteral("clan_wear_vebrin_down")},
            {QStringLiteral("CLAN_CORE_UNREACHABLE"), QStringLiteral("clan_wear_vebrin_down")},
        };
        // A known code wins over the status: a 409 with CLAN_NOT_ON_RAIL gives
        // clan_wear_not_listed, while a 409 without a known code ends below in clan_wear_expired.
        if (e.code) {
            if (auto it = byCode.find(*e.code); it != byCode.end())
                return it.value();
        }
        if (e.status == 403)
            return QStringLiteral("clan_wear_not_member");
        if (e.status == 404)
            return QStringLiteral("clan_wear_community_unsupported");
        if (e.status == 409)
            return QStringLiteral("clan_wear_expired");
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The guards and the detached accent request are tied to m_owner, so its lifetime decides whether
// a late reply may still touch this service.
ProfileService::ProfileService(Services services) : m_services(services), m_owner(services.owner) {}

bool ProfileService::offgrid() const
{
    return m_services.mode.offgrid();
}

// The session's own clients: a reply always belongs to the account that asked. In offgrid mode
// the account lives on the self-hosted server its tokens belong to.
std::shared_ptr<ApiClient> ProfileService::readClient() const
{
    return offgrid() ? accountServerClient() : m_services.api.coreApi;
}

// Without a base URL in the tokens an empty one is passed on. The callers test the client for null
// before they use it.
std::shared_ptr<ApiClient> ProfileService::accountServerClient() const
{
    return m_services.api.clientFor(CommunityTarget::atUrl(m_services.tokens.baseUrl().value_or(QString())));
}

std::shared_ptr<ApiClient> ProfileService::coreClient() const
{
    return m_services.api.coreApi;
}

std::optional<QString> ProfileService::currentUserId() const
{
    return m_services.tokens.currentUserId();
}

// The comparison is strict: at the very millisecond of expiresAtMs the entry is already stale.
bool ProfileService::isFresh(const CacheEntry &entry) const
{
    return m_services.clock.nowMs() < entry.expiresAtMs;
}

// Also true for a remembered miss that has not expired. It says that no request is needed for this
// id, not that a profile exists.
bool ProfileService::hasFresh(const QString &userId) const
{
    auto it = m_cache.constFind(userId);
    return it != m_cache.constEnd() && isFresh(*it);
}

// The session's shared users cache goes too, so a changed user is fetched afresh everywhere.
void ProfileService::invalidateCache(const QString &userId)
{
    m_cache.remove(userId);
    m_services.caches.users.remove(userId);
}

void ProfileService::invalidateAll()
{
    // m_ownProfile is held separately and stays, so cachedMe goes on answering after the caches
    // are emptied.
    m_cache.clear();
    m_services.caches.users.clear();
}

// Puts a profile into the cache under its own id, in place of an older record or a miss, and
// announces it if its presence changed. The shared record is returned so that fetchBatch can put
// the same object into its result without another copy.
std::shared_ptr<const User> ProfileService::remember(const User &user)
{
    const qint64 expires = m_services.clock.nowMs() + std::chrono::milliseconds(kProfileFresh).count();
    auto it = m_cache.find(user.id());
    // Has to be worked out before the insert below overwrites the old entry. An expired profile
    // still counts as the previous state, so fetching an unchanged user again announces nothing,
    // while a first sighting or a former miss is announced.
    const bool publish = it == m_cache.end() || !it->profile || presenceDiffers(*it->profile, user);
    // A new object each time instead of a change to the cached one: maps handed out earlier share
    // the old record and keep the state they were built with.
    auto record = std::make_shared<const User>(user);
    m_cache.insert(user.id(), CacheEntry{record, expires});
    // Done after the insert, so whoever reacts to the update finds the new entry in the cache.
    if (publish)
        m_updates.add(user);
    return record;
}

// A null profile with an expiry time marks an id without a profile, and lookups are answered from
// it until kMissFresh has passed. The insert replaces whatever is there, so a caller that wants to
// keep an expired profile must check before calling.
void ProfileService::rememberMiss(const QString &userId)
{
    m_cache.insert(userId,
                   CacheEntry{nullptr, m_services.clock.nowMs() + std::chrono::milliseconds(kMissFresh).count()});
}

// Drops the reason for an empty answer: a missing profile, a failed request and an id that is no
// account look the same here. lookupProfile tells them apart.
QCoro::Task<std::optional<User>> ProfileService::getProfile(QString userId)
{
    auto lookup = lookupProfile(std::move(userId));
    const Lookup found = co_await std::move(lookup);
    co_return found.user;
}

// Answers from a fresh cache entry, else from the server, else from an expired profile. An id that
// is no account gives a result with no user, no notFound and no failure, and causes no request.
QCoro::Task<ProfileService::Lookup> ProfileService::lookupProfile(QString userId)
{
    Lookup result;
    if (!isAccountId(userId))
        co_return result;
    // Copied out before the wait, because other calls may change the cache while the request runs
    // and an iterator into it could not be relied on afterwards.
    std::optional<User> stale;
    if (auto it = m_cache.constFind(userId); it != m_cache.constEnd()) {
        if (isFresh(*it)) {
            // A fresh entry without a profile is a remembered miss and is reported as notFound
            // without asking the server again.
            result.user = it->profile ? std::optional<User>(*it->profile) : std::nullopt;
            result.notFound = !it->profile;
            co_return result;
        }
        if (it->profile)
            stale = *it->profile;
    }
    const auto client = readClient();
    async::OwnerGuard guard(&m_owner);
    Outcome outcome = closedOutcome();
    if (client) {
        auto call = attempt(client->get(QStringLiteral("/profiles/") + api::pathSegment(userId)));
        outcome = co_await std::move(call);
    }
    // With the service gone its cache must not be touched, so the result goes back as it stands:
    // no user and no failure.
    if (!guard)
        co_return result;
    if (auto user = userOf(outcome, &m_services.cosmetics)) {
        remember(*user);
        result.user = user;
        co_return result;
    }
    const bool notFound = statusOf(outcome.error) == 404;
    safe_call_detail::logFailure(QStringLiteral("getProfile"), outcome.error, false);
    // A miss is remembered only where nothing, not even a stale profile, is cached.
    if (!stale && notFound && !m_cache.contains(userId))
        rememberMiss(userId);
    // An expired profile hides both a 404 and a failure: with one at hand and the connection lost,
    // the old user is returned, notFound is false and no failure is set. Without one, a 404 sets
    // notFound and anything else fills in failure.
    result.user = stale;
    result.notFound = notFound && !stale;
    if (!result.user && !result.notFound)
        result.failure = describeFailure(outcome.error);
    co_return result;
}

// Fetches the ids chunk by chunk into the cache and into *result, which lives in the caller's
// frame and therefore must outlast this task. On false the chunks that were already finished stay
// in *result, and the caller decides how to get the rest.
QCoro::Task<bool> ProfileService::fetchBatch(std::shared_ptr<ApiClient> client, QStringList ids, ProfileMap *result)
{
    async::OwnerGuard guard(&m_owner);
    // The last chunk may be shorter: 5 ids with a chunk size of 2 are sent from positions 0, 2 and
    // 4, the last one holding a single id.
    for (qsizetype start = 0; start < ids.size(); start += kBatchChunk) {
        const QStringList chunk = ids.mid(start, kBatchChunk);
        Outcome outcome = closedOutcome();
        if (client) {
            auto call = attempt(client->post(QStringLiteral("/profiles/batch"), Json{{"user_ids", idList(chunk)}}));
            outcome = co_await std::move(call);
        }
        if (!guard)
            co_return false;
        if (outcome.error) {
            const auto status = statusOf(outcome.error);
            // These two statuses mean that the server does not offer the batch route, so
            // getProfiles goes without it until the pause ends. Other failures set no pause and
            // the next call tries the batch again.
            if (status == 404 || status == 405)
                m_batchPausedUntilMs = m_services.clock.nowMs() + std::chrono::milliseconds(kBatchPause).count();
            logLine(QStringLiteral("Error in getProfiles: ") + failureText(outcome.error));
            co_return false;
        }
        const Json *profiles = json::member(*outcome.value, "profiles");
        // A reply without the array says nothing about the ids, so it counts as a failure and no
        // misses are recorded for the chunk.
        if (!profiles || !profiles->is_array())
            co_return false;
        for (const Json &element : *profiles) {
            if (!element.is_object())
                continue;
            std::optional<User> user;
            try {
                user = User::fromJson(element);
            } catch (...) {
                continue; // an unreadable profile counts as omitted
            }
            m_services.cosmetics.remember(user->worn());
            if (user->id().isEmpty())
                continue;
            // Filed under the id in the reply and not by position, so the server may answer in
            // another order or leave ids out.
            result->insert(user->id(), remember(*user));
        }
        // Reached only after a usable reply, so an id that is absent from it is taken to have no
        // profile. A failed chunk has returned earlier and does not mark its ids as misses.
        for (const QString &id : chunk)
            if (!result->contains(id))
                rememberMiss(id);
    }
    co_return true;
}

// Goes from the cheapest source to the last resort: fresh cache, batch, single requests, then
// expired profiles. Ids for which nothing is found are absent from the map, and failures are
// logged but not reported.
QCoro::Task<ProfileMap> ProfileService::getProfiles(QStringList userIds)
{
    // One pass over the ids: fresh profiles go straight into the result (a repeated id lands on
    // the same key), fresh misses are left out, and every other id goes once, in order of first
    // appearance, onto the missing list.
    ProfileMap result;
    result.reserve(userIds.size());
    QStringList missing;
    QSet<QString> missingSeen;
    // Read once, so that all ids of the call are judged against the same instant.
    const qint64 now = m_services.clock.nowMs();
    for (const QString &id : std::as_const(userIds)) {
        if (!isAccount(id))
            continue;
        auto it = m_cache.constFind(id);
        if (it != m_cache.constEnd() && now < it->expiresAtMs) {
            if (it->profile)
                result.insert(id, it->profile);
        } else if (!missingSeen.contains(id)) {
            missingSeen.insert(id);
            missing.push_back(id);
        }
    }
    if (missing.isEmpty())
        co_return result;

    async::OwnerGuard guard(&m_owner);
    // Here the batch is the only attempt: the pause is not looked at, and after a failure the
    // finished chunks are returned without single requests or expired profiles.
    if (offgrid()) {
        auto batch = fetchBatch(accountServerClient(), missing, &result);
        co_await std::move(batch);
        co_return result;
    }

    // The batch is tried when no pause was ever set or when its end has passed.
    if (!m_batchPausedUntilMs || m_services.clock.nowMs() > *m_batchPausedUntilMs) {
        auto batch = fetchBatch(coreClient(), missing, &result);
        const bool ok = co_await std::move(batch);
        if (!guard)
            co_return result;
        if (ok)
            co_return result;
        // Chunks that succeeded before the failure need not be asked for again: if 3 of 5 ids are
        // in the result, only the other 2 go on to single requests.
        missing.removeIf([&result](const QString &id) { return result.contains(id); });
    }

    // Single requests, a group of eight at a time: the group's requests run side by side (tasks
    // start at once) and the next group starts when all of them have ended.
    for (qsizetype start = 0; start < missing.size(); start += kSingleGroup) {
        std::vector<QCoro::Task<std::optional<User>>> group;
        // Cuts the last group to what is left: 19 ids make groups from 0 to 7, 8 to 15 and 16 to
        // 18.
        const qsizetype end = std::min<qsizetype>(start + kSingleGroup, missing.size());
        for (qsizetype i = start; i < end; ++i)
            group.push_back(getProfile(missing.at(i)));
        // Awaited in list order whatever order the replies come in, so position i ties each answer
        // to its id. The guard is tested only after the loop, when no task of the group is still
        // running.
        for (qsizetype i = start; i < end; ++i) {
            std::optional<User> user = co_await std::move(group[std::size_t(i - start)]);
            if (user)
                result.insert(missing.at(i), std::make_shared<const User>(std::move(*user)));
        }
        if (!guard)
            co_return result;
    }

    // Whatever is still missing comes from any cached profile, fresh or expired.
    for (const QString &id : std::as_const(missing)) {
        if (result.contains(id))
            continue;
        auto it = m_cache.constFind(id);
        if (it != m_cache.constEnd() && it->profile)
            result.insert(id, it->profile);
    }
    co_return result;
}

// A failure is logged and looks to the caller like a search without matches. The users found are
// returned without entering m_cache, so they announce nothing.
QCoro::Task<QList<User>> ProfileService::searchByUsername(QString username)
{
    if (offgrid() || text::trimmed(username).isEmpty())
        co_return QList<User>{};
    const auto client = coreClient();
    if (!client)
        co_return QList<User>{};
    async::OwnerGuard guard(&m_owner);
    auto call = attempt(client->get(QStringLiteral("/profiles"), {{QStringLiteral("username"), username}}));
    Outcome outcome = co_await std::move(call);
    QList<User> users;
    if (outcome.value) {
        try {
            const Json *data = json::member(*outcome.value, "data");
            if (data && data->is_array())
                for (const Json &element : *data) {
                    users.push_back(User::fromJson(element));
                    // The users are plain values and can be returned even when the service has
                    // gone during the wait; only the cosmetics store depends on it, hence the test
                    // here and no early return.
                    if (guard)
                        m_services.cosmetics.remember(users.back().worn());
                }
        } catch (...) {
            outcome.error = std::current_exception();
            // Users read before the bad element are dropped too, so the caller gets the full list
            // or none. fetchBatch differs: it skips the bad element and keeps the others.
            users.clear();
        }
    }
    if (outcome.error)
        safe_call_detail::logFailure(QStringLiteral("searchByUsername"), outcome.error, false);
    co_return users;
}

// ---- own profile

QCoro::Task<std::optional<User>> ProfileService::getMyProfile()
{
    const auto client = readClient();
    if (!client)
        co_return std::nullopt;
    async::OwnerGuard guard(&m_owner);
    auto call = attempt(client->get(QStringLiteral("/profiles/me")));
    Outcome outcome = co_await std::move(call);
    // A reply that arrives after the session ended is dropped.
    if (!guard)
        co_return std::nullopt;
    const auto profile = userOf(outcome, &m_services.cosmetics);
    if (!profile) {
        safe_call_detail::logFailure(QStringLiteral("getMyProfile"), outcome.error, false);
        co_return std::nullopt;
    }
    // The profile and the id are set together, without a wait between them, because cachedMe hands
    // out the profile only while the current user matches the recorded id.
    m_ownProfile = profile;
    m_ownUserId = currentUserId();
    const ThemePalette &palette = AppColors::palette();
    // Not awaited, so the caller gets the profile without waiting for a second request. It has to
    // come after the two assignments above, since syncAccentColor gives up at once without them.
    async::detach(&m_owner, syncAccentColor(palette.primary, palette.secondary), "syncAccentColor");
    co_return profile;
}

// After a change of account the recorded id no longer matches, so the former user's profile is
// withheld although it is still stored.
std::optional<User> ProfileService::cachedMe() const
{
    const auto id = currentUserId();
    if (!id || !m_ownUserId || *id != *m_ownUserId)
        return std::nullopt;
    return m_ownProfile;
}

// The display name wins unless it is blank, then the username is used, both trimmed: a display
// name of two spaces with the username "fox" gives "fox". Empty when no own profile is at hand or
// both names are blank.
std::optional<QString> ProfileService::cachedMyName() const
{
    const auto me = cachedMe();
    if (!me)
        return std::nullopt;
    const QString display = me->displayName() ? text::trimmed(*me->displayName()) : QString();
    const QString name = display.isEmpty() ? text::trimmed(me->username()) : display;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Leaves m_ownUserId alone, because the answer to a change does not alter whose session this is.
// While getMyProfile has not recorded an id, cachedMe stays empty even after this call.
void ProfileService::storeOwnKeepingId(const User &user)
{
    m_ownProfile = user;
}

// An absent argument leaves its field out of the request, while an empty string is sent as a
// value. The changed user is only returned; m_ownProfile and m_cache keep what they had until the
// profile is loaded again.
QCoro::Task<std::optional<User>> ProfileService::updateMyProfile(std::optional<QString> displayName,
                                                                 std::optional<QString> avatarUrl,
                                                                 std::optional<QString> bio)
{
    const auto client = readClient();
    if (!client)
        co_return std::nullopt;
    // Stays empty when no field is given, and the request then goes out without a body instead of
    // with an empty object.
    std::optional<Json> body;
    if (displayName || avatarUrl || bio) {
        body = Json::object();
        if (displayName)
            (*body)["display_name"] = *displayName;
        if (avatarUrl)
            (*body)["avatar_url"] = *avatarUrl;
        if (bio)
            (*body)["bio"] = *bio;
    }
    async::OwnerGuard guard(&m_owner);
    auto call = attempt(client->patch(QStringLiteral("/profiles/me"), body));
    Outcome outcome = co_await std::move(call);
    // Without the service there is no cosmetics store to fill, but the reply is still parsed and
    // the changed user returned.
    auto user = userOf(outcome, guard ? &m_services.cosmetics : nullptr);
    if (!user)
        safe_call_detail::logFailure(QStringLiteral("updateMyProfile"), outcome.error, false);
    co_return user;
}

// Brings the accent colours on the server in line with the theme, if they differ from those in the
// stored own profile. That profile must have been loaded for the account signed in now, otherwise
// the colours could end up on another user's profile.
QCoro::Task<> ProfileService::syncAccentColor(QColor primary, QColor secondary)
{
    if (!m_ownProfile || !m_ownUserId || currentUserId() != m_ownUserId || offgrid())
        co_return;
    const QString accent = hexRgb(primary);
    const QString second = hexRgb(secondary);
    if (m_ownProfile->accentColor() == accent && m_ownProfile->accentSecondary() == second)
        co_return;
    const QString key = accent + QLatin1Char('|') + second;
    // The same pair is already on its way. A different pair goes ahead and overwrites the key, so
    // the key names the request started last.
    if (m_accentInFlight == key)
        co_return;
    const auto client = coreClient();
    if (!client)
        co_return;
    // Set before the wait, so that a second call made meanwhile sees it.
    m_accentInFlight = key;
    async::OwnerGuard guard(&m_owner);
    auto call = attempt(
        client->patch(QStringLiteral("/profiles/me"), Json{{"accent_color", accent}, {"accent_secondary", second}}));
    Outcome outcome = co_await std::move(call);
    if (!guard)
        co_return;
    if (auto user = userOf(outcome, &m_services.cosmetics))
        storeOwnKeepingId(*user);
    else
        safe_call_detail::logFailure(QStringLiteral("syncAccentColor"), outcome.error, false);
    // Clears the key only if it is still this request's own. When pair B starts while pair A is
    // running, the end of A leaves B's key in place and a repeat of B is still held back.
    if (m_accentInFlight == key)
        m_accentInFlight.reset();
}

// Shared path for setting and removing the birthday. It goes through readClient, so in offgrid
// mode the change reaches the server that holds the account.
QCoro::Task<std::optional<User>> ProfileService::patchOwnBirthday(Json body)
{
    const auto client = readClient();
    if (!client)
        co_return std::nullopt;
    async::OwnerGuard guard(&m_owner);
    auto call = attempt(client->patch(QStringLiteral("/profiles/me"), std::move(body)));
    Outcome outcome = co_await std::move(call);
    if (!guard)
        co_return std::nullopt;
    auto user = userOf(outcome, &m_services.cosmetics);
    if (!user) {
        safe_call_detail::logFailure(QStringLiteral("updateBirthday"), outcome.error, false);
        co_return std::nullopt;
    }
    // The cached copies still carry the old birthday; dropping them makes the next lookup fetch
    // the user again.
    invalidateCache(user->id());
    // The account may have changed during the wait, so the reply is kept as the own profile only
    // while the recorded id is still the current one.
    if (m_ownUserId && currentUserId() == m_ownUserId)
        storeOwnKeepingId(*user);
    co_return user;
}

QCoro::Task<std::optional<User>> ProfileService::setBirthday(int month, int day, bool isPublic)
{
    return patchOwnBirthday(Json{{"birthday", Json{{"month", month}, {"day", day}}}, {"birthday_public", isPublic}});
}

QCoro::Task<std::optional<User>> ProfileService::removeBirthday()
{
    // The key is sent with null because leaving it out would not ask for a removal.
    // birthday_public is not part of this request.
    return patchOwnBirthday(Json{{"birthday", nullptr}});
}

// An empty result means that the setting could not be read, which is not the same as "friends",
// given offgrid or when the server has no value. joinVisibility merges the two for callers that
// need just a value.
QCoro::Task<std::optional<QString>> ProfileService::loadJoinVisibility()
{
    const QString fallback = QStringLiteral("friends");
    if (offgrid())
        co_return fallback;
    const auto client = coreClient();
    if (!client)
        co_return std::nullopt;
    // There is no guard here because only locals are used after the wait.
    auto call = attempt(client->get(QStringLiteral("/profiles/me")));
    Outcome outcome = co_await std::move(call);
    if (outcome.error) {
        logLine(QStringLiteral("ProfileService: joinVisibility failed: ") + failureText(outcome.error));
        co_return std::nullopt;
    }
    const Json *value = json::member(*outcome.value, "activity_join_visibility");
    // An absent, null or empty value counts as not set and ends in the fallback below. A value of
    // another kind, such as a number, counts as a failed read so that it is not mistaken for a
    // default.
    if (value && !value->is_null() && !value->is_string()) {
        logLine(QStringLiteral("ProfileService: joinVisibility failed: unexpected value ") + json::dumpText(*value));
        co_return std::nullopt;
    }
    const auto text = value ? json::text(*value) : std::nullopt;
    co_return text && !text->isEmpty() ? *text : fallback;
}

QCoro::Task<QString> ProfileService::joinVisibility()
{
    auto loading = loadJoinVisibility();
    const std::optional<QString> visibility = co_await std::move(loading);
    co_return visibility.value_or(QStringLiteral("friends"));
}

// Like loadJoinVisibility, keeps a failed read (empty) apart from a default (true). callsEnabled
// turns the failed read into true as well.
QCoro::Task<std::optional<bool>> ProfileService::loadCallsEnabled()
{
    if (offgrid())
        co_return true;
    const auto client = coreClient();
    if (!client)
        co_return std::nullopt;
    auto call = attempt(client->get(QStringLiteral("/profiles/me")));
    Outcome outcome = co_await std::move(call);
    if (outcome.error) {
        logLine(QStringLiteral("ProfileService: callsEnabled failed: ") + failureText(outcome.error));
        co_return std::nullopt;
    }
    const Json *value = json::member(*outcome.value, "calls_enabled");
    // Only an explicit false switches calls off; an absent, null or non-boolean value gives true.
    co_return !(value && value->is_boolean() && !value->get<bool>());
}

QCoro::Task<bool> ProfileService::callsEnabled()
{
    auto loading = loadCallsEnabled();
    const std::optional<bool> enabled = co_await std::move(loading);
    co_return enabled.value_or(true);
}

namespace {
// Uses nothing of the service, so it can finish after the service has gone. *stored is filled only
// on success and must outlast the task; patchOwnProfile sees to that by awaiting it before its own
// local goes.
QCoro::Task<bool> patchOwnSetting(std::shared_ptr<ApiClient> client, Json body, QString name,
                                  std::optional<User> *stored)
{
    auto call = attempt(client->patch(QStringLiteral("/profiles/me"), std::move(body)));
    Outcome outcome = co_await std::move(call);
    auto user = userOf(outcome, nullptr); // taken in by the caller, who knows its session is still there
    if (!user) {
        logLine(QStringLiteral("ProfileService: ") + name + QStringLiteral(" failed: ") + failureText(outcome.error));
        co_return false;
    }
    *stored = std::move(user);
    co_return true;
}
} // namespace

QCoro::Task<bool> ProfileService::patchOwnProfile(Json body, QString name)
{
    const auto client = coreClient();
    if (offgrid() || !client)
        co_return false;
    async::OwnerGuard guard(&m_owner);
    std::optional<User> user;
    auto call = patchOwnSetting(client, std::move(body), std::move(name), &user);
    const bool ok = co_await std::move(call);
    // False here does not prove that the server refused: the change may have been stored, but with
    // the service gone there is nowhere to keep the reply.
    if (!guard)
        co_return false;
    if (user) {
        m_services.cosmetics.remember(user->worn());
        storeOwnKeepingId(*user);
    }
    co_return ok;
}

QCoro::Task<bool> ProfileService::setJoinVisibility(QString value)
{
    return patchOwnProfile(Json{{"activity_join_visibility", value}}, QStringLiteral("setJoinVisibility"));
}

QCoro::Task<bool> ProfileService::setCallsEnabled(bool enabled)
{
    return patchOwnProfile(Json{{"calls_enabled", enabled}}, QStringLiteral("setCallsEnabled"));
}

// Reports failure by throwing, not by an empty result. With no client the prepared
// NetworkException leads to UsernameChangeError::failed, just like a lost connection.
QCoro::Task<User> ProfileService::changeUsername(QString username)
{
    const auto client = coreClient();
    async::OwnerGuard guard(&m_owner);
    Outcome outcome = closedOutcome();
    if (client) {
        auto call = attempt(client->patch(QStringLiteral("/profiles/me/username"), Json{{"username", username}}));
        outcome = co_await std::move(call);
    }
    if (auto user = userOf(outcome, guard ? &m_services.cosmetics : nullptr)) {
        invalidateCache(user->id());
        co_return std::move(*user);
    }
    // Anything but a server or transport failure reaches the caller unchanged.
    const UsernameChangeError error = usernameFailure(outcome.error);
    throw UsernameChangeException(error);
}

// Wearing a clan takes three steps in a fixed order: the core records the choice, the community
// confirms it, and the core's profile is read for the result. A failure ends the chain at once.
// atCommunity follows the server being asked, so that clanWearErrorKey reads the error in the
// right sense.
QCoro::Task<ClanWearResult> ProfileService::wearClanWithReason(std::optional<QString> serverId,
                                                               std::optional<QString> communityUrl)
{
    if (offgrid())
        co_return ClanWearResult{};
    const auto core = coreClient();
    // Without the community's address the second step could not be made, so nothing is sent to the
    // core either. The result then carries neither a user nor a reason.
    if (serverId && (!communityUrl || communityUrl->isEmpty()))
        co_return ClanWearResult{};
    async::OwnerGuard guard(&m_owner);
    bool atCommunity = false;
    Outcome outcome = closedOutcome();
    if (core) {
        if (!serverId) {
            // No server id means taking the clan off, which concerns the core alone. The reply to
            // this request is itself parsed as the profile below.
            auto call = attempt(core->del(QStringLiteral("/profiles/me/clan")));
            outcome = co_await std::move(call);
        } else {
            auto put = attempt(core->put(QStringLiteral("/profiles/me/clan"), Json{{"server_id", *serverId}}));
            outcome = co_await std::move(put);
            if (!outcome.error && guard) {
                // Set before the client is looked up, so that a community without a client is
                // reported as clan_wear_community_offline.
                atCommunity = true;
                auto community = m_services.api.clientFor(*communityUrl);
                if (!community) {
                    outcome = closedOutcome();
                } else {
                    auto member = attempt(community->put(QStringLiteral("/members/me/clan"), Json::object()));
                    outcome = co_await std::move(member);
                }
                if (!outcome.error && guard) {
                    // From here on a failure is the core's again: a connection lost during this
                    // last read gives no key, where the community's would have given
                    // clan_wear_community_offline.
                    atCommunity = false;
                    auto me = attempt(core->get(QStringLiteral("/profiles/me")));
                    outcome = co_await std::move(me);
                }
            }
        }
    }
    // The servers may already have taken the change, but the caller gets neither a user nor a
    // reason once the service has gone.
    if (!guard)
        co_return ClanWearResult{};
    auto user = userOf(outcome, &m_services.cosmetics);
    if (!user) {
        logLine(QStringLiteral("ProfileService: wearClan failed: ") + failureText(outcome.error));
        co_return ClanWearResult{clanWearErrorKey(outcome.error, atCommunity), std::nullopt};
    }
    storeOwnKeepingId(*user);
    // The own profile serves cachedMe, the cache serves lookups by id, so both are renewed. This
    // step also gives the entry a new expiry time and announces the user if its presence changed.
    remember(*user);
    co_return ClanWearResult{std::nullopt, user};
}

QCoro::Task<std::optional<QString>> ProfileService::exportMyData()
{
    const auto client = coreClient();
    if (offgrid() || !client)
        co_return std::nullopt;
    auto call = attempt(client->get(QStringLiteral("/profiles/me/export")));
    Outcome outcome = co_await std::move(call);
    if (outcome.error) {
        logLine(QStringLiteral("Error in exportMyData: ") + failureText(outcome.error));
        co_return std::nullopt;
    }
    // Indented by two spaces. Invalid UTF-8 is replaced in the output, because the library's
    // default is to throw, which would lose the whole export over one bad string.
    co_return QString::fromStdString(outcome.value->dump(2, ' ', false, Json::error_handler_t::replace));
}

// Needs no guard, as only locals are used after the wait. The caches and the own profile are left
// as they are, so clearing them after a deletion falls to the caller.
QCoro::Task<DeleteAccountResult> ProfileService::deleteMyAccount()
{
    const auto client = coreClient();
    if (offgrid())
        co_return DeleteAccountResult::unsupported;
    Outcome outcome = closedOutcome();
    if (client) {
        auto call = attempt(client->del(QStringLiteral("/profiles/me"), kDeleteTimeout));
        outcome = co_await std::move(call);
    }
    if (outcome.value) {
        // A reply with "already" set to true reports an account that was gone before this request.
        // If the key is absent or not a boolean, the success counts as deleted.
        const Json *already = json::member(*outcome.value, "already");
        co_return already && already->is_boolean() && already->get<bool>() ? DeleteAccountResult::alreadyGone
                                                                           : DeleteAccountResult::deleted;
    }
    co_return deletionFailure(outcome.error);
}

