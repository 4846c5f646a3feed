#pragma once
// The members of the open community server: the member list (shared while it loads, reused within
// an age limit, revalidated by its ETag) and the user's own membership record. One per session
// context (SessionContext::members()).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/community_member_overlay.h"
#include "core/models/member.h"
#include "core/services/community/member_store.h"

struct CommunityTarget;
class ApiClients;
class AppModeState;
class BotService;
class CacheManager;
class Clock;
class ProfileService;
class QObject;
class ServerService;
class User;
class WornCosmetics;

// One member of a member list reply, read before its owner flag and profile are known: the user
// id, the server overlay and the member's keys as a Member reads them.
struct MemberListEntry
{
    QString userId;
    CommunityMemberOverlay overlay;
    Json fields;
};

class MemberService
{
public:
    using MemberEntries = std::shared_ptr<const QList<MemberListEntry>>;
    struct BuiltMembers
    {
        MemberEntries entries;
        std::optional<QString> ownerId;
        QList<std::shared_ptr<const User>> profiles; // per entry; null: none found
        QList<Member> members;
    };

    // The "members" of a member list reply (missing or null: none); throws when it is not a
    // list or holds something other than objects.
    static QList<MemberListEntry> readMemberList(const Json &reply);
    // The member of an entry, marked owner or not, with the profile map of `profile` (or of the
    // bot, or an empty one); what the member wears is taken into `worn`.
    static Member memberOf(const MemberListEntry &entry, bool isOwner, const User *profile, const QString &baseUrl,
                           WornCosmetics &worn);

    // What the service reads and asks, from its session; `owner` is that session: a list that
    // finishes building after it ended is given up.
    struct Services
    {
        ApiClients &api;
        const AppModeState &mode;
        const Clock &clock;
        ProfileService &profiles;
        BotService &bots;
        ServerService &servers;
        CacheManager &caches;
        WornCosmetics &cosmetics;
        QObject &owner;
    };

    explicit MemberService(Services services);
    ~MemberService();
    MemberService(const MemberService &) = delete;
    MemberService &operator=(const MemberService &) = delete;

    // ---- the member list of the server `target` names
    // Concurrent loads of one server share one request; a list of the same server at most
    // `maxAge` old is reused; an unchanged list is revalidated by its ETag. Never raises. A failed
    // load carries the last list loaded of the same server (or none) and is not kept for reuse.
    QCoro::Task<ListLoad<Member>> loadMembers(const CommunityTarget &target,
                                              std::chrono::milliseconds maxAge = std::chrono::milliseconds::zero());

    // Whether `userId` is on the list last loaded of the server `target` names; none when no list
    // of that server is held.
    std::optional<bool> isListedMember(const CommunityTarget &target, const QString &userId) const;
    // The store of `list`: the one made when the service loaded that very list (the same shared
    // data), else one made now.
    std::shared_ptr<const MemberStore> storeOf(const QList<Member> &list) const;

    // ---- own membership on the server `target` names
    QCoro::Task<std::optional<Member>> getMemberMe(const CommunityTarget &target);
    // None without a request for an empty map.
    QCoro::Task<std::optional<Member>> patchMemberMe(const CommunityTarget &target, Json fields);

    struct State;

private:
    Services m_services;
    std::shared_ptr<State> m_state;
};
