/*
 * Flips the message search held in HomeState: closing finishes without suspending, while opening
 * waits for a channel load and then writes its outcome in one setState.
 */
#include "features/home/home_search.h"

#include "core/api/community_target.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "features/chat/chat_panels.h"

namespace home_search {

QCoro::Task<> toggle(QPointer<SessionContext> session, QPointer<HomeController> controller)
{
    if (!controller)
        co_return;
    if (controller->state().searchOpen) {
        controller->setState([](HomeState &s) {
            s.searchOpen = false;
            s.searchChannels = {};
            s.searchChannelsFailure.reset();
        });
        co_return;
    }
    // Tested after the close branch, so an open search still closes with no server selected or the
    // session gone.
    if (!controller->state().selectedServer || !session)
        co_return;
    auto loading = SearchResultsPanel::loadScope(session, CommunityTarget::of(*controller->state().selectedServer));
    const ListLoad<Channel> scope = co_await std::move(loading);
    // The controller can be destroyed during the wait, which leaves the QPointer null.
    if (!controller)
        co_return;
    controller->setState([&](HomeState &s) {
        s.searchOpen = true;
        s.threadsPanelOpen = false;
        s.searchChannels = scope.items;
        s.searchChannelsFailure = scope.failure;
    });
}

} // namespace home_search
