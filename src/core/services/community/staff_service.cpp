/*
 * Carries out staff actions on the central service and reads a community server's audit log
 * together with its actors' profiles. Each ban or reset builds a path and a success key and hands
 * them to staffAction, which turns a failure into a message key through staffResultFromError. The
 * staff flag is asked for by amIStaff and kept by isStaff in a cell that can outlive the service.
 * Audit pages raise AuditLogException instead, while profile loads answer a ListLoad that can hold
 * both users and a failure. Work that resumes after a co_await either avoids the service's members
 * or checks a guard first.
 */
#include "core/services/community/staff_service.h"

#include <QSet>

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/services/community/community_support.h"
#include "core/services/profile_service.h"

using community::need;

namespace {

// Ids enter the "/admin/..." paths through this one helper, since each fills a single segment
// between slashes.
QString staffSeg(const QString &id)
{
    return api::pathSegment(id);
}

// Any verb other than "PATCH" is sent as a POST. The reply's content is not read: a request
// without an error counts as done and answers `successKey`.
QCoro::Task<StaffResult> staffAction(std::shared_ptr<ApiClient> core, QByteArray verb, QString path,
                                     std::optional<Json> body, QString successKey)
{
    // The lambda refers to this coroutine's own parameters, which live in its frame until it ends.
    // It moves `path` and `body` out, so it can run only once.
    auto call = caught([&] {
        return verb == "PATCH" ? need(core)->patch(path, std::move(body)) : need(core)->post(path, std::move(body));
    });
    const Caught<Json> done = co_await std::move(call);
    if (done.error)
        co_return staffResultFromError(done.error);
    co_return StaffResult{true, successKey};
}

// Only a 403 is a verdict on the user. An error that is no API error, or has another status, gives
// false here and leaves the question open.
bool staffForbidden(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    return api && api->status == 403;
}

} // namespace

// A 409 is told apart by its code, so one with a code not listed here ends in the general
// "action_failed", as do a 500 and a failure that never became an API error.
StaffResult staffResultFromError(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    if (!api)
        return {false, QStringLiteral("action_failed")};
    if (api->status == 403)
        return {false, QStringLiteral("staff_not_allowed")};
    if (api->status == 404)
        return {false, QStringLiteral("staff_target_gone")};
    if (api->status == 409 && api->code == QStringLiteral("CANNOT_BAN_SELF"))
        return {false, QStringLiteral("staff_cannot_ban_self")};
    if (api->status == 409 && api->code == QStringLiteral("CANNOT_BAN_STAFF"))
        return {false, QStringLiteral("staff_cannot_ban_staff")};
    return {false, QStringLiteral("action_failed")};
}

// The request's success is itself the answer; its body is ignored. A guest is answered no without
// a request, a 403 means no, and anything else, such as a 500, is logged and answered as unknown.
QCoro::Task<std::optional<bool>> StaffService::amIStaff()
{
    if (m_tokens.isGuest())
        co_return std::optional<bool>(false);
    // The client is copied out of m_api before the wait, and no member is used after it, because
    // the service may be destroyed in the meantime.
    auto core = m_api.coreApi;
    std::exception_ptr error;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/admin/me")); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (!error)
        co_return std::optional<bool>(true);
    if (staffForbidden(error))
        co_return std::optional<bool>(false);
    community::logFailure(QStringLiteral("Error checking staff access: "), error);
    co_return std::nullopt;
}

QCoro::Task<bool> StaffService::isStaff()
{
    const std::shared_ptr<std::optional<bool>> held = m_staff;
    // This tests whether an answer is held, not what it is: a held "no" also returns here, without
    // a new request.
    if (*held)
        co_return **held;
    auto asking = amIStaff();
    // Calls that overlap before the first answer each send a request. The first to finish sets the
    // flag and the others return it: if one stores true and a later one fails, the result stays
    // true.
    const std::optional<bool> answer = co_await std::move(asking);
    // Only the shared flag is touched now: the service may have gone with its session.
    if (!*held)
        *held = answer.value_or(false);
    co_return **held;
}

// Unlike the actions, this answers no message key: the reason for a failure goes to the log only.
QCoro::Task<std::optional<StaffUser>> StaffService::loadUser(QString userId)
{
    auto core = m_api.coreApi;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/admin/users/") + staffSeg(userId)); },
                       [](const Json &reply) { return StaffUser::fromJson(reply); });
    Caught<StaffUser> user = co_await std::move(call);
    if (user.error)
        community::logFailure(QStringLiteral("Error loading staff user: "), user.error);
    co_return std::move(user.value);
}

// One route both bans and lifts the ban, so `banned` selects the body's value and the success key
// together. The reason is sent in both cases, even when empty.
QCoro::Task<StaffResult> StaffService::setUserBan(QString userId, bool banned, QString reason)
{
    const Json body0 = Json{{"banned", banned}, {"reason", reason}};
    const QString key = banned ? QStringLiteral("account_banned") : QStringLiteral("account_unbanned");
    co_return co_await staffAction(m_api.coreApi, "PATCH",
                                   QStringLiteral("/admin/users/") + staffSeg(userId) + QStringLiteral("/ban"), body0,
                                   key);
}

// The success keys are the same as setBotListingBan's, so the message does not tell a server from
// a bot.
QCoro::Task<StaffResult> StaffService::setServerListingBan(QString serverId, bool banned, QString reason)
{
    const Json body1 = Json{{"banned", banned}, {"reason", reason}};
    const QString key = banned ? QStringLiteral("listing_banned") : QStringLiteral("listing_ban_lifted");
    co_return co_await staffAction(
        m_api.coreApi, "PATCH",
        QStringLiteral("/admin/servers/") + staffSeg(serverId) + QStringLiteral("/public-listing-ban"), body1, key);
}

QCoro::Task<StaffResult> StaffService::setBotListingBan(QString botId, bool banned, QString reason)
{
    const Json body2 = Json{{"banned", banned}, {"reason", reason}};
    const QString key = banned ? QStringLiteral("listing_banned") : QStringLiteral("listing_ban_lifted");
    co_return co_await staffAction(
        m_api.coreApi, "PATCH",
        QStringLiteral("/admin/bots/") + staffSeg(botId) + QStringLiteral("/public-listing-ban"), body2, key);
}

// The reset has no parameters beyond the id in the path, hence no body.
QCoro::Task<StaffResult> StaffService::resetDisplayName(QString userId)
{
    co_return co_await staffAction(m_api.coreApi, "POST",
                                   QStringLiteral("/admin/users/") + staffSeg(userId) +
                                       QStringLiteral("/reset-display-name"),
                                   std::nullopt, QStringLiteral("display_name_reset"));
}

QCoro::Task<StaffResult> StaffService::resetAvatar(QString userId)
{
    co_return co_await staffAction(m_api.coreApi, "POST",
                                   QStringLiteral("/admin/users/") + staffSeg(userId) + QStringLiteral("/reset-avatar"),
                                   std::nullopt, QStringLiteral("avatar_reset"));
}

QString toString(AuditLogFailure failure)
{
    switch (failure) {
    case AuditLogFailure::forbidden:
        return QStringLiteral("AuditLogFailure.forbidden");
    case AuditLogFailure::needsUpdate:
        return QStringLiteral("AuditLogFailure.needsUpdate");
    case AuditLogFailure::failed:
        return QStringLiteral("AuditLogFailure.failed");
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when one is added.
    return {};
}

QString auditLogFailureKey(AuditLogFailure failure)
{
    switch (failure) {
    case AuditLogFailure::forbidden:
        return QStringLiteral("audit_log_forbidden");
    case AuditLogFailure::needsUpdate:
        return QStringLiteral("audit_log_needs_update");
    // Leaves the switch so that an unexpected value gets the general key too.
    case AuditLogFailure::failed:
        break;
    }
    return QStringLiteral("audit_log_failed");
}

// toString() reads `failure`, so that member must stay declared before m_what, as members are
// initialised in declaration order. Storing the bytes lets what() return a pointer that lasts as
// long as the exception.
AuditLogException::AuditLogException(AuditLogFailure f) : failure(f), m_what(toString().toUtf8()) {}

QString AuditLogException::toString() const
{
    // The "::" is needed because the member toString hides the free function. A result reads
    // "AuditLogException(AuditLogFailure.failed)".
    return QStringLiteral("AuditLogException(") + ::toString(failure) + QLatin1Char(')');
}

QCoro::Task<AuditPage> AuditLogService::fetchPage(const CommunityTarget &target, std::optional<QString> before)
{
    // `target` is a reference, so it is read here, before the first co_await, and not afterwards.
    auto client = m_api.clientFor(target);
    ApiClient::QueryParams params{{QStringLiteral("limit"), QString::number(kPageSize)}};
    // An empty cursor counts as none: the query is then just limit=50, which asks for the first
    // page.
    if (before && !before->isEmpty())
        params.append({QStringLiteral("before"), *before});
    auto call = caught([&] { return need(client)->get(QStringLiteral("/audit-log"), params); },
                       [](const Json &reply) { return AuditPage::fromJson(reply); });
    const Caught<AuditPage> page = co_await std::move(call);
    if (!page.error)
        co_return *page.value;
    // A 404 is taken to mean that the server does not offer this route, hence needsUpdate.
    // Whatever is neither 404 nor 403, a transport failure included, becomes `failed`.
    const RequestFailure failure = describeFailure(page.error);
    if (failure.isRefusal(404))
        throw AuditLogException(AuditLogFailure::needsUpdate);
    if (failure.isRefusal(403))
        throw AuditLogException(AuditLogFailure::forbidden);
    throw AuditLogException(AuditLogFailure::failed);
}

QCoro::Task<ListLoad<User>> AuditLogService::profiles(QStringList userIds)
{
    async::OwnerGuard guard(&m_owner);
    ProfileService &service = m_profiles;
    auto reading = service.getProfiles(userIds);
    const ProfileMap found = co_await std::move(reading);
    // The guard is tested after each wait and before `service` is used again, as both may have
    // ended with the session.
    if (!guard)
        co_return ListLoad<User>::failedWith(RequestFailure{RequestFailure::Kind::unreachable});
    // The users come in the map's order, followed by those looked up singly, and not in the order
    // of `userIds`. Callers should match them by id.
    QList<User> users;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (it.value())
            users.push_back(*it.value());
    // The batch leaves out both an actor without a profile and one it could not read; asked
    // alone, each tells which (a remembered miss costs no request).
    QSet<QString> asked;
    for (const QString &id : std::as_const(userIds)) {
        // For ids a, b, b, c with only a in the batch, b and c are each looked up once. An id the
        // batch holds without a profile is not asked again.
        if (found.contains(id) || asked.contains(id))
            continue;
        asked.insert(id);
        auto looking = service.lookupProfile(id);
        const ProfileService::Lookup lookup = co_await std::move(looking);
        if (!guard)
            co_return ListLoad<User>::failedWith(RequestFailure{RequestFailure::Kind::unreachable});
        if (lookup.user)
            users.push_back(*lookup.user);
        else if (lookup.failure) {
            // The first failure ends the load and the remaining ids are not asked. A look-up with
            // neither user nor failure is a plain miss, and the loop goes on.
            community::log(QStringLiteral("Error loading audit log profiles: ") + lookup.failure->logText());
            co_return ListLoad<User>::failedWith(*lookup.failure, users);
        }
    }
    co_return ListLoad<User>::loaded(std::move(users));
}
