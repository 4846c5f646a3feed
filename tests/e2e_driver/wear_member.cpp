/*
 * Puts on the items one command names, each step awaited before the next, through the session's
 * rewards and profile services and a clan service made for the banner. The first step that fails
 * is printed by name and ends the run; steps already done are not undone.
 */
#include "wear_member.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/rewards/rewards_state.h"
#include "core/services/community/clan_service.h"
#include "core/services/profile_service.h"

namespace e2e {

namespace {

// An empty result means the key was not given, and the caller then skips that step.
std::optional<QString> wearTextOf(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value) : std::nullopt;
}

} // namespace

QCoro::Task<> runWearCommand(SessionContext &session, Json command, WearEmit print)
{
    const auto done = [&print](const char *failed) {
        print(Json{{"event", "worn"}, {"ok", *failed == '\0'}, {"failed", failed}});
    };
    if (const auto hat = wearTextOf(command, "hat"); hat && !co_await session.rewards().wearHat(*hat)) {
        done("hat");
        co_return;
    }
    if (const auto weapon = wearTextOf(command, "weapon"); weapon && !co_await session.rewards().wearWeapon(*weapon)) {
        done("weapon");
        co_return;
    }
    const std::optional<QString> serverId = wearTextOf(command, "clan_server_id");
    // A banner without clan_server_id is passed over and not reported as failed.
    if (const auto banner = wearTextOf(command, "banner"); banner && serverId) {
        clans::ClanService clans({session.api(), session.app().mode(), session.app().tokens(), session.cosmetics(),
                                  session.profiles(), session});
        const std::optional<clans::BannerState> state = co_await clans.loadBanners(*serverId);
        bool owned = state && state->owned.contains(*banner);
        // Buys only when the banners were loaded and this one is not among those owned, so a
        // repeated command doesn't pay twice. If loading fails, nothing is bought and the step
        // fails.
        if (state && !owned)
            owned = (co_await clans.buyBanner(*serverId, *banner, clans::newRequestId())).state.has_value();
        if (!owned || !(co_await clans.flyBanner(*serverId, *banner)).state) {
            done("banner");
            co_return;
        }
    }
    if (const auto url = wearTextOf(command, "clan_url"); url && serverId) {
        const ClanWearResult worn = co_await session.profiles().wearClanWithReason(*serverId, *url);
        if (worn.errorKey) {
            done("clan");
            co_return;
        }
    }
    done("");
}

} // namespace e2e
