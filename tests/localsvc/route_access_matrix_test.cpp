// Who may call which route of the local service: every row of its route table against a table of
// what each route is meant to ask, and every route called as each kind of caller (owner,
// administrator, a member with and without the route's bit, a timed-out, a banned and a non-member,
// a guest and no account), answered as its access says. A route added later is walked without a
// new test; one missing from the table below fails.
#include "localsvc_fixture.h"
#include "permissions.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// What a route is meant to ask of its caller.
constexpr const char *kPublic = "public";
// Needs an access token, a guest's included. gateOf() asks nothing about membership here, so a
// banned caller passes too; finer checks are left to the handler.
constexpr const char *kSignedIn = "signed_in";
// As signed_in, but a guest is refused with 403 GUEST_NOT_ALLOWED.
constexpr const char *kAccount = "account";
// Needs a current member of the community. A timed-out member may still GET but is refused with
// any other method, so a read and a write on one pattern can share this access.
constexpr const char *kMember = "member";
// As member, but the time-out is not looked at, so writes go through as well. Moving a route from
// here to member takes it away from timed-out members.
constexpr const char *kPresent = "present";
// The token comes in the JSON body instead of the request's own credentials. Past that, gateOf()
// treats the route like present: the caller must be a member, and a time-out does not matter.
constexpr const char *kBodyToken = "body_token";

struct Expected
{
    // One or more of the letters scopeLetter() gives, written together: "CS" is a row for both the
    // central and the self-hosted listener.
    const char *scopes; // C central, S self-hosted, K below a community
    // Method names in capitals, separated by "|" without spaces; listed() compares them exactly.
    const char *methods;
    const char *pattern;
    // One of the access constants above; declaredAccess() compares it with the word the route
    // declares, and walk() works out the expected refusal from it.
    const char *access;
};

// clang-format off
const Expected kExpected[] = {
    {"CS", "GET", "health", kPublic},
    {"C", "GET", "fixtures/*/*", kPublic},
    {"C", "GET", "giphy/media/*", kPublic},
    {"C", "GET", "unfurl/img", kPublic},
    {"C", "GET", "unfurl", kSignedIn},
    {"C", "POST", "unfurl/sign", kSignedIn},
    {"C", "GET", "giphy/search", kSignedIn},
    {"C", "GET", "giphy/trending", kSignedIn},
    {"C", "GET|POST|DELETE", "gifs/favorites", kSignedIn},
    {"C", "POST", "auth/register", kPublic},
    {"C", "POST", "auth/login", kPublic},
    {"C", "POST", "auth/guest", kPublic},
    {"C", "POST", "auth/refresh", kPublic},
    {"C", "POST", "auth/upgrade", kSignedIn},
    {"C", "POST", "auth/google", kPublic},
    {"C", "POST", "auth/upgrade/google", kSignedIn},
    {"C", "POST", "auth/password-reset", kPublic},
    {"C", "POST", "auth/resend-confirmation", kPublic},
    {"C", "POST", "auth/reset-password", kPublic},
    {"C", "GET", "auth/reset-password", kPublic},
    {"C", "GET", "auth/verify", kPublic},
    {"C", "GET", "idp/authorize", kPublic},
    {"C", "POST", "idp/token", kPublic},
    {"C", "GET|PUT", "keys/identity", kSignedIn},
    {"C", "GET", "keys/users", kSignedIn},
    {"C", "GET|PUT", "keys/devices", kSignedIn},
    {"C", "GET|POST", "keys/backup", kSignedIn},
    {"C", "PUT|DELETE", "keys/opt-out", kSignedIn},
    {"C", "GET|POST", "dm/conversations", kSignedIn},
    {"C", "GET|PUT", "dm/conversations/*/keys", kSignedIn},
    {"C", "GET|POST", "dm/conversations/*/messages", kSignedIn},
    {"C", "PATCH|DELETE", "dm/conversations/*/messages/*", kSignedIn},
    {"C", "PUT", "dm/conversations/*/messages/*/reactions", kSignedIn},
    {"C", "PUT", "dm/conversations/*/read", kSignedIn},
    {"C", "POST", "dm/conversations/*/accept", kSignedIn},
    {"C", "DELETE", "dm/conversations/*/leave", kSignedIn},
    {"C", "POST", "dm/conversations/*/call", kSignedIn},
    {"C", "POST", "dm/conversations/*/call/leave", kSignedIn},
    {"C", "POST", "dm/conversations/*/call/decline", kSignedIn},
    {"C", "GET", "dm/calls", kSignedIn},
    {"C", "PUT|DELETE", "conversations/*/mute", kSignedIn},
    {"C", "GET|PATCH|DELETE", "profiles/me", kSignedIn},
    {"C", "PATCH", "profiles/me/username", kSignedIn},
    {"C", "PUT|DELETE", "profiles/me/clan", kSignedIn},
    {"C", "GET", "profiles/me/export", kSignedIn},
    {"C", "POST", "profiles/me/presence", kSignedIn},
    {"C", "GET", "profiles", kSignedIn},
    {"C", "POST", "profiles/batch", kSignedIn},
    {"C", "GET", "profiles/*", kSignedIn},
    {"C", "GET", "friends", kSignedIn},
    {"C", "GET", "friends/requests/incoming", kSignedIn},
    {"C", "GET", "friends/requests/outgoing", kSignedIn},
    {"C", "POST", "friends/request", kAccount}, // guests cannot add friends
    {"C", "PUT", "friends/requests/*/accept", kSignedIn},
    {"C", "DELETE", "friends/requests/*", kSignedIn},
    {"C", "GET", "friends/blocked", kSignedIn},
    {"C", "POST", "friends/block", kSignedIn},
    {"C", "DELETE", "friends/blocked/*", kSignedIn},
    {"C", "DELETE", "friends/*", kSignedIn},
    {"C", "GET", "people", kSignedIn},
    {"C", "GET", "people/facets", kSignedIn},
    {"C", "GET", "people/catalogue", kSignedIn},
    {"C", "GET|PUT", "people/me", kSignedIn},
    {"C", "PUT", "people/me/visibility", kSignedIn},
    {"C", "POST", "people/hide", kSignedIn},
    {"C", "DELETE", "people/hide/*", kSignedIn},
    {"C", "GET|PUT", "settings", kSignedIn},
    {"C", "DELETE", "settings/*", kSignedIn},
    {"C", "GET|PUT", "settings/voice/volumes", kSignedIn},
    {"C", "GET", "uploads/presign", kSignedIn},
    {"C", "GET", "uploads/signed/*", kPublic},
    {"C", "GET", "uploads/*", kPublic},
    {"C", "GET", "j/*", kPublic},
    {"C", "POST", "uploads/image", kSignedIn},
    {"C", "GET|POST", "emojis", kSignedIn},
    {"C", "GET", "emojis/resolve", kSignedIn},
    {"C", "DELETE", "emojis/*", kSignedIn},
    {"C", "POST", "activities/join/*", kSignedIn},
    {"C", "POST", "feedback", kSignedIn},
    {"C", "POST", "auth/change-password", kSignedIn},
    {"C", "GET", "bots/mine", kSignedIn},
    {"C", "POST", "bots", kSignedIn},
    {"C", "POST", "bots/clans", kSignedIn},
    {"C", "GET|PATCH|DELETE", "bots/*", kSignedIn},
    {"C", "GET", "bots/discover", kSignedIn},
    {"C", "POST", "bots/*/rotate-secret", kSignedIn},
    {"C", "POST", "bots/*/transfer", kSignedIn},
    {"C", "GET|PUT|DELETE", "bots/*/clan", kSignedIn},
    {"C", "POST", "billing/portal", kSignedIn},
    {"C", "GET", "billing/portal-page", kPublic},
    {"C", "GET", "moderation/notices", kSignedIn},
    {"C", "POST", "moderation/notices/*/read", kSignedIn},
    {"C", "POST", "reports", kSignedIn},
    {"C", "GET", "admin/me", kSignedIn},
    {"C", "GET", "admin/users/*", kSignedIn},
    {"C", "PATCH", "admin/users/*/ban", kSignedIn},
    {"C", "POST", "admin/users/*/reset-avatar", kSignedIn},
    {"C", "POST", "admin/users/*/reset-display-name", kSignedIn},
    {"C", "PATCH", "admin/servers/*/public-listing-ban", kSignedIn},
    {"C", "PATCH", "admin/bots/*/public-listing-ban", kSignedIn},
    {"C", "GET", "me/servers", kSignedIn},
    {"C", "GET", "me/server-quota", kSignedIn},
    {"C", "POST|DELETE", "me/servers/*", kSignedIn},
    {"C", "PUT", "me/servers/reorder", kSignedIn},
    {"C", "POST", "servers", kSignedIn},
    {"C", "GET", "servers/*", kSignedIn},
    {"C", "GET", "servers/discover", kSignedIn},
    {"C", "GET", "servers/discover/trending", kSignedIn},
    {"C", "GET", "servers/categories", kSignedIn},
    {"C", "PATCH", "servers/*", kSignedIn},
    {"C", "GET", "servers/*/moderation", kSignedIn},
    {"C", "GET", "servers/*/pet", kSignedIn},
    {"C", "POST", "servers/*/pet/name-vote", kSignedIn},
    {"C", "POST", "servers/*/pet/feed", kSignedIn},
    {"C", "GET", "servers/*/fortress-styles", kSignedIn},
    {"C", "PUT", "servers/*/fortress-style", kSignedIn},
    {"C", "GET", "servers/*/banners", kSignedIn},
    {"C", "POST", "servers/*/banners/buy", kSignedIn},
    {"C", "POST", "servers/*/banners/free", kSignedIn},
    {"C", "PUT", "servers/*/banner", kSignedIn},
    {"C", "PUT", "rewards/me/clan-banner", kSignedIn},
    {"C", "DELETE", "servers/*", kSignedIn},
    {"C", "GET", "hosting/status/*", kSignedIn},
    {"C", "POST", "hosting/export/*", kSignedIn},
    {"C", "GET", "hosting/plans", kSignedIn},
    {"C", "GET", "billing/prices", kSignedIn},
    {"C", "GET", "billing/sparks/packs", kSignedIn},
    {"C", "POST", "billing/sparks/checkout", kSignedIn},
    // A wallet's readers and givers are checked against the server's members inside; its levels
    // against its owner.
    {"C", "GET", "billing/sparks/me", kSignedIn},
    {"C", "GET", "billing/sparks/me/history", kSignedIn},
    {"C", "POST", "billing/sparks/transfer", kSignedIn},
    {"C", "GET", "billing/sparks/servers/*", kSignedIn},
    {"C", "GET", "billing/sparks/servers/*/member-levels", kSignedIn},
    {"C", "GET", "billing/sparks/servers/*/history", kSignedIn},
    {"C", "PUT", "billing/sparks/servers/*/levels", kSignedIn},
    {"C", "GET", "shop", kSignedIn},
    {"C", "POST", "shop/buy", kSignedIn},
    {"C", "GET", "rewards/me", kSignedIn},
    {"C", "PUT", "rewards/me/hat", kSignedIn},
    {"C", "PUT", "rewards/me/weapon", kSignedIn},
    {"C", "PUT", "rewards/me/vehicle", kSignedIn},
    {"C", "PUT", "rewards/me/visibility", kSignedIn},
    {"C", "POST", "rewards/me/onboarded", kSignedIn},
    {"C", "POST", "rewards/me/seen", kSignedIn},
    {"C", "POST", "rewards/me/quorin-kingdom", kSignedIn},
    {"C", "GET", "rewards/users/*", kSignedIn},
    {"C", "GET", "servers/*/quests", kSignedIn}, // members only, checked inside
    {"C", "POST", "billing/sparks/servers/*/plan", kSignedIn},
    {"C", "DELETE", "billing/sparks/servers/*/plan", kSignedIn},
    {"C", "PUT", "billing/sparks/servers/*/contribution/visibility", kSignedIn},
    {"C", "GET", "invites/*", kPublic},
    {"C", "GET", "quorin-world", kSignedIn},
    {"C", "POST", "quorin-world/*", kSignedIn},
    {"C", "GET", "quorin-world/games", kSignedIn},
    {"C", "GET", "quorin-world/ranking", kSignedIn},
    {"C", "GET", "quorin-world/results", kSignedIn},
    {"C", "POST", "quorin-world/results/*/seen", kSignedIn},
    {"S", "POST", "auth/login", kPublic},
    {"S", "POST", "auth/register", kPublic},
    {"S", "POST", "auth/refresh", kPublic},
    {"S", "POST", "auth/change-password", kSignedIn},
    {"S", "GET|PATCH", "profiles/me", kSignedIn},
    {"K", "GET", "info", kPublic},
    {"K", "GET", "unfurl/img", kPublic},
    {"K", "POST", "members/join", kSignedIn},
    // What a timed-out member may still do: read, mark read, mute, leave.
    {"K", "GET", "channels/unread", kMember},
    {"K", "PUT", "channels/*/read", kPresent},
    {"K", "PUT", "channels/*/unread", kPresent},
    {"K", "PUT|DELETE", "channels/*/mute", kPresent},
    {"K", "PUT|DELETE", "channels/*/mentions-only", kPresent},
    {"K", "PUT", "server/read", kPresent},
    {"K", "GET|PUT|DELETE", "server/mute", kPresent},
    {"K", "GET|PUT|DELETE", "server/mentions-only", kPresent},
    {"K", "GET|DELETE", "members/me", kPresent},
    {"K", "POST", "voice/leave-beacon", kBodyToken},
    // A media grant is a write: a timed-out member joins no voice room.
    {"K", "GET", "voice/presence", kMember},
    {"K", "POST", "livekit/token", kMember},
    {"K", "POST", "sparks/level-roles/sync", kMember}, // the owner only, checked inside
    {"K", "PATCH", "members/me", kMember},
    {"K", "PUT", "members/me/clan", kMember},
    {"K", "GET", "members", kMember},
    {"K", "DELETE", "members/*", kMember},
    {"K", "POST|DELETE", "members/*/timeout", kMember},
    {"K", "POST|DELETE", "timeouts/everyone", kMember},
    {"K", "POST|DELETE", "timeouts/roles/*", kMember},
    {"K", "PUT|DELETE", "members/*/roles/*", kMember},
    {"K", "PATCH", "members/*/nickname", kMember},
    {"K", "GET", "audit-log", kMember},
    {"K", "GET|POST", "roles", kMember},
    {"K", "PATCH|DELETE", "roles/*", kMember},
    {"K", "POST", "roles/*/move", kMember},
    {"K", "GET|POST", "bans", kMember},
    {"K", "DELETE", "bans/*", kMember},
    {"K", "GET|PATCH", "settings", kMember},
    {"K", "GET", "invites", kMember},
    {"K", "POST", "invites", kMember},
    {"K", "DELETE", "invites/*", kMember},
    {"K", "POST", "bots/install", kMember},
    {"K", "GET", "bots", kMember},
    {"K", "PATCH|DELETE", "bots/*", kMember},
    {"K", "PUT", "bots/*/commands", kMember},
    {"K", "GET", "commands", kMember},
    {"K", "POST", "interactions", kMember},
    {"K", "GET", "interactions/*", kMember},
    {"K", "GET", "interactions/*/ephemeral", kMember},
    {"K", "GET|POST", "categories", kMember},
    {"K", "PATCH|DELETE", "categories/*", kMember},
    {"K", "GET", "channels", kMember},
    {"K", "POST", "channels", kMember},
    {"K", "GET|PATCH|DELETE", "channels/*", kMember},
    {"K", "GET|PUT", "channels/*/overrides", kMember},
    {"K", "GET", "channels/*/viewers", kMember},
    {"K", "DELETE", "channels/*/overrides/*", kMember},
    {"K", "GET", "threads", kMember},
    {"K", "GET|POST", "channels/*/threads", kMember},
    {"K", "PATCH", "threads/*/pin", kMember},
    {"K", "POST", "threads/*/close", kMember},
    {"K", "POST", "voice/*", kMember},
    {"K", "POST", "voice/*/chess/games/*/attest", kMember},
    {"K", "GET", "tivro-dash/library", kMember},
    {"K", "GET", "tivro-dash/library/*", kPublic},
    {"K", "GET", "tivro-dash/lobby-music", kPublic},
    {"K", "GET", "tivro-dash/songs/*", kPublic},
    {"K", "POST", "voice/*/tivro-dash/songs", kMember},
    {"K", "POST", "voice/*/tivro-dash/rounds/*/attest", kMember},
    {"K", "POST", "voice/*/kesso-trail/rounds", kMember},
    {"K", "GET", "voice/*/kesso-trail/next", kMember},
    {"K", "GET", "voice/*/kesso-trail/rounds/*/me", kMember},
    {"K", "POST", "voice/*/kesso-trail/rounds/*/grab", kMember},
    {"K", "GET", "voice/*/kesso-trail/rounds/*/result", kMember},
    {"K", "GET|POST", "soundboard", kMember},
    {"K", "PATCH|DELETE", "soundboard/*", kMember},
    {"K", "PUT", "soundboard/blocks/*", kMember},
    {"K", "GET", "pet", kMember},
    {"K", "POST", "pet/pet", kMember},
    {"K", "POST", "pet/trick", kMember},
    {"K", "PUT", "pet/coat", kMember},
    {"K", "PUT", "pet/settings", kMember},
    {"K", "PUT", "pet/personality", kMember},
    {"K", "POST", "pet/rather", kMember},
    {"K", "GET", "pet/rather/*", kMember},
    {"K", "POST", "pet/guess", kMember},
    {"K", "GET|POST", "pet/reports", kMember},
    {"K", "POST", "pet/reports/*/dismiss", kMember},
    {"K", "POST", "pet/reports/*/delete", kMember},
    {"K", "POST", "pet/summon", kMember},
    {"K", "POST", "pet/fed", kMember},
    {"K", "POST", "pet/feed-server", kMember},
    {"K", "GET", "pet/visit-hosts", kMember},
    {"K", "POST", "pet/visits", kMember},
    {"K", "POST", "pet/visits/*/answer", kMember},
    {"K", "POST", "pet/visitor-trick", kMember},
    {"K", "PUT", "soundboard/defaults/*", kMember},
    {"K", "GET|POST", "emojis", kMember},
    {"K", "GET", "emojis/resolve", kMember},
    {"K", "DELETE", "emojis/*", kMember},
    {"K", "GET|POST", "stickers", kMember},
    {"K", "PATCH|DELETE", "stickers/*", kMember},
    {"K", "GET", "unfurl", kMember},
    {"K", "POST", "unfurl/sign", kMember},
    {"K", "POST", "uploads", kMember},
    {"K", "POST", "uploads/image", kMember},
    {"K", "GET", "channels/*/my-permissions", kMember},
    {"K", "GET|POST", "channels/*/messages", kMember},
    {"K", "GET", "channels/*/messages/search", kMember},
    {"K", "GET", "channels/*/messages/*", kMember},
    {"K", "GET", "channels/*/pinned", kMember},
    {"K", "GET", "channels/*/pinned/me", kMember},
    {"K", "POST", "channels/*/polls", kMember},
    {"K", "PATCH|DELETE", "messages/*", kMember},
    {"K", "GET", "messages/*/edits", kMember},
    {"K", "PUT|DELETE", "messages/*/pin", kMember},
    {"K", "PUT|DELETE", "messages/*/pin/me", kMember},
    {"K", "PUT", "messages/*/reactions", kMember},
    {"K", "PUT", "messages/*/tips", kMember},
    {"K", "GET", "messages/*/poll", kMember},
    {"K", "PATCH", "polls/*", kMember},
    {"K", "POST", "polls/*/vote", kMember},
    {"K", "POST", "polls/*/end", kMember},
};
// clang-format on

// Community routes held back by one permission bit the default role lacks: a member without it is
// refused (403), a member holding every bit but administrator is let through.
struct BitRule
{
    // Written as in Expected. There is no scope, since walk() looks up bits for community routes
    // alone.
    const char *methods;
    const char *pattern;
    // A single permission bit, not 0: bitFor() returns 0 to say that no rule matched.
    qint64 bit;
};

using localsvc::kAdministrator;
using localsvc::kManageChannels;
using localsvc::kManageEmojis;
using localsvc::kManageMembers;
using localsvc::kManageMessages;
using localsvc::kManageRoles;
using localsvc::kManageServer;
using localsvc::kTimeoutMembers;
// The crew role in Cast is made from this with the administrator bit cleared, so a caller let
// through by it was let through by an ordinary bit.
constexpr qint64 kAllBits = localsvc::kAll;

// A route with a row here is checked both ways: callers without the bit must get 403, and callers
// with it must not. A route without a row has bit 0, and a 403 from its handler then passes as the
// handler's own decision, as with routes open to the owner alone. Methods on one pattern can
// differ: POST roles has a rule and GET roles has none.
const BitRule kBits[] = {
    {"DELETE", "members/*", kManageMembers},
    {"POST|DELETE", "members/*/timeout", kTimeoutMembers},
    {"POST|DELETE", "timeouts/everyone", kTimeoutMembers},
    {"PATCH", "members/*/nickname", kManageMembers},
    {"PUT|DELETE", "members/*/roles/*", kManageRoles},
    {"GET", "audit-log", kManageServer},
    {"POST", "roles", kManageRoles},
    {"PATCH|DELETE", "roles/*", kManageRoles},
    {"POST", "roles/*/move", kManageRoles},
    {"GET|POST", "bans", kManageMembers},
    {"DELETE", "bans/*", kManageMembers},
    {"PATCH", "settings", kManageServer},
    {"POST", "bots/install", kManageServer},
    {"PATCH|DELETE", "bots/*", kManageServer},
    {"POST", "categories", kManageChannels},
    {"PATCH|DELETE", "categories/*", kManageChannels},
    {"POST", "channels", kManageChannels},
    {"PATCH|DELETE", "channels/*", kManageChannels},
    {"PUT", "channels/*/overrides", kManageRoles},
    {"DELETE", "messages/*", kManageMessages},
    {"PUT|DELETE", "messages/*/pin", kManageMessages},
    {"POST", "emojis", kManageEmojis},
};

// Turns a scope name of the route table into a letter of Expected. Whatever is neither central nor
// self_hosted becomes "K", so a new kind of scope would be looked up among the community rows
// until it gets a letter here.
const char *scopeLetter(const QString &scope)
{
    return scope == QLatin1String("central") ? "C" : scope == QLatin1String("self_hosted") ? "S" : "K";
}

// Splits the list and compares whole entries, so an item has to equal one of them: "PUT" is found
// in "PUT|DELETE", "PUT|DELETE" itself is not.
bool listed(const char *list, const QByteArray &item)
{
    return QByteArray(list).split('|').contains(item);
}

// Finds the first row that covers this scope, method and pattern, or nullptr when the table has
// none. The pointer leads into kExpected itself and stays valid; declaredAccess() uses it as the
// row's identity.
const Expected *expectedFor(const char *scope, const QByteArray &method, const QString &pattern)
{
    // The loop variable must stay a reference: the address of a copy would be dangling after the
    // return and would match no row in the seen set.
    for (const Expected &e : kExpected)
        if (QByteArray(e.scopes).contains(scope) && listed(e.methods, method) && pattern == QLatin1String(e.pattern))
            return &e;
    return nullptr;
}

qint64 bitFor(const QByteArray &method, const QString &pattern)
{
    for (const BitRule &b : kBits)
        if (listed(b.methods, method) && pattern == QLatin1String(b.pattern))
            return b.bit;
    return 0;
}

// The values travel through the test data as int and are cast back in walk(). A new kind of caller
// needs a token in Cast::tokenOf(), a row in walk_data() and a look at each condition in gateOf().
enum class Caller { None, Guest, NonMember, Banned, TimedOut, Plain, Holder, Admin, Owner };

// What the router answers a caller before any handler runs.
enum class Gate { Admitted, Unauthorized, NotMember, TimedOut, GuestRefused, BitRefused };

Gate gateOf(const QString &access, Caller who, const QByteArray &method, qint64 bit)
{
    // Comes first so that a caller without any token is admitted too.
    if (access == QLatin1String(kPublic))
        return Gate::Admitted;
    if (who == Caller::None)
        return Gate::Unauthorized;
    if (access == QLatin1String(kSignedIn))
        return Gate::Admitted;
    // Returns before the membership check, so a non-member or banned caller is admitted; only a
    // guest is turned away.
    if (access == QLatin1String(kAccount))
        return who == Caller::Guest ? Gate::GuestRefused : Gate::Admitted;
    // From here on the access is member, present or body_token, which all start from membership. A
    // banned caller gets the same answer as one who never joined.
    if (who == Caller::NonMember || who == Caller::Banned)
        return Gate::NotMember;
    // Naming member alone is what lets a timed-out caller write on present and body_token routes.
    // GET falls through to the bit check instead of being admitted at once.
    if (access == QLatin1String(kMember) && method != "GET" && who == Caller::TimedOut)
        return Gate::TimedOut;
    // These three hold no role beyond the default one in Cast. Holder, Admin and Owner fall
    // through and are admitted; a caller given a role there would have to leave this list.
    if (bit != 0 && (who == Caller::Plain || who == Caller::Guest || who == Caller::TimedOut))
        return Gate::BitRefused;
    return Gate::Admitted;
}

// Reads a text field out of an answer and gives an empty string when it is missing or holds no
// text. Cast takes its ids, tokens and codes with it, and walk() the error code, so a failed call
// shows up as an empty value and not as a crash.
QString fieldOf(const Json &j, const char *key = "id")
{
    // The library's value() throws on anything but an object, and an answer may be an array or
    // have no JSON body at all.
    if (!j.is_object())
        return {};
    return json::text(j.value(key, Json())).value_or(QString());
}

// Ada owns a server; Adam is an administrator, Hal holds every bit but administrator, Pat and a
// guest hold the default role's, Tim is timed out, Bea banned and Sol no member.
struct Cast
{
    // The order matters: the server gives the community address, the invite lets the others join,
    // and roles, ban and time-out need members to act on. The answers are not checked here, so a
    // step that fails shows up later, as callers answered unlike their kind.
    explicit Cast(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        adam = fx.signUp(QStringLiteral("adam"));
        hal = fx.signUp(QStringLiteral("hal"));
        pat = fx.signUp(QStringLiteral("pat"));
        tim = fx.signUp(QStringLiteral("tim"));
        bea = fx.signUp(QStringLiteral("bea"));
        sol = fx.signUp(QStringLiteral("sol"));
        // A guest has no signUp() and is kept as a bare token, which is why call() and tokenOf()
        // deal in tokens and not in accounts.
        guest = fieldOf(request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}}).body,
                        "access_token");
        id = fieldOf(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access)
                         .body["server"]);
        // Must be set before the first call(), which puts it in front of each path.
        api = fx.service->communityUrl(id);
        const QString code = fieldOf(call("POST", "/invites", Json::object(), ada.access).body, "code");
        // Six callers join with one code. Bea is among them because she is banned as a member
        // further down; Sol is left out and stays the non-member.
        for (const QString &token : {adam.access, hal.access, pat.access, tim.access, bea.access, guest})
            call("POST", "/members/join", Json{{"code", code}}, token);
        const QString admins =
            fieldOf(call("POST", "/roles", Json{{"name", "admins"}, {"permissions", kAdministrator}}, ada.access).body);
        // Clears the administrator bit and keeps the others, so Hal passes a route on the bit it
        // asks for and not on an administrator's general right.
        const QString crew = fieldOf(
            call("POST", "/roles", Json{{"name", "crew"}, {"permissions", kAllBits & ~kAdministrator}}, ada.access)
                .body);
        // Made last, so it sits below the crew: the role the crew's calls name.
        role = fieldOf(call("POST", "/roles", Json{{"name", "lowly"}, {"permissions", 0}}, ada.access).body);
        patId = fx.userId(pat);
        // The owner hands out both roles. Pat, Tim and the guest get none, and gateOf() counts on
        // that when it expects the bit to be refused.
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(adam), admins), Json::object(), ada.access);
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(hal), crew), Json::object(), ada.access);
        // Relies on a new server having a channel from the start; the first one serves for the
        // message and for the channel paths.
        channel = fieldOf(call("GET", "/channels", std::nullopt, ada.access).body["channels"][0]);
        // Written by Ada, so for Pat and the guest it is someone else's message. Deleting their
        // own would not put the manage-messages bit to the test.
        message = fieldOf(
            call("POST", QStringLiteral("/channels/%1/messages").arg(channel), Json{{"content", "hi"}}, ada.access)
                .body);
        call("POST", "/bans", Json{{"user_id", fx.userId(bea)}}, ada.access);
        // Set directly in the service, on the service's own clock: one hour, 3,600,000 ms, which
        // has to outlast the whole walk for Tim to stay timed out.
        fx.service->timeOutMember(id, fx.userId(tim), fx.clock.fn()() + 3600 * 1000, QStringLiteral("spam"));
    }
    // For community routes only, as it goes to api; central routes are requested from fx.base()
    // directly. The path needs its leading slash.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const QString &token)
    {
        return request(verb, api + path, body, token);
    }
    // None gives an empty token, which walk() also tests for when it decides whether a beacon's
    // body can carry one.
    QString tokenOf(Caller who) const
    {
        switch (who) {
        case Caller::None:
            return {};
        case Caller::Guest:
            return guest;
        case Caller::NonMember:
            return sol.access;
        case Caller::Banned:
            return bea.access;
        case Caller::TimedOut:
            return tim.access;
        case Caller::Plain:
            return pat.access;
        case Caller::Holder:
            return hal.access;
        case Caller::Admin:
            return adam.access;
        case Caller::Owner:
            return ada.access;
        }
        // Reached only with a value outside the enum, as the switch names each caller.
        return {};
    }
    // A path of the pattern, each "*" an id of what the segment before it names.
    QString pathOf(const QString &pattern, bool community) const
    {
        QStringList out;
        for (const QString &part : pattern.split(QLatin1Char('/'))) {
            if (part != QLatin1String("*")) {
                out.append(part);
                continue;
            }
            // value() with index -1 gives an empty string when out is still empty, where indexing
            // would not be allowed; a leading "*" so becomes "none".
            const QString before = out.value(out.size() - 1);
            // Central paths get no real ids. Their handlers then mostly have nothing to find,
            // which is enough: walk() accepts whatever an admitted caller is told, as long as it
            // is not one of the router's refusals.
            if (!community)
                out.append(QStringLiteral("none"));
            else if (before == QLatin1String("channels"))
                out.append(channel);
            else if (before == QLatin1String("members") || before == QLatin1String("bans"))
                out.append(patId);
            else if (before == QLatin1String("roles"))
                out.append(role);
            else if (before == QLatin1String("messages"))
                out.append(message);
            else
                out.append(QStringLiteral("none"));
        }
        return out.join(QLatin1Char('/'));
    }

    // Held by reference, so the fixture must be declared before the cast and outlive it, as both
    // tests here do.
    ServiceFixture &fx;
    Account ada, adam, hal, pat, tim, bea, sol;
    QString guest, id, api, role, patId, channel, message;
};

} // namespace

// Two checks that complete each other: declaredAccess() compares what the routes declare with what
// is meant, without a single request, and walk() sends requests to see that the router acts on it.
// A route declared rightly but guarded wrongly passes the first and fails the second.
class TestLocalSvcRouteAccess : public QObject
{
    Q_OBJECT

private slots:
    // Every row of the route table asks what the table above says, and the table names no route
    // the service lost.
    void declaredAccess()
    {
        // Mismatches are gathered and reported together at the end, so one run names all the rows
        // to correct instead of stopping at the first.
        QStringList wrong;
        // Holds the rows that some declared route has matched; what is left over at the end stands
        // for no route.
        QSet<const Expected *> seen;
        for (const localsvc::LocalService::RouteInfo &r : localsvc::LocalService::routeTable())
            for (const QString &scope : r.scopes)
                for (const QByteArray &method : r.methods) {
                    const QString name =
                        QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(scopeLetter(scope)), QString::fromLatin1(method), r.pattern);
                    const Expected *e = expectedFor(scopeLetter(scope), method, r.pattern);
                    if (!e)
                        wrong.append(name + QStringLiteral(": not in the expected table"));
                    else if (r.access != QLatin1String(e->access))
                        wrong.append(name + QStringLiteral(": declared %1, meant %2").arg(r.access, e->access));
                    // Done even when the access differs, so that a row is reported once as wrong
                    // and not again as having no route.
                    if (e)
                        seen.insert(e);
                }
        // A row counts as met once any one of its scope and method combinations was found. Central
        // GET health alone, for instance, is enough for the "CS" row.
        for (const Expected &e : kExpected)
            if (!seen.contains(&e))
                wrong.append(QStringLiteral("%1 %2 %3: no such route").arg(e.scopes, e.methods, e.pattern));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The caller goes through the table as int, a type Qt Test can store without the enum being
    // registered. With one row for each caller, every kind starts from a fresh service and cast.
    void walk_data()
    {
        QTest::addColumn<int>("caller");
        QTest::newRow("no account") << int(Caller::None);
        QTest::newRow("guest member") << int(Caller::Guest);
        QTest::newRow("non-member") << int(Caller::NonMember);
        QTest::newRow("banned") << int(Caller::Banned);
        QTest::newRow("timed out") << int(Caller::TimedOut);
        QTest::newRow("member without the bit") << int(Caller::Plain);
        QTest::newRow("member with the bit") << int(Caller::Holder);
        QTest::newRow("administrator") << int(Caller::Admin);
        QTest::newRow("owner") << int(Caller::Owner);
    }
    // Every route of the central listener and of a community, called by one kind of caller, is
    // refused or let through as its expected access and bit say. The walk's writes are rolled back,
    // so each route meets the cast as it was made.
    void walk()
    {
        QFETCH(int, caller);
        const Caller who = Caller(caller);
        ServiceFixture fx;
        Cast cast(fx);
        fx.service->rollBackWrites(true);
        const QString token = cast.tokenOf(who);
        QStringList wrong;
        for (const localsvc::LocalService::RouteInfo &r : localsvc::LocalService::routeTable()) {
            // This one answer settles the address, the letter for the expected table, whether real
            // ids fill the path and whether a bit is looked up.
            const bool community = r.scopes.contains(QStringLiteral("community"));
            if (!community && !r.scopes.contains(QStringLiteral("central")))
                continue; // the self-hosted listener's own rows: declaredAccess covers them
            const QString url =
                (community ? cast.api : fx.base()) + QLatin1Char('/') + cast.pathOf(r.pattern, community);
            for (const QByteArray &method : r.methods) {
                const Expected *e = expectedFor(community ? "K" : "C", method, r.pattern);
                // A route missing from the table is still walked, by the access it declares
                // itself; that it is missing is for declaredAccess() to report.
                const QString access = e ? QString::fromLatin1(e->access) : r.access;
                const qint64 bit = community ? bitFor(method, r.pattern) : 0;
                const Gate gate = gateOf(access, who, method, bit);
                const bool bodyToken = access == QLatin1String(kBodyToken);
                std::optional<Json> body;
                // Writes carry an empty object, which tells whether the gate comes first: Pat's
                // PATCH settings must be refused with 403 before the handler can complain of
                // missing fields, and PATCH bots/none before it can say there is no such bot.
                if (method != "GET")
                    body = bodyToken && !token.isEmpty() ? Json{{"token", token}} : Json::object();
                // A beacon route gets no token with the request itself, so that only the one in
                // the body can admit the caller.
                const Raw answer = request(method, url, body, bodyToken ? QString() : token);
                const QString code = fieldOf(answer.body, "code");
                // Compares status and code together, since several different refusals share 403.
                const auto is = [&](int status, const char *c) {
                    return answer.status == status && code == QLatin1String(c);
                };
                // A handler may refuse a guest itself (servers, billing): that is its own answer.
                const bool routerRefused = is(401, "UNAUTHORIZED") || is(403, "NOT_A_MEMBER") || is(403, "timed_out");
                bool ok = false;
                switch (gate) {
                // An admitted caller may well be told 400 or 404, as the bodies are empty and many
                // ids are "none"; only the router's own refusals count as wrong. On a route with a
                // bit, no 403 is accepted either: Hal, Adam and Ada hold what it asks.
                case Gate::Admitted:
                    ok = !routerRefused && !(bit != 0 && answer.status == 403);
                    break;
                // Only the status counts on ordinary routes, whatever the code. The 400 can occur
                // for a beacon because the caller without an account sends it an empty object.
                case Gate::Unauthorized:
                    // A beacon without its body's token is malformed before it is unsigned.
                    ok = answer.status == 401 || (bodyToken && is(400, "FIELD_REQUIRED"));
                    break;
                case Gate::NotMember:
                    ok = is(403, "NOT_A_MEMBER");
                    break;
                case Gate::TimedOut:
                    ok = is(403, "timed_out");
                    break;
                case Gate::GuestRefused:
                    ok = is(403, "GUEST_NOT_ALLOWED");
                    break;
                // The code is left open here, so any 403 will do.
                case Gate::BitRefused:
                    ok = answer.status == 403;
                    break;
                }
                // The line names the pattern and not the path that was called, so it can be looked
                // up in the tables directly, for example "PATCH settings: 400 FIELD_REQUIRED".
                if (!ok)
                    wrong.append(QStringLiteral("%1 %2: %3 %4")
                                     .arg(QString::fromLatin1(method), r.pattern)
                                     .arg(answer.status)
                                     .arg(code));
            }
        }
        // One check after the whole walk, so the message lists each route that answered this
        // caller wrongly.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A banned account cannot come back through an invite.
    void bannedCannotRejoin()
    {
        ServiceFixture fx;
        Cast cast(fx);
        // A new code, made after the ban, so that the refusal cannot come from anything the first
        // invite went through.
        const QString code = fieldOf(cast.call("POST", "/invites", Json::object(), cast.ada.access).body, "code");
        // The writes are not rolled back in this test; the ban set up by the cast is in force, and
        // it alone separates Bea from the members who joined with a code.
        QCOMPARE(cast.call("POST", "/members/join", Json{{"code", code}}, cast.bea.access).status, 403);
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp;
// without it the class's meta-object code would be missing at link time.
VEBRIN_TEST(TestLocalSvcRouteAccess)
#include "route_access_matrix_test.moc"
