#pragma once
// The community server the home window has open, as a screen reads it when the user acts. The
// screen hands it to the service calls that act, so each call stays with that server whatever is
// opened while it waits, runs or is retried. The home window sets it (HomeController, on the
// session's client set, whose community socket follows it); services never read it.
#include "core/api/community_target.h"

class ApiClients;

namespace home {
// The open server's target; one that names no server (invalid) when none is open and no default
// community server is configured.
CommunityTarget openCommunity(ApiClients &api);
} // namespace home
