#pragma once
// Guest accounts and Google sign-in on screen: the Google button row, the terms dialog that comes
// before a first Google sign-in, the guest upgrade dialog (e-mail, user name and password, or
// Google) and its "account exists" confirmation; installGuestFeature() puts the guest button, the
// Google row and the upgrade dialog into the sign-in and home screens.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/auth/sso_controller.h"

class AppContext;
class FormField;
class GamifiedPrimaryButton;
class KitText;
class QLabel;
class QPushButton;

// The row of provider buttons: one outlined "Google" button that runs the controller's flow.
class SsoButtons : public QWidget
{
    Q_OBJECT
public:
    explicit SsoButtons(SsoController *controller, QWidget *parent = nullptr);
    QPushButton *googleButton() const { return m_google; }
    void setDisabled(bool disabled);

private:
    QPointer<SsoController> m_controller;
    QPushButton *m_google;
};

// A small modal dialog of the kit: a title, a body, and two actions (cancel answers false).
class ChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    ChoiceDialog(QString title, QWidget *body, QString cancelText, QString confirmText, int width,
                 QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

// The terms dialog before a first single sign-on: the consent text with both legal links.
ChoiceDialog *makeSsoTermsDialog(QWidget *parent);
// Asks over `anchor`; true when the user accepted.
QCoro::Task<bool> confirmSsoTerms(QWidget *anchor);

// "Account already exists": `text` names the existing account (the service's masked address,
// shown as plain text).
ChoiceDialog *makeAccountExistsDialog(const QString &text, QWidget *parent);
// The text of the confirmation for a provider ("google", "apple") and a masked address.
QString accountExistsText(const QString &provider, const QString &maskedEmail);

class UpgradeAccountDialog : public QDialog
{
    Q_OBJECT
public:
    // Signing in to an existing account instead switches the session through
    // shellHooks(app).sessionSwitcher (empty: guest::switchCoreSession).
    UpgradeAccountDialog(AppContext &app, std::optional<QString> reason, QWidget *parent = nullptr);
    ~UpgradeAccountDialog() override;

    // True: upgraded; false: cancelled or switched to an existing account; none: dismissed.
    const std::optional<bool> &outcome() const { return m_outcome; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The notice shown as the dialog closed ("check_email"), if any.
    const QString &closingNotice() const { return m_notice; }

    FormField *emailField() const { return m_email; }
    FormField *usernameField() const { return m_username; }
    FormField *passwordField() const { return m_password; }
    GamifiedPrimaryButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    SsoButtons *ssoButtons() const { return m_ssoButtons; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // The "account exists" confirmation while it is open.
    ChoiceDialog *accountExistsDialog() const { return m_exists; }

Q_SIGNALS:
    void finishedWith(std::optional<bool> outcome);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    static QCoro::Task<> finishUpgradeFor(QPointer<UpgradeAccountDialog> dialog, QPointer<AppContext> app,
                                          std::optional<TokenPair> tokens);
    static QCoro::Task<> accountExistsFor(QPointer<UpgradeAccountDialog> dialog, SsoAccountExists info);
    QCoro::Task<> submit();
    QCoro::Task<> finishUpgrade(bool emailVerificationRequired, std::optional<TokenPair> tokens);
    QCoro::Task<> onSsoAccountExists(SsoAccountExists info);
    void handleRefusal(const class ApiException &e);
    bool validateForm();
    std::optional<QString> serverError(const QString &key) const;
    void clearServerError(const QString &key);
    void clearServerErrors();
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void finishWith(std::optional<bool> outcome);
    void retranslate();

    QPointer<AppContext> m_app; // lives longer than the dialog; a pointer so that finishing work checks it
    std::optional<QString> m_reason;
    SsoController *m_sso = nullptr;
    KitText *m_description;
    SsoButtons *m_ssoButtons;
    KitText *m_or;
    FormField *m_email;
    FormField *m_username;
    FormField *m_password;
    QLabel *m_errorLabel;
    QPushButton *m_cancel;
    GamifiedPrimaryButton *m_submit;
    QPointer<ChoiceDialog> m_exists;
    QHash<QString, QString> m_serverErrors; // "email", "username", "password"
    std::optional<QString> m_error;
    std::optional<bool> m_outcome;
    QString m_notice;
    bool m_busy = false;
    bool m_finished = false;
};

// Opens the upgrade dialog over `anchor` (reason replaces its description) and completes when it
// closes: true when upgraded, false when cancelled or switched to another account, none when
// dismissed.
QCoro::Task<std::optional<bool>> showUpgradeAccountDialog(AppContext &app, QWidget *anchor,
                                                          std::optional<QString> reason = {});

// The guest button, the Google row of the sign-in screen and the home screen's upgrade button.
void installGuestFeature(AppContext &app);
