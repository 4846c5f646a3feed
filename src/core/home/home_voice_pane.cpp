// The voice room pane's part of the home state: the names of the bots in the room, one load per
// bot at a time, asked again on a later build while a load failed.
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/voice_room_feed.h"
#include "core/services/community/bot_service.h"

QCoro::Task<> HomeController::fetchVoiceBotName(QString identity)
{
    const std::optional<QString> botId = voice_room::botIdToLoad(identity);
    if (!botId || !m_session || !m_state.selectedServer || isOffgrid())
        co_return;
    if (m_state.voiceBotNames.contains(identity) || m_state.voiceBotNameRequests.contains(identity))
        co_return;
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    const CommunityTarget server = CommunityTarget::of(*m_state.selectedServer);
    setState([&identity](HomeState &s) { s.voiceBotNameRequests.insert(identity); });
    auto loading = caught(session->bots().loadBotName(server, *botId));
    const Caught<std::optional<QString>> loaded = co_await std::move(loading);
    if (!guard)
        co_return;
    const std::optional<QString> name = loaded.value ? *loaded.value : std::nullopt;
    setState([&identity, &name](HomeState &s) {
        s.voiceBotNameRequests.remove(identity);
        if (name && !name->isEmpty())
            s.voiceBotNames.insert(identity, *name);
    });
}
