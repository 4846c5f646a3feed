#include "core/boot_support/pet_screens.h"

namespace {
bool g_installed = false;
}

pet_screens::PetHooks &pet_screens::hooks()
{
    static PetHooks hooks;
    return hooks;
}

void pet_screens::installPetScreens()
{
    // The pet's screens come with the pet feature; until then there is nothing to open.
    g_installed = true;
}

bool pet_screens::installed()
{
    return g_installed;
}

void pet_screens::resetForTesting()
{
    hooks() = {};
    g_installed = false;
}
