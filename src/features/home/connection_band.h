#pragma once
// "Connection lost" across the top of the home window: shown once the account's socket (the
// central service's, or in offgrid mode the open server's) has been down for kGrace, or at once
// when a request to the central service or the open server could not reach it; gone the moment
// the socket is back, or that server answers again with the socket up. A server switch or a
// quick reconnect never shows it.
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

#include "core/base/reactive.h"

struct RequestReach;
class SessionContext;
class TimerHandle;
class WsClient;

class ConnectionBand : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGrace{1500};

    explicit ConnectionBand(SessionContext &session, QWidget *parent = nullptr);
    ~ConnectionBand() override;

    // The band shows: the socket has been down for longer than kGrace, or a request failed.
    bool isLost() const { return m_lost; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void evaluate();
    void setLost(bool lost);
    void heard(const RequestReach &reach);
    WsClient *watched() const;
    // Whether requests to `baseUrl` count: the central service's, and the open server's.
    bool watches(const QString &baseUrl) const;

    QPointer<SessionContext> m_session;
    reactive::Subscription m_coreSub;
    reactive::Subscription m_communitySub;
    reactive::Subscription m_epochSub;
    reactive::Subscription m_reachSub;
    std::shared_ptr<TimerHandle> m_grace;
    bool m_lost = false;
    QString m_unreached; // the server a request could not reach, until it answers again
};
