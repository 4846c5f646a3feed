#include "features/pets/install_pet_screens.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/pets/pet_hooks.h"
#include "features/pets/pet_feed_sheet.h"
#include "features/pets/pet_report_dialog.h"
#include "features/pets/pet_summon_dialog.h"
#include "features/pets/pet_visit_dialogs.h"

void installPetScreens(AppContext &app)
{
    // The pet's card, feeding, summoning, egg and visit screens fill their hooks here as they
    // come; until then each hook stays empty and its button hidden.
    PetHooks &hooks = petHooks(app);
    // A report is the signed-in account's: it opens in the session current when it is asked for.
    hooks.report = [&app](QWidget *anchor, const QString &serverId, const ChatMessage &message) {
        pets_ui::openPetReport(anchor, app.session(), serverId, message);
    };
    hooks.feed = [&app](QWidget *anchor, const QString &serverId) {
        pets_ui::openPetFeed(anchor, app.session(), serverId);
    };
    hooks.summon = [&app](QWidget *anchor, const QString &serverId) {
        pets_ui::openPetSummon(anchor, app.session(), serverId);
    };
    hooks.sendOnVisit = [&app](QWidget *anchor, const QString &serverId) {
        pets_ui::openSendOnVisit(anchor, app.session(), serverId);
    };
    hooks.visitRequest = [&app](QWidget *anchor, const QString &serverId, const QString &visitId) {
        pets_ui::openVisitRequest(anchor, app.session(), serverId, visitId);
    };
}
