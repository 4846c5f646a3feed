#pragma once
// The first step of offgrid access: the address of a self-hosted server (with an optional invite
// code after a "/"), its public info, the trust of its certificates on first use, and the way on
// to sign-in or account creation there. Runs inside the sign-in screen's offgrid panel (through
// the flow host) or in the offgrid dialog, where the flow's result is handed to `onSession`.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/offgrid_server_info.h"
#include "core/services/offgrid_server_store.h"
#include "features/auth/offgrid/offgrid_session_ui.h"

class AppContext;
class BusyButton;
class FormField;
class KitText;
class QLabel;
class OffgridDialogBody;
class OffgridServerCard;
class QPushButton;
class QVBoxLayout;
struct RejectedCertificate;

class ConnectServerScreen : public QWidget
{
    Q_OBJECT
public:
    ConnectServerScreen(AppContext &app, OnOffgridSession onSession = {}, QWidget *parent = nullptr);

    FormField *addressField() const { return m_address; }
    BusyButton *connectButton() const { return m_connect; }
    QString errorText() const;
    QString detailsText() const;
    QPushButton *detailsButton() const { return m_detailsToggle; }
    bool detailsShown() const;
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *createAccountButton() const { return m_create; }
    QPushButton *selfHostButton() const { return m_selfHost; }
    KitText *closedNote() const { return m_closedNote; }
    OffgridServerCard *serverCard() const { return m_card; }
    const std::optional<OffgridServerInfo> &info() const { return m_info; }
    const QString &inviteCode() const { return m_inviteCode; }
    bool isBusy() const { return m_busy; }

    // Starts a connect attempt with the field's text (or `input`); `retry` keeps the invite code.
    void connectTo(std::optional<QString> input = std::nullopt, bool retry = false);

    // The message of a failed info fetch for the address as typed.
    static QString messageFor(NetworkFailureKind kind, const QString &host);
    // Whether a refused certificate of `host` (at `port`) may be offered for trust: never for the
    // central service itself nor any host under the product's own domains.
    static bool mayOfferTrust(const QString &host, qint64 port);
    // The product's page on hosting a server of one's own.
    static QString selfHostUrl();

Q_SIGNALS:
    // An attempt began (previous info and messages cleared).
    void attemptStarted();
    // An attempt ended (info shown, or an error).
    void attemptFinished();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> attempt(QString address);
    QCoro::Task<bool> handleUntrustedCertificate(QString address);
    QCoro::Task<> ensureMediaTrusted(OffgridServerInfo info);
    void openLogin();
    void openRegister();
    void showInfo();
    void showFailure(const QString &error, const QString &details);
    void setBusy(bool busy);
    void retranslate();

    AppContext &m_app;
    OnOffgridSession m_onSession;
    FormField *m_address;
    KitText *m_hint;
    BusyButton *m_connect;
    KitText *m_error;
    QPushButton *m_detailsToggle;
    QLabel *m_details;
    QWidget *m_infoBox;
    QVBoxLayout *m_infoColumn;
    OffgridServerCard *m_card = nullptr;
    QPushButton *m_signIn;
    QPushButton *m_create;
    KitText *m_closedNote;
    QPushButton *m_selfHost;
    OffgridDialogBody *m_body;
    bool m_busy = false;
    std::optional<OffgridServerInfo> m_info;
    QString m_inviteCode;
};

// Opens the connect screen in the offgrid dialog; the session result, or none when the dialog was
// closed otherwise.
QCoro::Task<std::optional<OffgridSessionResult>> showConnectServerDialog(QWidget *context, AppContext &app);
// Fetches a saved server's info and opens its sign-in screen in the offgrid dialog; none when the
// fetch failed, `context` went away meanwhile, or the dialog was closed without a session.
QCoro::Task<std::optional<OffgridSessionResult>> showServerLoginDialog(QWidget *context, AppContext &app,
                                                                      OffgridBookmark bookmark);
// "Your session on {host} expired. Sign in again."
QString sessionExpiredMessage(const QString &host);
