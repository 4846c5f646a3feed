/*
 * Builds the direct-message sidebar and ties it to the home controller in both directions. Taps go
 * out through the hooks, and the controller's changes come back through one handler that copies
 * the selection, the friends view and the own name. Partner profiles and unread notices from the
 * sidebar's state are passed on as well.
 */
#include "features/dm/dm_sidebar_home.h"

#include <QPointer>

#include "core/context/session_context.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/home/home_controller.h"
#include "core/models/user.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "features/dm/dm_sidebar.h"

QWidget *makeHomeDmSidebar(SessionContext &session, HomeController &controller)
{
    // Each handler tests this pointer first, since the sidebar may outlive the controller.
    const QPointer<HomeController> home(&controller);
    DmSidebarHooks hooks;
    hooks.onConversationSelected = [home](const dm::OpenedConversation &opened) {
        if (home)
            home->onOpenConversation(opened);
    };
    hooks.onFriendsTap = [home] {
        if (home)
            home->onOpenFriends();
    };
    // Made without a parent, so the caller has to place or own the returned widget.
    auto *sidebar = new DmSidebar(session, std::move(hooks));
    const auto follow = [sidebar, home] {
        if (!home)
            return;
        const HomeState &s = home->state();
        sidebar->setSelectedConversation(s.selectedConversation ? std::optional(s.selectedConversation->id())
                                                                : std::nullopt);
        sidebar->setShowingFriends(s.showFriendsView);
        sidebar->state().setOwnName(s.displayName.value_or(QString()));
    };
    QObject::connect(&controller, &HomeController::changed, sidebar, follow);
    QObject::connect(&sidebar->state(), &dm::DmSidebarState::partnerProfile, sidebar,
                     [home, session = QPointer<SessionContext>(&session)](const QString &userId, const User &partner) {
                         if (!home)
                             return;
                         if (session)
                             session->cosmetics().remember(partner.worn());
                         home->onPartnerProfileChanged(userId, partner);
                     });
    QObject::connect(&sidebar->state(), &dm::DmSidebarState::unreadSeen, sidebar, [home] {
        if (home)
            home->onDmUnreadSeen();
    });
    // The changed signal reports only later changes, so the present state is copied once by hand
    // before the sidebar starts.
    follow();
    sidebar->start();
    return sidebar;
}
