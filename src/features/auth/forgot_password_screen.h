#pragma once
// The password-reset page: asks for the account's address and has the central service mail a
// reset link; the reset itself happens through that link, outside the app.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppContext;
class FormField;
class GamifiedPrimaryButton;
class KitText;
class QPushButton;

class ForgotPasswordScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(AppContext &app, QWidget *parent = nullptr);

    FormField *emailField() const { return m_email; }
    GamifiedPrimaryButton *sendButton() const { return m_send; }
    QPushButton *backButton() const { return m_back; }
    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    const std::optional<QString> &error() const { return m_error; }
    QString sentText() const;

Q_SIGNALS:
    // The page asked to be closed (the back button when no navigator holds it).
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> sendResetLink();
    void retranslate();
    void refresh();

    QPointer<AppContext> m_app;
    FormField *m_email;
    GamifiedPrimaryButton *m_send;
    QPushButton *m_back;
    KitText *m_title;
    KitText *m_subtitle;
    KitText *m_sentText;
    KitText *m_errorText;
    QWidget *m_entry;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;
};
