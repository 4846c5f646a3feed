#pragma once
// The shared start of the benchmarks that run the program's windows against the local service in
// the same process: an offscreen application, the service in memory with the central service's
// address pointed at it, plain requests to it, one confirmed account signed in, and the small
// helpers every such benchmark times with.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/theme/appearance_host.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/api/token_manager.h"
#include "core/base/json.h"
#include "core/services/env.h"
#include "service.h"
#include "session_fixture.h"
#include "../../tests/support/test_context.h"

namespace benchsupport {

constexpr int kTimeoutMs = 20000;

// Runs the event loop until `done` holds or `timeoutMs` passed. Objects let go with deleteLater()
// are freed on the way, as the program's event loop frees them (processEvents alone never does
// outside a running loop).
inline void spinUntil(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <typename T> void await(QCoro::Task<T> task)
{
    bool done = false;
    auto runner = [](QCoro::Task<T> t, bool *flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    spinUntil([&done] { return done; });
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Whether `o` is a T or lies inside one: a screen whose children cover it gets no paint of its own.
template <typename T> bool isOrIn(const QObject *o)
{
    for (; o; o = o->parent())
        if (qobject_cast<const T *>(o))
            return true;
    return false;
}

// Notes the moment the first widget that `matches` is painted (installed on the application, so a
// paint that comes before anyone could look for the widget is seen too).
class PaintWatch : public QObject
{
public:
    PaintWatch(QElapsedTimer &clock, std::function<bool(const QObject *)> matches)
        : m_clock(clock), m_matches(std::move(matches))
    {
        qApp->installEventFilter(this);
    }
    qint64 paintedAtNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0 && m_matches(watched))
            paintedAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
    std::function<bool(const QObject *)> m_matches;
};

struct Answer
{
    int status = 0;
    Json body;
};

// One request with `payload` as its body (JSON), answered.
inline Answer send(const QByteArray &verb, const QString &url, const QByteArray &payload, const QString &bearer)
{
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply *reply = client.sendCustomRequest(request, verb, payload);
    spinUntil([reply] { return reply->isFinished(); });
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = json::parse(reply->readAll()).value_or(Json());
    return answer;
}

inline Answer call(const QByteArray &verb, const QString &url, const std::optional<Json> &body = std::nullopt,
                   const QString &bearer = QString())
{
    return send(verb, url, body ? QByteArray::fromStdString(body->dump()) : QByteArray(), bearer);
}

// A GET without a body. No std::optional<Json> is made: GCC 12 at -O2 reads an empty one as
// maybe-uninitialized where it is inlined, which the warnings make an error.
inline Answer fetch(const QString &url, const QString &bearer = QString())
{
    return send("GET", url, QByteArray(), bearer);
}

// Offscreen unless a display is there (call before the application is made).
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// `--runs N` of the command line, else `fallback`.
inline int runsOf(const QStringList &args, int fallback)
{
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        return std::max(1, args.at(i + 1).toInt());
    return fallback;
}

// A fresh application context, the local service in memory as the central service, the app's
// style installed. `started` is false (and the reason printed) when the service did not start.
class LocalBench
{
public:
    LocalBench()
    {
        localsvc::Options options;
        options.memory = true;
        options.quiet = true;
        options.selfHosted = false;
        service = std::make_unique<localsvc::LocalService>(options);
        QString error;
        if (!service->start(&error)) {
            std::fprintf(stderr, "local service: %s\n", qPrintable(error));
            return;
        }
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), service->baseUrl()}});
        await(ApiConfig::initApiClients(testsupport::app()));
        (new AppearanceHost(testsupport::app().ui().theme(), qApp))->install();
        started = true;
    }
    ~LocalBench() { EnvFile::unload(); }

    QString base() const { return service->baseUrl(); }

    // Registers and confirms the benchmark's account (bench@example.test).
    void registerAccount()
    {
        // Built member by member: GCC 12 at -O2 reads a nested initializer list of nlohmann::json
        // as maybe-uninitialized where this is inlined, which the warnings make an error.
        Json account = Json::object();
        account["email"] = kEmail;
        account["username"] = "bench";
        account["password"] = kPassword;
        account["terms_accepted"] = true;
        call("POST", base() + QStringLiteral("/auth/register"), account);
        fetch(service->outbox().last());
    }
    // Registers the account and signs it in over REST; its access token (empty on failure).
    QString signIn()
    {
        registerAccount();
        Json credentials = Json::object();
        credentials["email"] = kEmail;
        credentials["password"] = kPassword;
        const Answer login = call("POST", base() + QStringLiteral("/auth/login"), credentials);
        m_access = text(login.body.value("access_token", Json()));
        m_refresh = text(login.body.value("refresh_token", Json()));
        return m_access;
    }
    // Hands the signed-in account's tokens to the program: its session starts.
    void startSession() { await(testsupport::app().tokens().setTokens(m_access, m_refresh)); }

    static constexpr const char *kEmail = "bench@example.test";
    static constexpr const char *kPassword = "correct horse battery";

    testsupport::SessionFixture fx;
    std::unique_ptr<localsvc::LocalService> service;
    bool started = false;

private:
    QString m_access;
    QString m_refresh;
};

} // namespace benchsupport
