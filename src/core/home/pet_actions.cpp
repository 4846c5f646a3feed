#include "core/home/pet_actions.h"

namespace {
PetActions::Hook &slot()
{
    static PetActions::Hook hook;
    return hook;
}
} // namespace

void PetActions::setPlayKessoTrail(Hook hook)
{
    slot() = std::move(hook);
}

void PetActions::unregister(const Hook &hook)
{
    if (slot() == hook)
        slot().reset();
}

void PetActions::resetPlayKessoTrail()
{
    slot().reset();
}

bool PetActions::hasHandler()
{
    return slot() && *slot();
}

void PetActions::playKessoTrail(const QString &serverId)
{
    if (!hasHandler())
        return;
    // A copy: the handler may take itself out while it runs.
    const Hook hook = slot();
    (*hook)(serverId);
}
