#pragma once
// Single sign-on with Google through the system browser (loopback redirect and PKCE), handing the
// provider's identity token to the central service: to sign in (the service makes the account
// when it is new) or to turn the signed-in guest into a full account.
//
// Configuration (environment file): "GOOGLE_DESKTOP_CLIENT_ID" (else "GOOGLE_CLIENT_ID") and
// "GOOGLE_DESKTOP_CLIENT_SECRET" (never logged); "GOOGLE_OAUTH_AUTHORIZE_URL" and
// "GOOGLE_OAUTH_TOKEN_URL" replace Google's endpoints (the local service's stand-in uses them).
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/json.h"

class AppContext;

enum class SsoMode { signIn, upgradeGuest };
QString toString(SsoMode mode);

using TokenPair = std::pair<QString, QString>;

struct SsoCredential
{
    QString provider; // "google" or "apple"
    QString idToken;
    QString name;                 // Apple only
    std::optional<QString> nonce; // Apple only

    QString loginPath() const { return QStringLiteral("/auth/") + provider; }
    QString upgradePath() const { return QStringLiteral("/auth/upgrade/") + provider; }
    // The body of either path, with `referral` (the pending referral code) when there is one.
    Json body(const std::optional<QString> &referral) const;
};

// Handed to the upgrade dialog when the provider identity belongs to another account.
struct SsoAccountExists
{
    SsoCredential credential;
    QString maskedEmail;
    // Signs in to that account with the same credential: the tokens, or none.
    std::function<QCoro::Task<std::optional<TokenPair>>()> signInInstead;
};

class SsoController : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTokenRequestLimit{30};
    static inline const QString kTermsAcceptedPref = QStringLiteral("terms_accepted_v1");
    static inline const QString kDefaultAuthorizeUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    static inline const QString kDefaultTokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");

    // What the hosting screen lends the controller. Every function may be empty.
    struct Host
    {
        std::function<bool()> isShown;
        std::function<void(bool)> onBusy;
        std::function<void(std::optional<QString>)> onMessage;
        // Upgrade mode: the service accepted the upgrade (its answer; empty for an account that
        // was no guest any more) / the identity belongs to another account.
        std::function<QCoro::Task<>(Json)> onUpgraded;
        std::function<QCoro::Task<>(SsoAccountExists)> onAccountExists;
        // The terms dialog: true when the user accepted.
        std::function<QCoro::Task<bool>()> confirmTerms;
    };

    SsoController(AppContext &app, SsoMode mode, Host host, QObject *parent = nullptr);
    ~SsoController() override;

    SsoMode mode() const { return m_mode; }
    // Prepares the controller when its screen starts (reads the client id).
    void init();
    // The flow of a provider: Google's browser flow for anything but "apple", which has no flow
    // on this desktop and reports a failure.
    QCoro::Task<> runFlow(QString provider);
    QCoro::Task<> signInWithGoogle() { return runFlow(QStringLiteral("google")); }

    // The time limit of the token request (kTokenRequestLimit unless set).
    void setTokenRequestLimit(std::chrono::milliseconds limit);

    // The authorization URL of one attempt (exposed for tests).
    static QUrl authorizationUrl(const QString &clientId, const QString &redirect, const QString &challenge,
                                 const QString &state);

    struct State;

private:
    SsoMode m_mode;
    std::shared_ptr<State> m_state;
};
