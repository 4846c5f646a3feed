// Arbitrary bytes through the JSON parser into the readers of the bridge's link status and info
// replies: they must never crash, and what they accept keeps its contract (pairs with the
// channels the reply names, permissions within the 26 permission bits).
#include <cstdlib>

#include "core/base/json.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/discord_bridge/discord_structure.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> value = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    if (const std::optional<discord::LinkStatus> status = discord::LinkStatus::read(*value)) {
        const Json *pairs = json::member(*value, "pairs");
        if (!status->pairs.isEmpty() &&
            (!pairs || !pairs->is_array() || qsizetype(pairs->size()) < status->pairs.size()))
            std::abort();
    }
    if (const std::optional<discord::BridgeInfo> info = discord::BridgeInfo::read(*value)) {
        if (info->permissions && (*info->permissions & ~discord::kPermissionMask) != 0)
            std::abort();
    }
    (void)discord::DiscordBridgeService::confirmedDiscordIds(value);
    return 0;
}
