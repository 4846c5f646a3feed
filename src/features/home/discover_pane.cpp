/*
 * Stacks a row of tabs over the view of the selected tab, building both anew at each call and
 * keeping no state in between. discoverPane sets up the bar and asks tabView for the content,
 * which is the caller's servers view, the bots view, the people view or a placeholder. A tapped
 * tab is only reported to the controller, so the pane never swaps its own content. The callbacks
 * hold the controller and session weakly and do nothing once these are gone.
 */
#include "features/home/discover_pane.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/community/staff_service.h"
#include "core/services/profile_service.h"
#include "features/bots/bot_discovery.h"
#include "features/home/home_panes.h"
#include "features/people/people_discovery.h"
#include "features/staff/staff_sheets.h"
#include "kit/controls/settings/segmented_tabs.h"

namespace home_panes {

namespace {

QWidget *botsView(SessionContext &session, HomeController &controller)
{
    bots_ui::BotDiscoveryInputs in;
    in.onCreate = [c = QPointer<HomeController>(&controller)] {
        if (c)
            c->view().openSettings(QStringLiteral("bots"));
    };
    // Offgrid mode is tested first, so the staff service is not asked there. An answer that is not
    // known yet counts as not staff, and the view keeps the value it was built with.
    in.staff = !session.app().offgridMode() && session.staff().knownStaff().value_or(false);
    // The staff sheet of a bot's public listing hangs over the page that asked for it.
    in.onStaff = [owner = QPointer<SessionContext>(&session)](QWidget *page, const QString &id, const QString &name) {
        if (page && owner)
            async::detach(page, staff::showStaffBotSheet(page, *owner, id, name), "staff bot sheet");
    };
    return new bots_ui::BotDiscovery(session, std::move(in));
}

QWidget *tabView(SessionContext *session, HomeController &controller, const QStringList &tabs,
                 const QString &peopleTab, int index, const std::function<QWidget *()> &servers)
{
    // Needs at least one tab, because the upper bound must not fall below 0. With three tabs, 7
    // becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0, int(tabs.size()) - 1);
    // The servers tab is recognised by its position, the others by their translated title, so
    // `tabs` and `peopleTab` must come from the same language.
    if (index == 0 && servers)
        return servers();
    const QString tab = tabs.at(index);
    if (session && tab == i18n::tr(QStringLiteral("discover_tab_bots")))
        return botsView(*session, controller);
    if (tab != peopleTab || !session)
        return placeholder(QStringLiteral("discover"), tab);
    people_ui::PeopleDiscoveryInputs in;
    // Without a loaded profile the three fields keep their defaults and the directory is still
    // built.
    if (const std::optional<User> &me = session->profiles().myProfile()) {
        in.myUsername = me->username();
        in.myAvatarUrl = me->avatarUrl();
        in.myHatId = me->wornHatId();
    }
    in.onReviewRequests = [c = QPointer<HomeController>(&controller)] {
        if (c)
            c->onReviewFriendRequests();
    };
    return new people_ui::PeopleDiscovery(*session, std::move(in));
}

} // namespace

QWidget *discoverPane(SessionContext *session, HomeController &controller, const QStringList &tabs,
                      const QString &peopleTab, int index, const std::function<QWidget *()> &servers)
{
    // A pane per tab: picking another tab makes the home window show the pane of that tab.
    index = std::clamp(index, 0, int(tabs.size()) - 1);
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("discover_pane"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<Segment> segments;
    for (const QString &t : tabs)
        segments.append(Segment{t, {}});
    auto *bar = new QWidget(pane);
    auto *barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(16, 12, 16, 0);
    auto *switcher = new SegmentedTabs(
        index, segments,
        [c = QPointer<HomeController>(&controller)](int picked) {
            // The pane goes with the tab: the switch runs once the tap has been handled.
            QTimer::singleShot(0, c, [c, picked] {
                // Checked again here, since the controller may have gone between the tap and this
                // queued call.
                if (c)
                    c->onDiscoverTabPicked(picked);
            });
        },
        SegmentedTabs::kDefaultHeight, {}, bar);
    switcher->setObjectName(QStringLiteral("discover_tabs"));
    barRow->addWidget(switcher);
    column->addWidget(bar);
    column->addWidget(tabView(session, controller, tabs, peopleTab, index, servers), 1);
    return pane;
}

} // namespace home_panes
