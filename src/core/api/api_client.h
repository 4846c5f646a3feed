#pragma once
// REST client for one server base URL (the central service or one community server): adds the
// session's bearer token, retries a stale pooled connection once, refreshes the token once on 401,
// waits for a waking hosted server on 503, shares identical GETs of a few paths for one second,
// and decodes every reply into a JSON object or raises ApiException / NetworkException.
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/json.h"

namespace json {
struct Reading;
}

class Clock;
class TokenManager;
class QNetworkAccessManager;

namespace api {
// An id from a server as one percent-encoded path segment ("a/b" becomes "a%2Fb").
QString pathSegment(const QString &id);
} // namespace api

class ApiClient : public QObject, public std::enable_shared_from_this<ApiClient>
{
    Q_OBJECT
public:
    using QueryParams = QList<QPair<QString, QString>>;
    using Fields = QList<QPair<QString, QString>>;
    struct EtagResult
    {
        std::optional<Json> body;
        std::optional<QString> etag;
    };
    // Waits one waking-server delay; replaceable for tests.
    using StartingDelay = std::function<QCoro::Task<>(std::chrono::microseconds)>;

    // Without `http` the client makes and owns its own HTTP client; with one (a session's shared
    // client of the community servers) it sends through that, and fails its requests as closed
    // once that is gone.
    // Identical GETs are shared for a moment measured on `clock` (not owned; it outlives the
    // client), the system's when none is given. Tokens come from `tokens` (not owned; it outlives
    // the client): with `authBaseUrl` those of that server's session namespace.
    ApiClient(TokenManager &tokens, const QString &url, std::optional<QString> authBaseUrl = std::nullopt,
              QNetworkAccessManager *http = nullptr, const Clock *clock = nullptr);
    ~ApiClient() override;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &authBaseUrl() const { return m_authBaseUrl; }
    bool closed() const { return m_closed; }
    qint64 inFlight() const { return m_inFlight; }
    bool disabled() const { return m_disabled; }
    bool closeWhenIdle() const { return m_closeWhenIdle; }
    void setCloseWhenIdle(bool value) { m_closeWhenIdle = value; }

    QCoro::Task<Json> get(QString path, QueryParams queryParams = {},
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> patch(QString path, std::optional<Json> body);
    QCoro::Task<Json> del(QString path, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Json> uploadFile(QString path, QByteArray bytes, QString filename,
                                 std::optional<QString> contentType = std::nullopt, Fields fields = {});
    QCoro::Task<EtagResult> getIfChanged(std::optional<QString> etag);
    QCoro::Task<QString> getPortalUrl(std::optional<QString> flow = std::nullopt,
                                      std::optional<QString> serverID = std::nullopt);

    void setDisabled(bool disabled, const QString &reason = QString());
    // Aborts this client's replies under way (only its own on a shared HTTP client) and fails every
    // later request as closed.
    void close();

    // The priority of this client's requests in its HTTP client's queue (the open server's go
    // first when many servers share one).
    void setPriority(QNetworkRequest::Priority priority) { m_priority = priority; }
    QNetworkRequest::Priority priority() const { return m_priority; }

    // The time limit of each attempt of an ordinary request (30 s; tests shorten it). A limit
    // given to get() or del() still wins.
    void setRequestTimeout(std::chrono::milliseconds limit) { m_requestTimeout = limit; }

    // Told after each attempt whether the server answered it (true, whatever its status) or could
    // not be reached in time (false); an attempt of a closed client or one aborted tells nothing.
    using ReachHook = std::function<void(const QString &baseUrl, bool answered)>;
    void setReachHook(ReachHook hook) { m_reachHook = std::move(hook); }

    static void setStartingDelay(StartingDelay delay); // empty: the default timer wait
    // The decoding of a final reply (exposed for tests and benchmarks).
    static Json decode(const http::Result &reply);
    // decode() of a body already read.
    static Json decode(const http::Result &reply, json::Reading reading);
    static constexpr qsizetype kReadOnWorkerBytes = 256 * 1024;

private:
    struct Spec
    {
        QByteArray verb;
        QUrl url;
        std::optional<QByteArray> body;
        bool jsonContent = true;
        std::optional<QString> ifNoneMatch;
        std::chrono::milliseconds timeout{};
        std::chrono::milliseconds startingBudget{};
        // Multipart upload, rebuilt for each send.
        std::optional<QByteArray> uploadBytes;
        QString uploadName;
        QString uploadType;
        Fields uploadFields;
    };
    struct SharedGet
    {
        qint64 epoch = 0;
        async::SharedTask<Json> request;
        qint64 startedAtMs = 0;
    };

    QUrl buildUrl(const QString &path, const QueryParams &query = {}) const;
    void beginWrite();
    // post, put and patch: raise the shared-GET epoch, then send a JSON body.
    QCoro::Task<Json> write(QByteArray verb, QString path, std::optional<Json> body);
    QCoro::Task<Json> run(Spec spec);
    QCoro::Task<http::Result> withStarting(Spec spec);
    QCoro::Task<http::Result> withRefresh(const Spec &spec);
    QCoro::Task<http::Result> attempt(const Spec &spec);
    QCoro::Task<http::Result> sendOnce(const Spec &spec);
    void attemptEnded();
    void tellReach(const http::Result &reply) const;

    QString m_baseUrl;
    std::optional<QString> m_authBaseUrl;
    QPointer<QNetworkAccessManager> m_http;
    bool m_ownsHttp = false;
    QNetworkRequest::Priority m_priority = QNetworkRequest::NormalPriority;
    bool m_disabled = false;
    QString m_disabledReason;
    bool m_closed = false;
    qint64 m_inFlight = 0;
    bool m_closeWhenIdle = false;
    TokenManager &m_tokens;
    const Clock *m_clock;
    QHash<QString, SharedGet> m_sharedGets;
    std::chrono::milliseconds m_requestTimeout;
    ReachHook m_reachHook;
};
