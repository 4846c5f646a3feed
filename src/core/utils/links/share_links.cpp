/*
 * Builds outgoing links on top of appBaseUrl() and decides which hosts count as the app's own. The
 * app host is derived from that same address, and the base domains from the app host, so a changed
 * "APP_URL" moves links and host checks together. Invite links for servers on their own domain go
 * through vanityInviteHost() for the host and buildVanityInviteLink() for the text.
 */
#include "core/utils/links/share_links.h"

#include "core/services/env.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/text/text_basics.h"

namespace links {

QString appBaseUrl()
{
    QString url = env(QStringLiteral("APP_URL"));
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultAppUrl);
    // The builders append "/j/" directly, so a slash left here would be doubled.
    return uri::withoutTrailingSlashes(url);
}

QString appHost()
{
    // The address is read anew at each call; only parsing the same address again is saved.
    thread_local QString lastUrl;
    // One cache per thread, so no lock is needed.
    thread_local QString lastHost;
    const QString base = appBaseUrl();
    // A null lastUrl marks a thread that has not parsed yet; an empty base would otherwise compare
    // equal to it and skip the parse.
    if (base != lastUrl || lastUrl.isNull()) {
        const auto url = uri::parse(base);
        // A failed parse is remembered as an empty host, so the same bad address is not parsed
        // again.
        lastHost = url ? url->host().toLower() : QString();
        lastUrl = base;
    }
    return lastHost;
}

namespace {

QStringList baseDomainsFor(const QString &appHostName)
{
    QStringList domains;
    for (const char *domain : kBuiltInBaseDomains)
        domains << QString::fromLatin1(domain);
    // Two dots mean three labels: "app.a.b" adds "a.b", while "app.local" adds nothing, since a
    // bare "local" is no base domain.
    if (appHostName.startsWith(QLatin1String("app.")) && appHostName.count(QLatin1Char('.')) >= 2) {
        const QString domain = appHostName.mid(4);
        if (!domains.contains(domain))
            domains << domain;
    }
    return domains;
}

} // namespace

QStringList serverBaseDomains()
{
    return baseDomainsFor(appHost());
}

bool isAppLinkHost(const QString &host)
{
    const QString lower = host.toLower();
    // appHost() is empty when the address does not parse, and an empty host would then match it.
    if (lower.isEmpty())
        return false;
    const QString app = appHost();
    // Whole-name comparison: a server's own subdomain of a base domain does not match.
    return lower == app || baseDomainsFor(app).contains(lower);
}

QString buildJoinLink(const QString &slug, const std::optional<QString> &code)
{
    QString link = appBaseUrl() + QStringLiteral("/j/") + uri::encodeComponent(slug);
    if (code && !code->isEmpty())
        link += QStringLiteral("?code=") + uri::encodeQueryComponent(*code);
    return link;
}

QString buildMessageLink(const QString &slug, const QString &channelId, const QString &messageId)
{
    return appBaseUrl() + QStringLiteral("/j/") + uri::encodeComponent(slug) + QStringLiteral("?channel=") +
           uri::encodeQueryComponent(channelId) + QStringLiteral("&message=") + uri::encodeQueryComponent(messageId);
}

QString buildVanityInviteLink(const QString &host, const std::optional<QString> &code)
{
    QString link = QStringLiteral("https://") + host;
    // Without a code the link ends at the host, with no trailing slash.
    if (code && !code->isEmpty())
        link += QLatin1Char('/') + uri::encodeComponent(*code);
    return link;
}

std::optional<QString> vanityInviteHost(const std::optional<QString> &apiUrl, const QString &tier)
{
    if (tier != QLatin1String("hosted") || !apiUrl)
        return std::nullopt;
    const auto url = uri::parse(text::trimmed(*apiUrl));
    if (!url || url->scheme() != QLatin1String("https") || uri::hasExplicitPort(*url))
        return std::nullopt;
    const QString path = url->path(QUrl::FullyEncoded);
    if (!(path.isEmpty() || path == QLatin1String("/")) || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    const QString host = url->host().toLower();
    // "chat.a.org" has three labels and passes, "a.org" does not. "nas.home.local" has enough
    // labels but is dropped for its ending.
    if (host.split(QLatin1Char('.')).size() < 3 || host.endsWith(QLatin1String(".local")))
        return std::nullopt;
    return host;
}

QString buildOffgridInviteLink(const QString &baseUrl, const QString &code)
{
    QString base = uri::withoutTrailingSlashes(text::trimmed(baseUrl));
    // Runs after trimming, since a leading space would hide the prefix; 8 is its length. Other
    // schemes stay in the link. "h.a:8443/" with code "X1" gives "h.a:8443/X1".
    if (base.startsWith(QLatin1String("https://")))
        base.remove(0, 8);
    if (!code.isEmpty())
        base += QLatin1Char('/') + code;
    return base;
}

} // namespace links
