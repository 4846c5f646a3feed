#include "core/home/open_community.h"

#include "core/api/api_config.h"
#include "core/context/session_context.h"

namespace home {
CommunityTarget openCommunity(SessionContext &session)
{
    return CommunityTarget::atUrl(ApiConfig::currentCommunityBaseUrl(session.api()));
}
} // namespace home
