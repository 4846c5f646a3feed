#pragma once
// The main window after sign-in: the frame around the home state.
//
// Wide (992 px and more): the left panel (server rail and side panel with the account row), the
// centre, and beside an open channel the end pane. Narrow: an app bar (menu button, title, the
// channel actions), the centre as the body, a start drawer holding the left panel (kept alive
// between openings by KeptDrawerPanel) and an end drawer 340 wide holding the end pane; drawers
// open by the menu button, the channel actions and a swipe. While the first server list loads only
// a loading page (or the central-service pane) shows.
//
// What fills the centre and the end pane follows home::chooseCentre and home::chooseEndPane
// (core/home/frame_rules.h); views that come with later versions are named stand-ins. Everything
// shown comes from the HomeController, which this window serves as the HomeView. It is the first
// screen of its session's root, so another account never sees this one's state.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/home/frame_rules.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/models/channel.h"

class CentreSwitcher;
class ConnectionBand;
class GlobalVoiceKeys;
class HomeWindowWatcher;
class KeptDrawerPanel;
class KitText;
class PhoneChannelTitle;
class PresenceVoiceSession;
class QAbstractButton;
class QPushButton;
class ChannelListPane;
class QAbstractScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ServerRail;
class UserPanel;
class SessionContext;
class SideDrawer;
class DrawerSwipeDetector;

class HomeScreen : public QWidget, public HomeView
{
    Q_OBJECT
public:
    static constexpr int kSideWidth = 240;      // px, the side panel beside the rail (wide)
    static constexpr int kEndWidth = 260;       // px, the end pane (wide)
    static constexpr int kEndDrawerWidth = 340; // px
    static constexpr int kSideChatHandle = 6;   // px, the side chat's resize handle

    explicit HomeScreen(SessionContext &session, QWidget *parent = nullptr);
    ~HomeScreen() override;

    const QString &userId() const { return m_userId; }
    QString titleText() const;
    // What the centre names: the open channel and server, the home view, discovery...
    QString centreText() const;
    QPushButton *signOutButton() const { return m_signOut; }
    UserPanel *userPanel() const { return m_userPanel; }
    // The banner inviting a guest to create an account, while it shows.
    QWidget *guestBanner() const { return m_guestBanner; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    QPushButton *settingsButton() const;
    // Offgrid only: back to the central service.
    QPushButton *leaveOffgridButton() const { return m_leaveOffgrid; }
    QAbstractButton *homeButton() const;
    QAbstractButton *discoverButton() const;
    ServerRail *rail() const { return m_rail; }
    // The warning a guest gets before signing out (the account cannot be reached again), while open.
    // The question a click on sign-out asks while it is open.
    QDialog *signOutQuestion() const { return m_signOutQuestion; }
    ConnectionBand *connectionBand() const { return m_connectionBand; }
    // The question open now (switching voice channels, ...), if any.
    QDialog *openQuestion() const { return m_question; }
    HomeController &controller() const { return *m_controller; }

    // The frame as a user sees it.
    bool isNarrow() const { return m_narrow; }
    home::CentrePane centrePane() const { return m_centrePane; }
    CentreSwitcher *centre() const { return m_centre; }
    home::EndPane endPane() const { return m_endPane; }
    // The end pane's view (in its column or in the end drawer), or nullptr.
    QWidget *endPaneView() const { return m_endView; }
    QWidget *leftPanel() const { return m_leftPanel; }
    // The channel list of the side panel (scrolls), or nullptr when another pane shows there.
    QAbstractScrollArea *channelList() const;
    ChannelListPane *channelPane() const { return m_channelPane; }
    QWidget *appBar() const { return m_appBar; }
    PhoneChannelTitle *appBarTitleView() const { return m_appBarTitle; }
    SideDrawer *startDrawer() const { return m_startDrawer; }
    SideDrawer *endDrawer() const { return m_endDrawer; }
    KeptDrawerPanel *keptPanel() const { return m_kept; }
    DrawerSwipeDetector *swipeDetector() const { return m_swipe; }
    GlobalVoiceKeys *voiceKeys() const { return m_voiceKeys; }
    // The handle on the start edge of the voice side chat, while it shows.
    QWidget *sideChatHandle() const { return m_sideChatHandle; }

    // The end pane's toggles (the chat view's buttons and the app bar call them).
    void togglePinnedPanel();
    void toggleThreadsPanel();
    QCoro::Task<> toggleSearch();
    void openEndPanel(bool pinned = false, bool threads = false);
    // Shows or hides the text chat of a voice channel.
    void showVoiceChat(const QString &channelId, bool open);
    // An invite card's join button in a chat: joins the server (unless the user is in it) and
    // opens it.
    QCoro::Task<> joinFromInvite(QString inviteUrl, QString slug);
    // The swipe of a narrow window: its start x and end velocity (px/s).
    void onSwipeStart(qreal startX);
    void onSwipeEnd(qreal velocity);

    // HomeView
    void showSnack(const home::Snack &snack) override;
    QCoro::Task<bool> confirm(home::Confirmation question) override;
    QCoro::Task<std::optional<QString>> showServerAddMenu() override;
    QCoro::Task<std::optional<QString>> pickStatus(QString current) override;
    void afterFirstFrame(std::function<void()> fn) override;
    QCoro::Task<> showModerationNotice(ModerationNotice notice) override;
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>>
    promptOffgridLogin(OffgridBookmark bookmark) override;
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> promptOffgridConnect() override;
    QCoro::Task<> openForcedPasswordChange() override;
    void showGuestUpgradeBanner() override;
    void showKickedBannedDialog(const QString &reason, const QString &banReason) override;
    // HomeView: left panel, links, payloads, share
    QCoro::Task<std::optional<home::ShareDestination>> pickShareDestination(PendingShare share) override;
    // The user settings on `tab`, or the "Placeholder" notice when that page does not exist yet.
    void openSettings(std::optional<QString> tab) override;

Q_SIGNALS:
    // The guest asked to turn the session into a full account.
    void upgradeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> signOut();
    // A chat view in the window, its invite cards' joins reaching joinFromInvite.
    QWidget *chatView(const Server &server, const Channel &channel);
    // Shows a translated text for the usual 4 s.
    void toastText(const QString &text);
    QCoro::Task<> loadMembers(CommunityTarget server);
    void retranslate();
    void refreshGuest();
    void refreshUserPanel();
    QCoro::Task<> pickHat();
    void sync();
    void applyLayout();
    void syncSide();
    void syncCentre();
    void syncEnd();
    void syncAppBar();
    void syncMembers();
    void runFrameCallbacks();
    QWidget *buildCentre(home::CentrePane pane);
    QWidget *buildEnd(home::EndPane pane);
    QWidget *buildSideChat(const Channel &channel);
    QWidget *offgridLanding();
    void leaveOffgrid();
    QString appBarTitle() const;
    QStringList discoverTabs() const;
    void closeStartDrawer();

    QPointer<SessionContext> m_session;
    HomeWindowWatcher *m_windowWatcher = nullptr;
    QString m_userId;
    QString m_tokenName;
    std::unique_ptr<PresenceVoiceSession> m_voice;
    std::unique_ptr<HomeController> m_controller;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_firstLoad = nullptr;
    QString m_firstLoadKey;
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

    QWidget *m_leftPanel = nullptr;
    ServerRail *m_rail = nullptr;
    QVBoxLayout *m_sideHolder = nullptr;
    QWidget *m_sideView = nullptr;
    QString m_sideKey;
    ChannelListPane *m_channelPane = nullptr;
    KitText *m_title;
    UserPanel *m_userPanel = nullptr;
    QPointer<QWidget> m_guestBanner;
    std::pair<QString, std::function<void()>> m_serverReady; // a premiere waiting for this server
    QPushButton *m_signOut;
    QPushButton *m_upgrade;
    QPushButton *m_leaveOffgrid;

    QPointer<QWidget> m_endView;
    QString m_endKey;
    QPointer<QWidget> m_sideChatHandle;
    GlobalVoiceKeys *m_voiceKeys = nullptr;

    bool m_narrow = false;
    bool m_layoutApplied = false;
    home::CentrePane m_centrePane = home::CentrePane::welcome;
    home::EndPane m_endPane = home::EndPane::none;
    QString m_centreText;
    qreal m_swipeStartX = 0;
    QString m_membersServerId;
    bool m_wasConnected = false;
    bool m_guest = false;
    bool m_painted = false;
    std::vector<std::function<void()>> m_frameCallbacks;
    QPointer<QDialog> m_signOutQuestion;
    QPointer<QDialog> m_question;
};
