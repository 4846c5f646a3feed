#pragma once
// A signed-in session against the scripted peer, with manual timers and a set clock, for the chat
// view's widget tests: channel "c1" answers its permissions and a first page the test chooses.
#include <QtTest>

#include "await.h"
#include "clocked_peer_session.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/cache/cache_manager.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/messaging/read_state_service.h"

namespace chattest {

using testsupport::isoAt;
using testsupport::kBaseMs;
using testsupport::messagePage;

inline Json message(const QString &id, const QString &author, qint64 ms, const QString &content = QString())
{
    return Json{{"id", id},
                {"channel_id", "c1"},
                {"author_id", author},
                {"content", content.isEmpty() ? QStringLiteral("text of ") + id : content},
                {"created_at", isoAt(ms)},
                {"profiles", Json{{"display_name", "Name " + author.toStdString()}}}};
}

// `count` messages "m<first>".. a minute apart, by two authors in turn.
inline QList<Json> history(int first, int count)
{
    QList<Json> list;
    for (int i = first; i < first + count; ++i)
        list.append(message(QStringLiteral("m%1").arg(i), i % 2 ? QStringLiteral("u3") : QStringLiteral("u2"),
                            kBaseMs + qint64(i) * 60000,
                            QStringLiteral("message number %1 ").arg(i).repeated(1 + i % 4)));
    return list;
}

struct Fixture : testsupport::ClockedPeerSession
{
    Fixture() { now = kBaseMs + 24 * 3600 * 1000; }

    // Permission bits of c1 and its first page.
    void setUp(int permissions = 3, const QList<Json> &firstPage = {}, bool hasMore = false)
    {
        QVERIFY(startSignedIn());
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        peer->route("GET", "/channels/c1/my-permissions",
                    testpeer::Reply::json(200, json::dump(Json{{"permissions", permissions}})));
        peer->route("GET", "/channels/c1/messages", testpeer::Reply::json(200, messagePage(firstPage, hasMore)));
        peer->route("POST", "/channels/c1/messages", testpeer::Reply::json(200, "{}"));
        for (const char *id : {"u2", "u3"})
            fx->session().caches().users.put(
                QString::fromLatin1(id),
                User::fromJson(Json{{"id", id}, {"username", id}, {"display_name", std::string("Name ") + id}}));
    }
    // The channel's unread count as the server's unread list gives it.
    void setUnread(int count, const QString &channelId = QStringLiteral("c1"))
    {
        auto &reads = fx->session().readState();
        reads.applyUnreadReply(
            ReadStateService::keyOf(peer->baseUrl()),
            Json{{"channels", Json::array({Json{{"channel_id", channelId}, {"unread_count", count}}})}});
    }
    void tearDown() { stopSignedIn(); }
};

} // namespace chattest
