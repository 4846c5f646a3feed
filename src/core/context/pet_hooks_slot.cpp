// The pet's hooks kept on the application context, which does not know them otherwise.
#include "core/context/app_context.h"
#include "core/pets/pet_hooks.h"

PetHooks &petHooks(AppContext &app)
{
    return app.attachment<PetHooks>();
}
