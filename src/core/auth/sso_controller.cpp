/*
 * Signs a user in, or upgrades a guest, with a Google identity token obtained through the system
 * browser. runFlow() enters googleFlow(), which asks for the terms, opens a loopback listener,
 * waits for the redirect, exchanges its code in requestIdToken() and hands the credential to
 * complete(). That function posts it to the central service and, when the account already exists,
 * offers signInInstead(). The coroutines share one State through a shared pointer, so a running
 * flow can outlive the controller. Progress and texts reach the screen through the Host callbacks.
 */
#include "core/auth/sso_controller.h"

#include <QPointer>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/auth/auth_support.h"
#include "core/auth/guest_auth.h"
#include "core/auth/loopback_signin.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "core/utils/links/pending_join.h"

QString toString(SsoMode mode)
{
    return mode == SsoMode::signIn ? QStringLiteral("SsoMode.signIn") : QStringLiteral("SsoMode.upgradeGuest");
}

// The name and nonce go out for "apple" alone, the nonce as an empty string if there is none. The
// referral key is left out entirely when no code waits. The accepted terms are a constant because
// googleFlow() does not go on without them.
Json SsoCredential::body(const std::optional<QString> &referral) const
{
    Json body{{"id_token", idToken}, {"terms_accepted", true}};
    if (provider == QLatin1String("apple")) {
        body["name"] = name;
        body["nonce"] = nonce.value_or(QString());
    }
    if (referral)
        body["referral_code"] = *referral;
    return body;
}

// Owned jointly by the controller and its running coroutines, which take the pointer by value so
// that it stays alive across suspensions. The context is not owned and may vanish during an await,
// so `app` is tested again after each one before use.
struct SsoController::State
{
    QPointer<AppContext> app;
    SsoMode mode;
    Host host;
    QString clientId;
    std::chrono::milliseconds tokenRequestLimit = SsoController::kTokenRequestLimit;
    // While set, a finished provider flow hands its credential here instead of to the service.
    std::function<void(const SsoCredential &)> captureCredential;
};

namespace {

using StatePtr = std::shared_ptr<SsoController::State>;

// The referral code waiting in the controller's app, if any.
std::optional<QString> referralOf(const StatePtr &st)
{
    return st->app ? st->app->pendingReferral().code() : std::nullopt;
}

// The central service's client of the flow's context; a flow whose context has gone fails.
std::shared_ptr<ApiClient> coreOf(const StatePtr &st)
{
    std::shared_ptr<ApiClient> core = st->app ? st->app->session().api().coreApi : nullptr;
    if (!core)
        throw NetworkException(QStringLiteral("core server not configured"));
    return core;
}

void ssoLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

// A host without an isShown callback counts as shown.
bool shown(const StatePtr &st)
{
    return !st->host.isShown || st->host.isShown();
}

void busy(const StatePtr &st, bool value)
{
    if (shown(st) && st->host.onBusy)
        st->host.onBusy(value);
}

// Passing no text clears the message on the screen; a hidden screen is left as it is.
void say(const StatePtr &st, std::optional<QString> text)
{
    if (shown(st) && st->host.onMessage)
        st->host.onMessage(std::move(text));
}

Json props(const StatePtr &st, Json map)
{
    if (st->mode == SsoMode::upgradeGuest)
        map["mode"] = "upgrade_guest";
    return map;
}

// Detached, so a slow or failing analytics call does not hold up the sign-in. Without a context
// the event is dropped.
void track(const StatePtr &st, const QString &event, Json properties)
{
    if (st->app)
        async::detach(st->app->analytics().capture(event, std::move(properties)), "sign-in analytics");
}

// Tells a host known to be empty, meaning nothing is configured, from a host that is not known,
// which reads as unreachable.
QString unreachableMessage(const StatePtr &st)
{
    const std::optional<QString> host = st->app ? st->app->coreHealth().state().value().host : std::optional<QString>();
    return host && host->isEmpty() ? i18n::tr(QStringLiteral("core_unconfigured"))
                                   : i18n::tr(QStringLiteral("core_unreachable_short"));
}

QString clientIdFromEnv()
{
    const QString desktop = env(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID"));
    return desktop.isEmpty() ? env(QStringLiteral("GOOGLE_CLIENT_ID")) : desktop;
}

QString endpoint(const char *key, const QString &fallback)
{
    const QString configured = env(QString::fromLatin1(key));
    return configured.isEmpty() ? fallback : configured;
}

// Shows the failure of a call to the central service, as the sign-in screens do.
void reportServiceFailure(const StatePtr &st, std::exception_ptr error)
{
    // Rethrown to sort the failure by its type; `error` must therefore not be null.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A refusal still proves that the service answered, so it counts as a success for the
        // health state although the call failed.
        if (st->app)
            st->app->coreHealth().reportSuccess();
        say(st, e.error.isEmpty() ? i18n::tr(QStringLiteral("sso_error")) : e.error);
    } catch (const NetworkException &e) {
        if (st->app)
            st->app->coreHealth().reportFailure(e);
        say(st, unreachableMessage(st));
    } catch (...) {
        say(st, i18n::tr(QStringLiteral("sso_error")));
    }
}

// Names and values are encoded separately so that "&" and "=" inside them cannot split a field:
// the pair code and "4/x y" becomes "code=4%2Fx%20y".
QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

struct TokenAnswer
{
    std::optional<QString> idToken;
    QString failure; // reason when no token
};

// Trades the authorization code for an identity token. Failures come back as a short reason for
// analytics and the log instead of an exception, for example "token_http_400" for a 400 answer or
// "no_id_token" for a 200 without a usable token.
QCoro::Task<TokenAnswer> requestIdToken(QString clientId, QString code, QString verifier, QString redirect,
                                        std::chrono::milliseconds limit)
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest request{QUrl(endpoint("GOOGLE_OAUTH_TOKEN_URL", SsoController::kDefaultTokenUrl))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The redirect address has to be the same one the authorization request carried, and the
    // verifier the one its challenge was made from; otherwise the provider refuses the exchange.
    const QByteArray body = formBody({{QStringLiteral("client_id"), clientId},
                                      {QStringLiteral("client_secret"), env(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET"))},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("code_verifier"), verifier},
                                      {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("redirect_uri"), redirect}});
    auto sending = http::send(client.get(), request, "POST", body, limit);
    const http::Result reply = co_await std::move(sending);
    if (reply.failure == http::Result::Failure::timeout)
        co_return TokenAnswer{std::nullopt, QStringLiteral("error_timeout")};
    if (reply.failure != http::Result::Failure::none)
        co_return TokenAnswer{std::nullopt, QStringLiteral("error_transport")};
    if (reply.status != 200)
        co_return TokenAnswer{std::nullopt, QStringLiteral("token_http_") + QString::number(reply.status)};
    const std::optional<Json> answer = json::parse(reply.body);
    const std::optional<QString> idToken =
        answer && answer->is_object() ? json::text(answer->value("id_token", Json())) : std::nullopt;
    if (!idToken || idToken->isEmpty())
        co_return TokenAnswer{std::nullopt, QStringLiteral("no_id_token")};
    co_return TokenAnswer{idToken, QString()};
}

// An acceptance already stored skips the question. A hidden screen, or a host that cannot ask,
// counts as a refusal, which ends the flow before a browser opens.
QCoro::Task<bool> ensureTermsAccepted(StatePtr st)
{
    const QPointer<AppContext> app = st->app;
    if (app && app->preferences().flag(SsoController::kTermsAcceptedPref))
        co_return true;
    if (!shown(st) || !st->host.confirmTerms)
        co_return false;
    auto asking = st->host.confirmTerms();
    const bool accepted = co_await std::move(asking);
    // A failed write is just logged; the acceptance still holds for this flow.
    if (accepted && app && !app->preferences().setValue(SsoController::kTermsAcceptedPref, true))
        ssoLog(QStringLiteral("the accepted terms could not be stored; this run remembers them"));
    co_return accepted;
}

// Returns the tokens without storing them, so the guest session stays untouched until the caller
// decides to switch. Refusals and network failures leave as exceptions for signInInstead() to
// catch.
QCoro::Task<std::optional<TokenPair>> loginTokens(StatePtr st, SsoCredential credential)
{
    std::shared_ptr<ApiClient> core = coreOf(st);
    auto posting = core->post(credential.loginPath(), credential.body(referralOf(st)));
    const Json answer = co_await std::move(posting);
    const auto access = auth::tokenText(answer, "access_token");
    const auto refresh = auth::tokenText(answer, "refresh_token");
    if (!access || !refresh)
        co_return std::nullopt;
    track(st, QStringLiteral("oauth_success"), Json{{"provider", credential.provider}, {"mode", "switch_from_guest"}});
    co_return TokenPair{*access, *refresh};
}

// Declared ahead because the calls form a circle: googleFlow() runs complete(), which offers
// signInInstead(), which may run googleFlow() again.
QCoro::Task<> googleFlow(StatePtr st);

// Signs in to the existing account instead of upgrading the guest. It first sends the credential
// at hand and runs the browser again only if that is refused with 401; other failures are reported
// straight away. No value means that no tokens were obtained.
QCoro::Task<std::optional<TokenPair>> signInInstead(StatePtr st, SsoCredential credential)
{
    busy(st, true);
    say(st, std::nullopt);
    auto first = auth::caught(loginTokens(st, credential));
    auto attempt = co_await std::move(first);
    if (auth::refusalStatus(attempt.error) == 401) {
        // The identity token was spent by the upgrade attempt (or expired): the browser runs once
        // more and its credential is kept instead of sent.
        auto kept = std::make_shared<std::optional<SsoCredential>>();
        // While this is set, complete() stores the credential here and returns before it contacts
        // the service, so the second browser round does not repeat the upgrade.
        st->captureCredential = [kept](const SsoCredential &c) { *kept = c; };
        auto again = googleFlow(st);
        co_await std::move(again);
        // Cleared before anything else, or the next normal flow would have its credential captured
        // instead of sent.
        st->captureCredential = nullptr;
        // Nothing was kept because the second round was canceled or failed; googleFlow() has
        // already dealt with its message.
        if (!*kept) {
            busy(st, false);
            co_return std::nullopt;
        }
        // The nested googleFlow() switched the busy state off at its end, so it is raised again
        // for the second request.
        busy(st, true);
        auto second = auth::caught(loginTokens(st, **kept));
        attempt = co_await std::move(second);
    }
    // The caught value is an optional inside an optional: the outer one is empty after a failure,
    // the inner one when the answer lacked a token. Both collapse to no result.
    std::optional<TokenPair> result = attempt.value.value_or(std::nullopt);
    const std::exception_ptr error = attempt.error;
    if (error) {
        result.reset();
        reportServiceFailure(st, error);
    }
    busy(st, false);
    co_return result;
}

// Sends the credential to the central service: true when the session or the upgrade went through.
QCoro::Task<bool> complete(StatePtr st, SsoCredential credential, Json properties)
{
    // Must come before coreOf() and the requests: a captured credential belongs to
    // signInInstead(), not to this upgrade or sign-in.
    if (st->captureCredential) {
        st->captureCredential(credential);
        co_return false;
    }
    // Throws a NetworkException when the context or its client is gone; googleFlow() catches it
    // and reports it like an unreachable service.
    std::shared_ptr<ApiClient> core = coreOf(st);
    if (st->mode == SsoMode::signIn) {
        auto posting = core->post(credential.loginPath(), credential.body(referralOf(st)));
        const Json answer = co_await std::move(posting);
        const auto access = auth::tokenText(answer, "access_token");
        const auto refresh = auth::tokenText(answer, "refresh_token");
        if (!access || !refresh)
            co_return false;
        // The context may have gone while the request was under way, and there would be nowhere to
        // store the tokens.
        if (!st->app)
            co_return false;
        auto storing = st->app->tokens().setTokens(*access, *refresh);
        co_await std::move(storing);
        // The referral code is dropped after the tokens are stored, so a sign-in that fails
        // earlier keeps it for the next attempt.
        if (st->app)
            st->app->pendingReferral().clear();
        track(st, QStringLiteral("oauth_success"), properties);
        if (st->app)
            co_await guest::connectSessionSockets(*st->app);
        co_return true;
    }

    // Caught here rather than left to the caller, because two of the refusals are regular outcomes
    // of an upgrade: an existing account and a user who is no longer a guest.
    auto posting = auth::caught(core->post(credential.upgradePath(), credential.body(referralOf(st))));
    const auth::Caught<Json> upgrade = co_await std::move(posting);
    const std::exception_ptr error = upgrade.error;
    const std::optional<Json> &answer = upgrade.value;
    if (!error) {
        if (st->app)
            st->app->pendingReferral().clear();
        track(st, QStringLiteral("guest_upgraded"), Json{{"provider", credential.provider}});
        if (st->host.onUpgraded) {
            auto upgraded = st->host.onUpgraded(*answer);
            co_await std::move(upgraded);
        }
        co_return true;
    }
    if (auth::isRefusal(error, 409, QStringLiteral("ACCOUNT_EXISTS"))) {
        track(st, QStringLiteral("guest_upgrade_account_exists"), Json{{"provider", credential.provider}});
        QString masked;
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            if (e.body && e.body->is_object()) {
                const auto it = e.body->find("masked_email");
                // A string is taken as it is, another JSON value in its written form, and a null
                // or absent key leaves the address empty.
                if (it != e.body->end() && !it->is_null())
                    masked = json::text(*it).value_or(QString::fromUtf8(json::dump(*it)));
            }
        }
        // The callback holds its own copies of the state and the credential, so the host can start
        // the sign-in later, after this coroutine has ended.
        SsoAccountExists info{credential, masked, [st, credential] { return signInInstead(st, credential); }};
        if (st->host.onAccountExists) {
            auto asking = st->host.onAccountExists(std::move(info));
            co_await std::move(asking);
        }
        co_return false;
    }
    // There is nothing left to upgrade, so the host is told as after a success, with an empty
    // object in place of the service's answer.
    if (auth::isRefusal(error, 0, QStringLiteral("NOT_GUEST"))) {
        if (st->host.onUpgraded) {
            auto upgraded = st->host.onUpgraded(Json::object());
            co_await std::move(upgraded);
        }
        co_return true;
    }
    // Other failures go back to googleFlow(), which records and shows them.
    std::rethrow_exception(error);
}

// Each way out after busy(true) has to call busy(false), or the screen would stay blocked. Only
// the terms check returns earlier, before the busy state is raised.
QCoro::Task<> googleFlow(StatePtr st)
{
    const bool accepted = co_await ensureTermsAccepted(st);
    if (!accepted)
        co_return;
    const Json baseProps = props(st, Json{{"provider", "google"}, {"flow", "desktop"}});
    // Records, logs and shows a failure but does not end the busy state or the flow; the caller
    // does both.
    const auto fail = [st, baseProps](const QString &reason) {
        Json p = baseProps;
        p["reason"] = reason;
        track(st, QStringLiteral("oauth_failed"), std::move(p));
        ssoLog(QStringLiteral("Google sign-in failed: ") + reason);
        say(st, i18n::tr(QStringLiteral("sso_error")));
    };
    busy(st, true);
    say(st, std::nullopt);
    track(st, QStringLiteral("oauth_started"), baseProps);

    // The stored id is empty until init() has run; the environment is then read here instead.
    const QString clientId = st->clientId.isEmpty() ? clientIdFromEnv() : st->clientId;
    if (!st->app) {
        busy(st, false);
        co_return;
    }
    // Bound before the address is built, because the port in the redirect address is known only
    // once listen() has succeeded.
    auto listener = std::make_unique<loopback::Listener>(st->app->timers());
    QString listenError;
    if (!listener->listen(&listenError)) {
        ssoLog(QStringLiteral("the loopback listener could not start: ") + listenError);
        fail(QStringLiteral("error_listen"));
        busy(st, false);
        co_return;
    }
    const QString redirect = listener->redirectUri();
    // The verifier stays in this coroutine until the token request; the browser gets just its
    // challenge. That ties the code to this flow, while `state` ties the redirect to it.
    const QString verifier = auth::generateNonce() + auth::generateNonce();
    const QString state = auth::generateNonce();
    const QUrl url = SsoController::authorizationUrl(clientId, redirect, auth::pkceChallenge(verifier), state);

    // Without a browser the user opens the address by hand; the listener keeps waiting for it.
    auto shownAddress = std::make_shared<bool>(false);
    listener->setLaunchFailedHandler([st, shownAddress](const QUrl &opened) {
        ssoLog(QStringLiteral("no browser could be opened; the address is shown to copy"));
        *shownAddress = true;
        say(st, i18n::trArgs(QStringLiteral("sso_no_browser"), {{QStringLiteral("url"), opened.toString()}}));
    });
    auto waiting = listener->wait(url);
    const loopback::WaitOutcome outcome = co_await std::move(waiting);
    // Releases the listener before the slower token exchange. The page being sent is not cut off,
    // since its socket no longer belongs to the listener.
    listener.reset();
    if (*shownAddress)
        say(st, std::nullopt);
    // A cancel, which includes the time limit, is not shown as an error: it gets its own event and
    // the screen just becomes idle.
    if (outcome.kind == loopback::WaitOutcome::Kind::canceled) {
        track(st, QStringLiteral("oauth_cancelled"), baseProps);
        busy(st, false);
        co_return;
    }
    if (outcome.kind == loopback::WaitOutcome::Kind::failed) {
        // The listener's code becomes part of the reason, for example "browser_LAUNCH_FAILED".
        fail(QStringLiteral("browser_") + outcome.code);
        busy(st, false);
        co_return;
    }
    const loopback::RedirectResult redirected = loopback::checkRedirect(outcome.url, state);
    if (redirected.verdict != loopback::RedirectVerdict::ok) {
        fail(redirected.verdict == loopback::RedirectVerdict::stateMismatch ? QStringLiteral("state_mismatch")
                                                                            : QStringLiteral("no_code"));
        busy(st, false);
        co_return;
    }
    auto exchanging = requestIdToken(clientId, redirected.code, verifier, redirect, st->tokenRequestLimit);
    const TokenAnswer token = co_await std::move(exchanging);
    if (!token.idToken) {
        fail(token.failure);
        busy(st, false);
        co_return;
    }

    // Wrapped so that a throwing request still reaches the reporting below and the final
    // busy(false).
    auto completing = auth::caught(complete(st, SsoCredential{QStringLiteral("google"), *token.idToken, QString(),
                                                              std::nullopt},
                                            baseProps));
    const auth::Caught<bool> completed = co_await std::move(completing);
    const std::exception_ptr error = completed.error;
    if (error) {
        Json p = baseProps;
        bool known = true;
        // Sorts the error by type: refusals and network failures go through the analytics
        // sanitiser, while other exceptions are reduced to "error_" and their type, without their
        // message.
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &) {
        } catch (const NetworkException &) {
        } catch (...) {
            known = false;
        }
        p["reason"] = known ? Analytics::sanitizeAuthError(error)
                            : QStringLiteral("error_") + CapturedError::from(error).type;
        track(st, QStringLiteral("oauth_failed"), std::move(p));
        ssoLog(QStringLiteral("Google sign-in refused: ") + p["reason"].get<QString>());
        reportServiceFailure(st, error);
    }
    busy(st, false);
}

} // namespace

// The client id stays empty here until init() reads it from the environment.
SsoController::SsoController(AppContext &app, SsoMode mode, Host host, QObject *parent)
    : QObject(parent), m_mode(mode),
      m_state(std::make_shared<State>(State{&app, mode, std::move(host), {}, kTokenRequestLimit, {}}))
{
}

SsoController::~SsoController() = default;

void SsoController::init()
{
    m_state->clientId = clientIdFromEnv();
}

// The local copy of the state keeps the flow running even if the controller is destroyed during
// it; `this` is not used after the first suspension.
QCoro::Task<> SsoController::runFlow(QString provider)
{
    StatePtr st = m_state;
    if (provider == QLatin1String("apple")) {
        // No provider client for it on this desktop.
        track(st, QStringLiteral("oauth_failed"), props(st, Json{{"provider", "apple"}, {"reason", "unsupported"}}));
        say(st, i18n::tr(QStringLiteral("sso_error")));
        co_return;
    }
    co_await googleFlow(st);
}

// Read when the token request starts, so a change also applies to a flow still waiting for its
// browser.
void SsoController::setTokenRequestLimit(std::chrono::milliseconds limit)
{
    m_state->tokenRequestLimit = limit;
}

// Builds the address the browser opens; a configured endpoint replaces the default one.
QUrl SsoController::authorizationUrl(const QString &clientId, const QString &redirect, const QString &challenge,
                                     const QString &state)
{
    QUrl url(endpoint("GOOGLE_OAUTH_AUTHORIZE_URL", kDefaultAuthorizeUrl));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // Written with its spaces already escaped, for the same reason. "openid" is the scope that
    // makes the provider return an identity token.
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid%20email%20profile"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    // Replaces a query the configured endpoint may already carry.
    url.setQuery(query);
    return url;
}
