/*
 * Sends error events to a store endpoint derived from a DSN, one POST per event and without
 * retries. start() must succeed first: it parses the DSN and sets the filter that send() runs on
 * each event. The default filter, sentryBeforeSend(), discards teardown noise and those server or
 * network failures that were handled, then applies the repeat limits kept in the reporter. Both
 * captureException() forms build an ErrorEvent and pass it to send(), whose false result covers
 * not started, filtered out and failed alike.
 */
#include "core/analytics/error_reporting.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <chrono>
#include <stdexcept>

#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/env.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kReportSendTimeout = 15s;
// Messages that agree in their first 300 UTF-16 units count as the same error for the repeat
// limit, provided the type is the same too.
constexpr qsizetype kRepeatValueUnits = 300;
constexpr auto kDsnKey = "ERROR_REPORT_DSN";

void reportLogLine(const QString &text)
{
    qCInfo(lcErrors).noquote() << QStringLiteral("[errors] ") + text;
}

enum class ErrorKind { none, apiBelow500, serverOrNetwork, other };

// The boundary is at 500: status 499 gives apiBelow500, while 500 joins network failures and
// timeouts in serverOrNetwork. Null is answered first because rethrow_exception() needs a real
// exception.
ErrorKind kindOf(std::exception_ptr error)
{
    if (!error)
        return ErrorKind::none;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status < 500 ? ErrorKind::apiBelow500 : ErrorKind::serverOrNetwork;
    } catch (const NetworkException &) {
        return ErrorKind::serverOrNetwork;
    } catch (const TimeoutError &) {
        return ErrorKind::serverOrNetwork;
    } catch (...) {
        return ErrorKind::other;
    }
}

// Relies on the times being in ascending order, so it can stop at the first one that is recent
// enough. A time equal to the cutoff stays.
void dropBefore(std::deque<qint64> &times, qint64 cutoff)
{
    while (!times.empty() && times.front() < cutoff)
        times.pop_front();
}
} // namespace

// Matches by message text, with case, the wording WebRTC uses for an operation on a connection
// that is already closed.
bool isTeardownNoise(const QString &errorText)
{
    return errorText.contains(QLatin1String("signalingState is 'closed'"));
}

bool isTeardownNoise(std::exception_ptr error)
{
    return error && isTeardownNoise(failureText(error));
}

// An empty host turns reporting off, which is how sentryReportsFor() handles a URL that does not
// parse. The word "staging" counts anywhere in the name, so "my-staging-2.test" is excluded.
bool errorReportingApplies(const QString &host)
{
    const QString h = host.toLower();
    return !h.isEmpty() && h != QLatin1String("localhost") && !h.startsWith(QLatin1String("127.")) &&
           !h.endsWith(QLatin1String(".local")) && !h.contains(QLatin1String("staging"));
}

bool sentryReportsFor(const QString &coreServerUrl)
{
    const QUrl url(coreServerUrl.trimmed(), QUrl::StrictMode);
    return errorReportingApplies(url.isValid() ? url.host() : QString());
}

bool shouldDropSentryEvent(const ErrorEvent &event)
{
    // Tested before the kind of error, so teardown noise is dropped even when it was unhandled.
    if (event.error && isTeardownNoise(event.error))
        return true;
    switch (kindOf(event.error)) {
    case ErrorKind::apiBelow500:
        return false;
    case ErrorKind::serverOrNetwork: {
        // One unhandled entry or an unhandled wrapper is enough to keep the event. An entry whose
        // handled flag is unset does not count, because an empty optional never equals false.
        bool unhandled = event.wrapped && event.wrapperHandled == false;
        for (const ErrorEventException &e : event.exceptions)
            unhandled = unhandled || e.handled == false;
        return !unhandled;
    }
    case ErrorKind::none:
    case ErrorKind::other:
        return false;
    }
    return false;
}

// Type and value fall back separately: an entry with a type but no text keeps its type and takes
// the text from the error. Type "TypeError" with value "x is null" gives "TypeError: x is null".
QString sentryRepeatKey(const ErrorEvent &event)
{
    const ErrorEventException *first = event.exceptions.isEmpty() ? nullptr : &event.exceptions.first();
    QString type;
    if (first && !first->type.isEmpty())
        type = first->type;
    else if (event.error)
        type = CapturedError::from(event.error).type;
    QString value;
    if (first && !first->value.isEmpty())
        value = first->value;
    else if (event.error)
        value = failureText(event.error);
    if (value.size() > kRepeatValueUnits)
        value.truncate(kRepeatValueUnits);
    return type + QStringLiteral(": ") + value;
}

// Without a clock function the limiter reads wall-clock milliseconds; passing one puts time under
// the caller's control.
SentryRepeatLimiter::SentryRepeatLimiter(std::function<qint64()> nowMs)
    : m_now(nowMs ? std::move(nowMs) : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); }))
{}

bool SentryRepeatLimiter::allow(const QString &key)
{
    const qint64 now = m_now();
    const qint64 cutoff = now - kWindowMs;
    dropBefore(m_accepted, cutoff);
    std::deque<qint64> &mine = m_byKey[key];
    dropBefore(mine, cutoff);
    // Both limits are tested before either list changes, so a refused event uses no quota and does
    // not lengthen the wait. An event passes again once enough old entries have left the window.
    if (m_accepted.size() >= std::size_t(kTotalLimit) || mine.size() >= std::size_t(kPerKeyLimit))
        return false;
    m_accepted.push_back(now);
    mine.push_back(now);
    return true;
}

std::optional<ErrorEvent> sentryBeforeSend(ErrorEvent event, SentryRepeatLimiter &repeats)
{
    // Filtering comes first, so an event dropped here takes no place in the repeat limits.
    if (shouldDropSentryEvent(event))
        return std::nullopt;
    if (!repeats.allow(sentryRepeatKey(event)))
        return std::nullopt;
    return event;
}

// ---- ErrorReporter ----------------------------------------------------------------------------

bool ErrorReporter::parseDsn(const QString &dsn, QString *storeUrl, QString *publicKey)
{
    static const QRegularExpression projectId(QStringLiteral("^[0-9]+$"));
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    if (url.userName().isEmpty() || url.host().isEmpty())
        return false;
    // Trailing slashes are removed so that the last segment is the project number: "/team/42/"
    // becomes "/team/42", with the last slash at 5 and the project "42".
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    if (slash < 0 || !projectId.match(project).hasMatch())
        return false;
    // Rebuilt from its parts so that the key stays out of the URL; send() puts it in a header
    // instead.
    QUrl store;
    store.setScheme(url.scheme());
    store.setHost(url.host());
    store.setPort(url.port());
    // A prefix stays in front: "/team/42" gives "/team/api/42/store/", and "/42" gives
    // "/api/42/store/". The outputs are set only after this, so a rejected DSN leaves them
    // untouched.
    store.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/store/"));
    *storeUrl = store.toString();
    *publicKey = url.userName();
    return true;
}

bool ErrorReporter::start(ErrorReportOptions options)
{
    if (options.dsn.isEmpty())
        options.dsn = env(QString::fromLatin1(kDsnKey));
    QString store, key;
    if (!parseDsn(options.dsn, &store, &key)) {
        reportLogLine(options.dsn.isEmpty()
                          ? QStringLiteral("no report endpoint configured: reports are not sent")
                          : QStringLiteral("the report endpoint does not parse: reports are not sent"));
        return false;
    }
    // Members change only after the DSN has parsed, so a failed call leaves an earlier successful
    // start in force.
    m_options = std::move(options);
    // A filter supplied by the caller replaces the default entirely, including its repeat limits.
    if (!m_options.beforeSend)
        m_options.beforeSend = [this](ErrorEvent event) { return sentryBeforeSend(std::move(event), m_repeats); };
    m_storeUrl = store;
    m_key = key;
    m_started = true;
    return true;
}

Json ErrorReporter::eventBody(const ErrorEvent &event, const QString &release)
{
    Json values = Json::array();
    // Parsed once and attached to every entry, since the event has a single trace for all its
    // exceptions.
    const Json frames = Analytics::parseStackFrames(event.stackTrace);
    for (const ErrorEventException &e : event.exceptions) {
        Json entry{{"type", e.type}, {"value", e.value}};
        Json mechanism{{"type", event.mechanismType.isEmpty() ? QStringLiteral("generic") : event.mechanismType}};
        // An unset flag is left out of the report, which keeps "not known" distinct from false.
        if (e.handled)
            mechanism["handled"] = *e.handled;
        entry["mechanism"] = std::move(mechanism);
        if (!frames.empty())
            entry["stacktrace"] = Json{{"frames", frames}};
        values.push_back(std::move(entry));
    }
    const QDateTime at = event.timestamp.isValid() ? event.timestamp : QDateTime::currentDateTime();
    Json body = Json::object();
    // Id128 gives 32 hex digits without braces or dashes.
    body["event_id"] = QUuid::createUuid().toString(QUuid::Id128);
    body["timestamp"] = at.toUTC().toString(Qt::ISODateWithMs);
    body["platform"] = "native";
    body["level"] = event.level;
    if (!release.isEmpty())
        body["release"] = release;
    body["exception"] = Json{{"values", values}};
    if (event.extra.is_object() && !event.extra.empty())
        body["extra"] = event.extra;
    return body;
}

QCoro::Task<bool> ErrorReporter::captureException(CapturedError error, QString stackTrace, QString mechanismType,
                                                  bool handled, Json extra)
{
    ErrorEvent event;
    // A thrown form of the text, so the filter sees it as an error like any other.
    event.error = std::make_exception_ptr(std::runtime_error(error.text.toStdString()));
    event.wrapped = true;
    event.wrapperHandled = handled;
    // The entry keeps the caller's type, and sentryRepeatKey() prefers it to the runtime_error
    // made above. That wrapper falls under ErrorKind::other, so the rule for server and network
    // failures does not apply here, handled or not.
    event.exceptions = {{error.type, error.text, handled}};
    event.stackTrace = std::move(stackTrace);
    event.mechanismType = std::move(mechanismType);
    event.extra = std::move(extra);
    auto sending = send(std::move(event));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> ErrorReporter::captureException(std::exception_ptr error, QString stackTrace, QString mechanismType,
                                                  bool handled, Json extra)
{
    // A null error still makes an event, with type "unknown" and an empty text.
    const CapturedError captured = CapturedError::from(error);
    ErrorEvent event;
    event.error = error;
    event.wrapped = true;
    event.wrapperHandled = handled;
    event.exceptions = {{captured.type, captured.text, handled}};
    event.stackTrace = std::move(stackTrace);
    event.mechanismType = std::move(mechanismType);
    event.extra = std::move(extra);
    auto sending = send(std::move(event));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> ErrorReporter::send(ErrorEvent event)
{
    // start() sets beforeSend, and calling an empty std::function throws, so this test must come
    // before the filter.
    if (!m_started)
        co_return false;
    // The filter takes over the event and may return a changed one, so everything below reads only
    // its result.
    std::optional<ErrorEvent> kept = m_options.beforeSend(std::move(event));
    if (!kept)
        co_return false;
    if (!m_client)
        m_client = http::createHttpClient(this);
    QNetworkRequest request{QUrl(m_storeUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Sentry-Auth",
                         "Sentry sentry_version=7, sentry_client=vebrin-desktop, sentry_key=" + m_key.toUtf8());
    const QString type = kept->exceptions.isEmpty() ? QStringLiteral("message") : kept->exceptions.first().type;
    auto sending =
        http::send(m_client, request, "POST", json::dump(eventBody(*kept, m_options.release)), kReportSendTimeout);
    const http::Result result = co_await std::move(sending);
    if (!result.ok()) {
        reportLogLine(QStringLiteral("report of ") + type + QStringLiteral(" failed: ") +
                      (result.failure == http::Result::Failure::timeout ? QStringLiteral("timed out")
                                                                        : logsafe::text(result.errorText)));
        co_return false;
    }
    // A reply outside 200 to 299 counts as a failed report, so a 429 is logged as "HTTP 429" and
    // the event is not sent again.
    if (result.status < 200 || result.status > 299) {
        reportLogLine(QStringLiteral("report of ") + type + QStringLiteral(" failed: HTTP ") +
                      QString::number(result.status));
        co_return false;
    }
    reportLogLine(QStringLiteral("report sent: ") + type);
    co_return true;
}
