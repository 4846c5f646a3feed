/*
 * Makes targets from a server record or a bare address, trimming whitespace and trailing slashes
 * so that "host/" and "host" compare equal under the same id.
 */
#include "core/api/community_target.h"

#include "core/models/server.h"

namespace {
QString trimmedOfTrailingSlashes(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
} // namespace

CommunityTarget CommunityTarget::of(const Server &server) { return atUrl(server.apiUrl(), server.id()); }

CommunityTarget CommunityTarget::atUrl(QString baseUrl, QString serverId)
{
    return CommunityTarget{std::move(serverId), trimmedOfTrailingSlashes(std::move(baseUrl))};
}
