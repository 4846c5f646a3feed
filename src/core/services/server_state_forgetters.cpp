#include "core/services/server_state_forgetters.h"

#include "core/context/session_context.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/shell/offgrid_service.h"

namespace server_state {
namespace {

QCoro::Task<> forgetReadState(QString url)
{
    SessionContext::current().readState().clearForServer(url);
    co_return;
}

QCoro::Task<> forgetMentionPatterns(QString url)
{
    SessionContext::current().mentionPatterns().clearForServer(url);
    co_return;
}

} // namespace

void registerSessionForgetters()
{
    OffgridService::registerServerStateForgetter(QString::fromLatin1(kReadStateForgetter), kReadStateRank,
                                                 &forgetReadState);
    OffgridService::registerServerStateForgetter(QString::fromLatin1(kMentionPatternsForgetter),
                                                 kMentionPatternsRank, &forgetMentionPatterns);
}

} // namespace server_state
