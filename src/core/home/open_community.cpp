#include "core/home/open_community.h"

#include "core/api/api_clients.h"
#include "core/api/api_config.h"

namespace home {
CommunityTarget openCommunity(ApiClients &api)
{
    return CommunityTarget::atUrl(ApiConfig::currentCommunityBaseUrl(api));
}
} // namespace home
