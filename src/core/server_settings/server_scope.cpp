/*
 * Gathers what is known of one server and derives the signed-in user's permission bits from it.
 * Members and invites are loaded and held here, while roles and bans live in child states whose
 * change signals are passed on as the scope's own, so a view needs one connection. ServerScopes
 * makes a scope the first time a server id is asked for and deletes them all with itself.
 */
#include "core/server_settings/server_scope.h"

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/server_settings/bans_state.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/settings_saver.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/role_service.h"
#include "core/utils/permissions/permissions.h"

namespace server_settings {

ServerScope::ServerScope(Services services, CommunityTarget target, QString ownerId, QObject *parent)
    : QObject(parent), m_services(services), m_target(std::move(target)), m_ownerId(std::move(ownerId)),
      m_saver(std::make_unique<SettingsSaver>(services.timers)),
      m_rolesState(new RolesState(services.roles, m_target, this)),
      m_bansState(new BansState(services.moderation, m_target, this))
{
    connect(m_rolesState, &RolesState::changed, this, &ServerScope::changed);
    connect(m_bansState, &BansState::changed, this, &ServerScope::changed);
}

// Defined here, where SettingsSaver is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ServerScope::~ServerScope() = default;

const std::optional<QList<Role>> &ServerScope::roles() const
{
    return m_rolesState->roles();
}

const std::optional<QList<Ban>> &ServerScope::bans() const
{
    return m_bansState->bans();
}

qint64 ServerScope::permissions() const
{
    const std::optional<QString> me = m_services.tokens.currentUserId();
    if (!me || me->isEmpty())
        return 0;
    // Tested before the member list, so the owner has every bit even when no list has arrived.
    if (*me == m_ownerId)
        return permissions::kAll;
    if (!m_members)
        return 0;
    // Until the roles arrive the bits are worked out from an empty role list; the roles' change
    // signal then tells views to ask again.
    for (const Member &member : *m_members)
        if (member.userId() == *me)
            return permissions::effectiveMemberPermissions(false, &member, roles().value_or(QList<Role>()));
    return 0;
}

QCoro::Task<> ServerScope::loadMembers()
{
    async::OwnerGuard guard(this);
    const quint64 load = ++m_membersLoad;
    auto loading = m_services.members.loadMembers(m_target);
    ListLoad<Member> answer = co_await std::move(loading);
    // The guard has to come first: when the scope is gone, reading m_membersLoad would touch freed
    // memory. A failed or outdated answer leaves the held list alone and emits nothing.
    if (!guard || load != m_membersLoad || answer.failed())
        co_return;
    m_members = std::move(answer.items);
    Q_EMIT changed();
}

QCoro::Task<> ServerScope::loadRoles()
{
    auto loading = m_rolesState->load();
    co_await std::move(loading);
}

QCoro::Task<> ServerScope::reloadBans()
{
    auto loading = m_bansState->reload();
    co_await std::move(loading);
}

QCoro::Task<> ServerScope::loadInvites()
{
    async::OwnerGuard guard(this);
    const quint64 load = ++m_invitesLoad;
    auto loading = m_services.moderation.listInvites(m_target);
    ListLoad<Invite> answer = co_await std::move(loading);
    if (!guard || load != m_invitesLoad || answer.failed())
        co_return;
    m_invites = std::move(answer.items);
    Q_EMIT changed();
}

ServerScopes::~ServerScopes()
{
    // The scopes are created without a QObject parent, so nothing else deletes them.
    qDeleteAll(m_scopes);
}

ServerScope &ServerScopes::scopeFor(const CommunityTarget &target, const QString &ownerId)
{
    // A reference to the hash slot: a new id inserts a null pointer, which the assignment below
    // fills in place. For a known id the target and owner passed in are ignored.
    ServerScope *&scope = m_scopes[target.serverId];
    if (!scope)
        scope = new ServerScope(m_services, target, ownerId);
    return *scope;
}

ServerScope *ServerScopes::find(const QString &serverId) const
{
    // value() inserts nothing, so looking up an unknown id leaves no null entry for the destructor
    // or scopeFor to meet.
    return m_scopes.value(serverId, nullptr);
}

} // namespace server_settings
