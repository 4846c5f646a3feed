#pragma once
// Keeps guests and accounts with an unconfirmed address from buying Sparks: the check every
// purchase action awaits before it spends, and the notice the Sparks screens put above their
// purchase controls while the session is a guest.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppContext;
class KitText;
class QPushButton;

namespace guest {

// True when the user may buy Sparks now. A guest is offered the upgrade dialog over `anchor` and
// may buy only when the session is a full account once it closed. An account whose address still
// waits for confirmation brings the confirmation banner back (even when it was dismissed), gets a
// toast over `anchor` when a messenger is installed there, and may not buy.
QCoro::Task<bool> ensureCanBuy(AppContext &app, QWidget *anchor);

} // namespace guest

// A card for the Sparks screens while the session is a guest: a lock, the reason and a button
// that opens the upgrade dialog. Takes no space while the session is not a guest. The first time
// an instance shows itself to a guest it sends "guest_buy_prompt_shown" (once per instance).
class GuestBuyNotice : public QWidget
{
    Q_OBJECT
public:
    explicit GuestBuyNotice(AppContext &app, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *upgradeButton() const { return m_upgrade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow(bool guest);
    void announce();
    void retranslate();

    QPointer<AppContext> m_app;
    KitText *m_text;
    QWidget *m_icon;
    QPushButton *m_upgrade;
    bool m_guest = false;
    bool m_announced = false;
};
