/*
 * Sends REST requests for one server and turns their replies into JSON or exceptions. Each public
 * call fills a Spec and passes it down through nested layers: withStarting() repeats it while a
 * hosted server wakes, withRefresh() repeats it after a 401, attempt() counts it and turns
 * transport failures into exceptions, and sendOnce() fetches the token and sends. HTTP error
 * statuses travel back up as plain results, so the outer layers can react to them, and become
 * ApiException only in decode(). After each wait the code checks again whether the client was
 * closed.
 */
#include "core/api/api_client.h"

#include <QHttpMultiPart>
#include <QMimeType>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/api/api_errors.h"
#include "core/api/shared_get_epoch.h"
#include "core/api/token_manager.h"
#include "core/base/clock.h"
#include "core/base/heap.h"
#include "core/base/json_reader.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kDefaultTimeout = 30s;     // each attempt of an ordinary request
constexpr auto kUploadTimeout = 120s;     // each attempt of a file upload
constexpr auto kStartingBudget = 120s;    // total waiting for a waking hosted server
constexpr auto kMaxStartingWait = 10s;    // longest single wait for a waking server
constexpr auto kDefaultStartingHint = 2s; // a 503 hint without a number
constexpr qint64 kShareWindowMs = 1000;   // identical GETs this close together share one request
// Looked for as case-sensitive parts of a transport error's text; a match earns the request one
// immediate resend in attempt().
const char *const kStaleMarkers[] = {"Connection closed", "closed socket", "Connection reset",
                                     "Software caused connection abort"};

// One delay serves the whole process, so setting it also changes clients that already exist. An
// empty function means the timer wait.
ApiClient::StartingDelay &startingDelay()
{
    static ApiClient::StartingDelay delay;
    return delay;
}

// The timer wait drops fractions of a millisecond, so 7.59375 s sleeps 7593 ms; a replacement
// delay receives the full microseconds.
QCoro::Task<> waitStarting(std::chrono::microseconds wait)
{
    if (auto &delay = startingDelay())
        co_await delay(wait);
    else
        co_await async::sleep(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
}

// Tested against the path as the caller wrote it, before buildUrl() adds a missing slash:
// "/members/me" is shared, while "members/me" and "/servers/7/channels" are not.
const QRegularExpression &shareablePath()
{
    static const QRegularExpression re(QStringLiteral("^/(profiles/me|me/servers|servers/[^/\\n]+|members/me)$"));
    return re;
}

bool isStale(const QString &text)
{
    for (const char *marker : kStaleMarkers)
        if (text.contains(QLatin1String(marker)))
            return true;
    return false;
}

// A whole number of seconds, as the "retry-after" header gives it; nullopt for a date or other text.
std::optional<qint64> wholeSeconds(const QByteArray &header)
{
    const QByteArray t = header.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Text that is not a whole number, such as "1.5", or one too large for 64 bits gives none.
    // Negative values do pass, so callers check the range themselves.
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Fractions are cut toward zero, so 2.9 gives 2. A number written as a JSON string counts as
// absent.
std::optional<qint64> truncatedNumber(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->is_number_float() ? qint64(v->get<double>()) : v->get<qint64>();
}

// The waking-server hint of a reply: how long to wait before asking again, or none.
std::optional<std::chrono::microseconds> startingHint(const http::Result &reply)
{
    if (reply.status != 503)
        return std::nullopt;
    const auto h = wholeSeconds(reply.header("retry-after"));
    std::optional<QString> code;
    std::optional<qint64> s;
    if (auto body = json::parse(reply.body); body && body->is_object()) {
        // A code that is not a string is kept as its JSON text, so it still counts as present in
        // the test below.
        if (const Json *c = json::member(*body, "code"); c && !c->is_null())
            code = c->is_string() ? *json::text(*c) : json::dumpText(*c);
        s = truncatedNumber(*body, "retry_after_seconds");
    }
    // The body's code decides when there is one; a retry-after header alone is enough only without
    // it. A 503 with another code is therefore passed on as an ordinary error, even if it carries
    // the header.
    const bool exists = code == QStringLiteral("TENANT_STARTING") || (!code && h);
    if (!exists)
        return std::nullopt;
    // The header wins over the body, and the body over the 2 s default. The result is held to 1 to
    // 10 s: a header of 0 gives 1, one of 60 gives 10. The lower bound also makes each wait use up
    // some of the budget, so the loop in withStarting() must end.
    const qint64 secs = std::clamp<qint64>(h ? *h : s ? *s : qint64(kDefaultStartingHint.count()), 1, 10);
    return std::chrono::seconds(secs);
}

// A missing member and a JSON null both give none; a value that is not a string gives its JSON
// text, so 42 becomes "42".
std::optional<QString> textOf(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    return v->is_string() ? *json::text(*v) : json::dumpText(*v);
}

// Form encoding of one query component (space as "+").
QByteArray formEncode(const QString &text)
{
    // Spaces are left out of the percent-encoding and replaced afterwards, once real plus signs
    // have become "%2B". "a b+c" thus gives "a+b%2Bc", and the two stay distinct.
    QByteArray out = QUrl::toPercentEncoding(text, " ");
    out.replace(' ', '+');
    return out;
}

// Both "\s" and "$" in the pattern can let a line break through, so CR and LF are refused
// separately; either could begin a new header line in the upload part.
bool validContentType(const QString &type)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+(\\s*;.*)?$"));
    return re.match(type).hasMatch() && !type.contains(QLatin1Char('\r')) && !type.contains(QLatin1Char('\n'));
}

// A file name that cannot break out of its header.
QString headerSafeName(QString name)
{
    // Also used for the names of form fields. A quote would end the quoted value early, so a"b.txt
    // is sent as a%22b.txt.
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    name.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return name;
}
} // namespace

QString api::pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// One trailing slash is cut because buildUrl() puts a slash before each path. The shortened form
// is also what the reach hook and the billing return address receive.
ApiClient::ApiClient(TokenManager &tokens, const QString &url, std::optional<QString> authBaseUrl,
                     QNetworkAccessManager *http, const Clock *clock)
    : m_baseUrl(url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url), m_authBaseUrl(std::move(authBaseUrl)),
      m_http(http ? http : http::createHttpClient(this)), m_ownsHttp(!http), m_tokens(tokens), m_clock(clock),
      m_requestTimeout(kDefaultTimeout)
{}

// Ends the replies that sendOnce() started with this client as their owner; a shared HTTP client
// can live on after it.
ApiClient::~ApiClient()
{
    http::abortAll(this);
}

void ApiClient::setStartingDelay(StartingDelay delay)
{
    startingDelay() = std::move(delay);
}

// Consulted once, as a request enters withStarting(). A request already past that point runs on,
// including its repeats.
void ApiClient::setDisabled(bool disabled, const QString &reason)
{
    m_disabled = disabled;
    m_disabledReason = reason;
}

void ApiClient::close()
{
    if (m_closed)
        return;
    // Set before the abort, so that code resumed by an aborted reply already sees a closed client
    // and neither sends again nor reports the server as unreachable.
    m_closed = true;
    http::abortAll(this);
    // A shared HTTP client keeps its idle connections for the clients still using it.
    if (m_ownsHttp && m_http)
        m_http->clearConnectionCache();
}

// The path is joined as it stands, so ids in it must have gone through api::pathSegment() first.
// Query pairs are encoded here and keep their order: ("q", "a b"), ("n", "5") gives "q=a+b&n=5".
QUrl ApiClient::buildUrl(const QString &path, const QueryParams &query) const
{
    const QString p = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    QUrl url(m_baseUrl + p);
    if (!query.isEmpty()) {
        QByteArray q;
        for (const auto &[key, value] : query) {
            if (!q.isEmpty())
                q += '&';
            q += formEncode(key) + '=' + formEncode(value);
        }
        // The text is already encoded, so strict mode is used, which does not try to repair it.
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

// The epoch belongs to no single client: entries held by other clients keep the older number and
// stop matching in get(). Callers already waiting on a shared request hold their own handle to it
// and still get its result.
void ApiClient::beginWrite()
{
    api::raiseSharedGetEpoch();
    m_sharedGets.clear();
}

// ---- public requests ----------------------------------------------------------------------------

QCoro::Task<Json> ApiClient::get(QString path, QueryParams queryParams,
                                 std::optional<std::chrono::milliseconds> timeout)
{
    // Keeps the client alive while the coroutine is suspended. The lock is empty when no
    // shared_ptr owns the client; its owner must then outlast the call.
    auto keepAlive = weak_from_this().lock();
    Spec spec;
    spec.verb = "GET";
    spec.url = buildUrl(path, queryParams);
    spec.timeout = timeout.value_or(m_requestTimeout);
    // A caller that sets its own limit wants an answer soon, so a waking server's 503 is raised at
    // once instead of being waited out for up to 120 s.
    spec.startingBudget = timeout ? 0ms : std::chrono::milliseconds(kStartingBudget);
    if (!shareablePath().match(path).hasMatch())
        co_return co_await run(std::move(spec));

    // The limit is part of the key because it also decides whether a waking server is waited for;
    // a GET with a limit of its own must not join one without.
    const QString key = spec.url.toString(QUrl::FullyEncoded) + QLatin1Char('|') +
                        (timeout ? QString::number(timeout->count()) : QString());
    const qint64 now = m_clock ? m_clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    auto existing = m_sharedGets.constFind(key);
    async::SharedTask<Json> request;
    // Age counts from the start of the request, not from its reply. One started at 1000 ms is
    // joined at 2000 ms but not at 2001 ms, even if it is still running.
    if (existing != m_sharedGets.constEnd() && existing->epoch == api::sharedGetEpoch() &&
        now - existing->startedAtMs <= kShareWindowMs) {
        request = existing->request;
    } else {
        request = async::SharedTask<Json>::start(run(std::move(spec)));
        m_sharedGets.insert(key, SharedGet{api::sharedGetEpoch(), request, now});
        // Successful requests stay in the table for later callers to join, so expired ones are
        // swept out whenever a new one is added.
        m_sharedGets.removeIf([now](const auto &it) { return now - it.value().startedAtMs > kShareWindowMs; });
    }
    try {
        co_return co_await request.result();
    } catch (...) {
        // A failure must not be handed to later callers. The table may have changed during the
        // wait, so the entry is looked up again and removed only if it still holds this request
        // and not a newer one under the same key.
        auto it = m_sharedGets.find(key);
        if (it != m_sharedGets.end() && it->request.sameAs(request))
            m_sharedGets.erase(it);
        throw;
    }
}

// The epoch is raised before anything is sent. Without a body the request carries zero bytes but
// still the JSON content type.
QCoro::Task<Json> ApiClient::write(QByteArray verb, QString path, std::optional<Json> body)
{
    auto keepAlive = weak_from_this().lock();
    beginWrite();
    Spec spec;
    spec.verb = std::move(verb);
    spec.url = buildUrl(path);
    if (body)
        spec.body = json::dump(*body);
    spec.timeout = m_requestTimeout;
    spec.startingBudget = kStartingBudget;
    co_return co_await run(std::move(spec));
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body)
{
    return write(QByteArrayLiteral("POST"), std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::put(QString path, std::optional<Json> body)
{
    return write(QByteArrayLiteral("PUT"), std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::patch(QString path, std::optional<Json> body)
{
    return write(QByteArrayLiteral("PATCH"), std::move(path), std::move(body));
}

// Unlike in get(), a limit given by the caller shortens only each attempt; the wait for a waking
// server stays.
QCoro::Task<Json> ApiClient::del(QString path, std::optional<std::chrono::milliseconds> timeout)
{
    auto keepAlive = weak_from_this().lock();
    beginWrite();
    Spec spec;
    spec.verb = "DELETE";
    spec.url = buildUrl(path);
    spec.timeout = timeout.value_or(m_requestTimeout);
    spec.startingBudget = kStartingBudget;
    co_return co_await run(std::move(spec));
}

QCoro::Task<Json> ApiClient::uploadFile(QString path, QByteArray bytes, QString filename,
                                        std::optional<QString> contentType, Fields fields)
{
    auto keepAlive = weak_from_this().lock();
    Spec spec;
    spec.verb = "POST";
    spec.url = buildUrl(path);
    // Leaves the request's Content-Type unset, since the multipart type has to name the boundary
    // that Qt generates.
    spec.jsonContent = false;
    spec.timeout = kUploadTimeout;
    spec.startingBudget = kStartingBudget;
    spec.uploadBytes = std::move(bytes);
    spec.uploadName = std::move(filename);
    // A type that does not fit the pattern, such as "text" with no slash, is replaced rather than
    // refused, so the upload still goes out.
    spec.uploadType = contentType && validContentType(contentType->trimmed())
                          ? contentType->trimmed()
                          : QStringLiteral("application/octet-stream");
    spec.uploadFields = std::move(fields);
    co_return co_await run(std::move(spec));
}

QCoro::Task<ApiClient::EtagResult> ApiClient::getIfChanged(std::optional<QString> etag)
{
    auto keepAlive = weak_from_this().lock();
    Spec spec;
    spec.verb = "GET";
    spec.url = buildUrl(QStringLiteral("/members"));
    spec.timeout = m_requestTimeout;
    spec.startingBudget = kStartingBudget;
    spec.ifNoneMatch = etag;
    // Goes around run() because a 304 must be seen before decoding; decode() would raise it as an
    // ApiException.
    const http::Result reply = co_await withStarting(std::move(spec));
    if (reply.status == 304)
        co_return EtagResult{std::nullopt, etag};
    Json body = decode(reply);
    const QByteArray header = reply.header("etag");
    // Without an etag in the reply the caller gets none, and passing that back makes the next
    // request unconditional.
    co_return EtagResult{std::move(body),
                         header.isNull() ? std::nullopt : std::optional<QString>(QString::fromLatin1(header))};
}

QCoro::Task<QString> ApiClient::getPortalUrl(std::optional<QString> flow, std::optional<QString> serverID)
{
    auto keepAlive = weak_from_this().lock();
    Json body{{"return_url", m_baseUrl}};
    if (flow)
        body["flow"] = *flow;
    if (serverID)
        body["server_id"] = *serverID;
    const Json reply = co_await post(QStringLiteral("/billing/portal"), std::move(body));
    const Json *url = json::member(reply, "portal_url");
    // Raised as a plain runtime_error, so handlers for ApiException or NetworkException alone do
    // not catch it.
    if (!url || !url->is_string())
        throw std::runtime_error("type error: portal_url is not a text");
    co_return *json::text(*url);
}

// ---- layers -----------------------------------------------------------------------------------

QCoro::Task<Json> ApiClient::run(Spec spec)
{
    auto keepAlive = weak_from_this().lock();
    const http::Result reply = co_await withStarting(std::move(spec));
    // A large body is read on a worker, so a server answering megabytes (a page of 50,000
    // messages to a page of 100) does not hold the window while it is read.
    if (reply.body.size() > kReadOnWorkerBytes) {
        // The future is named: GCC 12 ends a temporary awaited in place too early.
        QFuture<json::Reading> reading = QtConcurrent::run([body = reply.body] { return json::read(body); });
        json::Reading read = co_await std::move(reading);
        // Once the caller has read the document and let it go, its megabytes go back too.
        heap::releaseFreedSoon();
        // A body that could not be read comes back from the worker as a refusal inside the
        // reading, and decode() turns it into the exception.
        co_return decode(reply, std::move(read));
    }
    // Bodies of up to 262,144 bytes, that size included, are read in place.
    co_return decode(reply);
}

QCoro::Task<http::Result> ApiClient::withStarting(Spec spec)
{
    if (m_disabled)
        throw NetworkException(m_disabledReason.isEmpty() ? QStringLiteral("core server is disabled in offgrid mode")
                                                          : m_disabledReason);
    using std::chrono::microseconds;
    const microseconds budget = spec.startingBudget;
    http::Result reply = co_await withRefresh(spec);
    microseconds elapsed{0};
    std::optional<microseconds> previous;
    // A zero budget skips the loop, and the first reply is returned even if it is a waking 503.
    while (budget.count() > 0 && !m_closed) {
        const auto hint = startingHint(reply);
        if (!hint)
            break;
        microseconds wait = *hint;
        if (previous) {
            // Each wait is half again as long as the last, but never below the server's newest
            // hint nor above 10 s. With a steady hint of 2 s the waits are 2, 3, 4.5, 6.75 and
            // then 10 s each.
            const microseconds grown(previous->count() * 3 / 2);
            wait = grown < *hint ? *hint : std::min<microseconds>(grown, kMaxStartingWait);
        }
        // Only waiting counts against the budget, not the time the attempts take. In the series
        // above, 14 waits add up to 116.25 s; another 10 s would pass 120 s, so the last 503 is
        // returned.
        if (elapsed + wait > budget)
            break;
        co_await waitStarting(wait);
        elapsed += wait;
        // If the client was closed during the wait, the caller gets the last 503 and not a failure
        // for a closed client.
        if (m_closed)
            break;
        reply = co_await withRefresh(spec);
        previous = wait;
    }
    co_return reply;
}

// Resends at most once; a second 401 goes back as it is and becomes an ApiException in decode().
// The reference stays valid because withStarting() keeps the Spec in its own frame while it waits.
QCoro::Task<http::Result> ApiClient::withRefresh(const Spec &spec)
{
    http::Result reply = co_await attempt(spec);
    if (reply.status != 401)
        co_return reply;
    auto &session = m_tokens;
    std::optional<QString> token;
    if (m_authBaseUrl)
        token = co_await session.accessTokenFor(*m_authBaseUrl, true);
    else
        token = co_await session.refreshAccessToken();
    // Without a new token a resend would be pointless, so the first 401 stands.
    if (token)
        reply = co_await attempt(spec);
    co_return reply;
}

// This is where a client marked to close when idle actually closes; setting the mark while nothing
// is in flight closes nothing by itself.
void ApiClient::attemptEnded()
{
    --m_inFlight;
    if (m_inFlight == 0 && m_closeWhenIdle)
        close();
}

// Errors are caught and held until the count is lowered, so a failed attempt, or a token request
// that throws, cannot leave the client looking busy for ever.
QCoro::Task<http::Result> ApiClient::attempt(const Spec &spec)
{
    ++m_inFlight;
    std::exception_ptr error;
    http::Result reply;
    try {
        reply = co_await sendOnce(spec);
        // The resend belongs to the same attempt: it is counted once, the reach hook hears only
        // the final result, and a second stale error is not tried again.
        if (reply.failure == http::Result::Failure::transport && isStale(reply.errorText))
            reply = co_await sendOnce(spec);
        // Must come before the throws below, or the hook would never hear of timeouts and lost
        // connections.
        tellReach(reply);
        if (reply.failure == http::Result::Failure::timeout)
            throw NetworkException(QStringLiteral("Request timed out"));
        if (reply.failure == http::Result::Failure::tooLarge)
            throw ReplyRefusedException(json::Refusal::tooLarge);
        if (reply.failure == http::Result::Failure::transport)
            throw NetworkException(QStringLiteral("Request failed: ") + reply.errorText);
    } catch (...) {
        error = std::current_exception();
    }
    attemptEnded();
    if (error)
        std::rethrow_exception(error);
    co_return reply;
}

void ApiClient::tellReach(const http::Result &reply) const
{
    if (!m_reachHook || m_closed)
        return;
    // An aborted reply, or a transport failure with no network error set, is not proof of an
    // unreachable server. A reply refused for its size does count as answered if it has a status.
    const bool unreached =
        reply.failure == http::Result::Failure::timeout ||
        (reply.failure == http::Result::Failure::transport && reply.error != QNetworkReply::NoError &&
         reply.error != QNetworkReply::OperationCanceledError);
    if (unreached)
        m_reachHook(m_baseUrl, false);
    else if (reply.status > 0)
        m_reachHook(m_baseUrl, true);
}

QCoro::Task<http::Result> ApiClient::sendOnce(const Spec &spec)
{
    // A closed client fails here, before the session is asked for a token.
    if (m_closed) {
        http::Result closedResult;
        closedResult.failure = http::Result::Failure::transport;
        closedResult.errorText = QStringLiteral("Client is already closed");
        co_return closedResult;
    }
    // The token is read anew for each send, so a resend after a refresh carries the new one.
    auto &session = m_tokens;
    std::optional<QString> token;
    if (m_authBaseUrl)
        token = co_await session.accessTokenFor(*m_authBaseUrl);
    else
        token = co_await session.getValidAccessToken();
    // Checked again because the wait for the token may have let the client close, or a shared HTTP
    // client be destroyed; the guarded pointer is null in that case.
    if (m_closed || !m_http) {
        http::Result closedResult;
        closedResult.failure = http::Result::Failure::transport;
        closedResult.errorText = QStringLiteral("Client is already closed");
        co_return closedResult;
    }

    QNetworkRequest request(spec.url);
    request.setPriority(m_priority);
    if (spec.jsonContent)
        request.setRawHeader("Content-Type", "application/json");
    // With no token the request still goes out, just without the header.
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (spec.ifNoneMatch)
        request.setRawHeader("If-None-Match", spec.ifNoneMatch->toUtf8());

    QHttpMultiPart *multipart = nullptr;
    if (spec.uploadBytes) {
        multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + headerSafeName(spec.uploadName).toUtf8() + '"');
        file.setRawHeader("Content-Type", spec.uploadType.toUtf8());
        file.setBody(*spec.uploadBytes);
        multipart->append(file);
        for (const auto &[name, value] : spec.uploadFields) {
            QHttpPart field;
            field.setRawHeader("Content-Disposition", "form-data; name=\"" + headerSafeName(name).toUtf8() + '"');
            field.setBody(value.toUtf8());
            multipart->append(field);
        }
    }
    // The last argument marks this client as the reply's owner, which is how abortAll(this) finds
    // it among the replies of a shared HTTP client.
    co_return co_await http::send(m_http, request, spec.verb, spec.body.value_or(QByteArray()), spec.timeout, multipart,
                                  http::kMaxReplyBytes, this);
}

// ---- decoding ---------------------------------------------------------------------------------

Json ApiClient::decode(const http::Result &reply)
{
    // For a 204 or an empty body the reading stays empty, and the overload below decides from the
    // status and the body's length.
    json::Reading reading;
    if (reply.status != 204 && !reply.body.isEmpty())
        reading = json::read(reply.body);
    return decode(reply, std::move(reading));
}

Json ApiClient::decode(const http::Result &reply, json::Reading reading)
{
    const int status = reply.status;
    if (status == 204)
        return Json::object();
    // Text that is not JSON passes on, since an error reply may be a plain message or a page.
    // Other refusals are raised whatever the status, except for a 204, which has already returned.
    if (reading.refusal != json::Refusal::none && reading.refusal != json::Refusal::notJson)
        throw ReplyRefusedException(reading.refusal);
    const std::optional<Json> &parsed = reading.value;
    if (status >= 200 && status <= 299) {
        if (reply.body.isEmpty())
            return Json::object();
        // A success status with an unreadable body is still an error: the exception carries the
        // 2xx status and the raw text.
        if (!parsed)
            throw ApiException(status, QString::fromUtf8(reply.body));
        if (parsed->is_object())
            return *parsed;
        // Callers can rely on getting an object, so [1,2] becomes {"data":[1,2]} and a bare null
        // becomes {"data":null}.
        return Json{{"data", *parsed}};
    }

    std::optional<std::chrono::seconds> retryAfter;
    // A whole number in the header settles the matter even if negative: "-5" gives no wait, and
    // the body is not consulted. Unlike in startingHint(), 0 is kept and there is no upper bound.
    if (const auto h = wholeSeconds(reply.header("retry-after"))) {
        if (*h >= 0)
            retryAfter = std::chrono::seconds(*h);
    } else if (parsed && parsed->is_object()) {
        if (const auto s = truncatedNumber(*parsed, "retry_after_seconds"); s && *s >= 0)
            retryAfter = std::chrono::seconds(*s);
    }

    if (parsed && parsed->is_object()) {
        throw ApiException(status, textOf(*parsed, "error").value_or(QStringLiteral("Request failed")),
                           textOf(*parsed, "code"), textOf(*parsed, "field"), *parsed, retryAfter);
    }
    // Without this case the message shown would be the literal text "null".
    if (parsed && parsed->is_null())
        throw ApiException(status, QStringLiteral("Request failed"), std::nullopt, std::nullopt, std::nullopt,
                           retryAfter);
    // Covers arrays, plain values and text that is not JSON; the raw body serves as the message.
    throw ApiException(status, reply.body.isEmpty() ? QStringLiteral("Request failed") : QString::fromUtf8(reply.body),
                       std::nullopt, std::nullopt, std::nullopt, retryAfter);
}
