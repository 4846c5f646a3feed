/*
 * Reads and changes the roles of a community server, who holds them, and the permission overrides
 * of its channels. Small coroutines make the request and read the reply, throwing on failure; the
 * public methods choose how that failure is shown. Writes go through roleGuarded and answer false
 * or none, loads give a ListLoad, and moving a role or setting its icon gives a text for the user.
 * Nothing is cached here, so a caller that shows roles has to take them from the reply or load
 * them again.
 */
#include "core/services/community/role_service.h"

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/l10n/translations.h"
#include "core/services/community/community_support.h"

using community::need;

namespace {

// Applied to each id that becomes part of a path, so that it stays a single segment.
QString roleSeg(const QString &id)
{
    return api::pathSegment(id);
}

// An entry that cannot be read fails the whole load, so a caller does not get a role list with
// silent gaps.
QCoro::Task<QList<Role>> getRoles(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/roles"));
    QList<Role> list;
    for (const Json &r : community::strictList(reply, "roles"))
        list.push_back(Role::fromJson(r));
    co_return list;
}

// Each verb other than POST is sent as PATCH. Both replies are read as the role itself, with no
// wrapping key, so creating and updating can share this.
QCoro::Task<std::optional<Role>> roleReply(std::shared_ptr<ApiClient> client, QByteArray verb, QString path, Json body)
{
    Json reply;
    if (verb == "POST")
        reply = co_await need(client)->post(path, std::move(body));
    else
        reply = co_await need(client)->patch(path, std::move(body));
    co_return std::optional<Role>(Role::fromJson(reply));
}

// Each verb other than PUT is sent as DELETE. The coroutine never returns false itself: a failure
// leaves as an exception, and the false a caller sees is the fallback given to roleGuarded.
QCoro::Task<bool> roleWriteOk(std::shared_ptr<ApiClient> client, QByteArray verb, QString path)
{
    if (verb == "PUT")
        co_await need(client)->put(path);
    else
        co_await need(client)->del(path);
    co_return true;
}

// The path comes from the caller with the channel id already encoded, so it is used as it is.
QCoro::Task<QList<PermissionOverride>> getOverrides(std::shared_ptr<ApiClient> client, QString path)
{
    const Json reply = co_await need(client)->get(path);
    QList<PermissionOverride> list;
    for (const Json &o : community::strictList(reply, "overrides"))
        list.push_back(PermissionOverride::fromJson(o));
    co_return list;
}

QCoro::Task<std::optional<PermissionOverride>> putOverride(std::shared_ptr<ApiClient> client, QString path, Json body)
{
    const Json reply = co_await need(client)->put(path, std::move(body));
    co_return std::optional<PermissionOverride>(PermissionOverride::fromJson(reply));
}

// Callers that fall back to std::nullopt must name T, since it would otherwise be deduced as
// std::nullopt_t and not as the optional the fetch gives.
template <typename T, typename Fetch> QCoro::Task<T> roleGuarded(T fallback, Fetch fetch, const char *name)
{
    auto call = safeApiCall<T>(std::move(fallback), std::move(fetch), QString::fromLatin1(name));
    co_return co_await std::move(call);
}

// A 403 is replaced by a translated sentence about the role order. Another refusal shows the
// server's own words, and a failure that is not an API error, which has no such words, gets the
// general text.
QString moveErrorText(std::exception_ptr error)
{
    if (const auto api = community::apiError(error))
        return api->status == 403 ? i18n::tr(QStringLiteral("role_move_above_you")) : api->error;
    return failureText(error);
}

// Differs from moveErrorText in the 403 case: the sentence about role order would not fit an icon,
// so the server's text is kept.
QString iconErrorText(std::exception_ptr error)
{
    if (const auto api = community::apiError(error))
        return api->error;
    return failureText(error);
}

} // namespace

QCoro::Task<ListLoad<Role>> RoleService::listRoles(const CommunityTarget &target)
{
    // `target` is a reference and is read before the first suspension; the lambda then holds its
    // own share of the client. The other methods of this class do the same.
    auto client = m_api.clientFor(target);
    auto load = loadList<Role>([client] { return getRoles(client); }, QStringLiteral("listRoles"));
    co_return co_await std::move(load);
}

QCoro::Task<std::optional<Role>> RoleService::createRole(const CommunityTarget &target, QString color, QString name,
                                                         std::optional<qint64> permissions,
                                                         std::optional<qint64> position)
{
    auto client = m_api.clientFor(target);
    // Name and color are always sent, position and permissions only when given. The test is for
    // presence, not for value: permissions of 0 are sent as 0, while none leaves the key out.
    Json body{{"name", name}, {"color", color}};
    if (position)
        body["position"] = *position;
    if (permissions)
        body["permissions"] = *permissions;
    auto call = roleGuarded<std::optional<Role>>(
        std::nullopt, [client, body] { return roleReply(client, "POST", QStringLiteral("/roles"), body); },
        "createRole");
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Role>> RoleService::updateRole(const CommunityTarget &target, QString id, QString color,
                                                         QString name, qint64 permissions, std::optional<QString> hatId)
{
    auto client = m_api.clientFor(target);
    // These three keys go out on every update, so a caller that changes just the color must pass
    // the current name and permissions too, or it overwrites them with what it passes.
    Json body{{"name", name}, {"color", color}, {"permissions", permissions}};
    // None leaves the key out of the request; an empty string is sent as a value.
    if (hatId)
        body["hat_id"] = *hatId;
    const QString path = QStringLiteral("/roles/") + roleSeg(id);
    auto call = roleGuarded<std::optional<Role>>(
        std::nullopt, [client, path, body] { return roleReply(client, "PATCH", path, body); }, "updateRole");
    co_return co_await std::move(call);
}

// The answer tells only whether the request went through; the remaining roles are not returned.
QCoro::Task<bool> RoleService::deleteRole(const CommunityTarget &target, QString id)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/roles/") + roleSeg(id);
    auto call = roleGuarded<bool>(
        false, [client, path] { return roleWriteOk(client, "DELETE", path); }, "deleteRole");
    co_return co_await std::move(call);
}

// The parameters come as role, then user, but the path names the member first. Both are strings,
// so swapped arguments would compile and address the wrong pair: role "r1" for user "u1" is
// "/members/u1/roles/r1".
QCoro::Task<bool> RoleService::assignRole(const CommunityTarget &target, QString roleId, QString userId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/members/") + roleSeg(userId) + QStringLiteral("/roles/") + roleSeg(roleId);
    auto call = roleGuarded<bool>(
        false, [client, path] { return roleWriteOk(client, "PUT", path); }, "assignRole");
    co_return co_await std::move(call);
}

// The same path as assignRole, with DELETE in place of PUT.
QCoro::Task<bool> RoleService::removeRole(const CommunityTarget &target, QString roleId, QString userId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/members/") + roleSeg(userId) + QStringLiteral("/roles/") + roleSeg(roleId);
    auto call = roleGuarded<bool>(
        false, [client, path] { return roleWriteOk(client, "DELETE", path); }, "removeRole");
    co_return co_await std::move(call);
}

// A failed load is reported in the result, so it can be told from a channel without overrides.
QCoro::Task<ListLoad<PermissionOverride>> RoleService::listChannelOverrides(const CommunityTarget &target,
                                                                            QString channelId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + roleSeg(channelId) + QStringLiteral("/overrides");
    auto load = loadList<PermissionOverride>([client, path] { return getOverrides(client, path); },
                                             QStringLiteral("listChannelOverrides"));
    co_return co_await std::move(load);
}

// The override is identified by its target in the body, not by an id in the path. Mind the
// argument order: allow comes before deny and the target's id before its type, and the compiler
// catches neither pair when swapped.
QCoro::Task<std::optional<PermissionOverride>> RoleService::setChannelOverride(const CommunityTarget &target,
                                                                               QString channelId, qint64 allow,
                                                                               qint64 deny, QString targetId,
                                                                               QString targetType)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/channels/") + roleSeg(channelId) + QStringLiteral("/overrides");
    const Json body{{"target_type", targetType}, {"target_id", targetId}, {"allow", allow}, {"deny", deny}};
    auto call = roleGuarded<std::optional<PermissionOverride>>(
        std::nullopt, [client, path, body] { return putOverride(client, path, body); }, "setChannelOverride");
    co_return co_await std::move(call);
}

// Takes the id of the override itself, not that of the role or member it applies to, as
// setChannelOverride does.
QCoro::Task<bool> RoleService::deleteChannelOverride(const CommunityTarget &target, QString channelId,
                                                     QString overrideId)
{
    auto client = m_api.clientFor(target);
    const QString path =
        QStringLiteral("/channels/") + roleSeg(channelId) + QStringLiteral("/overrides/") + roleSeg(overrideId);
    auto call = roleGuarded<bool>(
        false, [client, path] { return roleWriteOk(client, "DELETE", path); }, "deleteChannelOverride");
    co_return co_await std::move(call);
}

QCoro::Task<RoleMoveResult> RoleService::moveRole(const CommunityTarget &target, QString roleId, QString belowId)
{
    auto client = m_api.clientFor(target);
    // Uses caught and not roleGuarded because the error itself is needed afterwards to choose the
    // text. The request lambda refers to this frame, which outlives the await.
    auto call = caught(
        [&] {
            return need(client)->post(QStringLiteral("/roles/") + roleSeg(roleId) + QStringLiteral("/move"),
                                      Json{{"below_id", belowId}});
        },
        [](const Json &reply) {
            // The roles come from the reply and are not reordered here, so the caller gets the
            // order the server settled on.
            QList<Role> roles;
            for (const Json &r : community::strictList(reply, "roles"))
                roles.push_back(Role::fromJson(r));
            return roles;
        });
    const Caught<QList<Role>> roles = co_await std::move(call);
    RoleMoveResult result;
    // Either the roles or the error text is filled in, never both; the value may be read only when
    // no error is held.
    if (!roles.error)
        result.roles = *roles.value;
    else
        result.error = moveErrorText(roles.error);
    co_return result;
}

QCoro::Task<RoleIconResult> RoleService::setRoleIcon(const CommunityTarget &target, QString roleId, QString iconUrl)
{
    auto client = m_api.clientFor(target);
    auto call = caught(
        [&] {
            // Only the icon is sent, to the path updateRole also uses, so name, color and
            // permissions need not be known here. An empty address is sent as an empty string.
            return need(client)->patch(QStringLiteral("/roles/") + roleSeg(roleId), Json{{"icon_url", iconUrl}});
        },
        [](const Json &reply) { return Role::fromJson(reply); });
    const Caught<Role> role = co_await std::move(call);
    RoleIconResult result;
    // As in moveRole, the role is taken only when there is no error; otherwise the result carries
    // just the text.
    if (!role.error)
        result.role = *role.value;
    else
        result.error = iconErrorText(role.error);
    co_return result;
}
