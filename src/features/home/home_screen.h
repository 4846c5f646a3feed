#pragma once
// The main window after sign-in, as far as it exists: a page marked "Placeholder" with the
// signed-in user's name, a sign-out button and, for a guest, the way to the account upgrade
// (the guest feature's hook AppContext::shellHooks().guestUpgradeOpener). It is the first screen of
// its session's root, so another account never sees this one's state.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class KitText;
class QPushButton;
class SessionContext;

class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(SessionContext &session, QWidget *parent = nullptr);

    const QString &userId() const { return m_userId; }
    QString titleText() const;
    QPushButton *signOutButton() const { return m_signOut; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    // The warning a guest gets before signing out (the account cannot be reached again), while open.
    QDialog *guestSignOutWarning() const { return m_guestWarning; }

Q_SIGNALS:
    // The guest asked to turn the session into a full account.
    void upgradeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> loadName();
    // Signs out; a guest confirms first.
    QCoro::Task<> signOut();
    void retranslate();
    void refreshGuest();

    QPointer<SessionContext> m_session;
    QString m_userId;
    QString m_name;
    KitText *m_tag;
    KitText *m_title;
    KitText *m_body;
    QPushButton *m_signOut;
    QPushButton *m_upgrade;
    bool m_isGuest = false;
    QPointer<QDialog> m_guestWarning;
};
