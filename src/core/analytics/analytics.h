#pragma once
// Product analytics: one HTTP request per event to the analytics service's capture endpoint, the
// app's own crashes as "$exception" events, and the one-time first-message report to the central
// service. Silent in offgrid mode and when the central server is a local or staging host.
//
// Configuration (environment file): "POSTHOG_API_KEY" (the project's write key), "ANALYTICS_HOST"
// (base URL of the ingestion host; events go to "<host>/capture/") and "ANALYTICS_STAGING_DOMAIN"
// (the staging domain whose hosts stay silent). Without a key or a host nothing is sent.
//
// Every operation returns a task that never throws; callers that do not wait fire it with
// async::detach.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"

class QNetworkAccessManager;

// An error as analytics and error reports see it: the name of its runtime type and its text form.
struct CapturedError
{
    QString type;
    QString text;

    CapturedError() = default;
    CapturedError(QString type, QString text) : type(std::move(type)), text(std::move(text)) {}
    // A bare text (a message the toolkit printed, a failed assertion): type "Error".
    explicit CapturedError(const QString &text) : type(QStringLiteral("Error")), text(text) {}
    // Rethrows `error` to read its type: ApiException, NetworkException, a std::exception's
    // demangled class name, else "unknown".
    static CapturedError from(std::exception_ptr error);
};

enum class AnalyticsTransport { http };

class ApiClients;
class AppModeState;
class Preferences;
class TokenManager;
struct ApiSettings;

// One per application context (AppContext::analytics()): it follows the login and app mode it is
// given and keeps its ids in the preferences; the preferences and the current session's clients
// change over time, so it reads them through hooks.
class Analytics : public QObject
{
    Q_OBJECT
public:
    Analytics(TokenManager &tokens, const ApiSettings &apiSettings, const AppModeState &mode,
              std::function<Preferences &()> preferences, std::function<ApiClients &()> clients,
              QObject *parent = nullptr);

    // Source tags of the global error hooks.
    static constexpr auto kUncaughtMechanism = "platform_dispatcher";
    static constexpr auto kToolkitMechanism = "qt_error_hook";
    // The value of `$lib`.
    static constexpr auto kLibName = "vebrin-desktop-http";
    static constexpr int kMaxReportedErrors = 25;
    static constexpr int kMaxFrames = 50;
    static constexpr int kMaxMessageUnits = 1000;

    QCoro::Task<> capture(QString event, Json properties = Json::object());
    QCoro::Task<> identify(QString userId);
    void reset();
    QCoro::Task<> captureException(CapturedError error, QString stackTrace, QString mechanismType,
                                   Json extra = Json::object());
    QCoro::Task<> noteMessageSent(QString kind);
    QCoro::Task<> serverJoined(QString serverId, QString source = QStringLiteral("link"));

    static Json exceptionProperties(const CapturedError &error, const QString &stackTrace,
                                    const QString &mechanismType);
    static Json parseStackFrames(const QString &stackTrace);
    static QString sanitizeAuthError(std::exception_ptr error);
    static AnalyticsTransport transportFor(const QString &) { return AnalyticsTransport::http; }

    static bool isNoCaptureHost(const QString &host);
    static bool isLocalHost(const QString &host);
    static bool isStagingHost(const QString &host);
    // Offgrid mode, or the host of "CORE_SERVER_URL" is a no-capture host.
    bool isSilent() const;

    // The capture endpoint, or an empty URL when no ingestion host is configured.
    static QString captureUrl();
    // True when a key and an ingestion host are configured (without them nothing is sent).
    static bool isConfigured();

    std::optional<QString> identifiedUserId() const { return m_identified; }
    // The stored anonymous id, made (and stored) on first need.
    QString anonymousId();
    // The base properties, computed once.
    const Json &baseProperties();

private:
    // POSTs one capture body; true only on a 2xx reply. `what` names the event in log lines.
    QCoro::Task<bool> post(Json body, QString *failure);
    QNetworkAccessManager *client();

    TokenManager &m_tokens;
    const ApiSettings &m_apiSettings;
    const AppModeState &m_mode;
    std::function<Preferences &()> m_preferences;
    std::function<ApiClients &()> m_clients;
    QNetworkAccessManager *m_client = nullptr;
    std::optional<QString> m_identified;
    std::optional<QString> m_anonymousId;
    std::optional<Json> m_base;
    QSet<QString> m_reportedErrors;
    QSet<QString> m_firstMessageAsked;
};
