/*
 * Bundles one session's role, channel, server and message services for the import operations, with
 * that session as their owner.
 */
#include "core/context/bridge_services.h"

#include "core/context/session_context.h"

namespace discord {
AppImportOps::Services importOpsServicesOf(SessionContext &session)
{
    return {.owner = session,
            .roles = session.roles(),
            .channels = session.channels(),
            .servers = session.servers(),
            .messages = session.messages()};
}
} // namespace discord
