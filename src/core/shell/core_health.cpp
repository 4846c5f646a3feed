#include "core/shell/core_health.h"

#include <memory>

namespace {
std::unique_ptr<reactive::ValueNotifier<CoreHealthState>> &slot()
{
    static auto state = std::make_unique<reactive::ValueNotifier<CoreHealthState>>();
    return state;
}
} // namespace

reactive::ValueNotifier<CoreHealthState> &CoreHealth::state()
{
    return *slot();
}

void CoreHealth::resetForTesting()
{
    slot() = std::make_unique<reactive::ValueNotifier<CoreHealthState>>();
}
