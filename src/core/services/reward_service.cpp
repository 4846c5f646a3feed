/*
 * Resolves the reward service through whichever application context is current.
 */
#include "core/services/reward_service.h"

#include "core/context/app_context.h"

RewardService &RewardService::instance()
{
    return AppContext::current().rewards();
}
