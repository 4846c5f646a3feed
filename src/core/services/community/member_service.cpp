/*
 * Loads the member list of a community server and builds one record per member from the list
 * entry, the profile and the owner's id; it also reads and patches the user's own member.
 * loadMembers joins a load under way, answers from a recent list or starts a new load, which runs
 * through guardedMembers and buildMembers to fetchMemberList, findOwner and memberOf. These share
 * one State, which the coroutines hold by shared_ptr so they can finish after the service is gone.
 * Its parts carry a key of base URL, '|' and server id, which must match before they are used for
 * a server.
 */
#include "core/services/community/member_service.h"

#include <QPointer>

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/shared_get_epoch.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cache/cache_manager.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/community_support.h"
#include "core/services/community/server_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/profile_service.h"
#include "core/utils/profiles/channel_profile_merge.h"

using community::need;

struct MemberService::State
{
    // The member list: one load in flight, the last list, and the reply kept for its ETag.
    async::SharedTask<ListLoad<Member>> membersInFlight;
    // Key of the load in membersInFlight; the two are set together in loadMembers and cleared
    // together in awaitAndRelease.
    std::optional<QString> membersInFlightKey;
    qint64 membersInFlightEpoch = 0; // the shared-GET epoch when the load under way began
    // The last list that loaded successfully. A failed load leaves it, its key, ids, store and
    // time as they were.
    std::optional<QList<Member>> lastMembers;
    std::optional<QString> lastMembersKey;
    QSet<QString> lastMemberIds; // of lastMembers
    // Made as lastMembers arrives: what the member pane sorts and groups by, in one block.
    std::shared_ptr<const MemberStore> lastStore;
    // When the last successful load finished, not when it was asked for; loadMembers measures
    // maxAge from here.
    qint64 membersLastAtMs = 0;
    // etagKey, etag and etagEntries change together: a tag means something only for the list and
    // server it came with.
    std::optional<QString> etagKey;
    std::optional<QString> etag;
    // Shared, unchanging entries. buildMembers compares this pointer's identity to see that the
    // list is the same one as last time.
    MemberService::MemberEntries etagEntries;
    // The members last built, with what they were built from.
    std::optional<MemberService::BuiltMembers> built;
};

namespace {

QCoro::Task<std::optional<Member>> fetchMember(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/members/me"));
    co_return std::optional<Member>(Member::fromJson(reply));
}

// The member is made from the server's reply, not from the fields sent, so it shows what the
// server answered.
QCoro::Task<std::optional<Member>> patchMember(std::shared_ptr<ApiClient> client, Json fields)
{
    const Json reply = co_await need(client)->patch(QStringLiteral("/members/me"), std::move(fields));
    co_return std::optional<Member>(Member::fromJson(reply));
}

// ---- member list

// The entries of the member list: the kept ones when the server answers 304 to their ETag (they
// are never changed, so they are shared rather than copied), else the reply read afresh.
QCoro::Task<MemberService::MemberEntries> fetchMemberList(std::shared_ptr<ApiClient> client, QString key,
                                                          std::shared_ptr<MemberService::State> state)
{
    // Stays empty when the kept tag belongs to another server, so the request then goes out
    // without one.
    std::optional<QString> sent;
    if (state->etagKey == key)
        sent = state->etag;
    const ApiClient::EtagResult result = co_await need(client)->getIfChanged(sent);
    if (!result.body) {
        // Checked again because State may have changed during the wait. If a load of server B
        // stored its entries while A's request was out, a 304 for A must not be answered with B's
        // list; it falls through to a plain request.
        if (sent && state->etagKey == key && state->etagEntries) {
            qCDebug(lcCommunity).noquote() << QStringLiteral("[community] member list unchanged");
            // A local copy: QCoro's return_value moves from any lvalue it is given.
            MemberService::MemberEntries kept = state->etagEntries;
            co_return kept;
        }
        const Json plain = co_await need(client)->get(QStringLiteral("/members"));
        co_return std::make_shared<const QList<MemberListEntry>>(MemberService::readMemberList(plain));
    }
    auto entries = std::make_shared<const QList<MemberListEntry>>(MemberService::readMemberList(*result.body));
    if (result.etag && !result.etag->isEmpty()) {
        state->etagKey = key;
        state->etag = result.etag;
        state->etagEntries = entries;
    } else if (state->etagKey == key) {
        // A fresh reply without a tag outdates what was kept for this key, so all three go.
        // Entries kept for another server stay.
        state->etagKey.reset();
        state->etag.reset();
        state->etagEntries.reset();
    }
    co_return entries;
}

// Searches the last list for its owner. None when that list belongs to another key, was never
// loaded or has no owner in it.
std::optional<QString> lastKnownOwner(const MemberService::State &state, const QString &key)
{
    if (state.lastMembersKey != key || !state.lastMembers)
        return std::nullopt;
    for (const Member &m : *state.lastMembers)
        if (m.isOwner())
            return m.userId();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> fetchOwnerId(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/") + api::pathSegment(serverId));
    co_return rules::text(reply, "owner_id");
}

// The owner of the server: the bookmark's in offgrid mode, else the central record's, falling
// back to the last list of the same key and then to the server list.
QCoro::Task<std::optional<QString>> findOwner(bool offgridMode, std::shared_ptr<ApiClient> core,
                                              std::shared_ptr<OffgridServers> offgrid, QString baseUrl,
                                              QString serverId, QString key,
                                              std::shared_ptr<MemberService::State> state,
                                              QHash<QString, QString> listOwners)
{
    // In offgrid mode the bookmark's answer is final, with none of the fallbacks below. An empty
    // owner becomes none; otherwise it would equal the empty user id of an entry that came without
    // one, and mark that member as owner.
    if (offgridMode) {
        std::optional<QString> owner = co_await offgrid->ownerForUrl(baseUrl);
        if (owner && owner->isEmpty())
            owner.reset();
        co_return owner;
    }
    auto call = caught(fetchOwnerId(core, serverId));
    const Caught<std::optional<QString>> owner = co_await std::move(call);
    // A reply that arrived is taken even when it names no owner; the fallbacks serve failed
    // requests only.
    if (!owner.error)
        co_return *owner.value;
    community::logFailure(QStringLiteral("Error loading owner of ") + serverId + QStringLiteral(": "), owner.error);
    if (auto last = lastKnownOwner(*state, key))
        co_return last;
    const auto it = listOwners.constFind(serverId);
    if (it != listOwners.cend())
        co_return std::optional<QString>(*it);
    co_return std::nullopt;
}

// Fetches the entries, then owner and profiles side by side, then bot clans, and finally builds
// the members in one stretch without suspension. The session is checked after the waits because
// the references in `services` may no longer be usable by then; a closed session ends the build
// with an exception.
QCoro::Task<QList<Member>> buildMembers(MemberService::Services services, std::shared_ptr<ApiClient> community,
                                        std::shared_ptr<ApiClient> core, std::shared_ptr<OffgridServers> offgrid,
                                        QString baseUrl, QString serverId, QString key,
                                        std::shared_ptr<MemberService::State> state, QHash<QString, QString> listOwners)
{
    // The session's services are touched only while the session lives.
    QPointer<QObject> session(&services.owner);
    const MemberService::MemberEntries entries = co_await fetchMemberList(community, key, state);
    // An empty list asks for no owner or profiles, and leaves the last built members and the
    // overlay counter alone.
    if (entries->isEmpty())
        co_return QList<Member>();
    QStringList userIds;
    QStringList botIds;
    userIds.reserve(entries->size());
    for (const MemberListEntry &e : *entries) {
        userIds.push_back(e.userId);
        if (e.overlay.isBot)
            botIds.push_back(e.userId);
    }
    // The owner is asked while the profiles load.
    auto owner = async::SharedTask<std::optional<QString>>::start(findOwner(
        session && services.mode.offgrid(), core, offgrid, baseUrl, serverId, key, state, std::move(listOwners)));
    if (!session)
        throw NetworkException(QStringLiteral("session closed"));
    const ProfileMap profiles = co_await services.profiles.getProfiles(userIds);
    // The owner request has been running since before the profiles were asked for, so this waits
    // only for what remains of it.
    const std::optional<QString> ownerId = co_await owner.result();
    if (!session)
        throw NetworkException(QStringLiteral("session closed"));
    if (!botIds.isEmpty()) {
        co_await services.bots.loadBotClans(botIds);
        if (!session)
            throw NetworkException(QStringLiteral("session closed"));
    }

    // A member built from these same entries with the same owner and the same profile object is
    // taken over as it is: an unchanged list (304) is not built again.
    const MemberService::BuiltMembers *previous =
        state->built && state->built->entries == entries && state->built->ownerId == ownerId ? &*state->built : nullptr;
    // Entries, profiles and members line up by index. Matching entry pointers therefore also
    // guarantee that `previous` has an item at each i used below.
    MemberService::BuiltMembers built{entries, ownerId, {}, {}};
    built.profiles.reserve(entries->size());
    built.members.reserve(entries->size());
    CacheManager &caches = services.caches;
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const MemberListEntry &e = entries->at(i);
        // Overlays are stored for reused members too. An entry without a user id is skipped, since
        // all such entries would share one cache key.
        if (!e.userId.isEmpty())
            caches.memberOverlays.put(CacheManager::overlayKey(baseUrl, e.userId), e.overlay);
        std::shared_ptr<const User> profile = profiles.value(e.userId);
        // Compares the profile objects' addresses, not their contents, so a reloaded profile
        // causes a rebuild. The old pointers are held in `built`, so an address cannot be taken by
        // a different profile meanwhile. With three unchanged entries, the same owner and one new
        // profile object, two members are taken over and one is built. Two missing profiles also
        // count as equal.
        if (previous && previous->profiles.at(i) == profile) {
            const Member &same = previous->members.at(i);
            // The server avatar is remembered as the user's again, as a fresh build does.
            if (same.profile() && e.overlay.avatarUrl && !e.overlay.avatarUrl->isEmpty())
                services.cosmetics.rememberAvatarUrl(e.userId, same.profile()->avatarUrl());
            built.members.push_back(same);
        } else {
            built.members.push_back(MemberService::memberOf(e, ownerId && *ownerId == e.userId, profile.get(), baseUrl,
                                                            services.cosmetics));
        }
        built.profiles.push_back(std::move(profile));
    }
    QList<Member> list = built.members;
    // Replaced only after the loop, because `previous` points into the old value; the list was
    // copied out just before, as `built` is emptied by the move.
    state->built = std::move(built);
    // Raised once, after all overlays are in the cache, so a watcher sees one change for the whole
    // list. It rises even when each member was reused.
    caches.memberOverlaysChanged.set(caches.memberOverlaysChanged.value() + 1);
    co_return list;
}

// The load's answer: the built list, kept for reuse, or its failure with the last list of the
// same server (a failed load is not kept: the next load asks again).
QCoro::Task<ListLoad<Member>> guardedMembers(MemberService::Services services, std::shared_ptr<ApiClient> community,
                                             std::shared_ptr<ApiClient> core, std::shared_ptr<OffgridServers> offgrid,
                                             QString baseUrl, QString serverId, QString key,
                                             std::shared_ptr<MemberService::State> state,
                                             QHash<QString, QString> listOwners, std::function<qint64()> now)
{
    // The lambda captures by value and buildMembers takes its arguments by value, so nothing here
    // depends on the caller's variables across suspensions.
    auto build = loadList<Member>(
        [services, community, core, offgrid, baseUrl, serverId, key, state, listOwners] {
            return buildMembers(services, community, core, offgrid, baseUrl, serverId, key, state, listOwners);
        },
        QStringLiteral("loadMembers"));
    ListLoad<Member> load = co_await std::move(build);
    if (load.failed()) {
        // The result still counts as failed; the old items only give the caller something to show.
        // For another server's key no old items are added.
        if (state->lastMembersKey == key && state->lastMembers)
            load.items = *state->lastMembers;
        co_return load;
    }
    // The list and what is derived from it are replaced without a suspension in between, so no
    // reader meets ids or a store from a different list. An empty list is kept as well.
    state->lastMembers = load.items;
    state->lastMembersKey = key;
    state->lastStore = std::make_shared<const MemberStore>(load.items);
    state->lastMemberIds.clear();
    for (const Member &m : std::as_const(load.items))
        state->lastMemberIds.insert(m.userId());
    state->membersLastAtMs = now();
    co_return load;
}

// Waits for a load and then frees the in-flight slot. The failure is caught first so that the slot
// is freed on that path too.
QCoro::Task<ListLoad<Member>> awaitAndRelease(async::SharedTask<ListLoad<Member>> load,
                                              std::shared_ptr<MemberService::State> state)
{
    auto call = caught(load.result());
    const Caught<ListLoad<Member>> answer = co_await std::move(call);
    // The slot may hold a newer load by now, for another server or a later epoch. If B's load took
    // the slot while A's was running, A's end must leave B's in place.
    if (state->membersInFlight.sameAs(load)) {
        state->membersInFlight = {};
        state->membersInFlightKey.reset();
    }
    if (answer.error)
        co_return ListLoad<Member>::failedWith(describeFailure(answer.error));
    co_return *answer.value;
}

} // namespace

// ---- the member list reader

QList<MemberListEntry> MemberService::readMemberList(const Json &reply)
{
    const Json members = community::strictList(reply, "members");
    QList<MemberListEntry> entries;
    entries.reserve(qsizetype(members.size()));
    for (const Json &m : members) {
        // One malformed entry fails the whole reply, so a shortened list is not mistaken for the
        // full membership.
        if (!m.is_object())
            throw std::runtime_error("type error: a member is not an object");
        MemberListEntry e;
        // A missing id becomes an empty string and the entry stays in the list.
        e.userId = rules::text(m, "user_id").value_or(QString());
        e.overlay.nickname = rules::text(m, "nickname");
        e.overlay.avatarUrl = rules::text(m, "avatar_url");
        e.overlay.isBot = rules::strictFlag(m, "is_bot", false);
        e.overlay.botOnline = rules::strictFlag(m, "bot_online", false);
        const Json *roles = json::member(m, "roles");
        // The object Member::fromJson will read, under the names it is given here: the reply's
        // "id" becomes "member_id", and "roles" that are missing or not an array become an empty
        // array. "role" and "profiles" are left for memberOf, as they depend on the owner and the
        // profile, which are loaded later.
        e.fields = Json{{"user_id", e.userId},
                        {"member_id", rules::raw(m, "id")},
                        {"nickname", rules::raw(m, "nickname")},
                        {"avatar_url", rules::raw(m, "avatar_url")},
                        {"roles", roles && roles->is_array() ? *roles : Json::array()},
                        {"worn_hat_id", rules::raw(m, "worn_hat_id")},
                        {"is_bot", e.overlay.isBot},
                        {"bot_online", e.overlay.botOnline},
                        {"timed_out_until", rules::raw(m, "timed_out_until")},
                        {"joined_at", rules::text(m, "joined_at").value_or(QString())}};
        entries.push_back(std::move(e));
    }
    return entries;
}

// Completes a copy of the entry's fields and parses it like a member reply. The entry itself stays
// unchanged because it is shared between loads.
Member MemberService::memberOf(const MemberListEntry &entry, bool isOwner, const User *profile, const QString &baseUrl,
                               WornCosmetics &worn)
{
    Json object = entry.fields;
    object["role"] = isOwner ? "owner" : "member";
    // A loaded profile comes first, also for bots. A bot without one gets a profile made from its
    // overlay, and anyone else an empty object.
    if (profile)
        object["profiles"] =
            profiles::buildChannelProfileMap(*profile, entry.overlay, CommunityTarget::atUrl(baseUrl), worn);
    else if (entry.overlay.isBot)
        object["profiles"] = profiles::buildBotProfileMap(entry.overlay, CommunityTarget::atUrl(baseUrl));
    else
        object["profiles"] = Json::object();
    Member member = Member::fromJson(object);
    worn.remember(member.worn());
    return member;
}

QCoro::Task<std::optional<Member>> MemberService::getMemberMe(const CommunityTarget &target)
{
    auto client = m_services.api.clientFor(target);
    // Taken before the wait and tested after it: the session's cosmetics are touched only if their
    // owner still exists.
    async::OwnerGuard guard(&m_services.owner);
    auto call = safeApiCall<std::optional<Member>>(
        std::nullopt, [client] { return fetchMember(client); }, QStringLiteral("getMemberMe"));
    std::optional<Member> member = co_await std::move(call);
    if (member && guard)
        m_services.cosmetics.remember(member->worn());
    co_return member;
}

// Sends the changed fields of the user's own member. The kept member list is not updated here, so
// it shows the old values until it is loaded again.
QCoro::Task<std::optional<Member>> MemberService::patchMemberMe(const CommunityTarget &target, Json fields)
{
    auto client = m_services.api.clientFor(target);
    // With nothing to change, no request is sent. The caller gets none, the same answer as the
    // fallback for a failed call.
    if (!fields.is_object() || fields.empty())
        co_return std::nullopt;
    async::OwnerGuard guard(&m_services.owner);
    auto call = safeApiCall<std::optional<Member>>(
        std::nullopt, [client, fields] { return patchMember(client, fields); }, QStringLiteral("patchMemberMe"));
    std::optional<Member> member = co_await std::move(call);
    if (member && guard)
        m_services.cosmetics.remember(member->worn());
    co_return member;
}

// ---- member list

std::optional<bool> MemberService::isListedMember(const CommunityTarget &target, const QString &userId) const
{
    // None means unknown, because the last list is missing or is another server's; false means
    // that server's list was loaded and lacks the user. The key must be put together exactly as in
    // loadMembers.
    if (!m_state->lastMembers || m_state->lastMembersKey != target.baseUrl + QLatin1Char('|') + target.serverId)
        return std::nullopt;
    return m_state->lastMemberIds.contains(userId);
}

QCoro::Task<ListLoad<Member>> MemberService::loadMembers(const CommunityTarget &target,
                                                         std::chrono::milliseconds maxAge)
{
    // `target` is read only before the first suspension.
    auto state = m_state;
    auto client = m_services.api.clientFor(target);
    const QString baseUrl = target.baseUrl;
    const QString serverId = target.serverId;
    const QString key = baseUrl + QLatin1Char('|') + serverId;
    // A load begun before a change (a write, a socket frame) does not answer a caller after it.
    if (state->membersInFlight.isValid() && state->membersInFlightKey == key &&
        state->membersInFlightEpoch == api::sharedGetEpoch()) {
        // A copy of its own, since the slot in State can be cleared or replaced while this caller
        // waits.
        auto running = state->membersInFlight;
        co_return co_await running.result();
    }
    const Clock &clock = m_services.clock;
    // A maxAge of zero turns this path off, and an empty list is always asked for again. The limit
    // is inclusive: with maxAge 5000 and a list finished at 100000, a call at 105000 gets the kept
    // list and one at 105001 starts a load. The epoch plays no part here.
    if (maxAge > std::chrono::milliseconds::zero() && state->lastMembers && state->lastMembersKey == key &&
        !state->lastMembers->isEmpty() && clock.nowMs() - state->membersLastAtMs <= maxAge.count())
        co_return ListLoad<Member>::loaded(QList<Member>(*state->lastMembers));

    // The load may end after the session, so the clock is read only while the owner lives;
    // otherwise the time is 0.
    QPointer<QObject> owner(&m_services.owner);
    std::function<qint64()> now = [owner, &clock] { return owner ? clock.nowMs() : 0; };
    ServerService &servers = m_services.servers;
    auto load = async::SharedTask<ListLoad<Member>>::start(guardedMembers(m_services, client, m_services.api.coreApi,
                                                                          servers.offgridServers(), baseUrl, serverId,
                                                                          key, state, servers.ownersFromList(), now));
    // A load that finished without suspending has nothing to share and is not registered.
    // Registering replaces a load of another server, which runs on for those already waiting for
    // it.
    if (!load.isDone()) {
        state->membersInFlight = load;
        state->membersInFlightKey = key;
        state->membersInFlightEpoch = api::sharedGetEpoch();
    }
    co_return co_await awaitAndRelease(load, state);
}

// Gives the store made with the last load when it holds this very list, sparing a rebuild. For
// another list a new store is made and not kept.
std::shared_ptr<const MemberStore> MemberService::storeOf(const QList<Member> &list) const
{
    if (m_state->lastStore && m_state->lastStore->holds(list))
        return m_state->lastStore;
    return std::make_shared<const MemberStore>(list);
}

MemberService::MemberService(Services services) : m_services(services), m_state(std::make_shared<State>()) {}

// A load still under way has its own reference to State, which therefore lives until that load
// ends.
MemberService::~MemberService() = default;
