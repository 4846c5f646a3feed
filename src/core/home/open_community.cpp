/*
 * Both answers come from the client set's current community base, read again on each call.
 */
#include "core/home/open_community.h"

#include "core/api/api_clients.h"

namespace home {
CommunityTarget openCommunity(const ApiClients &api)
{
    return CommunityTarget::atUrl(openCommunityUrl(api));
}

QString openCommunityUrl(const ApiClients &api)
{
    return api.communitySocketBase();
}
} // namespace home
