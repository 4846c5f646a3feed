#pragma once
// The questions and notices the home window shows for its state: snack bars, confirmations, the
// moderation notice, the status menu, the self-hosted server's sign-in and connect dialogs, the
// forced password change, the kicked-or-banned dialog, the share sheet and the sign-out question.
// Each dialog opens over the window's overlay host; the one open now is kept for tests.
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/home/home_view.h"

class Server;
class SessionContext;
class QWidget;
class ToastMessenger;

namespace home {
class ConversationsSource;
}

class HomePrompts : public QObject
{
    Q_OBJECT
public:
    HomePrompts(QPointer<SessionContext> session, QWidget &window);

    // The question open now (switching voice channels, ...), if any.
    QDialog *openQuestion() const { return m_question; }
    // The question a click on sign-out asks while it is open.
    QDialog *signOutQuestion() const { return m_signOutQuestion; }

    void showSnack(const home::Snack &snack);
    // Shows a translated text for the usual 4 s.
    void toast(const QString &text);
    QCoro::Task<bool> confirm(home::Confirmation question);
    QCoro::Task<> showModerationNotice(ModerationNotice notice);
    // One reward unlock pop-up; true when the user chose to wear the item.
    QCoro::Task<bool> rewardUnlock(RewardGrant grant, int more);
    QCoro::Task<std::optional<QString>> pickStatus(QString current);
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> offgridLogin(OffgridBookmark bookmark);
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> offgridConnect();
    // Above the window, in its session's navigator; it refuses to be left before it is done.
    void openForcedPasswordChange();
    void showKickedBanned(const QString &reason, const QString &banReason);
    QCoro::Task<std::optional<home::ShareDestination>>
    pickShareDestination(QList<Server> servers, std::shared_ptr<home::ConversationsSource> conversations,
                         PendingShare share);
    // Asks before signing out (a guest is told the account cannot be reached again) and signs out
    // on yes.
    QCoro::Task<> signOut(bool guest);

private:
    // Where the window's notices show: the settings window while it is open over the window (it
    // covers the window's bottom edge and takes its input), else the window.
    ToastMessenger *toasts() const;

    QPointer<SessionContext> m_session;
    QWidget &m_window;
    QPointer<QDialog> m_signOutQuestion;
    QPointer<QDialog> m_question;
};
