/*
 * Builds the home window's widget tree once, in the constructor, and afterwards only rearranges
 * and paints it. A stacked layout holds the first-load page and the frame, and showFirstLoad picks
 * between them. applyWidth tests the window's width and moves the single left panel between the
 * wide column and the kept-panel helper, which places it in the start drawer when that opens. The
 * m_narrow flag records the current arrangement and is also read when the start drawer reports
 * that it closed. Until the first applyWidth call the left panel belongs to neither arrangement.
 */
#include "features/home/home_frame.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/frame_rules.h"
#include "core/home/home_controller.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/home/centre_switcher.h"
#include "features/home/connection_band.h"
#include "features/home/home_skeletons.h"
#include "features/home/kept_drawer_panel.h"
#include "features/home/keyring_band.h"
#include "features/home/server_rail.h"
#include "features/home/side_drawer.h"
#include "features/home/user_panel.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/gestures/drawer_swipe.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kAppBarHeight = 56;  // px
constexpr int kAppBarIcon = 22;    // px
constexpr int kBannerSpinner = 16; // px

namespace icon {
constexpr Glyph menu{0xe5d2};
constexpr Glyph people{0xe7fb};
constexpr Glyph moreVert{0xe5d4};
} // namespace icon

// The button has no parent yet: it gets one when the app bar's layout takes it, so a button made
// here must be added to a layout or be deleted by the caller.
GlyphButton *iconButton(Glyph glyph, const QString &name)
{
    auto *button = new GlyphButton(QString(), glyph, kAppBarIcon, ButtonVariant::text);
    button->setObjectName(name);
    return button;
}
} // namespace

// Takes `hooks` by value because most of its functions are moved on into the swipe detector and
// the user panel. onSwipeStart must be set, since the swipe lambda calls it without a check.
HomeFrame::HomeFrame(QWidget &window, SessionContext &session, HomeController &controller, Hooks hooks)
    : QObject(&window), m_title(new KitText({}, TextStyleSpec{14, 800}, [] { return AppColors::onSurface(); })),
      m_signOut(new QPushButton), m_upgrade(new QPushButton), m_leaveOffgrid(new QPushButton)
{
    m_pages = new QStackedLayout(&window);
    m_firstLoad = new QWidget;
    m_firstLoad->setObjectName(QStringLiteral("home-first-load"));
    new QVBoxLayout(m_firstLoad);
    m_frame = new QWidget;
    // The first widget added to an empty QStackedLayout becomes the current one, so the window
    // starts on the first-load page until showFirstLoad(false) is called.
    m_pages->addWidget(m_firstLoad);
    m_pages->addWidget(m_frame);

    // The bands and the app bar are stacked above the body in the order they are added. Only the
    // body has a stretch, so it gives up height when one of them appears.
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // "Syncing" across the top while the app catches up after a resume.
    m_syncBanner = new QWidget;
    m_syncBanner->setObjectName(QStringLiteral("home-syncing"));
    auto *bannerRow = new QHBoxLayout(m_syncBanner);
    bannerRow->setContentsMargins(12, 4, 12, 4);
    bannerRow->addStretch(1);
    bannerRow->addWidget(new banners::BusySpinner(kBannerSpinner));
    auto *syncing =
        new KitText(i18n::tr(QStringLiteral("syncing")), TextStyleSpec{12, 500}, [] { return AppColors::onSurface(); });
    syncing->setObjectName(QStringLiteral("home-syncing-text"));
    bannerRow->addWidget(syncing);
    bannerRow->addStretch(1);
    // A widget hidden by hand stays hidden when its parent is shown, and a layout gives it no
    // room. The banner therefore appears only when someone shows it through syncBanner().
    m_syncBanner->hide();
    column->addWidget(m_syncBanner);
    m_connectionBand = new ConnectionBand(session);
    column->addWidget(m_connectionBand);
    column->addWidget(new KeyringBand(session.app().secretsPtr()));

    // The narrow window's app bar.
    m_appBar = new QWidget;
    m_appBar->setObjectName(QStringLiteral("home_app_bar"));
    m_appBar->setFixedHeight(kAppBarHeight);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(0);
    m_menuButton = iconButton(icon::menu, QStringLiteral("app_bar_menu"));
    // One line, or two for an open channel: its name over the server (or the thread's parent).
    m_appBarTitle = new PhoneChannelTitle(QString(), std::nullopt);
    m_searchAction = iconButton(glyphs::search, QStringLiteral("app_bar_search"));
    m_membersAction = iconButton(icon::people, QStringLiteral("app_bar_members"));
    m_moreAction = iconButton(icon::moreVert, QStringLiteral("app_bar_more"));
    bar->addWidget(m_menuButton);
    bar->addWidget(m_appBarTitle, 1);
    bar->addWidget(m_searchAction);
    bar->addWidget(m_membersAction);
    bar->addWidget(m_moreAction);
    column->addWidget(m_appBar);

    // The body: left panel, centre, end column.
    m_body = new QWidget;
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Left empty here: applyWidth puts the left panel in it while the window is wide, and with
    // nothing in it the centre starts at the body's left edge.
    m_leftHolder = new QVBoxLayout;
    m_leftHolder->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_leftHolder);
    m_centre = new CentreSwitcher;
    // The detector is built around m_centre, and it is the detector, not m_centre, that goes into
    // the centre column below.
    m_swipe = new DrawerSwipeDetector(
        session.app().timers(), m_centre, [start = hooks.onSwipeStart](QPointF at) { start(at.x()); },
        std::move(hooks.onSwipeEnd));
    // The centre column: the wide window's channel header over the centre.
    auto *centreColumn = new QVBoxLayout;
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(0);
    m_headerHolder = new QVBoxLayout;
    m_headerHolder->setContentsMargins(0, 0, 0, 0);
    centreColumn->addLayout(m_headerHolder);
    centreColumn->addWidget(m_swipe, 1);
    row->addLayout(centreColumn, 1);
    m_endColumn = new QWidget;
    m_endColumn->setObjectName(QStringLiteral("home-end-column"));
    m_endHolder = new QVBoxLayout(m_endColumn);
    m_endHolder->setContentsMargins(0, 0, 0, 0);
    m_endColumn->hide();
    row->addWidget(m_endColumn);
    column->addWidget(m_body, 1);
    // A child of the body but in none of its layouts, so nothing resizes it by itself; applyWidth
    // sets its height.
    m_keptSlot = new QWidget(m_body);
    m_keptSlot->setObjectName(QStringLiteral("home-kept-slot"));

    // The left panel: rail, side panel, account row.
    m_leftPanel = new QWidget;
    m_leftPanel->setObjectName(QStringLiteral("home-left-panel"));
    auto *leftRow = new QHBoxLayout(m_leftPanel);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(0);
    m_rail = new ServerRail(controller);
    leftRow->addWidget(m_rail);
    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("home-side"));
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    m_sideHolder = new QVBoxLayout;
    m_sideHolder->setContentsMargins(0, 0, 0, 0);
    sideColumn->addLayout(m_sideHolder, 1);
    auto *account = new QWidget;
    account->setObjectName(QStringLiteral("home-account-row"));
    auto *accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(10, 8, 10, 10);
    accountColumn->setSpacing(6);
    m_title->hide(); // the user panel names the account
    accountColumn->addWidget(m_title);
    // The four callbacks share one type and are passed by position, so swapping two of them would
    // still compile and send a tap to the wrong action.
    m_userPanel = new UserPanel(
        session.app().ui().imagesPtr(), session.app().timers(),
        {std::move(hooks.onStatus), std::move(hooks.onSettings), std::move(hooks.onHat), std::move(hooks.onGuestBadge)},
        nullptr, &session);
    sideColumn->addWidget(m_userPanel);
    ToastMessenger::keepClear(m_userPanel);
    ToastMessenger::keepClear(account);
    auto *accountButtons = new QHBoxLayout;
    setButtonVariant(m_upgrade, ButtonVariant::filled);
    setButtonVariant(m_signOut, ButtonVariant::outlined);
    accountButtons->addWidget(m_upgrade);
    accountButtons->addWidget(m_signOut);
    m_leaveOffgrid->setObjectName(QStringLiteral("home_leave_offgrid"));
    setButtonVariant(m_leaveOffgrid, ButtonVariant::text);
    m_leaveOffgrid->setVisible(controller.isOffgrid());
    accountColumn->addWidget(m_leaveOffgrid);
    accountColumn->addLayout(accountButtons);
    sideColumn->addWidget(account);
    leftRow->addWidget(side, 1);

    // Needs the left panel and the slot, and must exist before the start drawer's signals are
    // connected, because both lambdas below use it.
    m_kept = new KeptDrawerPanel(m_leftPanel, m_keptSlot, &window);
    m_startDrawer = new SideDrawer(SideDrawer::Edge::start, KeptDrawerPanel::kSlotWidth, &window);
    m_endDrawer = new SideDrawer(SideDrawer::Edge::end, kEndDrawerWidth, &window);
    connect(m_startDrawer, &SideDrawer::openChanged, this, [this](bool open) {
        // On opening, the panel enters the drawer's layout before the helper hears of the change.
        // On closing it is only told; the panel's return waits for the closed signal.
        if (open)
            m_kept->enterDrawer(m_startDrawer->panelLayout());
        m_kept->drawerChanged(open);
    });
    // The panel goes back only in a narrow window. In a wide one it sits in its column, and a
    // closed signal must not take it away.
    connect(m_startDrawer, &SideDrawer::closed, this, [this] {
        if (m_narrow)
            m_kept->drawerGone();
    });
}

// Null is accepted and does nothing. Detaching also takes the view out of its old parent's layout
// at once, so another can take its place before the deletion happens.
void HomeFrame::dispose(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

void HomeFrame::showFirstLoad(bool firstLoad)
{
    m_pages->setCurrentWidget(firstLoad ? m_firstLoad : m_frame);
}

bool HomeFrame::applyWidth(int width)
{
    const bool narrow = home::isNarrowWidth(width);
    // m_narrow starts as false, so a window that opens wide would look unchanged on the first call
    // and the left panel would never reach its column. m_applied forces that first pass.
    if (m_applied && narrow == m_narrow)
        return false;
    m_applied = true;
    if (!narrow) {
        // Shut first, while the drawer's end still hands the panel back to its slot.
        for (SideDrawer *drawer : {m_startDrawer, m_endDrawer}) {
            drawer->close();
            drawer->finishAnimation();
        }
    }
    // Changed only after the drawers are shut: the closed handler tests m_narrow and must still
    // find it true to return the panel.
    m_narrow = narrow;
    if (narrow) {
        m_leftHolder->removeWidget(m_leftPanel);
        // Undoes setFixedWidth from the wide arrangement, which pins both the minimum and the
        // maximum; resetting one alone would still limit the panel's width.
        m_leftPanel->setMinimumWidth(0);
        m_leftPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_kept->keep();
        m_kept->park();
        m_keptSlot->setFixedHeight(m_body->height());
    } else {
        // Takes the panel out of the slot or the drawer. setParent() also hides a widget, which is
        // why show() follows once the column holds it.
        m_leftPanel->setParent(nullptr);
        m_leftPanel->setFixedWidth(ServerRail::kWidth + kSideWidth);
        m_leftHolder->addWidget(m_leftPanel);
        m_leftPanel->show();
    }
    return true;
}

// isVisible() is true only when every ancestor is visible too, so nothing is filled while the
// first-load page is up. `window` must be an ancestor of the panels for mapTo() to work.
void HomeFrame::paintPanels(QPainter &p, QWidget &window) const
{
    if (m_leftPanel->isVisible()) {
        const QRect left(m_leftPanel->mapTo(&window, QPoint(0, 0)), m_leftPanel->size());
        p.fillRect(left, AppColors::panelBackground());
        // Painted second, over the panel's colour. It matches the rail because the rail is the
        // first item in a row without margins or spacing.
        p.fillRect(QRect(left.topLeft(), QSize(ServerRail::kWidth, left.height())), AppColors::deepBackground());
    }
    if (m_appBar->isVisible())
        p.fillRect(QRect(m_appBar->mapTo(&window, QPoint(0, 0)), m_appBar->size()), AppColors::panelBackground());
    // The end column is a panel in both brightnesses; its views draw on it without a fill of their own.
    if (m_endColumn->isVisible())
        p.fillRect(QRect(m_endColumn->mapTo(&window, QPoint(0, 0)), m_endColumn->size()), AppColors::panelBackground());
}
