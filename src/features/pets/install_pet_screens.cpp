#include "features/pets/install_pet_screens.h"

#include "core/context/app_context.h"
#include "core/pets/pet_hooks.h"

void installPetScreens(AppContext &app)
{
    // The pet's card, feeding, summoning, egg and visit screens fill their hooks here as they
    // come; until then each hook stays empty and its button hidden.
    (void)petHooks(app);
}
