#pragma once
// The import bridge's server operations, taken from one session (a screen or a test that makes
// them asks here).
#include "core/services/discord_bridge/app_import_ops.h"

class SessionContext;

namespace discord {
AppImportOps::Services importOpsServicesOf(SessionContext &session);
} // namespace discord
