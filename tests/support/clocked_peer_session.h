#pragma once
// A session signed in as "me" against the scripted peer as the core server, on manual timers and a
// clock the test moves, for tests of the channel and conversation states and their views; and the
// pages of messages such a server answers with.
#include <QDateTime>
#include <QList>

#include <memory>

#include "await.h"
#include "core/base/json.h"
#include "manual_timers.h"
#include "peer_session.h"

namespace testsupport {

// Where these tests' clocks start: 1 March 2026, 12:00 UTC.
inline const qint64 kBaseMs =
    QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs).toMSecsSinceEpoch();

// `ms` written as the server writes its times.
inline QString isoAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A page of `messages` (oldest first) as the server answers one.
inline QByteArray messagePage(const QList<Json> &messages, bool hasMore)
{
    Json list = Json::array();
    for (const Json &m : messages)
        list.push_back(m);
    return json::dump(Json{{"messages", list}, {"has_more", hasMore}});
}

// Mixed into a test class (or a fixture); `now` is the program's clock:
//
//     class TestX : public QObject, private testsupport::ClockedPeerSession
//     {
//         void init() { now = kBaseMs; QVERIFY(startSignedIn()); ... }
//         void cleanup() { stopSignedIn(); }
//     };
struct ClockedPeerSession : PeerSession
{
    using PeerSession::fx;
    using PeerSession::peer;
    qint64 now = kBaseMs;

    ManualTimers &timers() { return *fx->timers; }

    // A fresh context on manual timers reading `now`, a fresh app mode, and a listening peer as the
    // core server with the API clients made for it and "me" signed in. False when the peer cannot
    // listen.
    [[nodiscard]] bool startSignedIn()
    {
        if (!startPeerSession(SessionFixtureOptions{.manualTimers = true}, [this] { return now; }))
            return false;
        await(fx->tokens().setTokens(jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        return true;
    }
    void stopSignedIn() { stopPeerSession(); }
};

} // namespace testsupport
