#pragma once
// The banner across the top of the app while the signed-in account's address waits for
// confirmation: the address, a resend button with its one-minute countdown, the webmail inbox
// when the address belongs to one of the large services, and a close button; and the host that
// puts it above the app's content.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class AppContext;
class EmailVerification;
class KitText;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class TimerHandle;

class VerifyEmailBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowWidth = 600; // px: from this width on, one row

    // Shows `app`'s e-mail confirmation state, tracks on its analytics and ticks on its timers.
    explicit VerifyEmailBanner(AppContext &app, QWidget *parent = nullptr);
    ~VerifyEmailBanner() override;

    bool isOneRow() const { return m_oneRow; }
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *inboxButton() const { return m_inbox; }
    QPushButton *closeButton() const { return m_close; }
    QString detailText() const;
    bool isTicking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> resend();
    void onCooldown();
    void tick();
    void refresh();
    void arrange(bool oneRow);

    AppContext &m_app;
    EmailVerification &m_verification;
    KitText *m_title;
    KitText *m_detail;
    QWidget *m_icon;
    QPushButton *m_inbox;
    QPushButton *m_resend;
    QPushButton *m_close;
    QWidget *m_actions;
    QHBoxLayout *m_actionsRow;
    QBoxLayout *m_topRow;
    std::shared_ptr<TimerHandle> m_ticker;
    bool m_oneRow = true;
    bool m_sent = false;
    bool m_failed = false;
};

// A column: the verify-e-mail banner on top, the app's content below it.
class VerifyEmailBannerHost : public QWidget
{
    Q_OBJECT
public:
    VerifyEmailBannerHost(AppContext &app, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    VerifyEmailBanner *banner() const { return m_banner; }

private:
    VerifyEmailBanner *m_banner;
    QWidget *m_child;
};
