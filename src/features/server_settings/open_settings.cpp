/*
 * Opens a server's settings dialog from the home window and keeps the two in step. The dialog's
 * update callback reloads the controller's server list, and a change in the controller hands the
 * dialog its fresh record. The pet hook goes through a lookup by server id and, when no dialog is
 * open yet, ends in the same opening path.
 */
#include "features/server_settings/open_settings.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/home/home_controller.h"
#include "core/pets/pet_hooks.h"
#include "core/server_settings/settings_tabs.h"
#include "features/server_settings/server_settings_dialog.h"

namespace server_settings {

ServerSettingsDialog *openFromHome(QWidget *context, HomeController &controller, const Server &server,
                                   std::optional<int> initialTab, const QString &petFocus)
{
    SessionContext *session = controller.session();
    if (!session)
        return nullptr;
    // The callbacks may run after the controller is gone, so they hold it weakly and test it on
    // each call.
    QPointer<HomeController> weak(&controller);
    ServerSettingsOptions options;
    options.initialTab = initialTab;
    options.petFocus = petFocus;
    options.onUpdated = [weak] {
        if (weak)
            async::detach(weak.data(), weak->refreshServers(), "server settings list refresh");
    };
    // Asked before open(), because afterwards a dialog would be found either way. Connecting again
    // on a dialog that already shows would run followRecord more than once per change.
    const bool shown = ServerSettingsDialog::find(context, server.id()) != nullptr;
    ServerSettingsDialog *dialog = ServerSettingsDialog::open(context, *session, server, std::move(options));
    // The dialog is the connection's context, so the lambda stops with it; the id is copied
    // because the server reference may not last that long.
    if (dialog && !shown)
        QObject::connect(&controller, &HomeController::changed, dialog, [weak, dialog, id = server.id()] {
            if (!weak)
                return;
            for (const Server &listed : weak->state().servers)
                if (listed.id() == id)
                    dialog->followRecord(listed);
        });
    return dialog;
}

void openPetSettings(QWidget *context, HomeController &controller, const QString &serverId, const QString &focus)
{
    if (ServerSettingsDialog *shown = ServerSettingsDialog::find(context, serverId)) {
        shown->showPetTab(focus);
        shown->raise();
        return;
    }
    for (const Server &server : controller.state().servers)
        if (server.id() == serverId) {
            openFromHome(context, controller, server, kPetSettingsTab, focus);
            return;
        }
}

void installPetSettingsHook(QWidget *context, HomeController &controller)
{
    QPointer<QWidget> where(context);
    QPointer<HomeController> weak(&controller);
    petHooks(controller.app()).settings = [where, weak](QWidget *, const QString &serverId, PetSettingsFocus focus) {
        if (where && weak)
            openPetSettings(where, *weak, serverId, petSettingsFocusName(focus));
    };
}

} // namespace server_settings
