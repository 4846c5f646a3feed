#pragma once
// The roles of a community server and the permission overrides of its channels. Every call names
// its server (a CommunityTarget the caller took when the user acted). The server checks who may do
// what; nothing is applied locally before it answers. One per session context
// (SessionContext::roles()).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/request_failure.h"
#include "core/models/permission_override.h"
#include "core/models/role.h"

struct CommunityTarget;
class ApiClients;

struct RoleMoveResult
{
    std::optional<QString> error;
    std::optional<QList<Role>> roles; // the whole new list
};

struct RoleIconResult
{
    std::optional<QString> error;
    std::optional<Role> role;
};

class RoleService
{
public:
    explicit RoleService(ApiClients &api) : m_api(api) {}

    // The roles, or the failure of their load.
    QCoro::Task<ListLoad<Role>> listRoles(const CommunityTarget &target);
    QCoro::Task<std::optional<Role>> createRole(const CommunityTarget &target, QString color, QString name,
                                                std::optional<qint64> permissions = std::nullopt,
                                                std::optional<qint64> position = std::nullopt);
    // `hatId`: none leaves the hat as it is, "" takes it off.
    QCoro::Task<std::optional<Role>> updateRole(const CommunityTarget &target, QString id, QString color, QString name,
                                                qint64 permissions, std::optional<QString> hatId = std::nullopt);
    QCoro::Task<bool> deleteRole(const CommunityTarget &target, QString id);
    QCoro::Task<bool> assignRole(const CommunityTarget &target, QString roleId, QString userId);
    QCoro::Task<bool> removeRole(const CommunityTarget &target, QString roleId, QString userId);
    // The channel's overrides, or the failure of their load.
    QCoro::Task<ListLoad<PermissionOverride>> listChannelOverrides(const CommunityTarget &target, QString channelId);
    // `targetType` is "role" or "member".
    QCoro::Task<std::optional<PermissionOverride>> setChannelOverride(const CommunityTarget &target, QString channelId,
                                                                      qint64 allow, qint64 deny, QString targetId,
                                                                      QString targetType);
    QCoro::Task<bool> deleteChannelOverride(const CommunityTarget &target, QString channelId, QString overrideId);
    // `belowId`: the role that is to sit directly below the moved one.
    QCoro::Task<RoleMoveResult> moveRole(const CommunityTarget &target, QString roleId, QString belowId);
    QCoro::Task<RoleIconResult> setRoleIcon(const CommunityTarget &target, QString roleId, QString iconUrl);

private:
    ApiClients &m_api;
};
