#pragma once
// The main window after sign-in, as a plain window until its frame comes: the server rail (home
// button, one tile per joined server named "server-tile-" + id, discover button), a side area
// listing the open server's channels ("channel-row-" + id), and a centre naming the selection,
// under a bar with the signed-in name, the guest upgrade (AppContext::shellHooks()
// .guestUpgradeOpener) and sign-out. Everything it shows comes from its HomeController, which it
// serves as the HomeView (snack bars, questions, dialogs). It is the first screen of its
// session's root, so another account never sees this one's state.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/models/channel.h"

class HomeWindowWatcher;
class KitText;
class PresenceVoiceSession;
class QPushButton;
class QVBoxLayout;
class SessionContext;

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
    QPushButton *signOutButton() const { return m_signOut; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    QPushButton *homeButton() const { return m_home; }
    QPushButton *discoverButton() const { return m_discover; }
    // The warning a guest gets before signing out (the account cannot be reached again), while open.
    QDialog *guestSignOutWarning() const { return m_guestWarning; }
    // The question open now (switching voice channels, ...), if any.
    QDialog *openQuestion() const { return m_question; }
    HomeController &controller() const { return *m_controller; }

    // HomeView
    void showSnack(const home::Snack &snack) override;
    QCoro::Task<bool> confirm(home::Confirmation question) override;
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

Q_SIGNALS:
    // The guest asked to turn the session into a full account.
    void upgradeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Signs out; a guest confirms first.
    QCoro::Task<> signOut();
    // The channels of the open server for the side area (the load the controller shares).
    QCoro::Task<> loadChannels(QString serverId);
    void retranslate();
    void refreshGuest();
    void sync();
    void rebuildRail();
    void rebuildChannels();
    void runFrameCallbacks();

    QPointer<SessionContext> m_session;
    // Tells the state when the window hides or comes back and when the pointer moves in it.
    HomeWindowWatcher *m_windowWatcher = nullptr;
    QString m_userId;
    QString m_tokenName;
    std::unique_ptr<PresenceVoiceSession> m_voice;
    std::unique_ptr<HomeController> m_controller;
    KitText *m_title;
    KitText *m_centre;
    QPushButton *m_signOut;
    QPushButton *m_upgrade;
    QPushButton *m_home;
    QPushButton *m_discover;
    QVBoxLayout *m_tiles;
    QVBoxLayout *m_channelRows;
    QList<Server> m_shownServers;
    std::optional<QString> m_shownSelection;
    QString m_channelsServerId;
    QList<Channel> m_channels;
    bool m_guest = false;
    bool m_painted = false;
    std::vector<std::function<void()>> m_frameCallbacks;
    QPointer<QDialog> m_guestWarning;
    QPointer<QDialog> m_question;
};
