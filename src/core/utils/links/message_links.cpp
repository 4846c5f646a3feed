#include "core/utils/links/message_links.h"

#include "core/utils/links/link_uri.h"
#include "core/utils/links/share_links.h"
#include "core/utils/text/text_basics.h"

namespace links {

std::optional<MessageLink> parseMessageLink(const QString &text)
{
    // Channel and message are query values: without a "?" there is no query (and no need to parse).
    if (!text.contains(u'?'))
        return std::nullopt;
    const auto url = uri::parse(text::trimmed(text));
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    // Only the app's own hosts: a look-alike path on another site stays a plain outside link.
    if (!isAppLinkHost(url->host()))
        return std::nullopt;
    const auto segments = uri::nonEmptySegments(*url);
    if (!segments || segments->size() != 2 || segments->first() != QLatin1String("j"))
        return std::nullopt;
    const QString channel = uri::queryValue(*url, QStringLiteral("channel")).value_or(QString());
    const QString message = uri::queryValue(*url, QStringLiteral("message")).value_or(QString());
    if (!uri::fits(segments->at(1), uri::Part::slug) || !uri::fits(channel, uri::Part::id) ||
        !uri::fits(message, uri::Part::id))
        return std::nullopt;
    return MessageLink{segments->at(1), channel, message};
}

} // namespace links
