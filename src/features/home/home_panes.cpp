/*
 * Builds the widgets that fill the home window when it has something other than a channel to show:
 * loading, failure and empty panes, the restoring skeleton and the friends view. Each builder
 * reads the state as it is at that moment and returns a widget without a parent, which the caller
 * must place. The buttons' callbacks hold QPointers, since a click may come after the controller
 * or the app context has gone. Those callbacks either change HomeState or start a coroutine, and
 * retryCore is the one that does both around a health probe.
 */
#include "features/home/home_panes.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/l10n/translations.h"
#include "core/shell/core_health.h"
#include "core/shell/offgrid_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/friends/friends_view.h"
#include "kit/banners/banner_icons.h"
#include "kit/banners/core_unreachable_banner.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"

namespace {

namespace icon {
constexpr Glyph block{0xe14b};
constexpr Glyph logout{0xe9ba};
constexpr Glyph forum{0xe0bf};
constexpr Glyph dns{0xe875};
constexpr Glyph explore{0xe87a};
constexpr Glyph cloudSlash{0xe2c1};
} // namespace icon

// Written as 0xAARRGGBB: red 255, green 152, blue 0. This QColor constructor ignores the alpha
// byte and makes the colour opaque.
const QColor kOrange{0xFFFF9800};
constexpr int kSpinnerSize = 28; // px

// Hands the same pointer back, so a pane can be built, named and returned in one expression.
QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// Runs the controller's task unless the controller has gone.
void run(HomeController &controller, QCoro::Task<> task, const char *name)
{
    async::detach(&controller, std::move(task), name);
}

// Probes the core once more and reloads the servers unless it is still unreachable. The pointer is
// taken by value, so the coroutine keeps its own copy across the waits.
QCoro::Task<> retryCore(QPointer<HomeController> controller)
{
    SessionContext *session = controller ? controller->session() : nullptr;
    if (!session)
        co_return;
    // Held apart from the session, which is not touched again after the probe; only the controller
    // and the app context are tested then.
    const QPointer<AppContext> app(&session->app());
    auto probing = app->coreHealth().probe(true);
    co_await std::move(probing);
    // Any reachability other than unreachable lets the reload go on. If the core is still down the
    // state stays untouched.
    if (!controller || !app || app->coreHealth().state().value().reachability == CoreReachability::unreachable)
        co_return;
    // Set before the call, so the state already says that servers are loading when the request
    // starts.
    controller->setState([](HomeState &s) { s.loadingServers = true; });
    co_await controller->loadServers();
}

// A painted placeholder of the restoring skeleton.
class RestoringSkeleton : public QWidget
{
protected:
    // Draws a header with a title bar, then six rows of an avatar circle and two or three text
    // bars. The positions are worked out afresh on each paint, so the skeleton follows the
    // widget's size.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), AppColors::background());
        const QColor strong = AppColors::onSurfaceAlpha(0.06);
        const QColor light = AppColors::onSurfaceAlpha(0.04);
        p.setPen(AppColors::divider());
        p.drawLine(0, kHeader, width(), kHeader);
        // The divider above needs a pen; the shapes below are filled only, and a pen left on would
        // give each an outline.
        p.setPen(Qt::NoPen);
        const auto bar = [&p](qreal x, qreal y, qreal w, qreal h, const QColor &c) {
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, y, w, h), 4, 4);
        };
        // Centres the 14 px bar in the 48 px header: (48 - 14) / 2 puts its top at 17.
        bar(16, (kHeader - 14) / 2.0, 120, 14, strong);
        qreal y = kHeader + 20;
        for (int i = 0; i < 6; ++i) {
            p.setBrush(strong);
            p.drawEllipse(QRectF(16, y, 36, 36));
            // The text starts after the left margin, the circle and a gap: 16 + 36 + 12 = 64.
            const qreal x = 16 + 36 + 12;
            bar(x, y, 80 + 30 * (i % 3), 12, strong);
            // Stops 16 px short of the right edge: in a widget 400 px wide the bar is 400 - 64 -
            // 16 = 320 px.
            bar(x, y + 20, width() - x - 16, 10, light);
            qreal rowHeight = 36;
            // Rows 0, 2 and 4 get a third bar, 200, 280 and 240 px wide, so the rows don't all
            // look alike.
            if (i % 2 == 0) {
                bar(x, y + 36, 200 + 40 * (i % 3), 10, light);
                // The third bar starts at 36 and is 10 px high, so it ends below the circle and
                // sets the row's height to 46.
                rowHeight = 46;
            }
            // The first row starts at 48 + 20 = 68. With its third bar it takes 46 + 20, so the
            // second starts at 134; that one takes 36 + 20, so the third starts at 190.
            y += rowHeight + 20;
        }
    }

private:
    static constexpr int kHeader = 48; // px
};

} // namespace

namespace home_panes {

// Offgrid mode never counts as down, whatever the health state says. A null session gives false as
// well, and it is tested before the session is read.
bool coreDown(const SessionContext *session, bool offgrid)
{
    return !offgrid && session &&
           session->app().coreHealth().state().value().reachability == CoreReachability::unreachable;
}

// Shared by the kicked or banned pane and the failed-channels pane, so both name the same action
// alike.
QString removeServerLabel(const HomeController &controller)
{
    return i18n::tr(controller.isOffgrid() ? QStringLiteral("offgrid_forget_server")
                                           : QStringLiteral("remove_from_list"));
}

// The equal stretches above and below keep the spinner and its text in the middle of whatever
// height the pane gets.
QWidget *spinner(const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new banners::BusySpinner(kSpinnerSize), 0, Qt::AlignHCenter);
    auto *text = new KitText(i18n::tr(QStringLiteral("loading")), TextStyleSpec{14, 500},
                             [] { return AppColors::textSecondary(); });
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget *placeholder(const QString &view, const QString &title)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("placeholder-") + view);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto *heading = new KitText(title, TextStyleSpec{22, 900}, [] { return AppColors::onSurface(); });
    heading->setObjectName(QStringLiteral("placeholder-title"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *note = new KitText(i18n::tr(QStringLiteral("home_view_later")), TextStyleSpec{13, 400},
                             [] { return AppColors::textSecondary(); });
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    // Twice the stretch of the one above, so the text sits above the middle: of 300 px to spare,
    // about 100 go above it and 200 below.
    column->addStretch(2);
    return box;
}

QWidget *coreUnreachable(HomeController &controller)
{
    SessionContext *session = controller.session();
    // Without a session the message is made from a default health state, so the pane can still be
    // built.
    const CoreHealthState health = session ? session->app().coreHealth().state().value() : CoreHealthState();
    const QString message =
        coreUnreachableMessage(health) + QStringLiteral("\n\n") + i18n::tr(QStringLiteral("core_unreachable_hint"));
    QPointer<HomeController> guard(&controller);
    return named(new StatusPane(
                     icon::cloudSlash, i18n::tr(QStringLiteral("core_unreachable")), message, kOrange,
                     StatusPaneAction{i18n::tr(QStringLiteral("retry")),
                                      [guard] {
                                          // The retry receives the guarded pointer itself, so it
                                          // can notice after each wait that the controller has
                                          // gone.
                                          if (guard)
                                              run(*guard, retryCore(guard), "home core retry");
                                      },
                                      glyphs::refresh},
                     StatusPaneAction{i18n::tr(QStringLiteral("core_unreachable_use_offgrid")),
                                      [app = session ? QPointer<AppContext>(&session->app()) : QPointer<AppContext>()] {
                                          // Depends on the app context alone, not on the
                                          // controller. If the pane was built without a session
                                          // the pointer is null and the click does nothing.
                                          if (app)
                                              async::detach(app->offgrid().enterOffgridMode(), "offgrid mode");
                                      },
                                      icon::dns}),
                 QStringLiteral("core_unreachable_pane"));
}

QWidget *noServers(HomeController &controller)
{
    // Servers without a selected one are a passing state, shown as a spinner while the first is
    // being selected. Only an empty list gets the pane that offers to discover servers.
    if (!controller.state().servers.isEmpty()) {
        QWidget *box = spinner(QStringLiteral("selecting_server"));
        // The first server is asked for after the frame that shows this; it does nothing once a
        // server is selected.
        QPointer<HomeController> guard(&controller);
        controller.view().afterFirstFrame([guard] {
            if (guard && !guard->state().selectedServer)
                run(*guard, guard->selectFirstServer(), "home first server");
        });
        return box;
    }
    QPointer<HomeController> guard(&controller);
    return named(new StatusPane(icon::dns, i18n::tr(QStringLiteral("no_servers_yet")), std::nullopt, std::nullopt,
                                StatusPaneAction{i18n::tr(QStringLiteral("discover_servers")),
                                                 [guard] {
                                                     if (guard)
                                                         guard->setState([](HomeState &s) {
                                                             // Changed in one callback, so nobody reading the
                                                             // state sees discover open with a tab left from an
                                                             // earlier visit.
                                                             s.showHome = true;
                                                             s.showDiscover = true;
                                                             s.discoverTabIndex = 0;
                                                         });
                                                 },
                                                 icon::explore}),
                 QStringLiteral("no_servers"));
}

QWidget *kickedBanned(HomeController &controller)
{
    const HomeState &s = controller.state();
    // Copied when the pane is built, so its remove action stays tied to the server it describes
    // even if another is selected before the click.
    const QString serverId = s.selectedServer ? s.selectedServer->id() : QString();
    // value() gives a default entry for an id that isn't in the map. Any reason other than "ban"
    // is worded as a kick.
    const home::KickedBanned entry = s.kickedBanned.value(serverId);
    const bool banned = entry.reason == QLatin1String("ban");
    QString message =
        i18n::tr(banned ? QStringLiteral("banned_from_server_desc") : QStringLiteral("kicked_from_server_desc"));
    // A ban reason of "spam" adds a blank line and then the translated label followed by ": spam".
    // Without a reason the description stands alone.
    if (banned && !entry.banReason.isEmpty())
        message += QStringLiteral("\n\n") + i18n::tr(QStringLiteral("reason")) + QStringLiteral(": ") + entry.banReason;
    QPointer<HomeController> guard(&controller);
    // The actions are placed by position: the two empty ones keep the first two places free, and
    // removing the server takes the third.
    return named(
        new StatusPane(banned ? icon::block : icon::logout,
                       i18n::tr(banned ? QStringLiteral("banned_from_server") : QStringLiteral("kicked_from_server")),
                       message, banned ? StatusPane::kDangerShade : kOrange, std::nullopt, std::nullopt,
                       StatusPaneAction{removeServerLabel(controller),
                                        [guard, serverId] {
                                            if (guard)
                                                guard->removeServerFromList(serverId);
                                        },
                                        glyphs::deleteOutline}),
        QStringLiteral("kicked_banned_pane"));
}

QWidget *channelsFailed(HomeController &controller)
{
    const QString serverId = controller.state().selectedServer ? controller.state().selectedServer->id() : QString();
    QPointer<HomeController> guard(&controller);
    return named(new StatusPane(glyphs::cloudOff, i18n::tr(QStringLiteral("channels_load_failed")),
                                i18n::tr(QStringLiteral("channels_load_failed_hint")), kOrange,
                                StatusPaneAction{i18n::tr(QStringLiteral("retry")),
                                                 [guard] {
                                                     if (!guard)
                                                         return;
                                                     // Both flags change before the request starts, so
                                                     // the state goes from failed to loading at once
                                                     // rather than when the answer comes.
                                                     guard->setState([](HomeState &s) {
                                                         s.channelsLoading = true;
                                                         s.channelsLoadFailed = false;
                                                     });
                                                     // Retries whichever server is current at the click,
                                                     // while the remove action below keeps the id taken
                                                     // when the pane was built.
                                                     run(*guard, guard->applyChannelForCurrentServer(),
                                                         "home channels retry");
                                                 },
                                                 glyphs::refresh},
                                std::nullopt,
                                StatusPaneAction{removeServerLabel(controller),
                                                 [guard, serverId] {
                                                     if (guard)
                                                         guard->removeServerFromList(serverId);
                                                 },
                                                 glyphs::deleteOutline}),
                 QStringLiteral("channels_failed"));
}

QWidget *noChannel(HomeController &controller)
{
    const qint64 bits = controller.state().myPermissions;
    // Either bit is enough, so an administrator counts even without the separate bit for managing
    // channels.
    const bool manages = (bits & permissions::kAdministrator) || (bits & permissions::kManageChannels);
    // Creating a channel comes with the channel list's dialogs; until then the action shows
    // disabled for those who may create one.
    std::optional<StatusPaneAction> create;
    // Members who may not create channels get no action at all, and a different hint below.
    if (manages)
        create = StatusPaneAction{i18n::tr(QStringLiteral("create_channel")), nullptr, glyphs::add};
    return named(new StatusPane(
                     icon::forum, i18n::tr(QStringLiteral("no_channels_yet")),
                     i18n::tr(manages ? QStringLiteral("no_channels_hint") : QStringLiteral("no_channels_hint_member")),
                     std::nullopt, create),
                 QStringLiteral("no_channel"));
}

QWidget *restoringSkeleton()
{
    return named(new RestoringSkeleton, QStringLiteral("restoring_skeleton"));
}

QWidget *friendsView(SessionContext &session, HomeController &controller)
{
    friends_ui::FriendsViewInputs in;
    // The home state and the friends view have separate enums, so the tab is translated by name. A
    // tab added to the home enum needs a case here, or the view keeps its default.
    switch (controller.state().friendsTab) {
    case home::FriendsTab::online:
        in.initialTab = friends::FriendsTab::online;
        break;
    case home::FriendsTab::pending:
        in.initialTab = friends::FriendsTab::pending;
        break;
    case home::FriendsTab::add:
        in.initialTab = friends::FriendsTab::add;
        break;
    // The blocked tab is not carried over as such: it opens the friends view on all.
    case home::FriendsTab::all:
    case home::FriendsTab::blocked:
        in.initialTab = friends::FriendsTab::all;
        break;
    }
    const QPointer<HomeController> home(&controller);
    in.onOpenConversation = [home](const dm::OpenedConversation &opened) {
        if (home)
            home->onOpenConversation(opened);
    };
    // Passes the address of the controller's own resume object, not a copy, so the view follows
    // the same one as the rest of the home window.
    in.resume = &controller.resumeRefresh();
    return new friends_ui::FriendsView(session, std::move(in));
}

} // namespace home_panes
