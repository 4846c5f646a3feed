/*
 * Bootstraps the encryption service of the current session and, through sessionChanged, of each
 * later one.
 */
#include "core/boot_support/session_watchers.h"

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"

namespace boot_support {

namespace {

void bootstrap(SessionContext &session)
{
    crypto::E2eeService &service = session.e2ee().service();
    async::detach(&service, service.bootstrap(), "starting encryption");
}

} // namespace

void startEncryption(AppContext &app)
{
    constexpr const char *kStarted = "vebrinEncryptionStarted";
    if (app.property(kStarted).toBool())
        return;
    // The mark lives on the app object; a second connection would bootstrap every later session
    // twice.
    app.setProperty(kStarted, true);
    QObject::connect(&app, &AppContext::sessionChanged, &app, [](SessionContext *session) {
        // The signal can carry a null session, which has nothing to start.
        if (session)
            bootstrap(*session);
    });
    bootstrap(app.session());
}

} // namespace boot_support
