#pragma once
// The home window's widgets, built once around its state: the first-load page and the frame (the
// "Syncing" banner, the connection band, the narrow app bar, the body with the left panel, the
// channel header's place over the centre and the end column) and the two drawers of a narrow window. It moves the left panel
// between its column and the start drawer when the window crosses the narrow width, and paints
// the panels' backgrounds. What fills the frame is the HomeScreen's business.
#include <QObject>

#include <functional>

class CentreSwitcher;
class ConnectionBand;
class DrawerSwipeDetector;
class HomeController;
class KeptDrawerPanel;
class KitText;
class PhoneChannelTitle;
class QPainter;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class ServerRail;
class SessionContext;
class SideDrawer;
class UserPanel;

class HomeFrame : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSideWidth = 240;      // px, the side panel beside the rail (wide)
    static constexpr int kEndDrawerWidth = 340; // px

    struct Hooks
    {
        std::function<void(qreal startX)> onSwipeStart;
        std::function<void(qreal velocity)> onSwipeEnd;
        // The user panel's taps: the status menu, the settings, the hat picker, the guest badge.
        std::function<void()> onStatus;
        std::function<void()> onSettings;
        std::function<void()> onHat;
        std::function<void()> onGuestBadge;
    };

    // Builds the widgets into `window`, which owns them.
    HomeFrame(QWidget &window, SessionContext &session, HomeController &controller, Hooks hooks);

    // The first-load page while the first server list loads, else the frame.
    void showFirstLoad(bool firstLoad);
    QWidget *firstLoadPage() const { return m_firstLoad; }
    QWidget *frame() const { return m_frame; }
    QWidget *syncBanner() const { return m_syncBanner; }
    ConnectionBand *connectionBand() const { return m_connectionBand; }

    QWidget *appBar() const { return m_appBar; }
    QPushButton *menuButton() const { return m_menuButton; }
    PhoneChannelTitle *appBarTitle() const { return m_appBarTitle; }
    QPushButton *searchAction() const { return m_searchAction; }
    QPushButton *membersAction() const { return m_membersAction; }
    QPushButton *moreAction() const { return m_moreAction; }

    CentreSwitcher *centre() const { return m_centre; }
    // Where the wide window's channel header goes, over the centre.
    QVBoxLayout *headerHolder() const { return m_headerHolder; }
    DrawerSwipeDetector *swipe() const { return m_swipe; }
    QWidget *endColumn() const { return m_endColumn; }
    QVBoxLayout *endHolder() const { return m_endHolder; }
    SideDrawer *startDrawer() const { return m_startDrawer; }
    SideDrawer *endDrawer() const { return m_endDrawer; }
    KeptDrawerPanel *kept() const { return m_kept; }

    QWidget *leftPanel() const { return m_leftPanel; }
    ServerRail *rail() const { return m_rail; }
    QVBoxLayout *sideHolder() const { return m_sideHolder; }
    KitText *title() const { return m_title; }
    UserPanel *userPanel() const { return m_userPanel; }
    QPushButton *signOutButton() const { return m_signOut; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    QPushButton *leaveOffgridButton() const { return m_leaveOffgrid; }

    // A view leaves the frame: hidden now, deleted once the event that may have led here returned.
    static void dispose(QWidget *view);

    bool isNarrow() const { return m_narrow; }
    // Follows the window's width; true when it crossed the narrow line (or on the first call).
    bool applyWidth(int width);
    // The backgrounds of the left panel, the rail, the app bar and the end column, in `window`.
    void paintPanels(QPainter &painter, QWidget &window) const;

private:
    QStackedLayout *m_pages = nullptr;
    QWidget *m_firstLoad = nullptr;
    QWidget *m_frame = nullptr;
    QWidget *m_syncBanner = nullptr;
    ConnectionBand *m_connectionBand = nullptr;
    QWidget *m_appBar = nullptr;
    QPushButton *m_menuButton = nullptr;
    PhoneChannelTitle *m_appBarTitle = nullptr;
    QPushButton *m_searchAction = nullptr;
    QPushButton *m_membersAction = nullptr;
    QPushButton *m_moreAction = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_leftHolder = nullptr;
    QVBoxLayout *m_endHolder = nullptr;
    QWidget *m_endColumn = nullptr;
    QWidget *m_keptSlot = nullptr;
    KeptDrawerPanel *m_kept = nullptr;
    SideDrawer *m_startDrawer = nullptr;
    SideDrawer *m_endDrawer = nullptr;
    DrawerSwipeDetector *m_swipe = nullptr;
    CentreSwitcher *m_centre = nullptr;
    QVBoxLayout *m_headerHolder = nullptr;
    QWidget *m_leftPanel = nullptr;
    ServerRail *m_rail = nullptr;
    QVBoxLayout *m_sideHolder = nullptr;
    KitText *m_title = nullptr;
    UserPanel *m_userPanel = nullptr;
    QPushButton *m_signOut = nullptr;
    QPushButton *m_upgrade = nullptr;
    QPushButton *m_leaveOffgrid = nullptr;
    bool m_narrow = false;
    bool m_applied = false;
};
