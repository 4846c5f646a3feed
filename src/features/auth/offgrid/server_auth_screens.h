#pragma once
// Sign-in to, and creation of, an account that exists only on one self-hosted server. Both are
// opened for a server whose public info is known, send their request through OffgridService and
// hand the answer on to the session entry. They switch to each other inside the sign-in panel's
// flow host or, in the offgrid dialog, by replacing themselves.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/models/offgrid_server_info.h"
#include "features/auth/offgrid/offgrid_session_ui.h"

class AppContext;
class BusyButton;
class FormField;
class KitText;
class OffgridDialogBody;
class QPushButton;

namespace offgrid_ui {
// Plain http to a host that is not a loopback address: the password would cross the network in
// the clear.
bool isPlainHttpToRemote(const QString &url);
} // namespace offgrid_ui

class ServerLoginScreen : public QWidget
{
    Q_OBJECT
public:
    ServerLoginScreen(AppContext &app, OffgridServerInfo info, QString inviteCode, OnOffgridSession onSession = {},
                      QWidget *parent = nullptr);

    FormField *usernameField() const { return m_username; }
    FormField *passwordField() const { return m_password; }
    BusyButton *submitButton() const { return m_submit; }
    QPushButton *registerButton() const { return m_toRegister; }
    KitText *plainHttpWarning() const { return m_plainHttp; }
    QString errorText() const;
    bool isBusy() const { return m_busy; }
    const QString &inviteCode() const { return m_inviteCode; }
    OffgridDialogBody *body() const { return m_body; }

    // The message of a refused sign-in.
    static QString messageForCode(const QString &code, const QString &message);

private:
    void submit();
    QCoro::Task<> run(QString username, QString password);
    void openRegister();
    void setError(const QString &error);
    void setBusy(bool busy);

    AppContext &m_app;
    OffgridServerInfo m_info;
    QString m_inviteCode;
    OnOffgridSession m_onSession;
    FormField *m_username;
    FormField *m_password;
    KitText *m_plainHttp;
    BusyButton *m_submit;
    KitText *m_error;
    QPushButton *m_toRegister;
    OffgridDialogBody *m_body;
    bool m_busy = false;
};

class ServerRegisterScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinUsername = 3;
    static constexpr int kMaxUsername = 32;
    static constexpr int kMinPassword = 8;
    static constexpr int kMaxPassword = 256;

    ServerRegisterScreen(AppContext &app, OffgridServerInfo info, QString inviteCode, OnOffgridSession onSession = {},
                         QWidget *parent = nullptr);

    FormField *usernameField() const { return m_username; }
    FormField *passwordField() const { return m_password; }
    FormField *confirmField() const { return m_confirm; }
    FormField *inviteField() const { return m_invite; }
    FormField *claimField() const { return m_claim; }
    QPushButton *claimToggle() const { return m_claimToggle; }
    BusyButton *submitButton() const { return m_submit; }
    QPushButton *loginButton() const { return m_toLogin; }
    KitText *plainHttpWarning() const { return m_plainHttp; }
    bool showsClaim() const { return m_showClaim; }
    QString errorText() const;
    bool isBusy() const { return m_busy; }
    OffgridDialogBody *body() const { return m_body; }

    // The local checks in order; the failing field's key and message key, or none.
    struct Failure
    {
        QString field;
        QString messageKey;
    };
    static std::optional<Failure> check(const OffgridServerInfo &info, const QString &username,
                                        const QString &password, const QString &confirmation,
                                        const QString &inviteCode, const QString &claimToken);
    static QString messageForCode(const QString &code, const QString &message);

private:
    void submit();
    QCoro::Task<> run(QString username, QString password, QString invite, QString claim);
    void openLogin();
    void setError(const QString &error);
    void setBusy(bool busy);
    void setShowClaim(bool show);
    void clearFieldErrors();
    // The local check of one field ("username", "password", "confirm", "invite_code"), as check().
    std::optional<QString> fieldProblem(const QString &key) const;
    FormField *fieldFor(const QString &key) const;

    AppContext &m_app;
    OffgridServerInfo m_info;
    OnOffgridSession m_onSession;
    FormField *m_username;
    FormField *m_password;
    FormField *m_confirm;
    FormField *m_invite;
    QPushButton *m_claimToggle;
    FormField *m_claim;
    KitText *m_claimHint;
    KitText *m_plainHttp;
    BusyButton *m_submit;
    KitText *m_error;
    QPushButton *m_toLogin;
    OffgridDialogBody *m_body;
    bool m_busy = false;
    bool m_showClaim = false;
};
