#pragma once
// The web-app address and the links the app hands out: join links, message links and the invite
// links of servers under their own domain and of self-hosted servers.
#include <QString>
#include <QStringList>

#include <optional>

namespace links {

// The built-in public web-app address, used when the environment file has no "APP_URL".
inline constexpr auto kDefaultAppUrl = "https://app.vebrin.chat";
// The built-in public server base domains (servers live at <label>.<base domain>).
inline constexpr const char *kBuiltInBaseDomains[] = {"vebrin.chat", "vebrin.community"};

// "APP_URL" of the environment file when it is not empty, else kDefaultAppUrl; every run of
// trailing slashes removed. Read anew at each call.
QString appBaseUrl();
// The lower-cased host of appBaseUrl(), or "" when it does not parse.
QString appHost();
// The built-in base domains, plus the app host without its "app." label when that host starts
// with "app." and has at least three labels.
QStringList serverBaseDomains();
// Whether a message or join link on `host` is one of the app's own: the app host or a server base
// domain (compared without case). Links to any other host are plain outside links.
bool isAppLinkHost(const QString &host);

// appBaseUrl() + "/j/" + slug, then "?code=" + code when a non-empty code is given.
QString buildJoinLink(const QString &slug, const std::optional<QString> &code = std::nullopt);
// appBaseUrl() + "/j/" + slug + "?channel=" + channel + "&message=" + message.
QString buildMessageLink(const QString &slug, const QString &channelId, const QString &messageId);
// "https://" + host, then "/" + code when a non-empty code is given.
QString buildVanityInviteLink(const QString &host, const std::optional<QString> &code);
// The host under which a server on its own domain gives invite links: only for tier "hosted"
// and an https address with no port, no path beyond "/", no query or fragment, and a host of at
// least three labels that is not under ".local".
std::optional<QString> vanityInviteHost(const std::optional<QString> &apiUrl, const QString &tier);
// The invite link of a self-hosted server: the base URL trimmed, trailing slashes and a leading
// "https://" removed, then "/" + code when the code is not empty.
QString buildOffgridInviteLink(const QString &baseUrl, const QString &code);

} // namespace links
