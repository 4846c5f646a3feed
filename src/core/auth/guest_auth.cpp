/*
 * Starts a guest session and handles moving on from it to a full account. continueAsGuest()
 * requests tokens and stores them, then makes an avatar and connects the sockets; a failure in
 * those last two steps is logged and does not undo the start. switchCoreSession() closes the
 * guest's connections before it stores the new tokens, then reuses the same socket step.
 * dropGuestClaim() refreshes the tokens until they no longer count as a guest's. Waits can outlive
 * the context or session, so several steps check weak pointers after resuming.
 */
#include "core/auth/guest_auth.h"

#include <QDateTime>

#include <cmath>

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_ws_pool.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/auth/auth_support.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/drafts.h"
#include "core/services/profile_service.h"
#include "core/services/storage_service.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "core/utils/links/pending_join.h"

namespace guest {
namespace {

void guestLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

// Runs detached, so the arguments are held by value and the context by weak pointer; an event
// whose context is already gone is dropped.
QCoro::Task<> fire(QPointer<AppContext> app, QString event, Json props)
{
    if (!app)
        co_return;
    auto capture = app->analytics().capture(std::move(event), std::move(props));
    co_await std::move(capture);
}

} // namespace

std::optional<std::chrono::seconds> rateLimitWait(const ApiException &error)
{
    if (error.status != 429)
        return std::nullopt;
    if (error.body && error.body->is_object()) {
        const auto it = error.body->find("retry_after_seconds");
        if (it != error.body->end() && it->is_number()) {
            const double secs = it->get<double>();
            // Fractions round up, so 2.3 becomes 3 seconds. The cap comes before the cast because
            // converting a double too large for qint64 is undefined. Zero, negative, infinite or
            // non-numeric values fall through to kDefaultWait.
            if (std::isfinite(secs) && secs > 0)
                return std::chrono::seconds(qint64(std::min(std::ceil(secs), 1e12)));
        }
    }
    return kDefaultWait;
}

std::optional<std::chrono::seconds> rateLimitWait(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return rateLimitWait(e);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> connectSessionSockets(AppContext &app)
{
    // The session of the new tokens: a later switch must not connect the sockets of this one.
    QPointer<SessionContext> session(&app.session());
    for (const bool core : {true, false}) {
        // Checked in each round, since connecting the core socket suspends and the session may end
        // before the community socket's turn.
        if (!session || session->isShutDown())
            co_return;
        // The shared pointer copy keeps the socket alive for the whole connection attempt.
        std::shared_ptr<WsClient> socket = core ? session->api().coreWs : session->api().communityWs;
        // Without a configured community server or a community of the session's own there is
        // nothing to connect to, so the socket is skipped.
        if (!core && app.apiSettings().communityServerUrl.isEmpty() && !session->api().hasSessionCommunity())
            socket.reset();
        if (!socket)
            continue;
        auto connecting = auth::caughtVoid(socket->connect());
        const auth::Failure failure = co_await std::move(connecting);
        const std::exception_ptr error = failure.error;
        // A failure is logged and the loop goes on, so a core socket that fails does not keep the
        // community socket from being tried.
        if (error)
            guestLog(QStringLiteral("%1 socket did not connect: %2")
                         .arg(core ? QStringLiteral("core") : QStringLiteral("community"), async::describe(error)));
    }
}

namespace {

QCoro::Task<> uploadGuestAvatar(AppContext &app, QString seed, QString fileName)
{
    auto drawing = PixelArtGenerator::generateIcon(seed);
    const QByteArray png = co_await std::move(drawing);
    SessionContext &current = app.session();
    // The upload suspends; if this session ends meanwhile, the picture is not set on whichever
    // account follows it.
    QPointer<SessionContext> session(&current);
    auto uploading = StorageService::uploadCoreImage(current.api(), png, fileName, QStringLiteral("image/png"),
                                                     QStringLiteral("avatar"));
    const UploadResult uploaded = co_await std::move(uploading);
    if (!uploaded.url || uploaded.url->isEmpty() || !session || session->isShutDown())
        co_return;
    const QString url = ApiConfig::resolveAttachmentUrl(*uploaded.url, session->api().sessionCommunityBase());
    auto updating = session->profiles().updateMyProfile(std::nullopt, url);
    co_await std::move(updating);
}

// The guest's tokens, or none when the answer lacks one of them.
QCoro::Task<std::optional<std::pair<QString, QString>>> requestGuestTokens(std::shared_ptr<ApiClient> core, Json body)
{
    auto posting = core->post(QStringLiteral("/auth/guest"), body);
    const Json answer = co_await std::move(posting);
    const std::optional<QString> access = auth::tokenText(answer, "access_token");
    const std::optional<QString> refresh = auth::tokenText(answer, "refresh_token");
    // One token alone counts as no tokens at all, so the caller never stores half a pair.
    if (!access || !refresh)
        co_return std::nullopt;
    co_return std::make_pair(*access, *refresh);
}

} // namespace

QCoro::Task<> generateGuestAvatar(AppContext &app)
{
    // One clock reading serves both names: 5 ms would give the seed "guest_5000" and the file
    // "avatar_5.png".
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    auto uploading = auth::caughtVoid(
        uploadGuestAvatar(app, QStringLiteral("guest_") + QString::number(nowMs * 1000),
                          QStringLiteral("avatar_") + QString::number(nowMs) + QStringLiteral(".png")));
    const auth::Failure failure = co_await std::move(uploading);
    const std::exception_ptr error = failure.error;
    if (error)
        guestLog(QStringLiteral("guest avatar skipped: ") + async::describe(error));
}

QCoro::Task<GuestStart> continueAsGuest(AppContext &context, QString entry)
{
    // Tested again after the waits below, because the context can be destroyed while this
    // coroutine is suspended.
    const QPointer<AppContext> app(&context);
    async::detach(fire(app, QStringLiteral("guest_submitted"), Json{{"entry", entry}}), "guest analytics");
    Json body{{"terms_accepted", true}};
    if (const auto &code = context.pendingReferral().code())
        body["referral_code"] = *code;

    auto requesting = auth::caught(requestGuestTokens(context.session().api().coreApi, body));
    const auto got = co_await std::move(requesting);
    std::exception_ptr error = got.error;
    // The request succeeded but lacked a token. There is no exception to classify here, so this
    // case reports its own reason and returns before the shared failure path.
    if (!error && !*got.value) {
        async::detach(
            fire(app, QStringLiteral("guest_failed"), Json{{"reason", "malformed_response"}, {"entry", entry}}),
            "guest analytics");
        co_return failedStart();
    }
    // The context went away during the request, so there is nowhere to store the tokens and they
    // are dropped.
    if (!error && !app)
        co_return failedStart();
    if (!error) {
        const auto &[access, refresh] = **got.value;
        auto storing = auth::caughtVoid(app->tokens().setTokens(access, refresh));
        const auth::Failure stored = co_await std::move(storing);
        // A storage failure takes the place of the request's error, so both kinds are reported and
        // mapped to an outcome by the same block.
        error = stored.error;
    }
    if (error) {
        const auto wait = rateLimitWait(error);
        Json props{{"reason", Analytics::sanitizeAuthError(error)}, {"entry", entry}};
        if (wait)
            props["retry_after_seconds"] = qint64(wait->count());
        async::detach(fire(app, QStringLiteral("guest_failed"), std::move(props)), "guest analytics");
        // The order decides the outcome: a 429 always has a wait and returns here, then a 403 with
        // the code IP_BANNED counts as banned, and everything else is a plain failure.
        if (wait)
            co_return rateLimitedStart(*wait);
        if (auth::isRefusal(error, 403, QStringLiteral("IP_BANNED")))
            co_return bannedStart();
        co_return failedStart();
    }
    async::detach(fire(app, QStringLiteral("guest_success"), Json{{"entry", entry}}), "guest analytics");
    // The avatar is awaited first, so the sockets connect after its upload has finished or failed.
    if (app)
        co_await generateGuestAvatar(*app);
    if (app)
        co_await connectSessionSockets(*app);
    // The tokens are stored by now, so the start counts as successful even without a picture or a
    // connected socket.
    co_return succeeded();
}

QCoro::Task<> switchCoreSession(AppContext &app, QString accessToken, QString refreshToken)
{
    // Must come before the tokens are cleared: app.session() still gives the guest's session here,
    // and a different one afterwards.
    app.session().drafts().clearAll();
    TokenManager &tokens = app.tokens();
    auto clearing = tokens.clearTokens(QStringLiteral("switching from guest to an existing account"));
    co_await std::move(clearing);
    // The signed-out context stands in now; it still closes whatever it holds.
    SessionContext &session = app.session();
    session.communityPool().disconnectAll();
    if (const auto core = session.api().coreWs)
        core->disconnect();
    if (const auto community = session.api().communityWs)
        community->disconnect();
    ApiConfig::disposeCommunityApis(session.api());
    // Stored after the old connections are closed, so the teardown above cannot hit the new
    // account's sockets. An exception here reaches the caller with the guest's tokens already
    // cleared.
    auto storing = tokens.setTokens(accessToken, refreshToken);
    co_await std::move(storing);
    co_await connectSessionSockets(app);
}

// Makes at most two refreshes and judges them by isGuest(), not by what the refresh call returns.
// False means the tokens still count as a guest's after the second one.
QCoro::Task<bool> dropGuestClaim(AppContext &app)
{
    TokenManager &tokens = app.tokens();
    if (!tokens.isGuest())
        co_return true;
    auto first = tokens.refreshAccessToken();
    co_await std::move(first);
    if (!tokens.isGuest())
        co_return true;
    // A first refresh may still bring a token with the guest claim, so one pause is made before
    // the last try.
    co_await auth::sleepOnTimers(app.timers(), kClaimRetryDelay);
    auto second = tokens.refreshAccessToken();
    co_await std::move(second);
    co_return !tokens.isGuest();
}

} // namespace guest
