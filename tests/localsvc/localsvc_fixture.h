#pragma once
// The local service in-process on free loopback ports, a fresh program session around it, and
// helpers that speak to it: through the program's ApiClient and TokenManager, or as plain HTTP
// where a test needs to control every byte.
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/base/clock.h"
#include "service.h"
#include <optional>

#include "session_fixture.h"
#include "test_context.h"

namespace svctest {

// Both the service and the program read this clock: the system time plus a shift a test sets.
// Frozen (`frozenAtMs` set), it stands at that time plus the shift, so a limit can be met to the
// millisecond.
struct ShiftedClock
{
    std::shared_ptr<qint64> shiftMs = std::make_shared<qint64>(0);
    std::shared_ptr<std::optional<qint64>> frozenAtMs = std::make_shared<std::optional<qint64>>();
    std::function<qint64()> fn() const
    {
        return [s = shiftMs, f = frozenAtMs] { return f->value_or(QDateTime::currentMSecsSinceEpoch()) + *s; };
    }
    // Stops the clock on a whole second.
    void freeze() { *frozenAtMs = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000; }
};

struct Raw
{
    int status = 0;
    Json body;
};

// One request through a fresh HTTP client of the program, without any session.
inline Raw request(const QByteArray &verb, const QString &url, const std::optional<Json> &body = std::nullopt,
                   const QString &bearer = QString())
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "application/json");
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = testsupport::await(
        http::send(client.get(), req, verb, body ? json::dump(*body) : QByteArray(), std::chrono::seconds(10)));
    Raw out;
    out.status = r.status;
    out.body = json::parse(r.body).value_or(Json());
    return out;
}

// Bytes written as they are on a new connection; the status of the answer (0 when none came).
// The service runs on this thread, so the wait spins the event loop.
inline int rawStatus(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(5000);
    while (!answer.contains("\r\n") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QList<QByteArray> first = answer.left(answer.indexOf("\r\n")).split(' ');
    return first.value(1).toInt();
}

// An ApiException's status and code, or {0, ""} when the call succeeded.
template <typename T> std::pair<qint64, QString> refusalOf(QCoro::Task<T> task)
{
    try {
        testsupport::await(std::move(task));
    } catch (const ApiException &e) {
        return {e.status, e.code.value_or(QString())};
    }
    return {0, QString()};
}

// Spins the event loop until `done` holds or the time is up; whether it holds. Deferred deletions
// run as in the program's own loop (and QTest::qWait): processEvents alone never runs them, so a
// view the program let go with deleteLater would live on, hidden, and still act.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// A core socket of the service signed in with `token`, outside the program's session, that keeps
// every frame it hears (a second account listening while the program holds the first).
class RawCoreSocket
{
public:
    RawCoreSocket(quint16 port, const QString &token)
    {
        QObject::connect(&m_ws, &QWebSocket::connected, [this, token] {
            m_ws.sendTextMessage(QString::fromStdString(Json{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
        });
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { frames.append(Json::parse(text.toStdString())); });
        m_ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    }
    // Frames of this type heard so far.
    QList<Json> ofType(const char *type) const
    {
        QList<Json> out;
        for (const Json &f : frames)
            if (f.value("type", std::string()) == type)
                out.append(f);
        return out;
    }
    bool ready()
    {
        return spinUntil([this] { return !ofType("ready").isEmpty(); });
    }
    void send(const Json &frame) { m_ws.sendTextMessage(QString::fromStdString(frame.dump())); }

    QList<Json> frames;

private:
    QWebSocket m_ws;
};

// A community socket of one account that keeps every frame and how it ended.
class CommunitySocket
{
public:
    CommunitySocket(const QString &apiUrl, const QString &token)
    {
        QObject::connect(&m_ws, &QWebSocket::connected, [this, token] {
            m_ws.sendTextMessage(QString::fromStdString(Json{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
        });
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { frames.append(Json::parse(text.toStdString())); });
        QObject::connect(&m_ws, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = int(m_ws.closeCode());
        });
        QUrl url(apiUrl + QStringLiteral("/ws"));
        url.setScheme(QStringLiteral("ws"));
        m_ws.open(url);
    }
    bool ready()
    {
        return spinUntil([this] { return !ofType("ready").isEmpty(); });
    }
    QList<Json> ofType(const char *type) const
    {
        QList<Json> out;
        for (const Json &f : frames)
            if (f.value("type", std::string()) == type)
                out.append(f);
        return out;
    }
    // Whether a frame of `type` about `channel` came.
    bool heard(const char *type, const QString &channel) const
    {
        for (const Json &f : ofType(type)) {
            const Json &holder = f.contains("message") ? f["message"] : f;
            if (json::text(holder.value("channel_id", Json())).value_or(QString()) == channel)
                return true;
        }
        return false;
    }
    void send(const Json &frame) { m_ws.sendTextMessage(QString::fromStdString(frame.dump())); }

    QList<Json> frames;
    bool closed = false;
    int closeCode = 0;

private:
    QWebSocket m_ws;
};

struct Account
{
    QString email;
    QString username;
    QString password;
    QString access;
    QString refresh;
};

class ServiceFixture
{
public:
    explicit ServiceFixture(localsvc::Options options = {})
    {
        options.memory = options.dataDir.isEmpty();
        options.clock = clock.fn();
        options.quiet = true;
        testsupport::app().setClock(clock.fn());
        service = std::make_unique<localsvc::LocalService>(options);
        QString error;
        started = service->start(&error);
        if (!started)
            qWarning() << "local service did not start:" << error;
        core = std::make_shared<ApiClient>(testsupport::app().tokens(), service->baseUrl(), std::nullopt, nullptr, &testsupport::app().clock());
        testsupport::app().tokens().init(service->baseUrl());
    }
    ~ServiceFixture() { testsupport::app().setClock({}); }

    QString base() const { return service->baseUrl(); }

    // Registers, confirms through the outbox link and signs in; the account's tokens.
    Account signUp(const QString &name)
    {
        Account a{name + QStringLiteral("@example.test"), name, QStringLiteral("correct horse ") + name, {}, {}};
        const Raw reg = request(
            "POST", base() + QStringLiteral("/auth/register"),
            Json{{"email", a.email}, {"username", a.username}, {"password", a.password}, {"terms_accepted", true}});
        if (reg.status != 201)
            qWarning() << "register answered" << reg.status;
        const Raw verify = request("GET", service->outbox().last());
        if (verify.status != 200)
            qWarning() << "verification answered" << verify.status;
        const Raw login =
            request("POST", base() + QStringLiteral("/auth/login"), Json{{"email", a.email}, {"password", a.password}});
        a.access = json::text(login.body.value("access_token", Json())).value_or(QString());
        a.refresh = json::text(login.body.value("refresh_token", Json())).value_or(QString());
        return a;
    }
    // The account's user id.
    QString userId(const Account &a)
    {
        return json::text(request("GET", base() + QStringLiteral("/profiles/me"), std::nullopt, a.access).body["id"])
            .value_or(QString());
    }
    // Makes `a` the program's session.
    void useSession(const Account &a) { testsupport::await(testsupport::app().tokens().setTokens(a.access, a.refresh)); }

    ShiftedClock clock;
    testsupport::SessionFixture session;
    std::unique_ptr<localsvc::LocalService> service;
    std::shared_ptr<ApiClient> core;
    bool started = false;
};

} // namespace svctest
