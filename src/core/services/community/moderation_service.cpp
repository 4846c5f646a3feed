/*
 * Builds the moderation requests for a community server and for the central service and turns
 * their outcomes into plain results. Simple actions go through guardedSend, which answers true or
 * the fallback false. Group timeouts go through groupCall, which answers a count or an error key,
 * and list loads carry their failure inside a ListLoad. fetchInvites and fetchBans are the
 * exception: their failures reach the caller. The service keeps no state between calls; each call
 * takes its client from the API clients it was given.
 */
#include "core/services/community/moderation_service.h"

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/community_support.h"

using community::need;

namespace {

// Ids placed in a path in this file pass through here first, so that an id stays one segment of
// the path; ids sent in a body do not need it.
QString modSeg(const QString &id)
{
    return api::pathSegment(id);
}

// A verb other than POST or PATCH ends in the delete branch, where the body is ignored. The reply
// is discarded: true means that the request did not throw. The arguments are taken by value
// because the coroutine still uses them after the caller's own copies may be gone.
QCoro::Task<bool> modSend(std::shared_ptr<ApiClient> client, QByteArray verb, QString path, std::optional<Json> body)
{
    if (verb == "POST")
        co_await need(client)->post(path, std::move(body));
    else if (verb == "PATCH")
        co_await need(client)->patch(path, std::move(body));
    else
        co_await need(client)->del(path);
    co_return true;
}

// Puts modSend behind safeApiCall with false as the fallback, so callers get a yes or no instead
// of an exception. The label names the action for safeApiCall.
QCoro::Task<bool> guardedSend(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                              std::optional<Json> body, const char *label)
{
    // The lambda copies its values, so the request does not depend on variables of this frame.
    auto call = safeApiCall<bool>(
        false, [client, verb, path, body] { return modSend(client, verb, path, body); }, QString::fromLatin1(label));
    co_return co_await std::move(call);
}

// The reply is read as the invite itself, without a wrapping key. A failure leaves here as an
// exception and is dealt with by the safeApiCall in createInvite.
QCoro::Task<std::optional<Invite>> postModInvite(std::shared_ptr<ApiClient> client, Json body)
{
    const Json reply = co_await need(client)->post(QStringLiteral("/invites"), std::move(body));
    co_return std::optional<Invite>(Invite::fromJson(reply));
}

// Shared by fetchInvites, which lets a failure through, and listInvites, which wraps it. It must
// therefore keep throwing and not return an empty list on failure.
QCoro::Task<QList<Invite>> getInvites(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/invites"));
    co_return invitesOfReply(reply);
}

// Role "r1" gives "/timeouts/roles/r1"; no role gives "/timeouts/everyone". An empty but present
// role id still takes the role path, so a caller that means everyone must pass none.
QString groupPath(const std::optional<QString> &roleId)
{
    return roleId ? QStringLiteral("/timeouts/roles/") + modSeg(*roleId) : QStringLiteral("/timeouts/everyone");
}

// The delete branch sends no body, which is why clearGroupTimeout puts its dry-run flag in the
// query.
QCoro::Task<Json> groupRequest(std::shared_ptr<ApiClient> client, bool post, QString path, Json body)
{
    if (post)
        co_return co_await need(client)->post(path, std::move(body));
    co_return co_await need(client)->del(path);
}

// Separates a refusal by the server, which has a status to map to a key, from other failures,
// which are logged and get the general key. Either way errorKey is set and affected stays 0.
GroupTimeoutResult groupFailure(std::exception_ptr error)
{
    GroupTimeoutResult result;
    if (const auto api = community::apiError(error)) {
        result.errorKey = groupTimeoutErrorKey(*api);
        // Refusals with a key of their own, such as 403, are ordinary answers and are not logged.
        // Only the unmapped rest is, for example a 500, because its key tells the user nothing
        // about the cause.
        if (*result.errorKey == QLatin1String("timeout_failed"))
            community::log(QStringLiteral("API error in timeoutGroup: ") + QString::number(api->status) +
                           QLatin1Char(' ') + logsafe::text(api->error));
    } else {
        community::logFailure(QStringLiteral("Error in timeoutGroup: "), error);
        result.errorKey = QStringLiteral("timeout_failed");
    }
    return result;
}

// The request lambda refers to this coroutine's parameters, which live until the await below has
// finished. It moves the body out, so it can be run only once.
QCoro::Task<GroupTimeoutResult> groupCall(std::shared_ptr<ApiClient> client, bool post, QString path, Json body)
{
    auto call = caught([&] { return groupRequest(client, post, path, std::move(body)); },
                       [](const Json &reply) {
                           GroupTimeoutResult result;
                           const Json *affected = json::member(reply, "affected");
                           // A reply without a numeric "affected" is still a success and leaves
                           // the count at 0.
                           if (affected && affected->is_number())
                               result.affected = rules::truncToInteger(affected->get<double>());
                           return result;
                       });
    const Caught<GroupTimeoutResult> result = co_await std::move(call);
    // The value is read only when no error is held; the two cases must stay in this order.
    if (!result.error)
        co_return *result.value;
    co_return groupFailure(result.error);
}

QCoro::Task<QList<ModerationNotice>> getNotices(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/moderation/notices"));
    co_return noticesOfReply(reply);
}

} // namespace

QList<Invite> invitesOfReply(const Json &reply)
{
    QList<Invite> list;
    for (const Json &i : community::strictList(reply, "invites"))
        list.push_back(Invite::fromJson(i));
    return list;
}

QList<ModerationNotice> noticesOfReply(const Json &reply)
{
    QList<ModerationNotice> list;
    // One malformed entry is skipped, so it does not keep the other notices from being shown.
    // Invites are read more strictly, since a bad entry there fails the whole list.
    for (const Json &n : community::listOr(reply, "notices")) {
        if (!n.is_object())
            continue;
        ModerationNotice notice = ModerationNotice::fromJson(n);
        // The id is needed to mark the notice read, and without facts there would be nothing to
        // tell the user.
        if (!notice.id.isEmpty() && !notice.facts.isEmpty())
            list.push_back(std::move(notice));
    }
    return list;
}

// The order matters: the 404 for an unknown role must be tested before the general 404. So 404
// with "role not found" gives cmd_member_not_found, 404 with another text gives
// cmd_group_unsupported, and 500 falls through to timeout_failed.
QString groupTimeoutErrorKey(const ApiException &error)
{
    if (error.status == 404 && error.error == QLatin1String("role not found"))
        return QStringLiteral("cmd_member_not_found");
    if (error.status == 403)
        return QStringLiteral("cmd_group_forbidden");
    if (error.status == 404 || error.status == 405)
        return QStringLiteral("cmd_group_unsupported");
    return QStringLiteral("timeout_failed");
}

ModerationNotice ModerationNotice::fromJson(const Json &object)
{
    // A missing key and a null value both become an empty string, so a reader of the notice need
    // not tell them apart.
    auto textOf = [&object](const char *key) {
        const Json *v = json::member(object, key);
        return v && !v->is_null() ? rules::plainText(*v) : QString();
    };
    ModerationNotice n;
    n.id = textOf("id");
    n.action = textOf("action");
    n.facts = textOf("facts");
    n.reason = textOf("reason");
    n.ground = textOf("ground");
    n.contactEmail = textOf("contact_email");
    const Json *automated = json::member(object, "automated");
    // Only a JSON true counts; a number 1 or the text "true" leaves the notice as not automated.
    n.automated = automated && automated->is_boolean() && automated->get<bool>();
    return n;
}

QCoro::Task<bool> ModerationService::banMember(const CommunityTarget &target, QString userId, QString reason,
                                               bool blockIp, QString deleteMessages)
{
    const Json body{
        {"user_id", userId}, {"reason", reason}, {"delete_messages", deleteMessages}, {"block_ip", blockIp}};
    // `target` is a reference and is read here, before the first suspension. What is carried
    // across the await is the shared client, and the other methods of this class keep to the same
    // rule.
    co_return co_await guardedSend(m_api.clientFor(target), "POST", QStringLiteral("/bans"), body, "banMember");
}

QCoro::Task<bool> ModerationService::unbanUser(const CommunityTarget &target, QString userId)
{
    co_return co_await guardedSend(m_api.clientFor(target), "DELETE", QStringLiteral("/bans/") + modSeg(userId),
                                   std::nullopt, "unbanUser");
}

// Removes the member's entry under "/members"; unlike banMember it adds nothing under "/bans".
QCoro::Task<bool> ModerationService::kickMember(const CommunityTarget &target, QString userId)
{
    co_return co_await guardedSend(m_api.clientFor(target), "DELETE", QStringLiteral("/members/") + modSeg(userId),
                                   std::nullopt, "kickMember");
}

QCoro::Task<bool> ModerationService::timeoutMember(const CommunityTarget &target, QString userId,
                                                   qint64 durationSeconds, QString reason)
{
    const Json body{{"duration_seconds", durationSeconds}, {"reason", reason}};
    co_return co_await guardedSend(m_api.clientFor(target), "POST",
                                   QStringLiteral("/members/") + modSeg(userId) + QStringLiteral("/timeout"), body,
                                   "timeoutMember");
}

// Uses the same path as timeoutMember with DELETE, so the two must change together.
QCoro::Task<bool> ModerationService::clearTimeout(const CommunityTarget &target, QString userId)
{
    co_return co_await guardedSend(m_api.clientFor(target), "DELETE",
                                   QStringLiteral("/members/") + modSeg(userId) + QStringLiteral("/timeout"),
                                   std::nullopt, "clearTimeout");
}

QCoro::Task<bool> ModerationService::updateNickname(const CommunityTarget &target, QString userId, QString nickname)
{
    // An empty nickname is sent as an empty string, not left out.
    const Json body0 = Json{{"nickname", nickname}};
    co_return co_await guardedSend(m_api.clientFor(target), "PATCH",
                                   QStringLiteral("/members/") + modSeg(userId) + QStringLiteral("/nickname"), body0,
                                   "updateNickname");
}

// Sends the wanted state and not a toggle: unmuting is the same POST with muted false, and a
// repeated call asks for the same result. As in the other voice calls, the user id travels in the
// body.
QCoro::Task<bool> ModerationService::voiceServerMute(const CommunityTarget &target, QString userId, bool muted)
{
    const Json body1 = Json{{"user_id", userId}, {"muted", muted}};
    co_return co_await guardedSend(m_api.clientFor(target), "POST", QStringLiteral("/voice/server-mute"), body1,
                                   "voiceServerMute");
}

QCoro::Task<bool> ModerationService::voiceServerDeafen(const CommunityTarget &target, QString userId, bool deafened)
{
    const Json body2 = Json{{"user_id", userId}, {"deafened", deafened}};
    co_return co_await guardedSend(m_api.clientFor(target), "POST", QStringLiteral("/voice/server-deafen"), body2,
                                   "voiceServerDeafen");
}

QCoro::Task<bool> ModerationService::voiceDisconnect(const CommunityTarget &target, QString userId)
{
    const Json body3 = Json{{"user_id", userId}};
    co_return co_await guardedSend(m_api.clientFor(target), "POST", QStringLiteral("/voice/disconnect"), body3,
                                   "voiceDisconnect");
}

// The channel in the body is the one to move to; the channel the member is in now is not sent.
QCoro::Task<bool> ModerationService::voiceMove(const CommunityTarget &target, QString userId, QString channelId)
{
    const Json body4 = Json{{"user_id", userId}, {"channel_id", channelId}};
    co_return co_await guardedSend(m_api.clientFor(target), "POST", QStringLiteral("/voice/move"), body4, "voiceMove");
}

QCoro::Task<bool> ModerationService::deleteInvite(const CommunityTarget &target, QString inviteId)
{
    co_return co_await guardedSend(m_api.clientFor(target), "DELETE", QStringLiteral("/invites/") + modSeg(inviteId),
                                   std::nullopt, "deleteInvite");
}

QCoro::Task<std::optional<Invite>> ModerationService::createInvite(const CommunityTarget &target,
                                                                   std::optional<QString> expiresAt,
                                                                   std::optional<qint64> maxUses)
{
    auto client = m_api.clientFor(target);
    // Starts as an object so that a call without limits sends {} and not null. A limit that is
    // none is left out, while a present 0 is sent: maxUses 5 without an expiry gives {"max_uses":
    // 5}.
    Json body = Json::object();
    if (maxUses)
        body["max_uses"] = *maxUses;
    if (expiresAt)
        body["expires_at"] = *expiresAt;
    // A failed request gives none, the same type of answer as a created invite, so the caller must
    // test it before use.
    auto call = safeApiCall<std::optional<Invite>>(
        std::nullopt, [client, body] { return postModInvite(client, body); }, QStringLiteral("createInvite"));
    co_return co_await std::move(call);
}

// No safeApiCall or loadList here: the exception passes through the await, which lets a caller
// tell a failed load from a server without invites.
QCoro::Task<QList<Invite>> ModerationService::fetchInvites(const CommunityTarget &target)
{
    co_return co_await getInvites(m_api.clientFor(target));
}

QCoro::Task<QList<Ban>> ModerationService::fetchBans(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    const Json reply = co_await need(client)->get(QStringLiteral("/bans"));
    QList<Ban> list;
    for (const Json &b : community::strictList(reply, "bans"))
        list.push_back(Ban::fromJson(b));
    co_return list;
}

// The same request as fetchInvites, but the failure is returned as part of the result.
QCoro::Task<ListLoad<Invite>> ModerationService::listInvites(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    auto load = loadList<Invite>([client] { return getInvites(client); }, QStringLiteral("listInvites"));
    co_return co_await std::move(load);
}

QCoro::Task<GroupTimeoutResult> ModerationService::timeoutGroup(const CommunityTarget &target,
                                                                std::optional<QString> roleId, qint64 durationSeconds,
                                                                QString reason, bool dryRun)
{
    // The flag is sent for real runs too, as false, so the body states which of the two is meant.
    const Json body{{"duration_seconds", durationSeconds}, {"reason", reason}, {"dry_run", dryRun}};
    co_return co_await groupCall(m_api.clientFor(target), true, groupPath(roleId), body);
}

QCoro::Task<GroupTimeoutResult> ModerationService::clearGroupTimeout(const CommunityTarget &target,
                                                                     std::optional<QString> roleId, bool dryRun)
{
    // The query is added after the role id has been encoded, so its question mark stays a
    // separator: "/timeouts/roles/r1?dry_run=1". A real run has no query at all.
    QString path = groupPath(roleId);
    if (dryRun)
        path += QStringLiteral("?dry_run=1");
    // The empty Json only fills the parameter; the delete branch does not read it.
    co_return co_await groupCall(m_api.clientFor(target), false, path, Json());
}

QCoro::Task<ListLoad<ModerationNotice>> ModerationService::unreadNotices()
{
    // Answered before the central client is touched, so no request is made offgrid and the empty
    // list counts as loaded, not as failed.
    if (m_mode.offgrid())
        co_return ListLoad<ModerationNotice>::loaded({});
    auto core = m_api.coreApi;
    auto load = loadList<ModerationNotice>([core] { return getNotices(core); }, QStringLiteral("unreadNotices"));
    co_return co_await std::move(load);
}

// A failure is logged and not passed on, so the caller learns nothing of it from the await.
QCoro::Task<> ModerationService::markNoticeRead(QString id)
{
    auto core = m_api.coreApi;
    std::exception_ptr error;
    // The lambda refers to `core` and `id` in this coroutine's frame, which stays alive until the
    // await has finished.
    auto call = caught(
        [&] { return need(core)->post(QStringLiteral("/moderation/notices/") + modSeg(id) + QStringLiteral("/read")); });
    const auto called = co_await std::move(call);
    error = called.error;
    // A notice not marked read is shown again at the next start.
    if (error)
        community::logFailure(QStringLiteral("Error marking a moderation notice read: "), error);
}
