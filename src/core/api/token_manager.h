#ifndef VEBRIN_CORE_API_TOKEN_MANAGER_H
#define VEBRIN_CORE_API_TOKEN_MANAGER_H
// The login session: access and refresh tokens of the server the app is signed in to (or of
// other self-hosted servers, each in its own storage namespace), their storage in the OS secret
// store, their refresh, and the broadcast of signed-in / signed-out changes.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/reactive.h"

class Clock;
class Preferences;
class SecretStore;
class Preferences;
class SecretStore;
class QNetworkAccessManager;

enum class AuthStatus { authenticated, unauthenticated };
QString toString(AuthStatus status);

// Whose session the tokens are: the storage namespace ("core" for the central service) and the
// signed-in user ("sub" of the access token; none while signed out). A change of either starts
// a new session context.
struct SessionIdentity
{
    QString storageNamespace = QStringLiteral("core");
    std::optional<QString> userId;

    bool signedIn() const { return userId.has_value(); }
    friend bool operator==(const SessionIdentity &, const SessionIdentity &) = default;
};

class TokenManager : public QObject
{
    Q_OBJECT
public:
    enum class RefreshOutcome { refreshed, authFailed, throttled, transient };
    static QString toString(RefreshOutcome outcome);

    // Keeps the tokens in the secret store and the preferences the hooks give (either may be
    // replaced meanwhile) and reads the time from `clock`.
    TokenManager(QObject *parent, const Clock &clock, std::function<std::shared_ptr<Preferences>()> preferences,
                 std::function<std::shared_ptr<SecretStore>()> secrets);

    void init(const QString &url);
    void initForServer(const QString &url);
    QCoro::Task<> loadFromStorage(bool refreshInBackground = false);
    QCoro::Task<> switchServer(const QString &url);
    void resetToCore(const QString &url);
    QCoro::Task<> setTokens(const QString &access, const QString &refresh);
    QCoro::Task<> clearTokens(const QString &reason = QStringLiteral("unspecified"));
    QCoro::Task<> clearTokensFor(const QString &url);

    reactive::Broadcast<AuthStatus> &authStateStream() { return m_status; }
    reactive::ValueNotifier<bool> &isGuestNotifier() { return m_isGuest; }
    // True while loadFromStorage waits for the secret store (a locked keyring holds it behind its
    // unlock prompt for as long as the user takes).
    reactive::ValueNotifier<bool> &readingStorage() { return m_readingStorage; }
    // Changes synchronously, as soon as the tokens in memory belong to another user or namespace
    // (so no step runs with one account's tokens and another's session context).
    reactive::ValueNotifier<SessionIdentity> &identity() { return m_identity; }

    std::optional<QString> currentUserId() const;
    std::optional<QString> currentEmail() const;
    bool isGuest() const;
    bool isAuthenticated() const { return m_accessToken.has_value(); }

    const std::optional<QString> &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const std::optional<QString> &storageNamespace() const { return m_namespace; }

    QCoro::Task<std::optional<QString>> getValidAccessToken();
    QCoro::Task<std::optional<QString>> refreshAccessToken();
    QCoro::Task<std::optional<QString>> accessTokenFor(const QString &url, bool force = false);

    // The wait before refresh attempt `attempt`, jittered from this manager's seed.
    std::chrono::milliseconds refreshBackoff(qint64 attempt, std::optional<std::chrono::seconds> retryAfter);
    // Claims of a JWT; nullopt when it has no readable claims.
    static std::optional<Json> claimsOf(const QString &token);
    bool isExpiringSoon(const QString &token) const;
    static QString namespaceFor(const QString &url);
    static QString keyFor(const QString &name, const std::optional<QString> &ns);

    // Tests: the jitter source of the refresh back-off, and the time of the throttle gate.
    void setJitterSeed(quint32 seed) { m_jitter.seed(seed); }
    std::optional<qint64> refreshNotBeforeMs() const { return m_refreshNotBeforeMs; }
    qint64 throttledAttempts() const { return m_throttledAttempts; }

private:
    const Clock &m_clock;
    std::function<std::shared_ptr<Preferences>()> m_preferences;
    std::function<std::shared_ptr<SecretStore>()> m_secrets;
    struct Exchange
    {
        std::optional<QString> access;
        std::optional<QString> refresh;
        RefreshOutcome outcome = RefreshOutcome::transient;
        std::optional<std::chrono::seconds> retryHint;
    };
    struct ReadResult
    {
        std::optional<QString> value;
        bool faulted = false;
    };

    QCoro::Task<> writeToken(const QString &key, const QString &value);
    QCoro::Task<> deleteToken(const QString &key);
    QCoro::Task<ReadResult> readTokenSafe(const QString &key);
    QCoro::Task<ReadResult> readTokenFresh(const QString &key);
    QCoro::Task<> verifyPersisted();
    QCoro::Task<> migrateFromPrefs();
    QCoro::Task<RefreshOutcome> performRefresh();
    QCoro::Task<RefreshOutcome> refreshHoldingLock();
    QCoro::Task<bool> adoptNewerStoredSession();
    QCoro::Task<Exchange> exchange(QString baseUrl, QString refreshToken);
    QCoro::Task<std::optional<QString>> refreshSideSession(QString url, QString ns);
    // Derives the guest flag and the identity from the tokens and namespace in memory.
    void syncFromTokens();
    void emitStatus(AuthStatus status);

    std::optional<QString> m_baseUrl;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QString> m_namespace;
    reactive::Broadcast<AuthStatus> m_status;
    async::SharedTask<RefreshOutcome> m_refreshInFlight;
    std::optional<qint64> m_refreshNotBeforeMs;
    qint64 m_throttledAttempts = 0;
    QHash<QString, async::SharedTask<std::optional<QString>>> m_sideRefreshes;
    reactive::ValueNotifier<bool> m_isGuest{false};
    reactive::ValueNotifier<bool> m_readingStorage{false};
    reactive::ValueNotifier<SessionIdentity> m_identity;
    // Tokens whose secret-store write failed: kept for this run only, never written to a file.
    QHash<QString, QString> m_memoryFallback;
    std::mt19937 m_jitter{std::random_device{}()};
};

#endif // VEBRIN_CORE_API_TOKEN_MANAGER_H
