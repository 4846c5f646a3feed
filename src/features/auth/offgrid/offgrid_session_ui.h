#pragma once
// The navigation around an offgrid session: after a sign-in from the sign-in screen the offgrid
// root becomes the only screen (with the forced password change on top when the server asks for
// it); leaving offgrid mode brings the sign-in gate back. Mode switches show the new root at once.
// Both roots are the composition root's, built through shellHooks(app).modeRoot; while that hook
// is empty the stack stays as it is.
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

#include "kit/navigation/navigator.h"
#include "core/base/json.h"
#include "core/shell/offgrid_service.h"

using offgrid_session::OffgridSessionResult;
using OnOffgridSession = std::function<void(const OffgridSessionResult &)>;

class AppContext;

namespace offgrid_ui {

// A route without animation, for switches between the central service and offgrid mode.
Route modeSwitchRoute(QString name, std::function<QWidget *()> build);

// Activates the session of an authentication answer. With `onSession` (an in-app dialog) the
// result goes to it and no screen changes; without it, `navigator` shows the offgrid root of `app` alone,
// and the forced password change above it when the account must change its password. Nothing
// happens once `isCancelled()` holds after the info refresh. Throws what the activation throws.
QCoro::Task<> enterOffgridSession(QPointer<AppContext> app, QPointer<Navigator> navigator,
                                  std::function<bool()> isCancelled, OffgridServerInfo info, OnOffgridSession onSession,
                                  Json answer, QString username);

// Leaves offgrid mode and shows the sign-in gate alone on the root navigator (taken before the
// switch, so it happens even when the caller is gone by then).
QCoro::Task<> leaveOffgrid(AppContext &app);

} // namespace offgrid_ui
