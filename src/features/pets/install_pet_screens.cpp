#include "features/pets/install_pet_screens.h"

#include <QPointer>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/channel_list/channel_list_snapshots.h"
#include "core/pets/pet_hooks.h"
#include "features/pets/pet_card.h"
#include "features/pets/pet_egg_flow.h"
#include "features/pets/pet_feed_sheet.h"
#include "features/pets/pet_report_dialog.h"
#include "features/pets/pet_summon_dialog.h"
#include "features/pets/pet_tricks_panel.h"
#include "features/pets/pet_visit_dialogs.h"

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
    hooks.card = [&app](QWidget *anchor, const QString &serverId) {
        SessionContext &session = app.session();
        QPointer<SessionContext> owner(&session);
        PetCardNames names;
        names.server = [owner](const QString &server) -> std::optional<QString> {
            return owner ? owner->pets().serverName(server) : std::nullopt;
        };
        names.channel = [owner](const QString &server, const QString &channel) -> std::optional<QString> {
            if (!owner)
                return std::nullopt;
            if (const auto snapshot = owner->channelListSnapshots().find(server))
                for (const Channel &c : snapshot->channels)
                    if (c.id() == channel)
                        return c.name();
            return std::nullopt;
        };
        pets_ui::openPetCard(anchor, session, serverId, std::move(names));
    };
    hooks.tricks = [&app](QWidget *anchor, const QString &serverId) {
        pets_ui::openPetTricks(anchor, app.session(), serverId);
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
