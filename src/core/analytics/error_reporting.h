#pragma once
// Error reports: whether reporting applies to the configured central server, the before-send
// filter (teardown noise, server and network failures that were handled, a repeat limiter), and a
// small reporter that posts the reports that pass to an endpoint from the environment file.
//
// The endpoint is the environment setting "ERROR_REPORT_DSN": "https://<public key>@<ingest host>/<project id>".
// Without it (or with one that does not parse) nothing is sent and nothing claims it was.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <optional>

#include "core/analytics/analytics.h"
#include "core/base/json.h"

class QNetworkAccessManager;

// An awaited operation that ran out of time.
class TimeoutError : public std::exception
{
public:
    explicit TimeoutError(QString what = QStringLiteral("timed out")) : m_what(what.toUtf8()) {}
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// One exception entry of an error event.
struct ErrorEventException
{
    QString type;
    QString value;
    // The mechanism's `handled`; none when the entry has no mechanism or no such value.
    std::optional<bool> handled;
};

// An error event as the reporter builds it and the before-send filter reads it.
struct ErrorEvent
{
    // The thrown error (may be empty for a message-only event).
    std::exception_ptr error;
    // Set when the error came wrapped with a mechanism: that mechanism's `handled`.
    bool wrapped = false;
    std::optional<bool> wrapperHandled;
    QList<ErrorEventException> exceptions;

    QString level = QStringLiteral("error");
    QString stackTrace;
    QString mechanismType;
    Json extra = Json::object();
    QDateTime timestamp;
};

// True when the error's text form contains "signalingState is 'closed'".
bool isTeardownNoise(const QString &errorText);
bool isTeardownNoise(std::exception_ptr error);

// Reporting applies to this host (already extracted from a URL): not empty, not "localhost", not
// beginning "127.", not ending ".local" and not containing "staging" (compared in lower case).
bool errorReportingApplies(const QString &host);
// The same rule applied to the host of a URL; a URL that does not parse gives false.
bool sentryReportsFor(const QString &coreServerUrl);

bool shouldDropSentryEvent(const ErrorEvent &event);
QString sentryRepeatKey(const ErrorEvent &event);

// A sliding-window limit over event keys.
class SentryRepeatLimiter
{
public:
    static constexpr int kPerKeyLimit = 3;
    static constexpr int kTotalLimit = 30;
    static constexpr qint64 kWindowMs = 3600 * 1000;

    // `nowMs` defaults to the system clock.
    explicit SentryRepeatLimiter(std::function<qint64()> nowMs = {});
    bool allow(const QString &key);

private:
    std::function<qint64()> m_now;
    std::deque<qint64> m_accepted;
    QHash<QString, std::deque<qint64>> m_byKey;
};

// The before-send filter: the event when it may go, none when it is dropped or over the limit of
// `repeats` (the reporter's own).
std::optional<ErrorEvent> sentryBeforeSend(ErrorEvent event, SentryRepeatLimiter &repeats);

struct ErrorReportOptions
{
    // "https://<public key>@<host>/<project id>"; read from "ERROR_REPORT_DSN" when empty.
    QString dsn;
    double tracesSampleRate = 0.02;
    double profilesSampleRate = 0.0;
    bool tapBreadcrumbs = false;
    QString release;
    // Empty: sentryBeforeSend with the reporter's repeat limiter.
    std::function<std::optional<ErrorEvent>(ErrorEvent)> beforeSend;
};

class ErrorReporter : public QObject
{
    Q_OBJECT
public:
    // Made by AppContext (errorReporter()) or by a test.
    explicit ErrorReporter(QObject *parent = nullptr) : QObject(parent) {}

    // Starts reporting with `options`; false (and nothing is ever sent) without a valid endpoint.
    bool start(ErrorReportOptions options = {});
    bool isStarted() const { return m_started; }

    // Builds an event from the error and sends it through the filter when reporting started.
    // Resolves true only when the endpoint answered 2xx. Never throws.
    QCoro::Task<bool> captureException(CapturedError error, QString stackTrace, QString mechanismType,
                                       bool handled = false, Json extra = Json::object());
    QCoro::Task<bool> captureException(std::exception_ptr error, QString stackTrace, QString mechanismType,
                                       bool handled = false, Json extra = Json::object());
    QCoro::Task<bool> send(ErrorEvent event);

    // Where reports go ("<scheme>://<host>/api/<project>/store/"); empty before a valid start.
    QString storeUrl() const { return m_storeUrl; }

    // Parses a DSN; false when it lacks a key, a host or a numeric project id.
    static bool parseDsn(const QString &dsn, QString *storeUrl, QString *publicKey);
    // The JSON body of one event.
    static Json eventBody(const ErrorEvent &event, const QString &release);

private:
    bool m_started = false;
    ErrorReportOptions m_options;
    QString m_storeUrl;
    QString m_key;
    QNetworkAccessManager *m_client = nullptr;
    // Counts what this reporter let through, so a repeat limit ends with it.
    SentryRepeatLimiter m_repeats;
};
