#pragma once
// The community server the home window has open, as a screen reads it when the user acts. The
// screen hands it to the service calls that act, so each call stays with that server whatever is
// opened while it waits, runs or is retried. The home window sets it (HomeController hands it to
// the session's client set, whose community socket follows it); services never read it
// (scripts/check-layers refuses a read in core outside core/home).
#include <QString>

#include "core/api/community_target.h"

class ApiClients;

namespace home {
// The open server's target; one that names no server (invalid) when none is open and no default
// community server is configured.
CommunityTarget openCommunity(const ApiClients &api);
// The open server's API base as the home window handed it (else the configured community
// server; empty in offgrid mode without one).
QString openCommunityUrl(const ApiClients &api);
} // namespace home
