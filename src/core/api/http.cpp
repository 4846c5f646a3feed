#include "core/api/http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "core/base/async.h"

namespace http {
namespace {
ClientHook &clientHook()
{
    static ClientHook hook;
    return hook;
}
} // namespace

void setClientHook(ClientHook hook) { clientHook() = std::move(hook); }

QNetworkAccessManager *createHttpClient(QObject *parent)
{
    auto *client = new QNetworkAccessManager(parent);
    // Qt keeps up to six connections per host and reuses idle ones; redirects stay on the safe side.
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (auto &hook = clientHook())
        hook(client);
    return client;
}

QByteArray Result::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString describeTransportError(QNetworkReply::NetworkError error, const QUrl &url, const QList<QSslError> &sslErrors)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::HostNotFoundError:
        return QStringLiteral("Failed host lookup: '") + url.host() + QLatin1Char('\'');
    case E::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case E::RemoteHostClosedError:
        return QStringLiteral("Connection closed before full header was received");
    case E::TimeoutError:
        return QStringLiteral("Connection timed out");
    case E::OperationCanceledError:
        return QStringLiteral("Connection aborted");
    case E::SslHandshakeFailedError: {
        bool verify = false;
        for (const QSslError &e : sslErrors)
            verify = verify || e.error() != QSslError::NoError;
        return verify ? QStringLiteral("HandshakeException: Handshake error in client (CERTIFICATE_VERIFY_FAILED)")
                      : QStringLiteral("HandshakeException: Handshake error in client");
    }
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return QStringLiteral("Network is unreachable");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy connection failed");
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
        return QStringLiteral("Unsupported URL: ") + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    default:
        return QStringLiteral("Network error (code ") + QString::number(int(error)) + QLatin1Char(')');
    }
}

namespace {
// Replies under way per client, so close() can abort them.
QHash<QNetworkAccessManager *, QList<QPointer<QNetworkReply>>> &liveReplies()
{
    static QHash<QNetworkAccessManager *, QList<QPointer<QNetworkReply>>> live;
    return live;
}
} // namespace

void abortAll(QNetworkAccessManager *client)
{
    const auto replies = liveReplies().take(client);
    for (const auto &reply : replies)
        if (reply)
            reply->abort();
}

QCoro::Task<Result> send(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb, QByteArray body,
                         std::chrono::milliseconds timeout, QHttpMultiPart *multipart)
{
    QNetworkReply *reply = nullptr;
    if (multipart)
        reply = client->sendCustomRequest(request, verb, multipart);
    else if (verb == "GET")
        reply = client->get(request);
    else if (verb == "DELETE" && body.isEmpty())
        reply = client->deleteResource(request);
    else
        reply = client->sendCustomRequest(request, verb, body);
    if (multipart)
        multipart->setParent(reply);

    auto &live = liveReplies()[client];
    live.removeIf([](const QPointer<QNetworkReply> &r) { return r.isNull(); });
    live.append(reply);

    Result result;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&result](const QList<QSslError> &errors) { result.sslErrors += errors; });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (timeout.count() > 0)
        timer.start(timeout);

    // Finished, or deleted unfinished with its client: a reply is a child of the client, which
    // deletes it without a "finished". Waiting for "finished" alone would then never end.
    QPointer<QNetworkReply> alive(reply);
    if (!reply->isFinished()) {
        auto ended = std::make_shared<async::CompletionSignal>();
        QObject::connect(reply, &QNetworkReply::finished, ended.get(), &async::CompletionSignal::complete);
        QObject::connect(reply, &QObject::destroyed, ended.get(), &async::CompletionSignal::complete);
        co_await ended->wait();
    }
    timer.stop();
    if (!alive) {
        result.failure = Result::Failure::transport;
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = describeTransportError(result.error, request.url(), result.sslErrors);
        co_return result;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        result.failure = Result::Failure::timeout;
        result.error = QNetworkReply::TimeoutError;
    } else if (!status.isValid()) {
        result.failure = Result::Failure::transport;
        result.error = reply->error();
        result.errorText = describeTransportError(reply->error(), request.url(), result.sslErrors);
    } else {
        result.status = status.toInt();
        result.headers = reply->rawHeaderPairs();
        result.body = reply->readAll();
    }
    reply->deleteLater();
    co_return result;
}

} // namespace http
