/*
 * Turns app events into JSON bodies and POSTs each to the capture endpoint, unless the app is
 * silent or no endpoint is configured. capture() is the central path: it first brings the
 * remembered identity in line with the session, through identify() or reset(), then adds the base
 * properties and hands the body to post(). Exceptions and server joins are shaped first and then
 * go through capture(), while the first-message report goes out through the core API client. The
 * identity, the ids and the sets of reported errors and accounts last as long as the object; only
 * the anonymous id and the first-message flags are also stored in the preferences.
 */
#include "core/analytics/analytics.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/base/process_flags.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/utils/misc/prefs_put.h"
#include "core/utils/text/text_cut.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kSendTimeout = 15s;
constexpr auto kAnonymousIdKey = "analytics_anonymous_id";
// The account id is appended, so each account has its own flag in the preferences.
constexpr auto kFirstMessagePrefix = "analytics_first_message_reported:";
// The file name ending of the web build's script bundle (frames of in-voice activity pages).
constexpr auto kScriptBundle = "vebrin.js";

void logLine(const QString &text)
{
    qCInfo(lcAnalytics).noquote() << QStringLiteral("[Analytics] ") + text;
}

QString demangle(const char *name)
{
    // The demangler allocates its result with malloc, so the text is copied into the QString
    // before the buffer is released with free, which accepts null. If demangling fails, the raw
    // name is returned.
    int status = 0;
    char *out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && out ? out : name);
    std::free(out);
    return text;
}

// The root of this source tree, as the compiler saw it, so frames of our own files count as in-app.
QString sourceRoot()
{
    static const QString root = [] {
        // A __FILE__ of "/w/app/src/core/analytics/analytics.cpp" gives the root "/w/app/". A
        // relative path that begins with "src/" gives position 0 and so an empty root, which
        // isInApp() covers with its own prefix test.
        QString file = QString::fromUtf8(__FILE__);
        const qsizetype at = file.lastIndexOf(QLatin1String("src/core/analytics/"));
        return at >= 0 ? file.left(at) : QString();
    }();
    return root;
}

bool isInApp(const QString &file)
{
    if (file.startsWith(QLatin1String("src/")))
        return true;
    // Every string starts with the empty string, so without the isEmpty() test an unknown root
    // would mark all frames as in-app.
    const QString root = sourceRoot();
    return !root.isEmpty() && file.startsWith(root);
}

// Decides whether a stored id can be reused: it must have the 32 lowercase hex digits that
// anonymousId() produces. An empty or uppercase value fails and leads to a new id.
bool isAnonymousId(const QString &id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(id).hasMatch();
}

// Gives an empty host for text that does not parse, and also for a URL without a scheme, since
// QUrl reads a bare "example.test" as a path.
QString hostOf(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    return parsed.host();
}
} // namespace

// ---- CapturedError ----------------------------------------------------------------------------

CapturedError CapturedError::from(std::exception_ptr error)
{
    if (!error)
        return {QStringLiteral("unknown"), QString()};
    try {
        // Handlers are tried from top to bottom, so the two API types stand before std::exception;
        // otherwise their own names and toString() texts would be lost if they derive from it.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return {QStringLiteral("ApiException"), e.toString()};
    } catch (const NetworkException &e) {
        return {QStringLiteral("NetworkException"), e.toString()};
    } catch (const std::exception &e) {
        // typeid on a reference to a polymorphic object yields the class that was thrown, so a
        // std::runtime_error is reported under that name and not as std::exception.
        return {demangle(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("unknown"), QStringLiteral("unknown error")};
    }
}

// ---- instance ---------------------------------------------------------------------------------

Analytics::Analytics(TokenManager &tokens, const ApiSettings &apiSettings, const AppModeState &mode,
                     std::function<Preferences &()> preferences, std::function<ApiClients &()> clients, QObject *parent)
    : QObject(parent), m_tokens(tokens), m_apiSettings(apiSettings), m_mode(mode),
      m_preferences(std::move(preferences)), m_clients(std::move(clients))
{}

QNetworkAccessManager *Analytics::client()
{
    if (!m_client)
        m_client = http::createHttpClient(this);
    return m_client;
}

// ---- hosts and configuration ------------------------------------------------------------------

bool Analytics::isLocalHost(const QString &host)
{
    QString h = host.toLower();
    if (h.size() >= 2 && h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    // The dot in ".localhost" lets "app.localhost" match but not "mylocalhost". Brackets were
    // removed above, so "[::1]" is compared as "::1".
    return h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")) ||
           h.startsWith(QLatin1String("127.")) || h == QLatin1String("::1") || h == QLatin1String("0.0.0.0");
}

bool Analytics::isStagingHost(const QString &host)
{
    // With the domain "stage.test", both "stage.test" and "a.stage.test" match, while
    // "mystage.test" does not, because a dot must precede the domain. An unset domain has to
    // return early, as an empty host would otherwise equal it.
    const QString domain = env(QStringLiteral("ANALYTICS_STAGING_DOMAIN")).toLower();
    if (domain.isEmpty())
        return false;
    const QString h = host.toLower();
    return h == domain || h.endsWith(QLatin1Char('.') + domain);
}

bool Analytics::isNoCaptureHost(const QString &host)
{
    return isStagingHost(host) || isLocalHost(host);
}

bool Analytics::isSilent() const
{
    if (m_mode.offgrid())
        return true;
    // An empty host, from a missing or unparsable URL, does not silence anything.
    const QString host = hostOf(env(QStringLiteral("CORE_SERVER_URL")));
    return !host.isEmpty() && isNoCaptureHost(host);
}

QString Analytics::captureUrl()
{
    QString host = env(QStringLiteral("ANALYTICS_HOST"));
    // Trailing slashes are removed so that "<host>" and "<host>//" lead to the same endpoint, with
    // a single slash before "capture".
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl url(host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    return host + QStringLiteral("/capture/");
}

bool Analytics::isConfigured()
{
    return !env(QStringLiteral("POSTHOG_API_KEY")).isEmpty() && !captureUrl().isEmpty();
}

// ---- ids and properties -----------------------------------------------------------------------

QString Analytics::anonymousId()
{
    if (m_anonymousId)
        return *m_anonymousId;
    Preferences &prefs = m_preferences();
    const QString stored = prefs.string(QString::fromLatin1(kAnonymousIdKey)).value_or(QString());
    if (isAnonymousId(stored)) {
        m_anonymousId = stored;
        return stored;
    }
    // Sixteen random bytes, filled as four 32-bit values, become 32 hex digits, which is the form
    // isAnonymousId() accepts at the next start.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    const QString made = QString::fromLatin1(bytes.toHex());
    // A failed write keeps the id for this process; the next one makes another.
    if (!prefs.setValue(QString::fromLatin1(kAnonymousIdKey), made))
        qCWarning(lcAnalytics).noquote() << QStringLiteral("[Analytics] the anonymous id is kept for this process only");
    m_anonymousId = made;
    return made;
}

// The version and build are read at the first call and then kept, so the application version must
// be set before that. Empty values are left out and not sent as empty strings.
const Json &Analytics::baseProperties()
{
    if (!m_base) {
        const QString version = QCoreApplication::applicationVersion();
        const QString build = process_flags::buildNumber();
        Json base = Json::object();
        base["$lib"] = kLibName;
        if (!version.isEmpty())
            base["$lib_version"] = version;
        base["$os"] = "Linux";
        if (!version.isEmpty())
            base["$app_version"] = version;
        if (!build.isEmpty())
            base["$app_build"] = build;
        base["platform"] = "linux";
        m_base = std::move(base);
    }
    return *m_base;
}

// ---- sending ----------------------------------------------------------------------------------

QCoro::Task<bool> Analytics::post(Json body, QString *failure)
{
    // `failure` is written only when the result is false. It must stay valid across the await,
    // which holds for callers that keep the string in their own coroutine frame.
    QNetworkRequest request{QUrl(captureUrl())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    auto send = http::send(client(), request, "POST", json::dump(body), kSendTimeout);
    const http::Result result = co_await std::move(send);
    if (!result.ok()) {
        *failure = result.failure == http::Result::Failure::timeout ? QStringLiteral("timed out") : result.errorText;
        co_return false;
    }
    // A completed exchange can still be a refusal, so the status is judged separately: 204 counts
    // as sent, while 404 gives the failure text "HTTP 404".
    if (result.status < 200 || result.status > 299) {
        *failure = QStringLiteral("HTTP ") + QString::number(result.status);
        co_return false;
    }
    co_return true;
}

// Sends one event under the identity the session has now. Nothing is queued or retried: a failed
// send ends as a log line.
QCoro::Task<> Analytics::capture(QString event, Json properties)
{
    if (isSilent())
        co_return;
    if (!isConfigured()) {
        // Shared by all instances, so the notice is logged once per process and not for each
        // unsent event.
        static bool told = false;
        if (!told)
            logLine(QStringLiteral("no key or capture host configured: events are not sent"));
        told = true;
        co_return;
    }
    // The object can be destroyed while identify() waits for the network, so members may be
    // touched after that await only if this pointer is still set.
    QPointer<Analytics> self(this);

    // Identity step: follow the session.
    TokenManager &session = m_tokens;
    const QString userId = session.currentUserId().value_or(QString());
    const bool guest = session.isGuest();
    // A guest counts as not identified even when it has a user id. Changing from one account to
    // another identifies again, and logging out or becoming a guest clears the remembered user, so
    // the event below falls back to the anonymous id.
    if (!userId.isEmpty() && !guest) {
        if (m_identified != userId) {
            auto identifying = identify(userId);
            co_await std::move(identifying);
            if (!self)
                co_return;
        }
    } else if (m_identified) {
        reset();
    }

    Json props = properties.is_object() ? properties : Json::object();
    props["is_guest"] = guest;
    // Written last, so base properties replace same-named keys from the caller, just as is_guest
    // does above.
    for (auto it = baseProperties().begin(); it != baseProperties().end(); ++it)
        props[it.key()] = it.value();
    const QString distinct = m_identified ? *m_identified : anonymousId();
    Json body = Json::object();
    body["api_key"] = env(QStringLiteral("POSTHOG_API_KEY"));
    body["event"] = event;
    body["distinct_id"] = distinct;
    body["properties"] = std::move(props);

    QString failure;
    // Only locals are used after this await, so the rest no longer depends on the object being
    // alive.
    auto sending = post(std::move(body), &failure);
    const bool sent = co_await std::move(sending);
    if (sent)
        logLine(QStringLiteral("sent: ") + event);
    else
        logLine(QStringLiteral("error on \"") + event + QStringLiteral("\": ") + logsafe::text(failure));
}

QCoro::Task<> Analytics::identify(QString userId)
{
    // The comparison with m_identified makes repeated calls for the same user do nothing. Because
    // the member is set before the request is awaited, a second capture that overlaps the first
    // does not send another $identify.
    if (isSilent() || userId.isEmpty() || m_tokens.isGuest() || m_identified == userId)
        co_return;
    if (!isConfigured())
        co_return;
    // Identified before the request: a failure is not retried.
    m_identified = userId;
    Json props = baseProperties();
    // The earlier anonymous id travels next to the user's own in distinct_id, which lets the
    // service join the two histories.
    props["$anon_distinct_id"] = anonymousId();
    Json body = Json::object();
    body["api_key"] = env(QStringLiteral("POSTHOG_API_KEY"));
    body["event"] = "$identify";
    body["distinct_id"] = userId;
    body["properties"] = std::move(props);
    QString failure;
    auto sending = post(std::move(body), &failure);
    const bool sent = co_await std::move(sending);
    if (!sent)
        logLine(QStringLiteral("identify failed: ") + logsafe::text(failure));
}

void Analytics::reset()
{
    // Only the user is forgotten. The anonymous id stays, so events after a logout carry the same
    // id as those sent before the login.
    m_identified.reset();
}

// Reports each distinct pair of type and message once per object, so an error that repeats in a
// loop does not send an event each time.
QCoro::Task<> Analytics::captureException(CapturedError error, QString stackTrace, QString mechanismType, Json extra)
{
    // capture() makes these checks again, but an error that cannot be sent must not use up a place
    // in m_reportedErrors.
    if (isSilent() || !isConfigured())
        co_return;
    Json props = exceptionProperties(error, stackTrace, mechanismType);
    // Extra values replace same-named exception properties, while nulls are skipped so that a
    // missing detail does not erase one that is present. The key below is read after this merge
    // and reflects any replaced type or message.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it)
            if (!it.value().is_null())
                props[it.key()] = it.value();
    const QString key = QString::fromStdString(props["$exception_type"].get<std::string>()) + QLatin1Char('|') +
                        QString::fromStdString(props["$exception_message"].get<std::string>());
    // Once 25 pairs are stored, a 26th distinct error is refused for the rest of the object's
    // life.
    if (m_reportedErrors.size() >= kMaxReportedErrors || m_reportedErrors.contains(key))
        co_return;
    // Stored before sending, so an overlapping report of the same error stops above, and a failed
    // send is not tried again.
    m_reportedErrors.insert(key);
    auto capturing = capture(QStringLiteral("$exception"), std::move(props));
    co_await std::move(capturing);
}

Json Analytics::exceptionProperties(const CapturedError &error, const QString &stackTrace, const QString &mechanismType)
{
    // The same cut text goes into the list entry and the flat property, so the duplicate key in
    // captureException() is built from what is sent and not from the full message.
    const QString message = text::cutToUnits(error.text, kMaxMessageUnits);
    Json entry = Json::object();
    entry["type"] = error.type;
    entry["value"] = message;
    entry["mechanism"] = Json{{"handled", false}, {"synthetic", false}, {"type", mechanismType}};
    const Json frames = parseStackFrames(stackTrace);
    if (!frames.empty())
        entry["stacktrace"] = Json{{"type", "raw"}, {"frames", frames}};
    Json props = Json::object();
    props["$exception_list"] = Json::array({entry});
    props["$exception_level"] = "error";
    props["$exception_type"] = error.type;
    props["$exception_message"] = message;
    return props;
}

Json Analytics::parseStackFrames(const QString &stackTrace)
{
    static const QRegularExpression native(QStringLiteral(R"(^#\d+\s+(.+?) \((.+?):(\d+)(?::(\d+))?\)$)"));
    // Accepts two browser styles: "at foo (app/vebrin.js:10:5)", where the function and
    // parentheses are optional, fills groups 1 to 4, and "foo@app/vebrin.js:10:5" fills groups 5
    // to 8.
    static const QRegularExpression script(
        QStringLiteral(R"(^(?:at (?:(.+?) \()?(\S+?):(\d+):(\d+)\)?|([^@\s]*)@(\S+?):(\d+):(\d+))$)"));
    Json frames = Json::array();
    if (stackTrace.isEmpty())
        return frames;
    for (const QString &raw : stackTrace.split(QLatin1Char('\n'))) {
        // The limit counts recognised frames, not lines, since lines that match neither pattern
        // are skipped. It applies before the reversal, so the first 50 frames of the text are
        // kept.
        if (frames.size() >= std::size_t(kMaxFrames))
            break;
        const QString line = raw.trimmed();
        if (const auto m = native.match(line); m.hasMatch()) {
            Json frame = Json::object();
            frame["platform"] = "custom";
            frame["lang"] = "cpp";
            frame["function"] = m.captured(1);
            frame["filename"] = m.captured(2);
            frame["lineno"] = m.captured(3).toLongLong();
            if (m.hasCaptured(4) && !m.captured(4).isEmpty())
                frame["colno"] = m.captured(4).toLongLong();
            frame["in_app"] = isInApp(m.captured(2));
            frame["resolved"] = true;
            frames.push_back(std::move(frame));
            continue;
        }
        if (const auto m = script.match(line); m.hasMatch()) {
            // Group 2 is filled only by the "at" style, so it tells which set of groups holds the
            // match.
            const bool first = !m.captured(2).isEmpty();
            const QString function = m.captured(first ? 1 : 5);
            const QString file = m.captured(first ? 2 : 6);
            Json frame = Json::object();
            frame["platform"] = "web:javascript";
            frame["filename"] = file;
            if (!function.isEmpty())
                frame["function"] = function;
            frame["lineno"] = m.captured(first ? 3 : 7).toLongLong();
            frame["colno"] = m.captured(first ? 4 : 8).toLongLong();
            frame["in_app"] = file.endsWith(QLatin1String(kScriptBundle));
            frames.push_back(std::move(frame));
        }
    }
    // Frames read as #0, #1, #2 leave as #2, #1, #0, which puts the innermost call last.
    std::reverse(frames.begin(), frames.end());
    return frames;
}

QCoro::Task<> Analytics::noteMessageSent(QString kind)
{
    if (isSilent())
        co_return;
    const QString accountId = m_tokens.currentUserId().value_or(QString());
    if (accountId.isEmpty() || !m_apiSettings.coreConfigured)
        co_return;
    if (m_firstMessageAsked.contains(accountId))
        co_return;
    // Marked before anything is awaited, so a second message sent while the report is under way
    // returns early. The mark stays after a failure: this object does not ask again, but the
    // stored flag remains unset, so a later run can.
    m_firstMessageAsked.insert(accountId);
    const QString prefKey = QString::fromLatin1(kFirstMessagePrefix) + accountId;
    if (m_preferences().flag(prefKey))
        co_return;
    const QString distinct = m_identified ? *m_identified : anonymousId();
    Json body{{"kind", kind}, {"distinct_id", distinct}};
    // caught() delivers an exception as a value in the result. The lambda borrows `body` by
    // reference, which works because this coroutine's frame outlives the awaited call.
    auto call = caught([this, &body] {
        return m_clients().coreApi->post(QStringLiteral("/analytics/first-message"), std::move(body));
    });
    const Caught<Json> reported = co_await std::move(call);
    const std::exception_ptr error = reported.error;
    if (error) {
        logLine(QStringLiteral("first message report failed: ") + logsafe::text(failureText(error)));
        co_return;
    }
    // The preferences are fetched again through the hook, not held across the await, because they
    // may have been replaced meanwhile. The flag is written only after a successful report.
    PrefsPut::putBool(m_preferences(), prefKey, true);
}

QCoro::Task<> Analytics::serverJoined(QString serverId, QString source)
{
    Json props{{"source", source}};
    if (!serverId.isEmpty())
        props["server_id"] = serverId;
    auto capturing = capture(QStringLiteral("server_joined"), std::move(props));
    co_await std::move(capturing);
}

// Reduces an error to a short tag: the exception's own code if it has one, otherwise "http_401"
// for status 401, then "network" or "unknown". The message text is not part of the result.
QString Analytics::sanitizeAuthError(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.code && !e.code->isEmpty())
            return *e.code;
        return QStringLiteral("http_") + QString::number(e.status);
    } catch (const NetworkException &) {
        return QStringLiteral("network");
    } catch (...) {
        return QStringLiteral("unknown");
    }
}
