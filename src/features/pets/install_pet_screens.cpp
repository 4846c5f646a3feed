#include "features/pets/install_pet_screens.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/pets/pet_hooks.h"
#include "features/pets/pet_egg_flow.h"
#include "features/pets/pet_report_dialog.h"

void installPetScreens(AppContext &app)
{
    // The pet's card, feeding, summoning, egg and visit screens fill their hooks here as they
    // come; until then each hook stays empty and its button hidden.
    PetHooks &hooks = petHooks(app);
    // The egg, the name vote and the reveal are one flow: it shows the stage the pet is at.
    const PetHooks::Open eggFlow = [&app](QWidget *anchor, const QString &serverId) {
        pets_ui::openPetEggFlow(anchor, app.session(), serverId);
    };
    hooks.nameVote = eggFlow;
    hooks.egg = eggFlow;
    hooks.named = eggFlow;
    // A report is the signed-in account's: it opens in the session current when it is asked for.
    hooks.report = [&app](QWidget *anchor, const QString &serverId, const ChatMessage &message) {
        pets_ui::openPetReport(anchor, app.session(), serverId, message);
    };
}
