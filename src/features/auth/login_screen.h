#pragma once
// The sign-in screen: password sign-in and, in its sign-up mode, registration; the guest button,
// the single sign-on row, the password-reset link, the resend control after a refusal for an
// unconfirmed address and the switch to a self-hosted server. One "blocked" state (a request of
// this screen runs, or the central service is unreachable) disables every control that talks to
// the central service. The screen never navigates after a sign-in: the stored tokens make the
// gate show the home screen.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/auth/sign_in_rules.h"

class AppContext;
class AppModeToggle;
class QBoxLayout;
class QSpacerItem;
class CoreUnreachableBanner;
class DashedBorderButton;
class FormField;
class GamifiedPrimaryButton;
class GuestRateLimitNotice;
class KitText;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ResendConfirmation;
class TermsCheck;
class TermsLine;

class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    // What other features put on the screen comes from shellHooks(app) (guestStarter,
    // ssoRowFactory, offgridPanelFactory); until a hook is installed its place stays empty. The SSO
    // row reports its flow through setBusyFromFlow / setMessageFromFlow.
    explicit LoginScreen(AppContext &app, QWidget *parent = nullptr);
    ~LoginScreen() override;

    // A sign-in flow of another feature (single sign-on) runs / ends, or has a status line.
    void setBusyFromFlow(bool busy);
    void setMessageFromFlow(const std::optional<QString> &message);

    // State, for the places that look at the screen.
    bool isSignUpMode() const { return m_signUpMode; }
    bool isBusy() const { return m_busy; }
    bool isBlocked() const;
    bool isOffgridPanelShown() const { return m_offgridPanelShown; }
    bool isTermsRequiredShown() const { return m_showTermsRequired; }
    const std::optional<QString> &message() const { return m_message; }
    bool messageIsNotice() const { return m_messageIsNotice; }
    const std::optional<QString> &formError() const { return m_formError; }
    QString subtitleText() const;
    // The logo section stands beside the card (a wide window) rather than above it.
    bool isSideBySide() const;

    FormField *usernameField() const { return m_username; }
    FormField *emailField() const { return m_email; }
    FormField *passwordField() const { return m_password; }
    GamifiedPrimaryButton *primaryButton() const { return m_primary; }
    QPushButton *forgotPasswordButton() const { return m_forgot; }
    QPushButton *modeButton() const { return m_modeButton; }
    TermsCheck *termsCheck() const { return m_termsCheck; }
    DashedBorderButton *guestButton() const { return m_guestButton; }
    CoreUnreachableBanner *unreachableBanner() const { return m_unreachable; }
    GuestRateLimitNotice *rateLimitNotice() const { return m_rateLimitNotice; }
    ResendConfirmation *resendControl() const { return m_resend; }
    QWidget *ssoRow() const { return m_ssoRow; }
    QLabel *messageLabel() const { return m_messageLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_app;
    class Card;

    void build();
    void retranslate();
    // Logo section above or beside the card, by the window's width.
    void applyArrangement();
    // Keeps the scrolled column at least as high as its content at the current width.
    void fitColumn();
    // Applies the state to every control.
    void rebuild();
    void setSignUpMode(bool on, const char *from = nullptr);
    void submit();
    QCoro::Task<> signInWithPassword();
    QCoro::Task<> registerAccount();
    QCoro::Task<> continueAsGuest();
    QCoro::Task<> selectOffgrid(bool selected);
    QCoro::Task<> probeSavedServers();
    void clearServerError(auth::SignUpField field);
    std::optional<QString> serverError(auth::SignUpField field) const;
    void revealMessage(const QString &text);
    QString coreUnreachableText() const;
    bool coreUnreachable() const;

    // State.
    bool m_busy = false;
    std::optional<QString> m_message;
    // The message is news, not a failure (the confirmation mail after registering).
    bool m_messageIsNotice = false;
    bool m_emailNotVerified = false;
    std::optional<std::chrono::seconds> m_guestWait;
    std::optional<QString> m_formError;
    QHash<int, QString> m_serverFieldErrors; // by auth::SignUpField
    bool m_signUpMode = false;
    bool m_offgridPanelShown = false;
    std::optional<bool> m_savedServer;
    bool m_avatarPending = false;
    bool m_termsAccepted = false;
    bool m_showTermsRequired = false;
    bool m_autovalidate = false;
    std::optional<QString> m_lastRevealed;

    // Controls.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QSpacerItem *m_headerGap = nullptr;
    bool m_arranged = false;
    KitText *m_productName = nullptr;
    KitText *m_subtitle = nullptr;
    Card *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    CoreUnreachableBanner *m_unreachable = nullptr;
    AppModeToggle *m_modeToggle = nullptr;
    QWidget *m_offgridPanel = nullptr;
    QWidget *m_centralBody = nullptr;
    FormField *m_username = nullptr;
    FormField *m_email = nullptr;
    FormField *m_password = nullptr;
    QWidget *m_forgotRow = nullptr;
    QPushButton *m_forgot = nullptr;
    QWidget *m_termsRow = nullptr;
    TermsCheck *m_termsCheck = nullptr;
    TermsLine *m_termsLinks = nullptr;
    KitText *m_mustAccept = nullptr;
    GamifiedPrimaryButton *m_primary = nullptr;
    QWidget *m_divider = nullptr;
    KitText *m_dividerText = nullptr;
    QWidget *m_ssoRow = nullptr;
    QWidget *m_guestBlock = nullptr;
    DashedBorderButton *m_guestButton = nullptr;
    QPushButton *m_modeButton = nullptr;
    QWidget *m_messages = nullptr;
    QVBoxLayout *m_messagesLayout = nullptr;
    QLabel *m_formErrorLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    GuestRateLimitNotice *m_rateLimitNotice = nullptr;
    std::optional<std::chrono::seconds> m_noticeWait;
    bool m_noticeHasAction = false;
    ResendConfirmation *m_resend = nullptr;
};
