#pragma once
// The roles of one community server as its settings show them: loaded, made, replaced after an
// edit and moved. Every load and move is numbered: an answer applies only while no newer load,
// move or replacement came after it started, so an older answer never replaces a newer one. A
// failed load keeps the list held and says so. Kept by the server's scope (ServerScope::rolesState).
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/models/role.h"

class RoleService;

namespace server_settings {

class RolesState : public QObject
{
    Q_OBJECT
public:
    RolesState(RoleService &roles, CommunityTarget target, QObject *parent = nullptr);

    // None until a load answered.
    const std::optional<QList<Role>> &roles() const { return m_roles; }
    bool isLoading() const { return m_running > 0; }
    // The newest load failed (the list, if any, is the one held before).
    bool loadFailed() const { return m_failed; }

    QCoro::Task<> load();
    // Makes a role with only a name (no colour, bits or place); then loads, also after a
    // failure. True when the server made it.
    QCoro::Task<bool> create(QString name);
    // The listed role of the same id becomes `role`; a role not listed is not added.
    void replace(const Role &role);
    // Moves the role above `belowId`: the server's new order on success, else a load. The error
    // text, none on success.
    QCoro::Task<std::optional<QString>> move(QString roleId, QString belowId);

Q_SIGNALS:
    void changed();

private:
    RoleService &m_service;
    CommunityTarget m_target;
    std::optional<QList<Role>> m_roles;
    quint64 m_generation = 0;
    int m_running = 0;
    bool m_failed = false;
};

} // namespace server_settings
