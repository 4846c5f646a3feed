#pragma once
// Finding, parsing and opening the app's own links inside the app: join links (web "/j/<slug>"
// and "vebrin://j/" or "vebrin://join/"), message links and server subdomain links
// ("https://<label>.<base domain>/" with an optional landing code). Opening a join link never
// joins: it leads to the join preview, which asks first.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace links {

class LinkContext;

struct JoinLink
{
    QString slug;
    std::optional<QString> code;
    std::optional<QString> channel;
    std::optional<QString> channelName;
    friend bool operator==(const JoinLink &, const JoinLink &) = default;
};

struct ServerSubdomainLink
{
    std::optional<QString> code; // the landing code
    QString host;                // the whole host, lower-cased
    friend bool operator==(const ServerSubdomainLink &, const ServerSubdomainLink &) = default;
};

// Labels that are never a server, and single path segments that are API paths, not codes.
const QStringList &reservedServerLabels();
const QStringList &reservedFirstPathSegments();

// --- Finding and parsing (never throw; malformed input gives none) ---

// The first join link in `text` that is the app's own: a "vebrin://" one, or a web one whose host
// is the app host or a server base domain. Web join links on other hosts are skipped.
std::optional<QString> findJoinLink(const QString &text);
std::optional<JoinLink> parseJoinLink(const QString &text);
// The first http(s) address in `text` that is a server subdomain link, trailing punctuation
// removed.
std::optional<QString> findServerSubdomainLink(const QString &text);
std::optional<ServerSubdomainLink> parseServerSubdomainLink(const QString &text);
// The invite code in what a user pasted into the join-by-invite field: a bare code as typed, or
// the code of an invite link; none for a server link without a code.
std::optional<QString> inviteCodeFromInput(const QString &input);
// Whether `url` is one of the app's links: the "vebrin" scheme, an address whose scheme and
// authority are exactly appBaseUrl(), or an http(s) address on an app host (isAppLinkHost).
bool isOurs(const QString &url);

// --- Opening ---

// True when the link was recognised as the app's and taken over (opened inside the app); false
// when the caller should treat it as an outside link.
bool tryOpenInternalLink(LinkContext *context, const QString &url);
// True when the link was taken over by the app. A given `slug` (a subdomain link whose server is
// already known) skips the lookup of the subdomain's server.
bool openJoinLink(LinkContext *context, const QString &url, const std::optional<QString> &slug = std::nullopt);

// The home screen's handler of message links (slug, channel id, message id): true when the user
// is in that server and was taken to the message. Installing returns a token; removing with a
// token does nothing when another handler has been installed since.
using MessageLinkOpener = std::function<bool(const QString &slug, const QString &channelId, const QString &messageId)>;
quint64 installMessageLinkOpener(MessageLinkOpener opener);
void removeMessageLinkOpener(quint64 token);
bool hasMessageLinkOpener();

// The lookup of the server that owns a subdomain host (its slug), installed by the server
// service. Without one every subdomain link opens in the system browser.
using SubdomainSlugResolver = std::function<QCoro::Task<std::optional<QString>>(QString host)>;
void setSubdomainSlugResolver(SubdomainSlugResolver resolver);

// Back to a fresh process: no opener, no resolver (tests).
void resetLinkHooksForTesting();

} // namespace links
