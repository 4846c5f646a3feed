#ifndef VEBRIN_CORE_API_HTTP_H
#define VEBRIN_CORE_API_HTTP_H
// The HTTP layer under the REST client and the token refresh: one factory for every
// QNetworkAccessManager the program makes (so the certificate check applies everywhere), and one
// send with a whole-reply time-out, a size limit enforced as the reply streams in, redirects that
// never carry the Authorization header to another origin, and transport failures described from
// Qt's error enums.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QObject;

namespace http {

// The largest reply body send() takes by default, in bytes; a longer one is aborted as it arrives.
inline constexpr qint64 kMaxReplyBytes = 32LL * 1024 * 1024;
// Redirect hops send() follows for one request.
inline constexpr int kMaxRedirects = 10;

// Makes an HTTP client with the program's connection settings and certificate check.
QNetworkAccessManager *createHttpClient(QObject *parent = nullptr);

// Hook run on every client made by createHttpClient (the certificate trust store installs one).
using ClientHook = std::function<void(QNetworkAccessManager *)>;
void setClientHook(ClientHook hook);

struct Result
{
    enum class Failure {
        none,
        timeout,
        transport,
        tooLarge, // the body passed the size limit and the request was aborted
    };

    Failure failure = Failure::none;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // For a transport failure: a stable description built from the error enum.
    QString errorText;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QList<QSslError> sslErrors;

    bool ok() const { return failure == Failure::none; }
    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray &name) const;
};

// Sends one request; resolves when the whole reply arrived, the time-out passed, the body passed
// `maxBytes` or the transport failed (the request is aborted in the two middle cases). `verb` is
// GET, POST, PUT, PATCH or DELETE. Redirects are followed up to kMaxRedirects hops, never from
// https to http; a hop to another origin (scheme, host, port) goes without the Authorization
// header. 301, 302 and 303 continue with a GET without body; 307 and 308 keep verb and body
// (a multipart body is not sent twice: its 307 or 308 is the result). The reply is filed under
// `owner` (without one, under `client`) for abortAll while it runs. A GET or HEAD answered 408 (a
// kept-alive connection the server timed out) is sent once more. Never throws.
QCoro::Task<Result> send(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb, QByteArray body,
                         std::chrono::milliseconds timeout, QHttpMultiPart *multipart = nullptr,
                         qint64 maxBytes = kMaxReplyBytes, const QObject *owner = nullptr);

// The transport failure text for an error enum, with the texts the failure classifier knows.
QString describeTransportError(QNetworkReply::NetworkError error, const QUrl &url, const QList<QSslError> &sslErrors);

// Aborts every reply still under way that was filed under `owner`: the REST client that sent it,
// or the HTTP client for a send without an owner. Clients that share one HTTP client abort only
// their own replies.
void abortAll(const QObject *owner);
// Replies under way filed under `owner` (tests).
int liveReplyCount(const QObject *owner);
// Aborts every reply under way in the process, whatever sent it (the end of a test run).
void abortEverything();

} // namespace http

#endif // VEBRIN_CORE_API_HTTP_H
