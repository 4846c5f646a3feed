/*
 * Sends HTTP requests over Qt's network access and turns what comes back into one Result, so
 * callers read a failure kind or a status instead of Qt signals. The send coroutine runs one
 * request per loop pass: it starts a reply, files it in a process-wide table under its owner,
 * collects the body through signals, unfiles it and then decides between a failure, a resend, a
 * redirect or the final answer. The abort functions empty that table first and then abort what
 * they took, and each aborted reply wakes the send waiting for it. Neither the table nor the
 * client hook is locked.
 */
#include "core/api/http.h"
#include "core/api/http_owners.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/base/async.h"

namespace http {
namespace {
// The static sits inside the function, so it is built at the first call and setClientHook works
// even from another static's initialisation.
ClientHook &clientHook()
{
    static ClientHook hook;
    return hook;
}
} // namespace

// Replaces the previous hook. Clients that already exist are not visited again, so the hook must
// be installed before the first client is made.
void setClientHook(ClientHook hook)
{
    clientHook() = std::move(hook);
}

// With a null parent the caller owns the client and must delete it.
QNetworkAccessManager *createHttpClient(QObject *parent)
{
    auto *client = new QNetworkAccessManager(parent);
    // Qt keeps up to six connections per host and reuses idle ones; redirects stay on the safe side.
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Runs before the caller has the client, so the hook's connections are in place for its first
    // request.
    if (auto &hook = clientHook())
        hook(client);
    return client;
}

// When a header occurs twice the first one wins. An empty array may mean a missing header or one
// with an empty value.
QByteArray Result::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The texts are matched elsewhere by the failure classifier, so changing a wording can change how
// a failure is classified. Error values without a case keep their number: UnknownNetworkError
// gives "Network error (code 99)".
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
        // Entries that carry NoError do not count, so a handshake that failed for another reason
        // than the certificate keeps the shorter text.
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
        // User info and query are cut from the URL, since they can hold credentials and this text
        // travels on in messages.
        return QStringLiteral("Unsupported URL: ") + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    default:
        return QStringLiteral("Network error (code ") + QString::number(int(error)) + QLatin1Char(')');
    }
}

namespace {
// Replies under way per owner, so close() can abort them, each with the order it was sent in. An
// owner's entry goes when its last reply ends, so an address reused by a later object starts empty.
struct LiveReply
{
    // Turns null by itself when the reply is deleted, for instance together with its client.
    QPointer<QNetworkReply> reply;
    quint64 serial = 0;
};

// The owner's address is only a key and is never dereferenced, so an owner may already be gone
// when its entry is looked up.
QHash<const QObject *, QList<LiveReply>> &liveReplies()
{
    static QHash<const QObject *, QList<LiveReply>> live;
    return live;
}

void fileReply(const QObject *owner, QNetworkReply *reply)
{
    // One counter for all owners, so replies of several owners can be sorted together by the order
    // they were sent in.
    static quint64 sent = 0;
    auto &live = liveReplies()[owner];
    live.removeIf([](const LiveReply &r) { return r.reply.isNull(); });
    live.append({reply, ++sent});
}

void unfileReply(const QObject *owner, const QNetworkReply *reply)
{
    const auto it = liveReplies().find(owner);
    // Normal after an abort: abortAll has already taken the whole entry out of the table.
    if (it == liveReplies().end())
        return;
    it->removeIf([reply](const LiveReply &r) { return r.reply.isNull() || r.reply.data() == reply; });
    if (it->isEmpty())
        liveReplies().erase(it);
}

// Newest first: the requests still queued for a connection go before the ones on the wire, whose
// end would free their connection for a queued request to go out after all.
void abortNewestFirst(QList<LiveReply> replies)
{
    std::sort(replies.begin(), replies.end(),
              [](const LiveReply &a, const LiveReply &b) { return a.serial > b.serial; });
    // The list is a private copy, and each pointer is tested just before use because aborting one
    // reply can lead to the deletion of another.
    for (const LiveReply &r : replies)
        if (r.reply)
            r.reply->abort();
}
} // namespace

void abortAll(const QObject *owner)
{
    abortAll(QList<const QObject *>{owner});
}

void abortAll(const QList<const QObject *> &owners)
{
    QList<LiveReply> replies;
    // take() removes the entries before the first abort, so a send that ends during the aborts and
    // calls unfileReply does not change a list being walked.
    for (const QObject *owner : owners)
        replies += liveReplies().take(owner);
    abortNewestFirst(std::move(replies));
}

void abortEverything()
{
    QList<LiveReply> replies;
    // Swaps in an empty table first, for the same reason; a request started during the aborts
    // lands in the new table and is left alone.
    for (const auto &live : std::exchange(liveReplies(), {}))
        replies += live;
    abortNewestFirst(std::move(replies));
}

int liveReplyCount(const QObject *owner)
{
    // value() returns an empty list for an unknown owner and, unlike operator[], adds no entry.
    int count = 0;
    for (const LiveReply &r : liveReplies().value(owner))
        count += r.reply.isNull() ? 0 : 1;
    return count;
}

namespace {
// What Qt holds of a reply before send() takes it over, in bytes; it keeps the network thread from
// reading far ahead of the size check.
constexpr qint64 kReadBufferBytes = 1LL * 1024 * 1024;

// Fills in the scheme's default port, so an https URL without a port and one with 443 compare as
// the same origin.
int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Other 3xx answers, such as 304, are ordinary results for the caller.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkReply *start(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                     const QByteArray &body, QHttpMultiPart *multipart)
{
    // A multipart body takes precedence over `body`. A body passed with GET is not sent, while a
    // DELETE with a body needs the custom request.
    if (multipart)
        return client->sendCustomRequest(request, verb, multipart);
    if (verb == "GET")
        return client->get(request);
    if (verb == "DELETE" && body.isEmpty())
        return client->deleteResource(request);
    return client->sendCustomRequest(request, verb, body);
}
} // namespace

QCoro::Task<Result> send(QNetworkAccessManager *client, QNetworkRequest request, QByteArray verb, QByteArray body,
                         std::chrono::milliseconds timeout, QHttpMultiPart *multipart, qint64 maxBytes,
                         const QObject *owner)
{
    if (!owner)
        owner = client;
    // Redirects are followed here, not by Qt, which would send every header to the new host; a
    // caller that asked for the manual policy itself gets the redirect answer as it came.
    const QVariant askedPolicy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool followRedirects =
        !askedPolicy.isValid() || askedPolicy.toInt() != int(QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    Result result;
    bool timedOut = false;
    QPointer<QNetworkReply> current;
    // One timer covers the whole call: redirects and the resend share the time-out rather than
    // each getting a new one. A time-out of zero or less means no limit.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&current, &timedOut] {
        timedOut = true;
        if (current)
            current->abort();
    });
    if (timeout.count() > 0)
        timer.start(timeout);
    // A server that timed out a kept-alive connection as the request went out answers it 408; an
    // idempotent request is sent once more. (One closed before any answer Qt sends again itself.)
    const bool idempotent = (verb == "GET" || verb == "HEAD") && !multipart;
    // Limits the 408 resend to one; a second 408 is returned as the result. The resend also
    // advances `hop`, so it uses up one of the redirect hops.
    bool resent = false;

    for (int hop = 0;; ++hop) {
        QNetworkReply *reply = start(client, request, verb, body, multipart);
        // The first reply takes ownership, which keeps the multipart alive as long as Qt reads
        // from it and deletes it afterwards.
        if (multipart && hop == 0)
            multipart->setParent(reply);
        current = reply;
        const QPointer<QNetworkReply> alive(reply);
        fileReply(owner, reply);

        QByteArray received;
        bool tooLarge = false;
        {
            QObject scope; // ends the connections below with this hop
            // The flag is set before abort(), because abort() can emit signals at once and the
            // readyRead handler has to see it. The bytes received so far are dropped.
            const auto refuse = [&tooLarge, &received, reply] {
                tooLarge = true;
                received.clear();
                reply->abort();
            };
            QObject::connect(reply, &QNetworkReply::sslErrors, &scope,
                             [&result](const QList<QSslError> &errors) { result.sslErrors += errors; });
            // A declared length over the limit ends the request before its body is read. A reply
            // without that header is caught by the count in readyRead. The limit itself is
            // allowed: with 1000, a body of 1000 bytes passes and 1001 is refused.
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [reply, maxBytes, refuse] {
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid() && length.toLongLong() > maxBytes)
                    refuse();
            });
            QObject::connect(reply, &QNetworkReply::readyRead, &scope, [reply, maxBytes, refuse, &received, &tooLarge] {
                if (tooLarge)
                    return;
                received += reply->readAll();
                if (received.size() > maxBytes)
                    refuse();
            });
            reply->setReadBufferSize(kReadBufferBytes);
            // Finished, or deleted unfinished with its client: a reply is a child of the client,
            // which deletes it without a "finished". Waiting for "finished" alone would never end.
            if (!reply->isFinished()) {
                auto ended = std::make_shared<async::CompletionSignal>();
                QObject::connect(reply, &QNetworkReply::finished, ended.get(), &async::CompletionSignal::complete);
                QObject::connect(reply, &QObject::destroyed, ended.get(), &async::CompletionSignal::complete);
                co_await ended->wait();
            }
            // Takes what is still buffered after the last readyRead. A deleted reply must not be
            // touched, hence the test of `alive`.
            if (alive && !tooLarge) {
                received += reply->readAll();
                if (received.size() > maxBytes)
                    refuse();
            }
        }
        // Safe with a deleted reply: the pointer is only compared, and entries whose reply is gone
        // are removed as well.
        unfileReply(owner, reply);
        if (!alive) {
            result.failure = Result::Failure::transport;
            result.error = QNetworkReply::OperationCanceledError;
            result.errorText = describeTransportError(result.error, request.url(), result.sslErrors);
            break;
        }

        // Invalid when no HTTP answer arrived at all. The two flags are tested before it, since
        // both come from our own abort() and would otherwise look like a cancelled request, or
        // like an answer if the headers had already come.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (tooLarge) {
            result.failure = Result::Failure::tooLarge;
            result.error = QNetworkReply::OperationCanceledError;
            result.errorText =
                QStringLiteral("Reply larger than ") + QString::number(maxBytes) + QStringLiteral(" bytes");
        } else if (timedOut) {
            result.failure = Result::Failure::timeout;
            result.error = QNetworkReply::TimeoutError;
        } else if (idempotent && !resent && status.isValid() && status.toInt() == 408) {
            resent = true;
            reply->deleteLater();
            continue;
        } else if (!status.isValid()) {
            result.failure = Result::Failure::transport;
            result.error = reply->error();
            result.errorText = describeTransportError(reply->error(), request.url(), result.sslErrors);
        } else {
            const int code = status.toInt();
            const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
            // A relative Location is resolved against the URL of this hop: "b" seen at "/v1/a"
            // leads to "/v1/b".
            const QUrl target = location.isValid() ? request.url().resolved(location.toUrl()) : QUrl();
            const bool webTarget =
                target.scheme() == QLatin1String("https") || target.scheme() == QLatin1String("http");
            const bool keepsVerb = code == 307 || code == 308;
            // If any condition fails, the redirect answer itself becomes the result, with its 3xx
            // status. Hops 0 to 9 may be followed, so one call sends at most eleven requests.
            if (followRedirects && isRedirect(code) && target.isValid() && webTarget && hop < kMaxRedirects &&
                !(multipart && keepsVerb)) {
                if (request.url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")) {
                    result.failure = Result::Failure::transport;
                    result.error = QNetworkReply::InsecureRedirectError;
                    result.errorText = describeTransportError(result.error, request.url(), result.sslErrors);
                    reply->deleteLater();
                    break;
                }
                // A null value removes the header. It is removed from the request reused by later
                // hops, so it stays off even if a redirect leads back to the first origin.
                if (!sameOrigin(request.url(), target))
                    request.setRawHeader("Authorization", QByteArray());
                request.setUrl(target);
                // The content type is cleared along with the body it described.
                if (!keepsVerb && verb != "HEAD") {
                    verb = "GET";
                    body.clear();
                    multipart = nullptr;
                    request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
                    request.setRawHeader("Content-Type", QByteArray());
                }
                reply->deleteLater();
                continue;
            }
            // Any HTTP status ends up here, 404 and 500 included: ok() then means that an answer
            // came, not that the request succeeded.
            result.status = code;
            result.headers = reply->rawHeaderPairs();
            result.body = std::move(received);
        }
        reply->deleteLater();
        break;
    }
    timer.stop();
    co_return result;
}

} // namespace http
