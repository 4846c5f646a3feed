#pragma once
// A signed-in session ("me") on manual timers against the scripted peer, this device's settings
// marked as imported, and the settings window over a stand-in for the session's root of a chosen
// size; the devices and the level tap are the tests' own.
#include <QWidget>

#include <memory>

#include "clocked_peer_session.h"
#include "core/l10n/translations.h"
#include "core/services/settings_service.h"
#include "features/settings/settings_window.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "voice_fakes.h"

namespace settingstest {

struct WindowFixture : testsupport::ClockedPeerSession
{
    std::unique_ptr<QWidget> root;
    std::shared_ptr<TableDevices> devices;
    std::shared_ptr<ScriptedLevelTap> levels;

    [[nodiscard]] bool start()
    {
        if (!startSignedIn())
            return false;
        devices = std::make_shared<TableDevices>();
        levels = std::make_shared<ScriptedLevelTap>(fx->app().timers());
        return fx->prefs->setValue(QString::fromLatin1(SettingsService::kImportedPreference), Json(true));
    }
    void stop()
    {
        root.reset();
        levels.reset();
        devices.reset();
        stopSignedIn();
    }

    SettingsWindow *open(QSize size = {1280, 900}, SettingsInputs inputs = {})
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(size);
        root->show();
        inputs.devices = devices;
        inputs.levels = levels;
        return SettingsWindow::openOver(root.get(), fx->session(), std::move(inputs));
    }
    SettingsWindow *window() const { return root ? root->findChild<SettingsWindow *>() : nullptr; }

    // Writes of the preferences fail from now on (the file's place is taken by a folder).
    [[nodiscard]] bool breakStore()
    {
        // Whatever the store's own timer handed its writer is on disk first; then a folder where
        // its file was, and a change of our own so that there is a write to fail.
        if (!fx->prefs->flush())
            return false;
        QFile::remove(fx->prefs->filePath());
        return QDir().mkpath(fx->prefs->filePath()) &&
               fx->prefs->setValue(QStringLiteral("test_store_broken"), Json(true)) && !fx->prefs->flush();
    }
};

} // namespace settingstest
