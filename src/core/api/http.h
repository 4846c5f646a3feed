#pragma once
// The HTTP layer under the REST client and the token refresh: one factory for every
// QNetworkAccessManager the program makes (so the certificate check applies everywhere), and one
// send with a whole-reply time-out whose transport failures are described from Qt's error enums.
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

// Makes an HTTP client with the program's connection settings and certificate check.
QNetworkAccessManager *createHttpClient(QObject *parent = nullptr);

// Hook run on every client made by createHttpClient (the certificate trust store installs one).
using ClientHook = std::function<void(QNetworkAccessManager *)>;
void setClientHook(ClientHook hook);

struct Result
{
    enum class Failure { none, timeout, transport };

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

// Sends one request; resolves when the whole reply arrived, the time-out passed (the request is
// aborted) or the transport failed. `verb` is GET, POST, PUT, PATCH or DELETE. Never throws.
QCoro::Task<Result> send(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb, QByteArray body,
                         std::chrono::milliseconds timeout, QHttpMultiPart *multipart = nullptr);

// The transport failure text for an error enum, with the texts the failure classifier knows.
QString describeTransportError(QNetworkReply::NetworkError error, const QUrl &url, const QList<QSslError> &sslErrors);

// Aborts every reply still under way that was sent through `client` (used by close()).
void abortAll(QNetworkAccessManager *client);

} // namespace http
