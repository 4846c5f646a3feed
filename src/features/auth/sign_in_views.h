#pragma once
// Small views of the sign-in screens: the consent line with its two links, the terms box of the
// sign-up form, the dashed guest button, the guest rate-limit notice and the control that sends a
// new confirmation mail after a sign-in was refused for an unconfirmed address.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kit/controls/buttons/glyph.h"

class AppContext;
class KitText;
class QPushButton;
class TimerHandle;

namespace auth {
// The web address of one of the service's legal pages ("/terms", "/privacy"): the site named by
// "LEGAL_SITE_URL" in the environment file, else the service's public site.
QString legalPageUrl(const QString &path);
// Opens a legal page in the external browser (a failure is logged).
void openLegalPage(const QString &path);
} // namespace auth

// tr(prefixKey), a link to the terms, tr("and"), a link to the privacy page; 12 px, wrapping.
class TermsLine : public QLabel
{
    Q_OBJECT
public:
    TermsLine(QString prefixKey, Qt::Alignment alignment, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QCoro::Task<> openLink(QString url);
    QString m_prefixKey;
};

// The 22 px box of the sign-up form's terms row with the lead-in text; the links beside it stay
// usable while the box is disabled.
class TermsCheck : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kBox = 22;
    explicit TermsCheck(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A 46 px button with a dashed outline; half transparent and inert while disabled.
class DashedBorderButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    static constexpr qreal kRadius = 12;
    DashedBorderButton(Glyph icon, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
};

// The guest rate limit: the wait in minutes and, when given, a create-account action.
class GuestRateLimitNotice : public QWidget
{
    Q_OBJECT
public:
    GuestRateLimitNotice(std::chrono::seconds wait, std::function<void()> onCreateAccount, QWidget *parent = nullptr);
    QString text() const;
    QPushButton *createAccountButton() const { return m_createAccount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    std::chrono::seconds m_wait;
    KitText *m_text;
    QPushButton *m_createAccount = nullptr;
};

// Sends a new confirmation mail to `email`: an outlined button, then the "sent" text; a failure
// shows under a usable button. When the service asks to wait, the notice counts the seconds down
// (on the context's clock and timers) and the button comes back when they have run out.
class ResendConfirmation : public QWidget
{
    Q_OBJECT
public:
    ResendConfirmation(AppContext &app, QString email, QString source, QWidget *parent = nullptr);
    ~ResendConfirmation() override;
    const QString &email() const { return m_email; }
    QPushButton *button() const { return m_button; }
    bool isSent() const { return m_sent; }
    bool isFailed() const { return m_failed; }
    // The text under the button after a failure (a wait the service asked for, with its seconds).
    QString noticeText() const;
    // Whole seconds left of the wait the service asked for (0 when none).
    int secondsLeft() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> send();
    void refresh();
    void retranslate();
    // Shows the seconds left and plans the next change, or ends the wait.
    void tick();
    void stopTicking();

    QPointer<AppContext> m_app;
    QString m_email;
    QString m_source;
    QPushButton *m_button;
    KitText *m_sentText;
    KitText *m_failedText;
    bool m_sending = false;
    bool m_sent = false;
    bool m_failed = false;
    // Set when the service refused a mail this soon: how long it asked to wait.
    std::optional<std::chrono::seconds> m_wait;
    // When that wait ends, in milliseconds since the epoch on the context's clock.
    std::optional<qint64> m_waitUntil;
    std::shared_ptr<TimerHandle> m_ticker;
};
