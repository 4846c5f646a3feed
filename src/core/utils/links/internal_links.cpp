/*
 * Recognises the program's own links in text and opens them as join previews or messages. Two
 * kinds exist: join links, which carry the server's slug, and server subdomain links, whose host
 * must first be turned into a slug by an installed resolver. The find functions search running
 * text, the parse functions judge one link, and the open functions act on the result. The message
 * opener and the resolver are shared by the whole process; without them a message link falls back
 * to the preview and a subdomain link opens as an ordinary URL.
 */
#include "core/utils/links/internal_links.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "core/base/async.h"
#include "core/utils/links/link_context.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/links/message_links.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/share_links.h"
#include "core/utils/text/text_basics.h"

namespace links {
namespace {

// The patterns were written for a case-insensitive engine without Unicode case folding. PCRE2's
// caseless mode folds U+017F into "s" and U+212A into "k", so letters are spelled as classes
// instead, and "$" (which PCRE2 also matches before a final newline) is written as \z.
QString space()
{
    return QString::fromUtf16(uri::kSpaceClass);
}

const QRegularExpression &joinLinkPattern()
{
    static const QRegularExpression re(QStringLiteral("(?:[hH][tT][tT][pP][sS]?://[^%1/]+/[jJ]/"
                                                      "|[vV][eE][bB][rR][iI][nN]://[jJ][oO][iI][nN]/"
                                                      "|[vV][eE][bB][rR][iI][nN]://[jJ]/)[^%1]+")
                                           .arg(space()));
    return re;
}

const QRegularExpression &anyHttpUrlPattern()
{
    static const QRegularExpression re(QStringLiteral("[hH][tT][tT][pP][sS]?://[^%1<>\"]+").arg(space()));
    return re;
}

const QRegularExpression &trailingPunctuationPattern()
{
    // Removes the whole run at the end, so "abc)." becomes "abc".
    static const QRegularExpression re(QStringLiteral("[.,;:!?)\\]}]+\\z"));
    return re;
}

const QRegularExpression &subdomainLabelPattern()
{
    // One character, 1 to 30 more and a last one make 3 to 32. Dashes cannot stand at either end,
    // and capitals do not match, so the label must be lowered first.
    static const QRegularExpression re(QStringLiteral("\\A[a-z0-9][a-z0-9-]{1,30}[a-z0-9]\\z"));
    return re;
}

const QRegularExpression &allDigitsPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9]+\\z"));
    return re;
}

const QRegularExpression &landingCodePattern()
{
    // Codes in a subdomain link need at least 6 characters, while codes in pasted input are
    // accepted from 4.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9]{6,32}\\z"));
    return re;
}

const QRegularExpression &inviteCodePattern()
{
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9]{4,32}\\z"));
    return re;
}

bool isWebScheme(const QString &scheme)
{
    // QUrl gives the scheme in lower case, so an exact comparison is enough.
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// The program's own scheme needs no host check; a web address counts only on a known host.
bool isAppJoinMatch(const QString &match)
{
    if (match.startsWith(QLatin1String("vebrin:"), Qt::CaseInsensitive))
        return true;
    const auto url = uri::parse(match);
    return url && isAppLinkHost(url->host());
}

// An `openerToken` of 0 means no opener is installed. `nextToken` only grows, so a token is not
// handed out twice.
struct Hooks
{
    MessageLinkOpener opener;
    quint64 openerToken = 0;
    quint64 nextToken = 0;
    SubdomainSlugResolver resolver;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

void pushPreview(LinkContext *context, const JoinPreviewRequest &request)
{
    if (context && context->isMounted())
        context->pushJoinPreview(request);
}

// The arguments are taken by value because the coroutine outlives its caller's references, and the
// QPointer turns null if the context is destroyed during the lookup.
QCoro::Task<> openServerSubdomain(QPointer<LinkContext> context, QString url, ServerSubdomainLink link)
{
    std::optional<QString> slug;
    // A copy, so installing another resolver during the wait does not destroy the running one.
    if (auto resolver = hooks().resolver) {
        auto task = resolver(link.host);
        slug = co_await std::move(task);
    }
    // Checked after the wait: if the view is gone, neither a preview nor the URL is opened.
    if (!context || !context->isMounted())
        co_return;
    // No resolver and no slug found end alike, in opening the original URL.
    if (!slug || slug->isEmpty()) {
        openUrl(url, context.data());
        co_return;
    }
    pushPreview(context.data(), JoinPreviewRequest{*slug, link.code, std::nullopt, std::nullopt});
}

void startServerSubdomain(LinkContext *context, const QString &url, const ServerSubdomainLink &link)
{
    async::detach(openServerSubdomain(QPointer<LinkContext>(context), url, link), "open server subdomain link");
}

} // namespace

// Labels that are not taken as a server's name. The comparison is exact, so entries must be in
// lower case.
const QStringList &reservedServerLabels()
{
    static const QStringList labels = {
        "api",         "app",      "www",      "core",       "community-free",
        "community-2", "admin",    "mail",     "cdn",        "status",
        "static",      "assets",   "media",    "files",      "uploads",
        "img",         "images",   "video",    "stream",     "live",
        "turn",        "stun",     "sfu",      "voice",      "ws",
        "wss",         "gateway",  "proxy",    "edge",       "origin",
        "lb",          "db",       "sql",      "redis",      "cache",
        "queue",       "metrics",  "grafana",  "prometheus", "logs",
        "trace",       "pay",      "billing",  "checkout",   "invoice",
        "shop",        "store",    "id",       "auth",       "login",
        "signup",      "account",  "accounts", "sso",        "oauth",
        "help",        "support",  "docs",     "doc",        "blog",
        "news",        "about",    "legal",    "terms",      "privacy",
        "press",       "careers",  "jobs",     "contact",    "dev",
        "test",        "testing",  "stage",    "staging",    "prod",
        "production",  "demo",     "sandbox",  "preview",    "beta",
        "alpha",       "canary",   "internal", "private",    "smtp",
        "imap",        "pop",      "mx",       "ns",         "ns1",
        "ns2",         "dns",      "ftp",      "ssh",        "vpn",
        "git",         "vebrin",   "official", "team",       "staff",
        "root",        "security", "abuse",    "postmaster", "webmaster",
        "hostmaster",  "noreply",  "no-reply",
    };
    return labels;
}

// These words have 6 to 10 letters and would otherwise pass as codes, as in "/settings".
const QStringList &reservedFirstPathSegments()
{
    static const QStringList segments = {"categories", "channels", "commands", "emojis",  "health", "invites",
                                         "license",    "members",  "settings", "threads", "unfurl"};
    return segments;
}

std::optional<QString> findJoinLink(const QString &text)
{
    // A lone surrogate would make the match fail, so the text is repaired first; the returned link
    // comes from the repaired text. A match on a foreign host is passed over and the search goes
    // on.
    for (auto it = joinLinkPattern().globalMatch(text::withValidUtf16(text)); it.hasNext();) {
        const QString match = it.next().captured(0);
        if (isAppJoinMatch(match))
            return match;
    }
    return std::nullopt;
}

std::optional<JoinLink> parseJoinLink(const QString &text)
{
    // Only a first test that a join link occurs somewhere; from here on the whole text is parsed
    // as one URL.
    if (!findJoinLink(text))
        return std::nullopt;
    const auto url = uri::parse(text);
    if (!url)
        return std::nullopt;
    if (isWebScheme(url->scheme()) && !isAppLinkHost(url->host()))
        return std::nullopt;
    // The slug is the last segment, and an empty last segment gives no link.
    const auto segments = uri::pathSegments(*url);
    if (!segments || segments->isEmpty() || segments->last().isEmpty())
        return std::nullopt;
    JoinLink link{segments->last(), uri::queryValue(*url, QStringLiteral("code")),
                  uri::queryValue(*url, QStringLiteral("channel")),
                  uri::queryValue(*url, QStringLiteral("channel_name"))};
    // Checked after decoding: "%2F" or "%0A" must not pass as a part of a slug.
    const auto fitsIfGiven = [](const std::optional<QString> &value, uri::Part part) {
        return !value || value->isEmpty() || uri::fits(*value, part);
    };
    // One unfit part rejects the link as a whole; missing and empty parts are accepted.
    if (!uri::fits(link.slug, uri::Part::slug) || !fitsIfGiven(link.code, uri::Part::code) ||
        !fitsIfGiven(link.channel, uri::Part::id) || !fitsIfGiven(link.channelName, uri::Part::name))
        return std::nullopt;
    return link;
}

std::optional<ServerSubdomainLink> parseServerSubdomainLink(const QString &text)
{
    const auto url = uri::parse(text::trimmed(text));
    if (!url || !isWebScheme(url->scheme()) || uri::hasExplicitPort(*url))
        return std::nullopt;

    const QString host = url->host().toLower();
    // A result below 1 means no dot or an empty label. Everything after the first dot must equal a
    // base domain, so "a.b.base" fails because "b.base" is not one.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot < 1)
        return std::nullopt;
    const QString label = host.left(dot);
    if (!serverBaseDomains().contains(host.mid(dot + 1)))
        return std::nullopt;
    // Besides its shape the label may not contain a double dash, be a plain number, be reserved or
    // start with one of the two prefixes.
    if (!subdomainLabelPattern().match(label).hasMatch() || label.contains(QLatin1String("--")) ||
        allDigitsPattern().match(label).hasMatch() || reservedServerLabels().contains(label) ||
        label.startsWith(QLatin1String("community-")) || label.startsWith(QLatin1String("livekit")))
        return std::nullopt;

    const auto segments = uri::nonEmptySegments(*url);
    if (!segments)
        return std::nullopt;
    // A closing slash is accepted only on the bare host: "/" passes, "/Abc123/" does not.
    if (url->path(QUrl::FullyEncoded).endsWith(QLatin1Char('/')) && !segments->isEmpty())
        return std::nullopt;

    // No segment means a link without a code, one is the code itself, two must be "invite" and the
    // code, and more are rejected.
    std::optional<QString> code;
    if (segments->size() == 1) {
        code = segments->first();
        if (reservedFirstPathSegments().contains(*code))
            return std::nullopt;
    } else if (segments->size() == 2) {
        if (segments->first() != QLatin1String("invite"))
            return std::nullopt;
        code = segments->at(1);
    } else if (segments->size() > 2) {
        return std::nullopt;
    }
    if (code && !landingCodePattern().match(*code).hasMatch())
        return std::nullopt;
    return ServerSubdomainLink{code, host};
}

std::optional<QString> findServerSubdomainLink(const QString &text)
{
    for (auto it = anyHttpUrlPattern().globalMatch(text::withValidUtf16(text)); it.hasNext();) {
        QString candidate = it.next().captured(0);
        // Punctuation from the surrounding sentence would otherwise become part of the code and
        // make it invalid.
        candidate.remove(trailingPunctuationPattern());
        if (parseServerSubdomainLink(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> inviteCodeFromInput(const QString &input)
{
    const QString trimmed = text::trimmed(input);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Without a slash the entry is taken as the code itself and returned without a pattern check.
    if (!trimmed.contains(QLatin1Char('/')))
        return trimmed;
    // "host/invite/Abc123" has no scheme and would not parse with a host, so one is added.
    const QString withScheme = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const auto url = uri::parse(withScheme);
    if (!url)
        return trimmed;
    // A code in the query wins over the path, so "/j/abc?code=Xyz1" gives "Xyz1".
    if (const auto code = uri::queryValue(*url, QStringLiteral("code")); code && !code->isEmpty())
        return code;
    const auto segments = uri::nonEmptySegments(*url);
    if (!segments)
        return trimmed;
    // The second segment here is a server's slug, so it must not be returned as a code.
    if (segments->size() == 2 && segments->first() == QLatin1String("j"))
        return std::nullopt;
    std::optional<QString> candidate;
    if (segments->size() == 1)
        candidate = segments->first();
    else if (segments->size() == 2 && segments->first() == QLatin1String("invite"))
        candidate = segments->at(1);
    // An address without a path has no code; another unrecognised path is handed back as typed.
    if (!candidate) {
        if (segments->isEmpty())
            return std::nullopt;
        return trimmed;
    }
    if (inviteCodePattern().match(*candidate).hasMatch())
        return candidate;
    return std::nullopt;
}

bool isOurs(const QString &url)
{
    const auto parsed = uri::parse(url);
    if (!parsed)
        return false;
    const QString scheme = parsed->scheme();
    if (scheme == QLatin1String("vebrin"))
        return true;
    // Compares scheme, host and port together with the base address; the host test below ignores
    // the port.
    if (scheme + QStringLiteral("://") + parsed->authority(QUrl::FullyEncoded) == appBaseUrl())
        return true;
    return isWebScheme(scheme) && isAppLinkHost(parsed->host());
}

bool tryOpenInternalLink(LinkContext *context, const QString &url)
{
    // True means the link is taken care of, even though the lookup may still be running. A link
    // that is ours but no join link gives false.
    if (const auto link = parseServerSubdomainLink(url)) {
        startServerSubdomain(context, url, *link);
        return true;
    }
    if (isOurs(url))
        return openJoinLink(context, url);
    return false;
}

bool openJoinLink(LinkContext *context, const QString &url, const std::optional<QString> &slug)
{
    if (const auto link = parseServerSubdomainLink(url)) {
        // A slug given by the caller makes the lookup unnecessary, and the preview opens at once.
        if (!slug || slug->isEmpty())
            startServerSubdomain(context, url, *link);
        else
            pushPreview(context, JoinPreviewRequest{*slug, link->code, std::nullopt, std::nullopt});
        return true;
    }
    const auto join = parseJoinLink(url);
    if (!join)
        return false;
    const auto message = parseMessageLink(url);
    if (message) {
        // Copy: the handler may remove itself while it runs.
        const MessageLinkOpener opener = hooks().opener;
        // The opener goes first. If it is absent or answers false, the preview below opens and
        // carries the message id along.
        if (opener && opener(message->slug, message->channel, message->message))
            return true;
    }
    pushPreview(context, JoinPreviewRequest{join->slug, join->code, join->channel,
                                            message ? std::optional<QString>(message->message) : std::nullopt});
    return true;
}

// Replaces an earlier opener and makes its token void. The caller keeps the returned token for
// removal.
quint64 installMessageLinkOpener(MessageLinkOpener opener)
{
    Hooks &h = hooks();
    h.opener = std::move(opener);
    h.openerToken = ++h.nextToken;
    return h.openerToken;
}

void removeMessageLinkOpener(quint64 token)
{
    Hooks &h = hooks();
    // A late removal must not hit a successor: if A got token 1 and B then got 2, removing 1
    // changes nothing.
    if (token != 0 && token == h.openerToken) {
        h.opener = nullptr;
        h.openerToken = 0;
    }
}

bool hasMessageLinkOpener()
{
    return bool(hooks().opener);
}

void setSubdomainSlugResolver(SubdomainSlugResolver resolver)
{
    hooks().resolver = std::move(resolver);
}

void resetLinkHooksForTesting()
{
    // `nextToken` is left alone, so a token from before the reset cannot remove an opener
    // installed after it.
    Hooks &h = hooks();
    h.opener = nullptr;
    h.openerToken = 0;
    h.resolver = nullptr;
}

} // namespace links
