/*
 * Runs password sign-in, registration and the password reset request against the central server,
 * and turns their failures into outcome values for the caller. Sign-in posts the credentials,
 * stores the token pair and only then runs the steps that build on it, ending with the websockets.
 * The context may be destroyed during an await, so the flows hold it in a QPointer and test it
 * before using it again. Errors are caught as values and rethrown later in a try block without
 * co_await, which C++ does not allow in a handler, to sort them by type. Along the way the flows
 * send analytics events, and sign-in and registration also tell CoreHealth whether the server
 * could be reached.
 */
#include "core/auth/auth_flows.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/auth/email_verification.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/profile_service.h"
#include "core/services/storage_service.h"
#include "core/shell/core_health.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "core/utils/links/pending_join.h"

namespace auth {

namespace {

// An event of a flow that may outlive its context (the step after an await).
void trackWhileAlive(const QPointer<AppContext> &app, const QString &event, Json properties = Json::object())
{
    if (app)
        track(*app, event, std::move(properties));
}
void authLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

// Any non-null JSON value in its text form.
std::optional<QString> tokenOf(const Json &answer, const char *key)
{
    // Missing, null and non-object all give no token, so the caller has one case to test.
    if (!answer.is_object())
        return std::nullopt;
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return std::nullopt;
    // A string is taken without its JSON quotes, which dump() would add; the number 12 becomes
    // "12".
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The central socket, then the current community socket of `app`'s session, each waited for.
QCoro::Task<> connectSockets(QPointer<AppContext> app)
{
    if (!app)
        co_return;
    SessionContext &session = app->session();
    // The shared pointers are copied and hasCommunity is read before the first await, so nothing
    // after it touches the context or the session, which may be gone by then.
    const std::shared_ptr<WsClient> core = session.api().coreWs;
    const std::shared_ptr<WsClient> community = session.api().communityWs;
    const bool hasCommunity = !app->apiSettings().communityServerUrl.isEmpty();
    // connect() also completes normally when the socket fails to open, so the community socket
    // still gets its turn. An exception such as WsUrlError leaves this function instead and skips
    // it.
    if (core)
        co_await core->connect();
    if (community && hasCommunity)
        co_await community->connect();
}

// Runs every step after the tokens are stored; failures of the avatar are its own business.
QCoro::Task<> afterTokensStored(QPointer<AppContext> app, Json answer, bool makeAvatar)
{
    if (app && answer.contains("user") && answer["user"].is_object())
        app->emailVerification().apply(answer["user"]);
    Json props = Json::object();
    // Copied only when it is a real boolean; otherwise login_success goes out without the
    // property.
    if (answer.contains("user") && answer["user"].is_object() && answer["user"].contains("email_verified") &&
        answer["user"]["email_verified"].is_boolean())
        props["email_verified"] = answer["user"]["email_verified"];
    trackWhileAlive(app, QStringLiteral("login_success"), props);
    // The avatar is finished, or given up, before the sockets are opened; the context is tested
    // again afterwards.
    if (makeAvatar)
        co_await generateDefaultAvatar(app);
    if (app)
        app->coreHealth().reportSuccess();
    co_await connectSockets(app);
}

QCoro::Task<Json> post(AppContext &app, QString path, Json body)
{
    // This copy keeps the client alive until the answer is there, and `app` is not used after the
    // await.
    const std::shared_ptr<ApiClient> core = app.session().api().coreApi;
    Json answer = co_await core->post(path, std::move(body));
    co_return answer;
}
} // namespace

void track(AppContext &app, const QString &event, Json properties)
{
    // Detached, so a flow never waits for its event to be sent.
    async::detach(app.analytics().capture(event, std::move(properties)), "analytics event");
}

SignInOutcome signInFailure(AppContext &app, std::exception_ptr error)
{
    return describeSignInFailure(&app, std::move(error));
}

SignInOutcome describeSignInFailure(AppContext *app, std::exception_ptr error)
{
    // Without a context there is nobody to report to, but the error is still sorted and the
    // outcome filled.
    CoreHealth *health = app ? &app->coreHealth() : nullptr;
    const auto report = [app](const QString &event, Json properties) {
        if (app)
            track(*app, event, std::move(properties));
    };
    SignInOutcome outcome;
    const QString reason = Analytics::sanitizeAuthError(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A refusal is still an answer, so the server counts as reachable: a wrong password must
        // not make it look down.
        if (health)
            health->reportSuccess();
        report(QStringLiteral("login_failed"), Json{{"reason", reason}, {"status", e.status}});
        outcome.failure = FailureKind::refused;
        outcome.message = signInRefusedMessage(e);
        outcome.emailNotVerified = isEmailNotVerified(e);
    } catch (const NetworkException &e) {
        if (health)
            health->reportFailure(e);
        report(QStringLiteral("login_failed"), Json{{"reason", reason}});
        // No message is set for a transport failure; the caller has to go by the failure kind.
        outcome.failure = FailureKind::transport;
    } catch (...) {
        report(QStringLiteral("login_failed"), Json{{"reason", reason}});
        outcome.failure = FailureKind::other;
        outcome.message = unexpectedFailureText(failureText(error));
        authLog(QStringLiteral("sign-in failed: ") + logsafe::text(failureText(error)));
    }
    return outcome;
}

QCoro::Task<SignInOutcome> signInWithPassword(AppContext &context, QString email, QString password, bool makeAvatar)
{
    const QPointer<AppContext> app(&context);
    track(context, QStringLiteral("login_submitted"));
    // `signedIn` tells the caller on which side of the token storage the error came: false up to
    // and including setTokens(), true for the steps after it. Capturing `app` by reference is
    // fine, as the lambda is only called within this coroutine.
    const auto failedWith = [&app](std::exception_ptr error, bool signedIn) {
        SignInOutcome failed = describeSignInFailure(app.data(), error);
        failed.signedIn = signedIn;
        return failed;
    };
    // Spaces around the address are dropped, but the password is sent exactly as typed.
    auto request = caught([&] {
        return post(context, QStringLiteral("/auth/login"), Json{{"email", email.trimmed()}, {"password", password}});
    });
    const Caught<Json> answered = co_await std::move(request);
    if (answered.error)
        co_return failedWith(answered.error, false);
    const Json &answer = *answered.value;
    const std::optional<QString> access = tokenOf(answer, "access_token");
    const std::optional<QString> refresh = tokenOf(answer, "refresh_token");
    SignInOutcome outcome;
    // With a token missing or the context gone nothing is stored, and the outcome goes back with
    // neither signedIn nor a failure set here.
    if (!access || !refresh || !app) {
        authLog(QStringLiteral("sign-in answer without both tokens"));
        co_return outcome;
    }
    // The tokens go in before the later steps because WsClient takes its token from the token
    // manager when it connects.
    auto storing = caught(app->tokens().setTokens(*access, *refresh));
    const Caught<void> stored = co_await std::move(storing);
    if (stored.error)
        co_return failedWith(stored.error, false);
    // From here the sign-in stands: a later error is described in the outcome but does not take it
    // back.
    outcome.signedIn = true;
    // Failing to remember the address is only logged, as the sign-in does not depend on it.
    if (app &&
        !app->preferences().setValue(QString::fromLatin1(kLastSignInEmailKey), Json(email.trimmed().toStdString())))
        authLog(QStringLiteral("the address of this sign-in is kept for this run only"));
    auto rest = caught(afterTokensStored(app, answer, makeAvatar));
    const Caught<void> finished = co_await std::move(rest);
    if (finished.error)
        co_return failedWith(finished.error, true);
    co_return outcome;
}

QCoro::Task<RegisterOutcome> registerAccount(AppContext &context, QString email, QString username, QString password)
{
    const QPointer<AppContext> app(&context);
    track(context, QStringLiteral("signup_submitted"));
    Json body{
        {"email", email.trimmed()}, {"username", username.trimmed()}, {"password", password}, {"terms_accepted", true}};
    // Read before the first await, while the context is certain to exist.
    if (const auto &referral = context.pendingReferral().code())
        body["referral_code"] = *referral;
    RegisterOutcome outcome;
    auto request = caught([&] { return post(context, QStringLiteral("/auth/register"), std::move(body)); });
    const Caught<Json> answered = co_await std::move(request);
    std::exception_ptr error = answered.error;
    if (!error) {
        // Set as soon as the server has accepted, before the answer is read. If reading the flag
        // below fails, the outcome says created and carries a failure as well.
        outcome.created = true;
        const Json &answer = *answered.value;
        // value() gives false for a missing key but throws when the key holds another type, such
        // as the text "yes". The throw is kept as a value and ends in the catch-all branch below.
        const Caught<bool> verification = caughtCall(
            [&answer] { return answer.is_object() && answer.value("email_verification_required", false) == true; });
        error = verification.error;
        outcome.verificationRequired = verification.value.value_or(false);
    }
    // The referral code is cleared only after success, so a repeated attempt after a failure sends
    // it again.
    if (!error) {
        if (app)
            app->pendingReferral().clear();
        trackWhileAlive(app, QStringLiteral("signup_success"), Json{{"provider", "email"}});
        co_return outcome;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Same rule as for sign-in: an answer that refuses counts as a sign of life, and only a
        // NetworkException is reported as a failure of the server.
        if (app)
            app->coreHealth().reportSuccess();
        outcome.failure = FailureKind::refused;
        outcome.refusal = registerRefusal(e);
        trackWhileAlive(app, QStringLiteral("signup_failed"),
                        Json{{"reason", outcome.refusal.analyticsReason}, {"stage", "server"}});
    } catch (const NetworkException &e) {
        if (app)
            app->coreHealth().reportFailure(e);
        outcome.failure = FailureKind::transport;
        trackWhileAlive(app, QStringLiteral("signup_failed"),
                        Json{{"reason", Analytics::sanitizeAuthError(error)}, {"stage", "server"}});
    } catch (...) {
        outcome.failure = FailureKind::other;
        outcome.message = unexpectedFailureText(failureText(error));
        trackWhileAlive(app, QStringLiteral("signup_failed"),
                        Json{{"reason", Analytics::sanitizeAuthError(error)}, {"stage", "server"}});
    }
    co_return outcome;
}

QString newAvatarSeed()
{
    // Two 64-bit numbers from the system's generator, written in hexadecimal without padding, so
    // the length varies: 255 and 16 would give "user_ff10".
    QRandomGenerator *random = QRandomGenerator::system();
    return QStringLiteral("user_") + QString::number(random->generate64(), 16) +
           QString::number(random->generate64(), 16);
}

QCoro::Task<> generateDefaultAvatar(QPointer<AppContext> app)
{
    // Each step awaits into a local outside any try block; none of them throws (the upload and
    // the profile update turn their failures into results).
    auto draw = PixelArtGenerator::generateIcon(newAvatarSeed());
    const QByteArray png = co_await std::move(draw);
    // An empty image means the drawing failed. Like the other failures here it is logged and ends
    // the function normally, so a sign-in goes on without an avatar.
    if (png.isEmpty()) {
        authLog(QStringLiteral("default avatar not drawn"));
        co_return;
    }
    const QString fileName =
        QStringLiteral("avatar_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png");
    // Tested again after each await that is followed by a use of the context.
    if (!app)
        co_return;
    auto upload = StorageService::uploadCoreImage(app->session().api(), png, fileName, QStringLiteral("image/png"),
                                                  QStringLiteral("avatar"));
    const UploadResult uploaded = co_await std::move(upload);
    if (!uploaded.url) {
        authLog(QStringLiteral("default avatar not uploaded: ") + logsafe::text(uploaded.error.value_or(QString())));
        co_return;
    }
    if (!app)
        co_return;
    // Fetched only now rather than held across the upload, since a reference taken earlier could
    // dangle.
    SessionContext &session = app->session();
    const QString url = ApiConfig::resolveAttachmentUrl(*uploaded.url, session.api().sessionCommunityBase());
    auto update = session.profiles().updateMyProfile(std::nullopt, url);
    const std::optional<User> user = co_await std::move(update);
    if (!user)
        authLog(QStringLiteral("default avatar not set on the profile"));
}

QCoro::Task<ResetOutcome> requestPasswordReset(AppContext &context, QString email)
{
    const QPointer<AppContext> app(&context);
    track(context, QStringLiteral("password_reset_requested"));
    auto request = caught([&context, &email] {
        return post(context, QStringLiteral("/auth/password-reset"), Json{{"email", email.trimmed()}});
    });
    const Caught<Json> answered = co_await std::move(request);
    const std::exception_ptr error = answered.error;
    if (!error) {
        trackWhileAlive(app, QStringLiteral("password_reset_request_success"));
        co_return ResetOutcome::sent;
    }
    trackWhileAlive(app, QStringLiteral("password_reset_request_failed"),
                    Json{{"reason", Analytics::sanitizeAuthError(error)}});
    // Starts as the general failure; only status 429 changes it.
    ResetOutcome outcome = ResetOutcome::failed;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Other refusals stay `failed` without a log line; the event above already carries their
        // reason.
        if (e.status == 429)
            outcome = ResetOutcome::rateLimited;
    } catch (...) {
        // A NetworkException lands here too, so transport failures are logged. Unlike the other
        // two flows, this one reports nothing to CoreHealth.
        authLog(QStringLiteral("password reset request failed: ") + logsafe::text(failureText(error)));
    }
    co_return outcome;
}

} // namespace auth
