/*
 * Holds one server's role list and brings it up to date through the role service in coroutines.
 * Loads, moves and replacements take numbers from one shared counter, and an answer is stored only
 * while its number is still the newest. Creating a role, or a move that brings no list back, ends
 * in a load. After its own service call each coroutine checks an owner guard before it touches a
 * member again.
 */
#include "core/server_settings/roles_state.h"

#include "core/base/async.h"
#include "core/services/community/role_service.h"

namespace server_settings {

RolesState::RolesState(RoleService &roles, CommunityTarget target, QObject *parent)
    : QObject(parent), m_service(roles), m_target(std::move(target))
{}

QCoro::Task<> RolesState::load()
{
    async::OwnerGuard guard(this);
    const quint64 load = ++m_generation;
    ++m_running;
    Q_EMIT changed();
    auto loading = m_service.listRoles(m_target);
    ListLoad<Role> answer = co_await std::move(loading);
    if (!guard)
        co_return;
    // Counted down for an outdated answer too, so isLoading() stays true until the last of several
    // overlapping loads has answered.
    --m_running;
    // With loads 1 and 2 under way, the answer to 1 finds the counter at 2 and is dropped,
    // whichever arrives first.
    if (load == m_generation) {
        m_failed = answer.failed();
        if (!answer.failed())
            m_roles = std::move(answer.items);
    }
    Q_EMIT changed();
}

QCoro::Task<bool> RolesState::create(QString name)
{
    async::OwnerGuard guard(this);
    auto creating = m_service.createRole(m_target, QString(), name);
    const std::optional<Role> made = co_await std::move(creating);
    // The result lives in the coroutine's own frame, so it can still be returned once the state is
    // gone.
    if (!guard)
        co_return made.has_value();
    auto loading = load();
    co_await std::move(loading);
    co_return made.has_value();
}

void RolesState::replace(const Role &role)
{
    if (!m_roles)
        return;
    bool found = false;
    for (Role &r : *m_roles)
        if (r.id() == role.id()) {
            r = role;
            found = true;
        }
    // Leaves before the counter moves: an edit that changed nothing must not make a running load's
    // answer outdated.
    if (!found)
        return;
    ++m_generation; // a load that started before this edit answered holds the older role
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> RolesState::move(QString roleId, QString belowId)
{
    async::OwnerGuard guard(this);
    const quint64 move = ++m_generation;
    auto moving = m_service.moveRole(m_target, roleId, belowId);
    RoleMoveResult result = co_await std::move(moving);
    if (!guard)
        co_return result.error;
    if (result.roles) {
        if (move == m_generation) {
            m_roles = std::move(result.roles);
            m_failed = false;
            Q_EMIT changed();
        }
        co_return result.error;
    }
    // Without a list from the server the current order is unknown, so a load fetches it; the
    // move's own error is still what the caller gets.
    auto loading = load();
    co_await std::move(loading);
    co_return result.error;
}

} // namespace server_settings
