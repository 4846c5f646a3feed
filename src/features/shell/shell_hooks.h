#pragma once
// The places where one feature plugs into another's screens (the guest button, the single sign-on
// row, the account upgrade, the emoji file chooser ...). main fills them once on its AppContext
// (installGuestFeature and the like); a test fills its own context's. A hook that is not filled
// leaves its place empty, never a fake. Screens read them through the context they were given:
// `shellHooks(app).guestStarter`. They live on the AppContext (AppContext::attachment), which does
// not know them.
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/auth/sign_in_rules.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"

class LoginScreen;
class QWidget;
struct DroppedFile;
namespace activities {
class ActivityWindowHost;
}

struct ShellHooks
{
    // The guest start behind the sign-in screen's guest button (shown only with one); never throws.
    std::function<QCoro::Task<auth::GuestStart>()> guestStarter;
    // The single sign-on row under the sign-in screen's "or" divider; the row reports its flow
    // through LoginScreen::setBusyFromFlow / setMessageFromFlow.
    std::function<QWidget *(LoginScreen *screen)> ssoRowFactory;
    // The self-hosted connect panel inside the sign-in card; empty: the built-in panel.
    std::function<QWidget *(QWidget *parent)> offgridPanelFactory;
    // Opens the guest upgrade dialog over `anchor`; the home screen shows its upgrade button only
    // with one.
    std::function<void(QWidget *anchor)> guestUpgradeOpener;
    // Switches the session to another account when a guest signs in to an existing one instead
    // of upgrading; empty: guest::switchCoreSession.
    std::function<QCoro::Task<>(QString access, QString refresh)> sessionSwitcher;
    // Shows or hides the dot on the tray icon that says something is unread; the home window
    // calls it when that changes. Empty: no dot anywhere.
    std::function<void(bool unread)> unreadDot;
    // The first screen of a mode (the sign-in gate of the central service, the root of offgrid mode),
    // which the sign-in to a self-hosted server and leaving offgrid mode show alone on the window's
    // stack. Filled by the root (installModeRoots); empty: the stack stays as it is.
    std::function<QWidget *(AppContext &app, AppMode mode)> modeRoot;
    // The emoji manager's file chooser; answers the picked file or none. Empty: the system's.
    std::function<QCoro::Task<std::optional<DroppedFile>>(QWidget *parent)> emojiFilePicker;
    // The picture chooser of the server settings (icon, banner, welcome pictures, the own server
    // avatar); answers the picked file or none. Empty: the system's.
    std::function<QCoro::Task<std::optional<DroppedFile>>(QWidget *parent)> pictureFilePicker;
    // Opens a Sparks checkout page in the system browser; true when it opened. Empty: no checkout
    // opens (the wallet says it failed).
    std::function<QCoro::Task<bool>(QUrl url)> checkoutOpener;
    // Opens the in-voice games' pages in windows of their own. Empty: a game's area shows its
    // hint, and its button opens nothing.
    std::shared_ptr<activities::ActivityWindowHost> activityWindow;
};

// The hooks of `app` (empty until something fills them).
inline ShellHooks &shellHooks(AppContext &app)
{
    return app.attachment<ShellHooks>();
}
