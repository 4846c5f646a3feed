// The home window's side of invite links met in chat: a listed server opens, any other goes to
// its preview.
#include "features/home/home_screen.h"

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/link_rules.h"
#include "core/servers/join_flow.h"
#include "core/services/community/invite_service.h"
#include "core/utils/links/internal_links.h"
#include "features/servers/screen_link_context.h"

QCoro::Task<> HomeScreen::joinFromInvite(QString inviteUrl, QString slug)
{
    if (!m_session)
        co_return;
    // A server in the list opens at once; any other leads to its preview, which asks first.
    QPointer<HomeScreen> self(this);
    const auto join = links::parseJoinLink(inviteUrl);
    const QString linkSlug = slug.isEmpty() && join ? join->slug : slug;
    std::optional<Server> listed = home::serverForSlug(m_controller->state().servers, linkSlug);
    if (!listed && !linkSlug.isEmpty()) {
        auto looking =
            m_session->invites().fetchSlugPreview(linkSlug, join ? join->code.value_or(QString()) : QString());
        const std::optional<Json> preview = co_await std::move(looking);
        if (!self)
            co_return;
        const QString id = preview ? join_flow::cardOf(*preview, linkSlug).serverId : QString();
        for (const Server &server : m_controller->state().servers)
            if (!id.isEmpty() && server.id() == id)
                listed = server;
    }
    const HomeState &s = m_controller->state();
    if (listed) {
        // Already showing (a conversation shows over the home view, whatever server was selected).
        if (!s.showHome && s.selectedServer && s.selectedServer->id() == listed->id())
            co_return;
        HomeController *controller = m_controller.get();
        async::detach(controller, controller->openServer(*listed), "opening an invited server");
        co_return;
    }
    if (!m_links)
        m_links = new servers_ui::ScreenLinkContext(m_session->app(), this);
    links::openJoinLink(m_links, inviteUrl, slug.isEmpty() ? std::nullopt : std::optional<QString>(slug));
}
