#pragma once
// "Connection lost" across the top of the home window: shown once the account's socket (the
// central service's, or in offgrid mode the open server's) has been down for kGrace, gone the
// moment it is back. A server switch or a quick reconnect never shows it.
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

#include "core/base/reactive.h"

class SessionContext;
class TimerHandle;
class WsClient;

class ConnectionBand : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGrace{4000};

    explicit ConnectionBand(SessionContext &session, QWidget *parent = nullptr);
    ~ConnectionBand() override;

    // The band shows: the socket has been down for longer than kGrace.
    bool isLost() const { return m_lost; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void evaluate();
    void setLost(bool lost);
    WsClient *watched() const;

    QPointer<SessionContext> m_session;
    reactive::Subscription m_coreSub;
    reactive::Subscription m_communitySub;
    reactive::Subscription m_epochSub;
    std::shared_ptr<TimerHandle> m_grace;
    bool m_lost = false;
};
