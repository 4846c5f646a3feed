#pragma once
// Accounts and sessions of both realms: sign-up, sign-in, tokens and refresh, mails, guests and
// the stand-in identity provider, the operator's bans, password guessing, and the self-hosted
// server's own accounts, certificate and invite.
#include <QHash>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "crypto.h"
#include "service_core.h"
#include "signin_guard.h"

namespace localsvc {

class AccountsArea
{
public:
    explicit AccountsArea(Core &shared) : core(shared) {}

    // The self-hosted server's certificate and key, the owner's claim token (empty once used or
    // after a restart) and the links of the mails sent, oldest first.
    const crypto::Certificate &tls() const { return m_tls; }
    QSslCertificate certificate() const { return m_tls.certificate; }
    QString claimToken() const { return m_claimToken; }
    QStringList outbox() const { return m_outbox; }

    // Accounts and sessions (routes_accounts.cpp), the self-hosted server's (routes_selfhosted.cpp).
    HttpResponse registerAccount(Ctx &ctx);
    HttpResponse login(Ctx &ctx);
    HttpResponse guest(Ctx &ctx);
    HttpResponse refresh(Ctx &ctx, const QString &realm);
    HttpResponse upgrade(Ctx &ctx);
    HttpResponse passwordReset(Ctx &ctx);
    HttpResponse resetPasswordPage(Ctx &ctx);
    HttpResponse resetPassword(Ctx &ctx);
    HttpResponse resendConfirmation(Ctx &ctx);
    HttpResponse verifyEmail(Ctx &ctx);
    HttpResponse selfHostedLogin(Ctx &ctx);
    HttpResponse selfHostedRegister(Ctx &ctx);
    HttpResponse changePassword(Ctx &ctx);
    HttpResponse selfHostedProfile(Ctx &ctx);
    // The router's one check of the caller's access token; sets `ctx.me`.
    void authenticate(Ctx &ctx, const QString &realm);
    void authenticateToken(Ctx &ctx, const QString &token, const QString &realm);
    std::optional<QVariantMap> userForToken(const QString &token, const QString &realm, QByteArray *code);
    // Google sign-in and upgrade, and the stand-in identity provider (routes_guest.cpp).
    HttpResponse googleSignIn(Ctx &ctx);
    HttpResponse googleUpgrade(Ctx &ctx);
    HttpResponse identityProvider(Ctx &ctx, const QStringList &seg);
    // The token signing key, the self-hosted server's certificate, community and claim token,
    // read or made at the start (routes_selfhosted.cpp).
    bool loadSecrets(QString *error);
    // Operator and test switches the service hands on.
    QString certificatePath() const;
    QString keyPath() const;
    QStringList selfHostedStartLines();
    std::optional<QString> resetSelfHostedPassword(const QString &username);
    bool banAccount(const QString &email, const QString &reason, const QString &contactEmail);
    bool unbanAccount(const QString &email);
    bool banNetwork(const QString &network);
    bool unbanNetwork(const QString &network);
    void setGuestLimit(int perHour);
    int guestLimit();
    QStringList identityProviderEnv();

private:
    struct NewAccount
    {
        QString email;
        QString username;
        QString password;
    };
    // The guest limit and the identity provider's state (routes_guest.cpp).
    struct GuestSide;
    // The fields of a sign-up or guest upgrade, checked; refuses (throws) on the first bad one.
    NewAccount readNewAccount(Ctx &ctx, const QString &exceptUserId);
    // The self-hosted server's certificate and invite (routes_selfhosted.cpp).
    bool loadCertificate(QString *error);
    QString selfHostedInviteCode();
    Json issueTokens(const QString &userId);
    void sendMail(const QString &userId, const QString &email, const QString &purpose);
    void guardGuestStart(Ctx &ctx);
    GuestSide &guestSide();
    // Password guessing (signin_guard.cpp): a 429 with the wait while the account or network is
    // held back; the outcome of a password check; a check run off this thread, after which
    // `then(right)` answers the request here, in a transaction.
    void refuseGuessing(const QString &account, const QString &network);
    void signInFailed(const QString &account, const QString &network);
    void signInSucceeded(const QString &account, const QString &network);
    HttpResponse afterPasswordCheck(const QString &password, const QString &encoded,
                                    std::function<HttpResponse(bool)> then);
    // Refusals of the operator's bans and of repeated reset requests (routes_auth.cpp).
    void refuseBannedNetwork(Ctx &ctx);
    void refuseBannedAccount(const QVariantMap &user);
    void throttlePasswordReset(const QString &email);

    Core &core;
    std::shared_ptr<GuestSide> m_guestSide;
    SignInGuard m_signInGuard;
    QByteArray m_jwtKey;
    crypto::Certificate m_tls;
    QString m_claimToken;
    QStringList m_outbox;
    QHash<QString, qint64> m_lastMailMs;  // user id -> when the last confirmation mail went out
    QHash<QString, qint64> m_lastResetMs; // lower-cased address -> when a reset was last asked for
};

} // namespace localsvc
