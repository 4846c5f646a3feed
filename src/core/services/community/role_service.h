#pragma once
// The roles of the open community server and the permission overrides of its channels. The
// server checks who may do what; nothing is applied locally before it answers. One per session
// context (SessionContext::roles()).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/permission_override.h"
#include "core/models/role.h"

class SessionContext;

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
    explicit RoleService(SessionContext &session) : m_session(session) {}

    QCoro::Task<QList<Role>> listRoles();
    QCoro::Task<std::optional<Role>> createRole(QString color, QString name, std::optional<qint64> permissions = std::nullopt,
                                                std::optional<qint64> position = std::nullopt);
    // `hatId`: none leaves the hat as it is, "" takes it off.
    QCoro::Task<std::optional<Role>> updateRole(QString id, QString color, QString name, qint64 permissions,
                                                std::optional<QString> hatId = std::nullopt);
    QCoro::Task<bool> deleteRole(QString id);
    QCoro::Task<bool> assignRole(QString roleId, QString userId);
    QCoro::Task<bool> removeRole(QString roleId, QString userId);
    QCoro::Task<QList<PermissionOverride>> listChannelOverrides(QString channelId);
    // `targetType` is "role" or "member".
    QCoro::Task<std::optional<PermissionOverride>> setChannelOverride(QString channelId, qint64 allow, qint64 deny,
                                                                      QString targetId, QString targetType);
    QCoro::Task<bool> deleteChannelOverride(QString channelId, QString overrideId);
    // `belowId`: the role that is to sit directly below the moved one.
    QCoro::Task<RoleMoveResult> moveRole(QString roleId, QString belowId);
    QCoro::Task<RoleIconResult> setRoleIcon(QString roleId, QString iconUrl);

private:
    SessionContext &m_session;
};
