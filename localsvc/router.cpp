// The local service's dispatch: one table of routes (method and path pattern to handler and the
// access it needs), matched by specificity rather than by order, and the one place that checks
// that access before any handler runs.
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringDecoder>

#include "database.h"
#include "handler_support.h"
#include "media_authority.h"
#include "pet_area.h"

namespace localsvc {
namespace {
// The fallback of bodyLimit(): 1048576 bytes for a request that none of its upload rules claims,
// whatever its method.
constexpr qint64 kJsonBodyLimit = 1024 * 1024;        // bytes of a JSON request body
// Used for custom emoji uploads, the own ones and a community's alike; the image upload route has
// the larger attachment bound instead.
constexpr qint64 kUploadBodyLimit = 10 * 1024 * 1024; // bytes of a multipart image upload
constexpr qint64 kSoundBodyLimit = 3 * 1024 * 1024;   // bytes of a sound's multipart upload
// 26214400 is 25 MiB; the 256 KiB on top leave room for the form around the file, 26476544 bytes
// in all. A body slightly over the file bound therefore still reaches the handler, which can
// answer with its own error.
constexpr qint64 kTivroSongBodyLimit = 26214400 + 256 * 1024; // a song's multipart upload
// A direct message's attachment of up to 50 MiB with its form.
constexpr qint64 kAttachmentBodyLimit = 51 * 1024 * 1024;

// A path split into decoded segments; refused when a segment is empty, "." or "..", or decodes
// to text holding "/", a control character or invalid UTF-8.
QStringList segmentsOf(const QByteArray &path)
{
    // Turns "/c/42/info" into ["c", "42", "info"]. Matching and handlers work on this list and not
    // on the raw path, so what is refused here can't show up in a route's "*" segment.
    QStringList out;
    // The split comes before the percent decoding. The other way round, "a%2Fb" would become two
    // segments and could match a different route; this way it stays one segment and is refused
    // below for the slash it holds.
    const QList<QByteArray> raw = path.mid(1).split('/');
    // For "/" the text after the first character is empty, and splitting it still gives one empty
    // part. That case returns an empty list, which matches no row and so ends as 404 and not as
    // 400.
    if (raw.size() == 1 && raw[0].isEmpty())
        return out;
    // One bad segment refuses the whole path; nothing is dropped or normalised, so "/a/../b" is an
    // error and not "/b".
    for (const QByteArray &part : raw) {
        // Decoded exactly once: "%252e" becomes the text "%2e", not a dot. A plus sign stays a
        // plus sign, since that spelling of a space belongs to form data and not to paths.
        const QByteArray bytes = QByteArray::fromPercentEncoding(part);
        // Stateless makes a multi-byte character that is cut off at the end of the segment an
        // error. With state kept, the decoder would wait for more bytes and report nothing. Each
        // segment gets a fresh decoder, so an error in one can't carry over to the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // The empty check also covers doubled and trailing slashes: "/shop/" splits into "shop"
        // and "", and gets a 400, not the answer of "/shop".
        bool bad = decoder.hasError() || text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..");
        // These characters are looked for in the decoded text, so "%5C", "%00" and "%7F" are
        // caught as well as their plain forms. The backslash is refused along with the slash.
        for (const QChar c : text)
            bad = bad || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f;
        // Relies on refuse() not returning: past it, the segment would be appended like a good
        // one.
        if (bad)
            refuse(400, "INVALID_PATH", QStringLiteral("Invalid path"));
        // The list holds decoded text, so a handler must not decode a segment again.
        out.append(text);
    }
    return out;
}

// The answer of a handler that serves several rows, or 404 when it has none for this request.
HttpResponse found(std::optional<HttpResponse> answer)
{
    // An empty answer means the handler knew no such request, for instance because a "*" segment
    // held a word it doesn't serve. It becomes the same 404 that route() gives for a path without
    // a row. refuse() must not return here, as the next statement reads the optional.
    if (!answer)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    // The answer was passed by value and belongs to this function, so it can be moved from.
    // Without the move, the response with its body would be copied, as *answer names an object and
    // not a temporary.
    return std::move(*answer);
}

// Where a route lives: on the central listener, on the self-hosted server's listener, or below a
// community (central "/c/<id>/..." or any other path of the self-hosted listener).
enum Scope : unsigned { kCentralScope = 1, kSelfHostedScope = 2, kCommunityScope = 4 };
} // namespace

struct LocalService::Route
{
    // Scope bits joined with "|". The health row holds 1 | 2 = 3 and so answers on both listeners
    // from one entry.
    unsigned scopes;
    QList<QByteArray> methods; // "*": any method
    QStringList pattern;       // "*" matches any one segment
    // What admit() checks for this row before the handler runs. A handler that uses the caller's
    // id needs a row with an access other than Public.
    Access access;
    // Runs after admit() has let the request pass. For community rows the context also carries the
    // community, its id and the path below it; for the other rows these can't be counted on.
    std::function<HttpResponse(Core &, Ctx &)> handler;

    // Compares the path alone. Scope and method are tested separately in findRoute(), which has to
    // know when the path fits but the method doesn't.
    bool matches(const QStringList &seg) const
    {
        if (seg.size() != pattern.size())
            return false;
        // Literals are compared with case, so "/Shop" finds no row. The text under a "*" isn't
        // checked here; the handler gets it as it came and has to judge it.
        for (qsizetype i = 0; i < seg.size(); ++i)
            if (pattern[i] != QLatin1String("*") && pattern[i] != seg[i])
                return false;
        return true;
    }
    // Method names are compared exactly. A HEAD request isn't covered by a "GET" row and gets a
    // 405 when the path itself is known.
    bool allows(const QByteArray &method) const { return methods.contains(method) || methods.contains("*"); }
    // Of two rows matching the same path, the one with a literal segment where the other has "*"
    // at the first place they differ.
    bool moreSpecificThan(const Route &other) const
    {
        // Both rows must have patterns of equal length, or the index runs past the other one.
        // findRoute() meets this, as it compares rows that matched the same segments.
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const bool mine = pattern[i] == QLatin1String("*");
            const bool theirs = other.pattern[i] == QLatin1String("*");
            if (mine != theirs)
                return theirs;
        }
        // The "*" stand in the same places, so neither row outranks the other. For two rows that
        // answer the same request, this is what trips the assertion in findRoute().
        return false;
    }
};

// The order of the rows has no effect on which one is found, so a new row can go where it reads
// best. Handlers shared by several rows are named first, and those of a single row are mostly
// written in place. A new row needs the right scope and access, since nothing between admit() and
// the handler checks them again.
const QList<LocalService::Route> &LocalService::routes()
{
    using Handler = std::function<HttpResponse(Core &, Ctx &)>;
    constexpr unsigned C = kCentralScope;
    constexpr unsigned S = kSelfHostedScope;
    constexpr unsigned K = kCommunityScope;
    // Builds a Route from the compact spelling of the table. "GET|PUT" with "keys/devices" becomes
    // the methods ["GET", "PUT"] and the pattern ["keys", "devices"].
    const auto row = [](unsigned scopes, const char *methods, const char *pattern, Access access, Handler handler) {
        // The bars must have no spaces around them: the parts aren't trimmed, and "GET " would
        // never equal a request's method.
        QList<QByteArray> list = QByteArray(methods).split('|');
        // Patterns are written without a leading slash. A stray one would do no harm, as empty
        // parts are skipped, while an empty part in a request's path is refused.
        return Route{scopes, list, QString::fromLatin1(pattern).split(QLatin1Char('/'), Qt::SkipEmptyParts), access,
                     std::move(handler)};
    };
    // The parameter is called svc here and not s as in the other handlers, because the body calls
    // the helper function s(), which a parameter of that name would hide.
    const Handler health = [](Core &svc, Ctx &) {
        return jsonResponse(200, Json{{"status", "ok"}, {"time", s(iso(svc.nowMs()))}});
    };
    // Handlers that serve several rows and tell them apart themselves.
    const Handler media = [](Core &s, Ctx &c) { return found(s.media->mediaRoutes(c, c.seg)); };
    // The handlers differ in how much of the path they are given. This one gets it without the
    // "idp" segment, so "idp/token" arrives as ["token"]. A row with another prefix can't share a
    // handler that cuts a fixed number of segments.
    const Handler idp = [](Core &s, Ctx &c) { return s.accounts->identityProvider(c, c.seg.mid(1)); };
    // Two segments are cut, so "profiles/me" itself arrives as an empty list and
    // "profiles/me/username" as ["username"]. The plain profiles handler cuts one and is given the
    // id first.
    const Handler myProfile = [](Core &s, Ctx &c) { return s.people->myProfile(c, c.seg.mid(2)); };
    const Handler profiles = [](Core &s, Ctx &c) { return s.central->profiles(c, c.seg.mid(1)); };
    // "friends/requests/7/accept" arrives as ["requests", "7", "accept"], and "friends" as an
    // empty list.
    const Handler friends = [](Core &s, Ctx &c) { return s.people->friends(c, c.seg.mid(1)); };
    const Handler admin = [](Core &s, Ctx &c) { return s.central->admin(c, c.seg.mid(1)); };
    const Handler people = [](Core &s, Ctx &c) { return s.people->people(c, c.seg.mid(1)); };
    const Handler settings = [](Core &s, Ctx &c) { return s.central->settings(c, c.seg.mid(1)); };
    const Handler uploads = [](Core &s, Ctx &c) { return s.central->uploads(c, c.seg.mid(1)); };
    const Handler emojis = [](Core &s, Ctx &c) { return s.media->personalEmojis(c, c.seg.mid(1)); };
    const Handler serverList = [](Core &s, Ctx &c) { return found(s.community->centralCommunityRoutes(c, c.seg)); };
    const Handler ownBots = [](Core &s, Ctx &c) { return s.central->bots(c, c.seg); };
    const Handler myServers = [](Core &s, Ctx &c) { return s.central->myServers(c, c.seg.mid(2)); };
    const Handler servers = [](Core &s, Ctx &c) { return s.central->servers(c, c.seg.mid(1)); };
    const Handler serverRecord = [](Core &s, Ctx &c) { return s.central->updateServerRecord(c, c.seg.value(1)); };
    // "servers/7/banners/buy" is handed on as the id "7" and the rest ["banners", "buy"].
    const Handler clans = [](Core &s, Ctx &c) { return s.central->clans(c, c.seg.value(1), c.seg.mid(2)); };
    const Handler shop = [](Core &s, Ctx &c) { return s.central->shop(c, c.seg); };
    const Handler rewards = [](Core &s, Ctx &c) { return s.central->rewards(c, c.seg); };
    const Handler world = [](Core &s, Ctx &c) { return s.central->quorinWorld(c, c.seg); };
    const Handler serverVerdict = [](Core &s, Ctx &c) { return s.central->serverModeration(c, c.seg.value(1)); };
    const Handler keys = [](Core &s, Ctx &c) { return s.keys->keysRoutes(c, c.seg); };
    const Handler dm = [](Core &s, Ctx &c) { return s.dm->dmRoutes(c, c.seg); };
    const Handler dmConversations = [](Core &s, Ctx &c) { return s.dm->dmConversationRoutes(c, c.seg); };
    // From here on many handlers use c.rest and c.communityId. route() fills these for community
    // rows alone, so such a handler must not be put in a C or S row. They also make one handler
    // serve both listeners: the rest is ["server", "read"] whether or not the path began with
    // "/c/<id>".
    const Handler readState = [](Core &s, Ctx &c) {
        return found(s.community->readStateRoute(c, c.communityId, c.myId(), c.rest));
    };
    const Handler threads = [](Core &s, Ctx &c) { return found(s.community->threadRoutes(c, c.rest)); };
    const Handler voiceModeration = [](Core &s, Ctx &c) {
        return found(s.community->voiceModerationRoutes(c, c.rest));
    };
    const Handler soundboard = [](Core &s, Ctx &c) { return found(s.community->soundboardRoutes(c, c.rest)); };
    // Of the pet handlers, those for K rows are given the path below the community; the central
    // ones take the server's id from the path instead.
    const Handler pet = [](Core &s, Ctx &c) { return s.pets->petRoutes(c, c.rest); };
    const Handler centralPet = [](Core &s, Ctx &c) { return s.pets->centralPet(c, c.seg.value(1)); };
    const Handler petFeed = [](Core &s, Ctx &c) { return s.pets->feedRoutes(c, c.rest); };
    const Handler petVisits = [](Core &s, Ctx &c) { return s.pets->visitRoutes(c, c.rest); };
    const Handler chess = [](Core &s, Ctx &c) { return found(s.community->chessRoutes(c, c.rest)); };
    // Serves Public rows next to Member ones, so it passes on no caller id: in the Public rows
    // nobody has been signed in.
    const Handler tivro = [](Core &s, Ctx &c) { return found(s.community->tivroDashRoutes(c, c.rest)); };
    const Handler kesso = [](Core &s, Ctx &c) { return found(s.community->kessoTrailRoutes(c, c.rest)); };
    // Dereferences both c.me and c.community. Its rows must therefore be community rows whose
    // access signs the caller in; they all ask for Member or Present.
    const Handler community = [](Core &s, Ctx &c) {
        return found(s.community->communityRoutes(c, c.communityId, c.rest, *c.me, *c.community));
    };
    const Handler communityEmojis = [](Core &s, Ctx &c) {
        return found(s.media->emojiRoutes(c, c.communityId, c.rest, c.myId()));
    };
    const Handler communityMedia = [](Core &s, Ctx &c) {
        return found(s.media->communityMediaRoutes(c, c.communityId, c.rest, c.myId()));
    };
    // The owner is worked out from the community's record that route() loaded for this same
    // request, so it needs no further query. An id that doesn't equal the caller's leaves the flag
    // false.
    const Handler messages = [](Core &s, Ctx &c) {
        const bool owner = c.community->value(QStringLiteral("owner_id")).toString() == c.myId();
        return s.messages->messages(c, c.communityId, c.rest, c.myId(), owner);
    };
    const Handler chat = [](Core &s, Ctx &c) {
        return found(s.messages->chatRoutes(c, c.communityId, c.rest, c.myId()));
    };
    const Handler botCommands = [](Core &s, Ctx &c) {
        return found(s.community->botCommandRoutes(c, c.communityId, c.rest, c.myId()));
    };
    const Handler interactions = [](Core &s, Ctx &c) {
        return found(s.community->interactionRoutes(c, c.communityId, c.rest, c.myId()));
    };
    const Handler groupTimeouts = [](Core &s, Ctx &c) {
        return found(s.community->groupTimeoutRoutes(c, c.communityId, c.rest, c.myId()));
    };
    const Handler stickers = [](Core &s, Ctx &c) {
        return found(s.media->stickerRoutes(c, c.communityId, c.rest, c.myId()));
    };

    // Filled on the first call and kept for the life of the program; the language makes that first
    // filling happen once even with several threads. The rows hold copies of the handlers, so they
    // don't depend on the local names above.
    static const QList<Route> table = {
        row(C | S, "GET", "health", Access::Public, health),

        // Fixtures, GIFs and link previews.
        row(C, "GET", "fixtures/*/*", Access::Public, media),
        row(C, "GET", "giphy/media/*", Access::Public, media),
        row(C, "GET", "unfurl/img", Access::Public, media),
        row(C, "GET", "unfurl", Access::SignedIn, media),
        row(C, "POST", "unfurl/sign", Access::SignedIn, media),
        row(C, "GET", "giphy/search", Access::SignedIn, media),
        row(C, "GET", "giphy/trending", Access::SignedIn, media),
        row(C, "GET|POST|DELETE", "gifs/favorites", Access::SignedIn, media),

        // Accounts and sessions.
        row(C, "POST", "auth/register", Access::Public, [](Core &s, Ctx &c) { return s.accounts->registerAccount(c); }),
        row(C, "POST", "auth/login", Access::Public, [](Core &s, Ctx &c) { return s.accounts->login(c); }),
        row(C, "POST", "auth/guest", Access::Public, [](Core &s, Ctx &c) { return s.accounts->guest(c); }),
        row(C, "POST", "auth/refresh", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->refresh(c, kCentral); }),
        row(C, "POST", "auth/upgrade", Access::SignedIn, [](Core &s, Ctx &c) { return s.accounts->upgrade(c); }),
        row(C, "POST", "auth/google", Access::Public, [](Core &s, Ctx &c) { return s.accounts->googleSignIn(c); }),
        row(C, "POST", "auth/upgrade/google", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.accounts->googleUpgrade(c); }),
        row(C, "POST", "auth/password-reset", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->passwordReset(c); }),
        row(C, "POST", "auth/resend-confirmation", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->resendConfirmation(c); }),
        row(C, "POST", "auth/reset-password", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->resetPassword(c); }),
        row(C, "GET", "auth/reset-password", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->resetPasswordPage(c); }),
        row(C, "GET", "auth/verify", Access::Public, [](Core &s, Ctx &c) { return s.accounts->verifyEmail(c); }),
        row(C, "GET", "idp/authorize", Access::Public, idp),
        row(C, "POST", "idp/token", Access::Public, idp),

        // Encryption keys.
        row(C, "GET|PUT", "keys/identity", Access::SignedIn, keys),
        row(C, "GET", "keys/users", Access::SignedIn, keys),
        row(C, "GET|PUT", "keys/devices", Access::SignedIn, keys),
        row(C, "GET|POST", "keys/backup", Access::SignedIn, keys),
        row(C, "PUT|DELETE", "keys/opt-out", Access::SignedIn, keys),
        row(C, "GET|POST", "dm/conversations", Access::SignedIn, dmConversations),
        row(C, "GET|PUT", "dm/conversations/*/keys", Access::SignedIn, dm),
        row(C, "GET|POST", "dm/conversations/*/messages", Access::SignedIn, dmConversations),
        row(C, "PATCH|DELETE", "dm/conversations/*/messages/*", Access::SignedIn, dmConversations),
        row(C, "PUT", "dm/conversations/*/messages/*/reactions", Access::SignedIn, dmConversations),
        row(C, "PUT", "dm/conversations/*/read", Access::SignedIn, dmConversations),
        row(C, "POST", "dm/conversations/*/accept", Access::SignedIn, dmConversations),
        row(C, "DELETE", "dm/conversations/*/leave", Access::SignedIn, dmConversations),
        row(C, "POST", "dm/conversations/*/call", Access::SignedIn, dmConversations),
        row(C, "POST", "dm/conversations/*/call/leave", Access::SignedIn, dmConversations),
        row(C, "POST", "dm/conversations/*/call/decline", Access::SignedIn, dmConversations),
        row(C, "GET", "dm/calls", Access::SignedIn, [](Core &s, Ctx &c) { return s.dm->dmCallsList(c); }),
        row(C, "PUT|DELETE", "conversations/*/mute", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.dm->conversationMuteRoute(c, c.seg); }),

        // The own account, profiles, friends and the people directory.
        row(C, "GET|PATCH|DELETE", "profiles/me", Access::SignedIn, myProfile),
        row(C, "PATCH", "profiles/me/username", Access::SignedIn, myProfile),
        row(C, "PUT|DELETE", "profiles/me/clan", Access::SignedIn, myProfile),
        row(C, "GET", "profiles/me/export", Access::SignedIn, myProfile),
        row(C, "POST", "profiles/me/presence", Access::SignedIn, myProfile),
        row(C, "GET", "profiles", Access::SignedIn, profiles),
        row(C, "POST", "profiles/batch", Access::SignedIn, profiles),
        row(C, "GET", "profiles/*", Access::SignedIn, profiles),
        row(C, "GET", "friends", Access::SignedIn, friends),
        row(C, "GET", "friends/requests/incoming", Access::SignedIn, friends),
        row(C, "GET", "friends/requests/outgoing", Access::SignedIn, friends),
        row(C, "POST", "friends/request", Access::Account, friends),
        row(C, "PUT", "friends/requests/*/accept", Access::SignedIn, friends),
        row(C, "DELETE", "friends/requests/*", Access::SignedIn, friends),
        row(C, "GET", "friends/blocked", Access::SignedIn, friends),
        row(C, "POST", "friends/block", Access::SignedIn, friends),
        row(C, "DELETE", "friends/blocked/*", Access::SignedIn, friends),
        row(C, "DELETE", "friends/*", Access::SignedIn, friends),
        row(C, "GET", "people", Access::SignedIn, people),
        row(C, "GET", "people/facets", Access::SignedIn, people),
        row(C, "GET", "people/catalogue", Access::SignedIn, people),
        row(C, "GET|PUT", "people/me", Access::SignedIn, people),
        row(C, "PUT", "people/me/visibility", Access::SignedIn, people),
        row(C, "POST", "people/hide", Access::SignedIn, people),
        row(C, "DELETE", "people/hide/*", Access::SignedIn, people),

        // Settings, uploads, personal emoji, games, feedback and reports.
        row(C, "GET|PUT", "settings", Access::SignedIn, settings),
        row(C, "DELETE", "settings/*", Access::SignedIn, settings),
        row(C, "GET|PUT", "settings/voice/volumes", Access::SignedIn, settings),
        row(C, "GET", "uploads/presign", Access::SignedIn, [](Core &s, Ctx &c) { return s.media->presignUpload(c); }),
        row(C, "GET", "uploads/signed/*", Access::Public,
            [](Core &s, Ctx &c) { return s.media->presignedDownload(c, c.seg[2]); }),
        row(C, "GET", "uploads/*", Access::Public,
            [](Core &s, Ctx &c) { return s.media->attachmentDownload(c, c.seg[1]); }),
        row(C, "GET", "j/*", Access::Public, [](Core &s, Ctx &c) { return s.media->slugPreview(c, c.seg[1]); }),
        row(C, "POST", "uploads/image", Access::SignedIn, uploads),
        row(C, "GET|POST", "emojis", Access::SignedIn, emojis),
        row(C, "GET", "emojis/resolve", Access::SignedIn, emojis),
        row(C, "DELETE", "emojis/*", Access::SignedIn, emojis),
        row(C, "POST", "activities/join/*", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->activities(c, c.seg.mid(1)); }),
        row(C, "POST", "feedback", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->feedback(c); }),
        row(C, "POST", "auth/change-password", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.accounts->changePassword(c); }),
        row(C, "GET", "bots/mine", Access::SignedIn, ownBots),
        row(C, "POST", "bots", Access::SignedIn, ownBots),
        row(C, "POST", "bots/clans", Access::SignedIn, ownBots),
        row(C, "GET|PATCH|DELETE", "bots/*", Access::SignedIn, ownBots),
        row(C, "GET", "bots/discover", Access::SignedIn, ownBots),
        row(C, "POST", "bots/*/rotate-secret", Access::SignedIn, ownBots),
        row(C, "POST", "bots/*/transfer", Access::SignedIn, ownBots),
        row(C, "GET|PUT|DELETE", "bots/*/clan", Access::SignedIn, ownBots),
        row(C, "POST", "billing/portal", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->billingPortal(c); }),
        row(C, "GET", "billing/portal-page", Access::Public,
            [](Core &, Ctx &) {
                // The answer is fixed and uses neither the service nor the request, which is why
                // the row can be Public.
                return htmlResponse(200, QStringLiteral("Billing"),
                                    QStringLiteral("The payment portal of the local service."));
            }),
        row(C, "GET", "moderation/notices", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->moderationNotices(c, c.seg.mid(2)); }),
        row(C, "POST", "moderation/notices/*/read", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->moderationNotices(c, c.seg.mid(2)); }),
        row(C, "POST", "reports", Access::SignedIn, [](Core &s, Ctx &c) { return s.messages->reports(c); }),
        // The operator's staff tools.
        row(C, "GET", "admin/me", Access::SignedIn, admin),
        row(C, "GET", "admin/users/*", Access::SignedIn, admin),
        row(C, "PATCH", "admin/users/*/ban", Access::SignedIn, admin),
        row(C, "POST", "admin/users/*/reset-avatar", Access::SignedIn, admin),
        row(C, "POST", "admin/users/*/reset-display-name", Access::SignedIn, admin),
        row(C, "PATCH", "admin/servers/*/public-listing-ban", Access::SignedIn, admin),
        row(C, "PATCH", "admin/bots/*/public-listing-ban", Access::SignedIn, admin),

        // The own server list, servers and invite previews.
        row(C, "GET", "me/servers", Access::SignedIn, myServers),
        row(C, "GET", "me/server-quota", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->serverQuota(c); }),
        row(C, "POST|DELETE", "me/servers/*", Access::SignedIn, myServers),
        row(C, "PUT", "me/servers/reorder", Access::SignedIn, serverList),
        row(C, "POST", "servers", Access::SignedIn, servers),
        row(C, "GET", "servers/*", Access::SignedIn, servers),
        row(C, "GET", "servers/discover", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->discover(c, {}); }),
        row(C, "GET", "servers/discover/trending", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->discover(c, {QStringLiteral("trending")}); }),
        row(C, "GET", "servers/categories", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->discoveryFacets(c); }),
        row(C, "PATCH", "servers/*", Access::SignedIn, serverRecord),
        row(C, "GET", "servers/*/moderation", Access::SignedIn, serverVerdict),
        row(C, "GET", "servers/*/pet", Access::SignedIn, centralPet),
        row(C, "POST", "servers/*/pet/name-vote", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.pets->nameVote(c, c.seg.value(1)); }),
        row(C, "POST", "servers/*/pet/feed", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.pets->centralFeed(c, c.seg.value(1)); }),
        row(C, "GET", "servers/*/fortress-styles", Access::SignedIn, clans),
        row(C, "PUT", "servers/*/fortress-style", Access::SignedIn, clans),
        row(C, "GET", "servers/*/banners", Access::SignedIn, clans),
        row(C, "POST", "servers/*/banners/buy", Access::SignedIn, clans),
        row(C, "POST", "servers/*/banners/free", Access::SignedIn, clans),
        row(C, "PUT", "servers/*/banner", Access::SignedIn, clans),
        row(C, "PUT", "rewards/me/clan-banner", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->clanBannerShown(c); }),
        row(C, "DELETE", "servers/*", Access::SignedIn, serverList),
        row(C, "GET", "hosting/status/*", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->hosting(c, c.seg.mid(1)); }),
        row(C, "POST", "hosting/export/*", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->hosting(c, c.seg.mid(1)); }),
        row(C, "GET", "hosting/plans", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->hostingPlans(c); }),
        row(C, "GET", "billing/prices", Access::SignedIn, [](Core &s, Ctx &c) { return s.central->prices(c); }),
        row(C, "GET", "billing/sparks/packs", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparksPacks(c); }),
        row(C, "POST", "billing/sparks/checkout", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparksCheckout(c); }),
        row(C, "GET", "billing/sparks/me", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "GET", "billing/sparks/me/history", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "POST", "billing/sparks/transfer", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "GET", "billing/sparks/servers/*", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "GET", "billing/sparks/servers/*/member-levels", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "GET", "billing/sparks/servers/*/history", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "PUT", "billing/sparks/servers/*/levels", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        // Rewards and the forge.
        row(C, "GET", "shop", Access::SignedIn, shop),
        row(C, "POST", "shop/buy", Access::SignedIn, shop),
        row(C, "GET", "rewards/me", Access::SignedIn, rewards),
        row(C, "PUT", "rewards/me/hat", Access::SignedIn, rewards),
        row(C, "PUT", "rewards/me/weapon", Access::SignedIn, rewards),
        row(C, "PUT", "rewards/me/vehicle", Access::SignedIn, rewards),
        row(C, "PUT", "rewards/me/visibility", Access::SignedIn, rewards),
        row(C, "POST", "rewards/me/onboarded", Access::SignedIn, rewards),
        row(C, "POST", "rewards/me/seen", Access::SignedIn, rewards),
        row(C, "POST", "rewards/me/quorin-kingdom", Access::SignedIn, rewards),
        row(C, "GET", "rewards/users/*", Access::SignedIn, rewards),
        row(C, "GET", "servers/*/quests", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->communityQuests(c, c.seg.value(1)); }),
        row(C, "POST", "billing/sparks/servers/*/plan", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "DELETE", "billing/sparks/servers/*/plan", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "PUT", "billing/sparks/servers/*/contribution/visibility", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.central->sparks(c, c.seg); }),
        row(C, "GET", "invites/*", Access::Public,
            [](Core &s, Ctx &c) { return s.central->invitePreview(c, c.seg[1]); }),

        // The shared world game: its snapshot, actions, watch, games, ranking and round results.
        row(C, "GET", "quorin-world", Access::SignedIn, world),
        row(C, "POST", "quorin-world/*", Access::SignedIn, world),
        row(C, "GET", "quorin-world/games", Access::SignedIn, world),
        row(C, "GET", "quorin-world/ranking", Access::SignedIn, world),
        row(C, "GET", "quorin-world/results", Access::SignedIn, world),
        row(C, "POST", "quorin-world/results/*/seen", Access::SignedIn, world),

        // The self-hosted server's own accounts.
        row(S, "POST", "auth/login", Access::Public, [](Core &s, Ctx &c) { return s.accounts->selfHostedLogin(c); }),
        row(S, "POST", "auth/register", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->selfHostedRegister(c); }),
        row(S, "POST", "auth/refresh", Access::Public,
            [](Core &s, Ctx &c) { return s.accounts->refresh(c, kSelfHosted); }),
        row(S, "POST", "auth/change-password", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.accounts->changePassword(c); }),
        row(S, "GET|PATCH", "profiles/me", Access::SignedIn,
            [](Core &s, Ctx &c) { return s.accounts->selfHostedProfile(c); }),

        // A community: public parts and joining.
        row(K, "GET", "info", Access::Public, [](Core &s, Ctx &c) { return s.community->communityInfo(c); }),
        row(K, "GET", "unfurl/img", Access::Public,
            [](Core &s, Ctx &c) { return found(s.media->publicCommunityMediaRoute(c, c.rest)); }),
        row(K, "POST", "members/join", Access::SignedIn, [](Core &s, Ctx &c) { return s.community->joinCommunity(c); }),

        // Read state, notification flags and voice presence.
        row(K, "GET", "channels/unread", Access::Member, readState),
        row(K, "POST", "sparks/level-roles/sync", Access::Member,
            [](Core &s, Ctx &c) { return s.central->sparksSyncLevelRoles(c); }),
        row(K, "PUT", "channels/*/read", Access::Present, readState),
        row(K, "PUT", "channels/*/unread", Access::Present, readState),
        row(K, "PUT|DELETE", "channels/*/mute", Access::Present, readState),
        row(K, "PUT|DELETE", "channels/*/mentions-only", Access::Present, readState),
        row(K, "PUT", "server/read", Access::Present, readState),
        row(K, "GET|PUT|DELETE", "server/mute", Access::Present, readState),
        row(K, "GET|PUT|DELETE", "server/mentions-only", Access::Present, readState),
        row(K, "GET", "voice/presence", Access::Member, readState),
        row(K, "POST", "livekit/token", Access::Member,
            [](Core &s, Ctx &c) { return s.mediaAuthority->channelToken(c); }),

        // Membership, moderation, roles, settings, invites, bots, categories and channels.
        row(K, "GET|DELETE", "members/me", Access::Present, community),
        row(K, "PATCH", "members/me", Access::Member, community),
        row(K, "PUT", "members/me/clan", Access::Member,
            [](Core &s, Ctx &c) { return s.people->memberClan(c, c.communityId, c.myId()); }),
        row(K, "GET", "members", Access::Member, community),
        row(K, "DELETE", "members/*", Access::Member, community),
        row(K, "POST|DELETE", "members/*/timeout", Access::Member, community),
        row(K, "POST|DELETE", "timeouts/everyone", Access::Member, groupTimeouts),
        row(K, "POST|DELETE", "timeouts/roles/*", Access::Member, groupTimeouts),
        row(K, "PUT|DELETE", "members/*/roles/*", Access::Member, community),
        row(K, "PATCH", "members/*/nickname", Access::Member, community),
        row(K, "GET", "audit-log", Access::Member, community),
        row(K, "GET|POST", "roles", Access::Member, community),
        row(K, "PATCH|DELETE", "roles/*", Access::Member, community),
        row(K, "POST", "roles/*/move", Access::Member, community),
        row(K, "GET|POST", "bans", Access::Member, community),
        row(K, "DELETE", "bans/*", Access::Member, community),
        row(K, "GET|PATCH", "settings", Access::Member, community),
        row(K, "GET", "invites", Access::Member, community),
        row(K, "POST", "invites", Access::Member,
            [](Core &s, Ctx &c) {
                // The permission check answers nothing when it passes; the invite is made here.
                if (auto refusal = s.community->communityRoutes(c, c.communityId, c.rest, *c.me, *c.community))
                    return *refusal;
                return s.community->newInvite(c);
            }),
        row(K, "DELETE", "invites/*", Access::Member, community),
        row(K, "POST", "bots/install", Access::Member, community),
        row(K, "GET", "bots", Access::Member, community),
        row(K, "PATCH|DELETE", "bots/*", Access::Member, community),
        row(K, "PUT", "bots/*/commands", Access::Member, botCommands),
        row(K, "GET", "commands", Access::Member, botCommands),
        row(K, "POST", "interactions", Access::Member, interactions),
        row(K, "GET", "interactions/*", Access::Member, interactions),
        row(K, "GET", "interactions/*/ephemeral", Access::Member, interactions),
        row(K, "GET|POST", "categories", Access::Member, community),
        row(K, "PATCH|DELETE", "categories/*", Access::Member, community),
        row(K, "GET", "channels", Access::Member, [](Core &s, Ctx &c) { return s.community->channelList(c); }),
        row(K, "POST", "channels", Access::Member, community),
        row(K, "GET|PATCH|DELETE", "channels/*", Access::Member, community),
        row(K, "GET|PUT", "channels/*/overrides", Access::Member, community),
        row(K, "GET", "channels/*/viewers", Access::Member, community),
        row(K, "DELETE", "channels/*/overrides/*", Access::Member, community),
        row(K, "GET", "threads", Access::Member, threads),
        row(K, "GET|POST", "channels/*/threads", Access::Member, threads),
        row(K, "PATCH", "threads/*/pin", Access::Member, threads),
        row(K, "POST", "threads/*/close", Access::Member, threads),
        row(K, "POST", "voice/*", Access::Member, voiceModeration),
        row(K, "POST", "voice/*/chess/games/*/attest", Access::Member, chess),
        row(K, "GET", "tivro-dash/library", Access::Member, tivro),
        row(K, "GET", "tivro-dash/library/*", Access::Public, tivro),
        row(K, "GET", "tivro-dash/lobby-music", Access::Public, tivro),
        row(K, "GET", "tivro-dash/songs/*", Access::Public, tivro),
        row(K, "POST", "voice/*/tivro-dash/songs", Access::Member, tivro),
        row(K, "POST", "voice/*/tivro-dash/rounds/*/attest", Access::Member, tivro),
        row(K, "POST", "voice/*/kesso-trail/rounds", Access::Member, kesso),
        row(K, "GET", "voice/*/kesso-trail/next", Access::Member, kesso),
        row(K, "GET", "voice/*/kesso-trail/rounds/*/me", Access::Member, kesso),
        row(K, "POST", "voice/*/kesso-trail/rounds/*/grab", Access::Member, kesso),
        row(K, "GET", "voice/*/kesso-trail/rounds/*/result", Access::Member, kesso),
        row(K, "GET|POST", "soundboard", Access::Member, soundboard),
        row(K, "PATCH|DELETE", "soundboard/*", Access::Member, soundboard),
        row(K, "PUT", "soundboard/blocks/*", Access::Member, soundboard),
        row(K, "GET", "pet", Access::Member, pet),
        row(K, "POST", "pet/pet", Access::Member, pet),
        row(K, "POST", "pet/trick", Access::Member, pet),
        row(K, "PUT", "pet/coat", Access::Member, pet),
        row(K, "PUT", "pet/settings", Access::Member, pet),
        row(K, "PUT", "pet/personality", Access::Member, pet),
        row(K, "POST", "pet/rather", Access::Member, pet),
        row(K, "GET", "pet/rather/*", Access::Member, pet),
        row(K, "POST", "pet/guess", Access::Member, pet),
        row(K, "GET|POST", "pet/reports", Access::Member, pet),
        row(K, "POST", "pet/reports/*/dismiss", Access::Member, pet),
        row(K, "POST", "pet/reports/*/delete", Access::Member, pet),
        row(K, "POST", "pet/summon", Access::Member, petFeed),
        row(K, "POST", "pet/fed", Access::Member, petFeed),
        row(K, "POST", "pet/feed-server", Access::Member, petFeed),
        row(K, "GET", "pet/visit-hosts", Access::Member, petVisits),
        row(K, "POST", "pet/visits", Access::Member, petVisits),
        row(K, "POST", "pet/visits/*/answer", Access::Member, petVisits),
        row(K, "POST", "pet/visitor-trick", Access::Member, petVisits),
        row(K, "PUT", "soundboard/defaults/*", Access::Member, soundboard),
        row(K, "POST", "voice/leave-beacon", Access::BodyToken,
            [](Core &s, Ctx &c) { return s.community->leaveBeacon(c); }),

        // Custom emoji, stickers, link previews and uploads of the community.
        row(K, "GET|POST", "emojis", Access::Member, communityEmojis),
        row(K, "GET", "emojis/resolve", Access::Member, communityEmojis),
        row(K, "DELETE", "emojis/*", Access::Member, communityEmojis),
        row(K, "GET|POST", "stickers", Access::Member, stickers),
        row(K, "PATCH|DELETE", "stickers/*", Access::Member, stickers),
        row(K, "GET", "unfurl", Access::Member, communityMedia),
        row(K, "POST", "unfurl/sign", Access::Member, communityMedia),
        row(K, "POST", "uploads", Access::Member, communityMedia),
        row(K, "POST", "uploads/image", Access::Member, communityMedia),

        // Messages, pins, reactions, tips and polls.
        row(K, "GET", "channels/*/my-permissions", Access::Member, chat),
        row(K, "GET|POST", "channels/*/messages", Access::Member, messages),
        row(K, "GET", "channels/*/messages/search", Access::Member, messages),
        row(K, "GET", "channels/*/messages/*", Access::Member, messages),
        row(K, "GET", "channels/*/pinned", Access::Member, messages),
        row(K, "GET", "channels/*/pinned/me", Access::Member, messages),
        row(K, "POST", "channels/*/polls", Access::Member, messages),
        row(K, "PATCH|DELETE", "messages/*", Access::Member, messages),
        row(K, "GET", "messages/*/edits", Access::Member, messages),
        row(K, "PUT|DELETE", "messages/*/pin", Access::Member, messages),
        row(K, "PUT|DELETE", "messages/*/pin/me", Access::Member, messages),
        row(K, "PUT", "messages/*/reactions", Access::Member, messages),
        row(K, "PUT", "messages/*/tips", Access::Member, messages),
        row(K, "GET", "messages/*/poll", Access::Member, messages),
        row(K, "PATCH", "polls/*", Access::Member, messages),
        row(K, "POST", "polls/*/vote", Access::Member, messages),
        row(K, "POST", "polls/*/end", Access::Member, messages),
    };
    // The reference stays valid until the program ends, so findRoute() can return pointers to
    // rows.
    return table;
}

// Describes the table as plain text values, without the handlers, for callers that want to list or
// check the routes. Since it reads the same rows that requests are matched against, the two can't
// drift apart.
QList<LocalService::RouteInfo> LocalService::routeTable()
{
    // The switch has no default case, so a compiler that checks enum switches can point out a new
    // access level that has no name yet.
    const auto accessName = [](Access a) {
        switch (a) {
        case Access::Public:
            return QStringLiteral("public");
        case Access::SignedIn:
            return QStringLiteral("signed_in");
        case Access::Account:
            return QStringLiteral("account");
        case Access::Member:
            return QStringLiteral("member");
        case Access::Present:
            return QStringLiteral("present");
        case Access::BodyToken:
            return QStringLiteral("body_token");
        }
        // Reached for a value that none of the cases names; the row is then still listed, with an
        // empty access.
        return QString();
    };
    QList<RouteInfo> out;
    for (const Route &r : routes()) {
        // A row may live in several places: for health, the bits 1 and 2 give ["central",
        // "self_hosted"].
        QStringList scopes;
        if (r.scopes & kCentralScope)
            scopes.append(QStringLiteral("central"));
        if (r.scopes & kSelfHostedScope)
            scopes.append(QStringLiteral("self_hosted"));
        if (r.scopes & kCommunityScope)
            scopes.append(QStringLiteral("community"));
        out.append(RouteInfo{scopes, r.methods, r.pattern.join(QLatin1Char('/')), accessName(r.access)});
    }
    return out;
}

void LocalService::rollBackWrites(bool on)
{
    m_core->rollBackWrites = on;
}

// Finds the row for a request within one scope, or null. A null result leaves two cases open, an
// unknown path and a known path with another method; otherMethod tells them apart. It is set to
// true and never to false, so the caller must start it at false and can pass the same flag to a
// second lookup.
const LocalService::Route *LocalService::findRoute(unsigned scope, const Ctx &ctx, const QStringList &seg,
                                                   bool *otherMethod)
{
    const Route *best = nullptr;
    for (const Route &r : routes()) {
        if ((r.scopes & scope) == 0 || !r.matches(seg))
            continue;
        if (!r.allows(ctx.req.method)) {
            *otherMethod = true;
            continue;
        }
        // Checked in debug builds. It fails when two rows accept the same request and neither is
        // more specific, such as a second GET row for "shop"; without the check, the earlier row
        // would win silently.
        Q_ASSERT(!best || best->moreSpecificThan(r) || r.moreSpecificThan(*best)); // no two rows for one request
        if (!best || r.moreSpecificThan(*best))
            best = &r;
    }
    // Points into the static table and isn't owned by the caller.
    return best;
}

// Returns when the caller may go on and otherwise leaves through a refusal. Signing in here is
// also what lets the handler ask for the caller's id. For community rows, route() must have set
// the community's id beforehand.
void LocalService::admit(Ctx &ctx, const Route &route)
{
    // The tls flag stands for the self-hosted listener, here as in route(). Sign-in is always
    // checked against the accounts of the listener that the request came in on.
    const QString realm = ctx.tls ? kSelfHosted : kCentral;
    switch (route.access) {
    case Access::Public:
        // No sign-in is attempted, even if the request carries a token, so handlers of Public rows
        // can't count on a known caller.
        return;
    case Access::SignedIn:
        // Guests pass here; keeping them out takes Access::Account.
        m_core->accounts->authenticate(ctx, realm);
        return;
    case Access::Account:
        // The sign-in must come first, as the guest flag is read from the user it finds. An
        // account without that flag counts as no guest.
        m_core->accounts->authenticate(ctx, realm);
        if (ctx.user().value(QStringLiteral("is_guest")).toBool())
            refuse(403, "GUEST_NOT_ALLOWED", QStringLiteral("Create an account to do this"));
        return;
    // The three community levels share sign-in and membership and differ in two points. BodyToken
    // takes the token from the request's "token" field. Member alone also refuses methods other
    // than GET during a timeout, so a timed-out member can still read. Present leaves that out,
    // which lets such a member mark channels as read, mute them or leave the community.
    case Access::Member:
    case Access::Present:
    case Access::BodyToken:
        if (route.access == Access::BodyToken)
            m_core->accounts->authenticateToken(ctx, *ctx.text("token"), realm);
        else
            m_core->accounts->authenticate(ctx, realm);
        // Needs the caller's id from the sign-in above, and the community's id from route(). This
        // order also means that a caller who isn't signed in gets the sign-in error and not
        // NOT_A_MEMBER.
        if (!m_core->community->isMember(ctx.communityId, ctx.myId()))
            refuse(403, "NOT_A_MEMBER", QStringLiteral("Not a member of this server"));
        // A timed-out member writes nothing: every change waits until the timeout ends.
        if (route.access == Access::Member && ctx.req.method != "GET")
            m_core->refuseTimedOut(ctx.communityId, ctx.myId());
        return;
    }
}

// Looks the path up twice at most: first among the listener's own rows, then among the community
// rows with the path below the community. Access is checked once, for the row that was found, and
// then the handler runs.
HttpResponse LocalService::route(Ctx &ctx)
{
    // Shared by both lookups, so a path that is known in either one with another method gives 405
    // and not 404.
    bool otherMethod = false;
    // The listener's own rows go first. On the self-hosted listener, where community paths have no
    // prefix, "profiles/me" and "auth/login" are therefore taken by the S rows, and a K row with
    // the same path and method would never be reached.
    const Route *match = findRoute(ctx.tls ? kSelfHostedScope : kCentralScope, ctx, ctx.seg, &otherMethod);
    if (!match) {
        // Below a community: "/c/<id>/..." centrally, any other path on the self-hosted listener.
        if (!ctx.tls && ctx.seg.size() >= 3 && ctx.seg[0] == QLatin1String("c")) {
            // The central listener finds a community only if its offgrid column is 0; any other
            // gets the same 404 as an unknown id. Three segments are the least that leaves
            // something to match: "/c/42" alone goes on to the plain 404.
            ctx.community =
                m_core->db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {ctx.seg[1]});
            if (!ctx.community)
                refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
            // "/c/42/channels/9" leaves ["channels", "9"], the form in which the K patterns are
            // written.
            ctx.rest = ctx.seg.mid(2);
        } else if (ctx.tls && !ctx.seg.isEmpty()) {
            // This listener serves a single community, so the path names none and the id comes
            // from the core. If the record isn't there, the community stays empty, the second
            // lookup is skipped and the request ends as 404 or 405 below.
            ctx.community =
                m_core->db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {m_core->selfHostedId});
            ctx.rest = ctx.seg;
        }
        // Empty for a path that belongs to no community, such as "/" or an unknown central path.
        if (ctx.community) {
            // Set before admit(), which checks membership and timeouts with it. handle() later
            // reads it too: a non-empty id tells it that the write concerned a community.
            ctx.communityId = ctx.community->value(QStringLiteral("id")).toString();
            match = findRoute(kCommunityScope, ctx, ctx.rest, &otherMethod);
        }
    }
    if (!match) {
        // 405 is given when some row has this path but not this method, for example POST on
        // "/health".
        if (otherMethod)
            refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }
    // Must stand before the handler and after the lookups, as it needs the row's access and the
    // community's id. A refusal leaves route() here, so the handler doesn't run.
    admit(ctx, *match);
    return match->handler(*m_core, ctx);
}

// The entry point for a request on either listener. It holds the request back if a rule says so;
// otherwise it routes it inside the core's guarded(), queues a recheck of the voice rooms after a
// successful community write and tells the observer. It also serves held requests when they are
// let go, so these take the same path as others.
HttpResponse LocalService::handle(const HttpRequest &req, bool tls)
{
    // A held request isn't touched at all yet: its path isn't parsed, its time isn't counted and
    // the observer isn't told. All of that happens if handle() is called for it later.
    if (m_holdRule && m_holdRule(req)) {
        HttpResponse later;
        // The request is captured by value, because req is a reference that may be gone when the
        // answer is due. It enters the held list when this function is called with the means to
        // answer, not when handle() returns.
        later.deferred = [this, req, tls](std::function<void(HttpResponse)> answer) {
            m_held.append(Held{req, tls, std::move(answer)});
        };
        return later;
    }
    // Measures the time spent in handling alone; held requests have returned above and add nothing
    // while they wait.
    QElapsedTimer busy;
    busy.start();
    // A guard and not a plain statement at the end, so the time is added on each way out, an
    // exception included. It runs after the observer, whose time is thus counted too.
    const auto countBusy = qScopeGuard([this, &busy] { m_handlingNs += busy.nsecsElapsed(); });
    // Declared outside the guarded function because the community's id is needed after it. The
    // segments start empty and are filled inside. The recheck queued below copies the id, as it
    // runs from the event loop when this context no longer exists.
    Ctx ctx{req, tls, {}, QUrlQuery(QString::fromLatin1(req.query))};
    // The first argument tells the core whether this is a write, which here means a method other
    // than GET. Routing, access check and handler all run inside this call.
    HttpResponse response = m_core->guarded(req.method != "GET", [&] {
        // Done in here and not while the context is built, so that an invalid path is refused
        // under guarded() just as a handler's refusal is.
        ctx.seg = segmentsOf(req.path);
        return route(ctx);
    });
    // A write may have changed who may be in the community's voice rooms.
    if (req.method != "GET" && response.status < 400 && !response.deferred && !ctx.communityId.isEmpty())
        QMetaObject::invokeMethod(
            m_core.get(), [core = m_core.get(), id = ctx.communityId] { core->mediaAuthority->recheck(id); },
            Qt::QueuedConnection);
    // Told last, with the response as it will be returned, error answers included. For a deferred
    // response this is before the real answer exists.
    if (m_requestObserver)
        m_requestObserver(req, response);
    return response;
}

// Handles the held requests now, in the order in which they were held, and sends their real
// answers.
void LocalService::releaseHeld()
{
    // The rule must go first, or handle() would hold the same requests again and pass on a
    // deferred response.
    m_holdRule = {};
    // The list is swapped for an empty one before the loop. Handling a request or answering it may
    // lead to calls that change m_held, and that must not happen to the list being walked.
    for (const Held &held : std::exchange(m_held, {}))
        held.answer(handle(held.request, held.tls));
}

// Answers the held requests with an error and without handling them, so what they asked for isn't
// done and the observer hears nothing of them. The status is the caller's choice; the error code
// stays the same.
void LocalService::failHeld(int status)
{
    // Later requests are handled normally again, as after releaseHeld().
    m_holdRule = {};
    for (const Held &held : std::exchange(m_held, {}))
        held.answer(errorResponse(status, "UNAVAILABLE", QStringLiteral("Service unavailable")));
}

// Works on the raw method and path, before they are split or matched, and knows neither the
// listener nor the caller. The rules go from the exact path to the general fallback, and the first
// that fits wins. They only pick a size: a path that fits one may still have no route.
qint64 LocalService::bodyLimit(const QByteArray &method, const QByteArray &path) const
{
    // Compares the whole path, so "/c/42/uploads/image" doesn't fit and goes on to the media rule
    // below. The bound is 51 MiB, or 53477376 bytes, which leaves 1 MiB for the form around a 50
    // MiB file.
    if (method == "POST" && path == "/uploads/image")
        return kAttachmentBodyLimit;
    // The ending covers a community's path on the central listener, "/c/42/emojis", while the
    // plain "/emojis" is both the own emoji of a central account and the community's on the
    // self-hosted listener.
    if (method == "POST" && (path == "/emojis" || path.endsWith("/emojis")))
        return kUploadBodyLimit; // a custom emoji's multipart upload
    // Matched by its ending because the room's id, and centrally the community's too, stand before
    // it.
    if (method == "POST" && path.endsWith("/tivro-dash/songs"))
        return kTivroSongBodyLimit; // past the song bound, so the handler answers it
    if (method == "POST" && path.endsWith("/soundboard"))
        return kSoundBodyLimit; // a sound's upload: past its file bound, so the handler answers it
    // The media part knows the bounds of its own uploads. A result of zero or less means that it
    // has none for this path, and the JSON bound applies.
    if (const qint64 media = m_core->media->mediaBodyLimit(method, path); media > 0)
        return media;
    return kJsonBodyLimit;
}

// Plays out a connection lost after the work was done: each held request is handled in full and
// its effects stay, but the sender gets no answer. failHeld() is the opposite case, an answer
// without the work.
void LocalService::dropHeld()
{
    // Taken out for the loop and kept aside, as holding goes on afterwards; releaseHeld() and
    // failHeld() end it for good.
    HoldRule rule = std::exchange(m_holdRule, {}); // handled now, not held again
    for (const Held &held : std::exchange(m_held, {})) {
        // The response is ignored on purpose, even if it reports an error. The call is made for
        // its effects, and the observer still sees the outcome.
        handle(held.request, held.tls);
        HttpResponse lost;
        // Marks the response as one to be dropped. It is still passed to the waiting function, so
        // that each held request is finished exactly once.
        lost.drop = true;
        held.answer(lost);
    }
    // Put back after the loop, so the next request that fits the rule is held again.
    m_holdRule = std::move(rule);
}

} // namespace localsvc
