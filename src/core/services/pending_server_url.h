#pragma once
// The API URL of a hosted server that is still being set up holds both "pending-" and ".local";
// such a server is not reachable yet, so nothing is asked of it.
#include <QString>

namespace server_urls {
inline bool isPendingUrl(const QString &url)
{
    return url.contains(QLatin1String("pending-")) && url.contains(QLatin1String(".local"));
}
} // namespace server_urls
