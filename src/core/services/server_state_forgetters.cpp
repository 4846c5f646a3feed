/*
 * Registers two callbacks that clear a server's read state and mention patterns when the offgrid
 * service forgets that server. They look up the session when they run, so a session change needs
 * no new registration.
 */
#include "core/services/server_state_forgetters.h"

#include <QPointer>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/shell/offgrid_service.h"

namespace server_state {
namespace {

QCoro::Task<> forgetReadState(QPointer<AppContext> app, QString url)
{
    // The QPointer turns null once the context is destroyed; then nothing is cleared.
    if (app)
        app->session().readState().clearForServer(url);
    // Makes this a coroutine, as the returned Task requires, although nothing is awaited.
    co_return;
}

QCoro::Task<> forgetMentionPatterns(QPointer<AppContext> app, QString url)
{
    if (app)
        app->session().mentionPatterns().clearForServer(url);
    co_return;
}

} // namespace

void registerSessionForgetters(AppContext &app)
{
    const QPointer<AppContext> context(&app);
    OffgridService &offgrid = app.offgrid();
    offgrid.registerServerStateForgetter(QString::fromLatin1(kReadStateForgetter), kReadStateRank,
                                         [context](QString url) { return forgetReadState(context, std::move(url)); });
    offgrid.registerServerStateForgetter(
        QString::fromLatin1(kMentionPatternsForgetter), kMentionPatternsRank,
        [context](QString url) { return forgetMentionPatterns(context, std::move(url)); });
}

} // namespace server_state
