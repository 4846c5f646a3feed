#pragma once
// A signed-in session against the scripted peer, with manual timers and a set clock, for the chat
// view's widget tests: channel "c1" answers its permissions and a first page the test chooses.
#include <QtTest>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/cache/cache_manager.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/messaging/read_state_service.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace chattest {

inline const qint64 kBaseMs =
    QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs).toMSecsSinceEpoch();

inline QString at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

inline Json message(const QString &id, const QString &author, qint64 ms, const QString &content = QString())
{
    return Json{{"id", id},
                {"channel_id", "c1"},
                {"author_id", author},
                {"content", content.isEmpty() ? QStringLiteral("text of ") + id : content},
                {"created_at", at(ms)},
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

inline QByteArray page(const QList<Json> &messages, bool hasMore)
{
    Json list = Json::array();
    for (const Json &m : messages)
        list.push_back(m);
    return json::dump(Json{{"messages", list}, {"has_more", hasMore}});
}

struct Fixture
{
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    qint64 now = kBaseMs + 24 * 3600 * 1000;

    testsupport::ManualTimers &timers() { return *fx->timers; }

    // Permission bits of c1 and its first page.
    void setUp(int permissions = 3, const QList<Json> &firstPage = {}, bool hasMore = false)
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        fx->app().setClock([this] { return now; });
        AppModeController::resetForTesting();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}});
        testsupport::await(ApiConfig::initApiClients());
        testsupport::await(
            fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(peer->baseUrl()));
        peer->route("GET", "/channels/c1/my-permissions",
                    testpeer::Reply::json(200, json::dump(Json{{"permissions", permissions}})));
        peer->route("GET", "/channels/c1/messages", testpeer::Reply::json(200, page(firstPage, hasMore)));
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
            reads.serverKey(),
            Json{{"channels", Json::array({Json{{"channel_id", channelId}, {"unread_count", count}}})}});
    }
    void tearDown()
    {
        fx.reset();
        peer.reset();
        EnvFile::unload();
        AppModeController::resetForTesting();
    }
};

} // namespace chattest
