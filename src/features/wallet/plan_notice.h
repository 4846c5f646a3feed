#pragma once
// The banner above a server's chat while its plan is in grace (how many days are left) or for a
// week after it went back to the free tier. It offers to add Sparks (the server Sparks dialog) and
// can be dismissed; dismissals stay on the device. A "moved" notice counts as seen after 4 s on
// screen. The wallet comes from the session's PlanWallets (held 600 s); nothing in offgrid mode.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/server.h"
#include "core/wallet/wallet_rules.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SessionContext;
class TimerHandle;

class ServerPlanNotice : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowWidth = 520;
    static constexpr std::chrono::milliseconds kSeenAfter{4000};
    // Opens the server Sparks dialog and completes when it closed; empty: the real dialog.
    using OpenWallet = std::function<QCoro::Task<>(QWidget *anchor, Server server)>;

    ServerPlanNotice(SessionContext &session, Server server, OpenWallet openWallet = {}, QWidget *parent = nullptr);
    ~ServerPlanNotice() override;

    void setServer(const Server &server);
    QCoro::Task<> refresh(bool fresh = false);
    void dismiss();
    QCoro::Task<> addSparks();

    const std::optional<wallet::PlanNotice> &notice() const { return m_notice; }
    // The newest refresh has decided what shows.
    bool settled() const { return m_settledRun == m_refreshes; }
    bool oneRow() const { return m_oneRow; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *dismissButton() const { return m_close; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QStringList dismissed() const;
    void remember(const QString &serverId, const wallet::PlanNotice &notice);
    void present(std::optional<wallet::PlanNotice> notice);
    void cancelTimer();
    void arrange();
    void track(const QString &action);

    SessionContext &m_session;
    Server m_server;
    OpenWallet m_openWallet;
    std::optional<wallet::PlanNotice> m_notice;
    std::shared_ptr<TimerHandle> m_timer;
    bool m_oneRow = true;
    int m_refreshes = 0;
    int m_settledRun = 0;

    QWidget *m_card;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_add;
    QPushButton *m_close;
    QVBoxLayout *m_column;
    QHBoxLayout *m_row;
};
