#pragma once
// The account's own actions under the profile on the account tab: the password (a reset link by
// e-mail, or the change dialog in offgrid mode and without an address), the payment portal, the
// data export, the deletion, and in offgrid mode the way back to the central service. Each runs
// once per press (its button is disabled meanwhile) and reports in the window's status card.
// A deletion that held, or whose answer never came, signs out by the log-out road.
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class ChangePasswordDialog;
class KitText;
class QPushButton;
class SessionContext;

class AccountActionsSection : public QWidget
{
    Q_OBJECT
public:
    // Saves `bytes` under a path the user chooses (suggesting `name`); false when cancelled or
    // not written.
    using SaveFile = std::function<QCoro::Task<bool>(QWidget *parent, QString name, QByteArray bytes)>;
    using OpenUrl = std::function<bool(const QUrl &url)>;

    explicit AccountActionsSection(SessionContext &session, QWidget *parent = nullptr);

    void setSaveFile(SaveFile save) { m_saveFile = std::move(save); }
    void setOpenUrl(OpenUrl open) { m_openUrl = std::move(open); }
    // The account's e-mail address (the reset link goes there); empty: the change dialog.
    void setEmail(const QString &email);

    QPushButton *passwordButton() const { return m_password; }
    QPushButton *billingButton() const { return m_billing; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *backButton() const { return m_back; }
    ChangePasswordDialog *passwordDialog() const { return m_passwordDialog; }
    bool busy() const { return m_resetSending || m_deleting || m_exporting || m_portalOpening; }

    QCoro::Task<> sendResetLink();
    QCoro::Task<> openPasswordDialog();
    QCoro::Task<> downloadMyData();
    QCoro::Task<> openBillingPortal();
    QCoro::Task<> confirmDeletion();

protected:
    void changeEvent(QEvent *event) override;

private:
    void status(const QString &text, bool isError);
    void showState();
    void retranslate();
    void endSessionAfterDeletion(bool unconfirmed);

    QPointer<SessionContext> m_session;
    SaveFile m_saveFile;
    OpenUrl m_openUrl;
    QString m_email;
    bool m_offgrid = false;
    bool m_guest = false;
    bool m_resetSending = false;
    bool m_deleting = false;
    bool m_exporting = false;
    bool m_portalOpening = false;
    QPointer<ChangePasswordDialog> m_passwordDialog;

    KitText *m_passwordTitle;
    KitText *m_passwordHint;
    QPushButton *m_password;
    KitText *m_billingTitle;
    QPushButton *m_billing;
    QPushButton *m_export;
    KitText *m_dangerTitle;
    QPushButton *m_delete;
    QPushButton *m_back;
};
