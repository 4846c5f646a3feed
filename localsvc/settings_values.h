#pragma once
// The value checks of a community's settings document (PATCH "/settings"), beyond the type of each
// key: modes, the welcome channel, the welcome pictures and their name boxes, the spam limit, the
// timeout and the guest auto-kick.
#include <QString>

#include "service_core.h"

namespace localsvc {

// Refuses (400, the key as the field) the first value of `patch` out of bounds. `settings` is the
// document with the patch applied, so overlays are checked against the pictures it lists.
void checkSettingValues(Core &core, const QString &communityId, const Json &patch, const Json &settings);

} // namespace localsvc
