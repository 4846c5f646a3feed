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
#include "features/home/home_end_panes.h"
#include "features/home/home_frame.h"
#include "features/home/home_prompts.h"
#include "features/home/home_side_pane.h"

class CentreSwitcher;
class ChannelListPane;
class ConnectionBand;
class DrawerSwipeDetector;
class GlobalVoiceKeys;
class HomeChannelHeader;
class HomeMembers;
class HomeWindowWatcher;
class KeptDrawerPanel;
class PhoneChannelTitle;
class VoiceSession;
class QAbstractButton;
class QAbstractScrollArea;
class QPushButton;
class ServerRail;
class ChatView;
class SessionContext;
class StreamFloatingWindow;
class SideDrawer;
class UserPanel;
namespace servers_ui {
class ScreenLinkContext;
}

class HomeScreen : public QWidget, public HomeView
{
    Q_OBJECT
public:
    explicit HomeScreen(SessionContext &session, QWidget *parent = nullptr);
    ~HomeScreen() override;

    const QString &userId() const { return m_userId; }
    QString titleText() const;
    // What the centre names: the open channel and server, the home view, discovery...
    QString centreText() const;
    QPushButton *signOutButton() const { return m_frame->signOutButton(); }
    UserPanel *userPanel() const { return m_frame->userPanel(); }
    // The banner inviting a guest to create an account, while it shows.
    QWidget *guestBanner() const { return m_guestBanner; }
    QPushButton *upgradeButton() const { return m_frame->upgradeButton(); }
    QPushButton *settingsButton() const;
    // Offgrid only: back to the central service.
    QPushButton *leaveOffgridButton() const { return m_frame->leaveOffgridButton(); }
    QAbstractButton *homeButton() const;
    QAbstractButton *discoverButton() const;
    ServerRail *rail() const { return m_frame->rail(); }
    // The question a click on sign-out asks while it is open.
    QDialog *signOutQuestion() const { return m_prompts->signOutQuestion(); }
    ConnectionBand *connectionBand() const { return m_frame->connectionBand(); }
    // The question open now (switching voice channels, ...), if any.
    QDialog *openQuestion() const { return m_prompts->openQuestion(); }
    HomeController &controller() const { return *m_controller; }

    // The frame as a user sees it.
    bool isNarrow() const { return m_frame->isNarrow(); }
    home::CentrePane centrePane() const { return m_centrePane; }
    CentreSwitcher *centre() const { return m_frame->centre(); }
    home::EndPane endPane() const { return m_end->pane(); }
    // The end pane's view (in its column or in the end drawer), or nullptr.
    QWidget *endPaneView() const { return m_end->view(); }
    QWidget *leftPanel() const { return m_frame->leftPanel(); }
    // The channel list of the side panel (scrolls), or nullptr when another pane shows there.
    QAbstractScrollArea *channelList() const { return m_side->channelList(); }
    ChannelListPane *channelPane() const { return m_side->channelPane(); }
    QWidget *appBar() const { return m_frame->appBar(); }
    PhoneChannelTitle *appBarTitleView() const { return m_frame->appBarTitle(); }
    HomeChannelHeader *channelHeader() const { return m_header; }
    SideDrawer *startDrawer() const { return m_frame->startDrawer(); }
    SideDrawer *endDrawer() const { return m_frame->endDrawer(); }
    KeptDrawerPanel *keptPanel() const { return m_frame->kept(); }
    DrawerSwipeDetector *swipeDetector() const { return m_frame->swipe(); }
    GlobalVoiceKeys *voiceKeys() const { return m_voiceKeys; }
    // The handle on the start edge of the voice side chat, while it shows.
    QWidget *sideChatHandle() const { return m_end->sideChatHandle(); }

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
    // The user settings on `tab` (a tab without a page opens the first page).
    void openSettings(std::optional<QString> tab) override;
    // Ends every dialog and sheet over this window's account (its overlay host) as dismissed.
    void closeWindowsAbove() override;
    // The open voice room view switches to `mode`, which is kept as the preferred one.
    QCoro::Task<> requestVoiceViewMode(voice_view::VoiceViewMode mode) override;
    // Puts this screen's opener of the voice settings in the session's clip launcher, or takes it out.
    void offerClipSettings(bool offer);
    void showServerSparks(const Server &server) override;
    QCoro::Task<bool> showRewardUnlock(RewardGrant grant, int more) override;
    // The shared world game's round results (home_screen_results.cpp).
    void announceRoundResult(const home::RoundResult &result, std::function<void()> onView) override;
    QCoro::Task<bool> showRoundResultCard(home::RoundResult result) override;

Q_SIGNALS:
    // The guest asked to turn the session into a full account.
    void upgradeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A chat view in the window, its invite cards' joins reaching joinFromInvite.
    QWidget *chatView(const Server &server, const Channel &channel);
    void retranslate();
    void refreshGuest();
    void refreshUserPanel();
    void sync();
    void applyLayout();
    void syncCentre();
    void syncAppBar();
    void runFrameCallbacks();
    QWidget *buildCentre(home::CentrePane pane);
    QWidget *offgridLanding();
    QWidget *discoveryView();
    void leaveOffgrid();
    QString appBarTitle() const;
    QStringList discoverTabs() const;
    void closeStartDrawer();
    void showMoreMenu();
    // home_voice.cpp: the session's voice, this window's hooks attached to it (and detached).
    void attachVoice(SessionContext &session);
    // The chat of a server with its plan notice on top (none in offgrid mode).
    QWidget *withPlanNotice(ChatView *chat, const Server &server);
    void detachVoice();
    void watchVoiceRecord();
    // The floating window of a watched share over the home screen.
    void placeStreamWindow();

    QPointer<SessionContext> m_session;
    int m_clipSettingsTicket = 0; // the opener of the voice tab given to the clip indicator
    HomeWindowWatcher *m_windowWatcher = nullptr;
    QString m_userId;
    QString m_tokenName;
    // The session's voice session (the session owns it; its call outlives this window).
    VoiceSession *m_voice = nullptr;
    // What of the voice record the home window itself shows, to re-sync only when it changes.
    QString m_voiceShown;
    std::unique_ptr<HomeController> m_controller;
    HomeFrame *m_frame = nullptr;
    HomeEndPanes *m_end = nullptr;
    HomeChannelHeader *m_header = nullptr;
    HomePrompts *m_prompts = nullptr;
    HomeSidePane *m_side = nullptr;
    HomeMembers *m_members = nullptr;
    GlobalVoiceKeys *m_voiceKeys = nullptr;
    QPointer<StreamFloatingWindow> m_streamWindow;

    QString m_firstLoadKey;
    QPointer<QWidget> m_guestBanner;
    QPointer<servers_ui::ScreenLinkContext> m_links; // join links tapped here

    home::CentrePane m_centrePane = home::CentrePane::welcome;
    QString m_centreText;
    qreal m_swipeStartX = 0;
    bool m_wasConnected = false;
    bool m_guest = false;
    bool m_painted = false;
    std::vector<std::function<void()>> m_frameCallbacks;
};
