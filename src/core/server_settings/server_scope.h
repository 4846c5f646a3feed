#pragma once
// What the session knows of one community server for the screens that manage it: its members,
// roles, bans and invites, and the signed-in user's bits there. One scope per server id, kept by
// the session (ServerScopes) so two servers' lists never mix; a load writes only its own
// server's scope. The lists are none until their first load answers; a failed load keeps the
// list held.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/models/ban.h"
#include "core/models/invite.h"
#include "core/models/member.h"
#include "core/models/role.h"

class MemberService;
class ModerationService;
class RoleService;
class TimerSource;
class TokenManager;

namespace server_settings {

class BansState;
class RolesState;
class SettingsSaver;

class ServerScope : public QObject
{
    Q_OBJECT
public:
    // What a server's scope reads and asks, from one session.
    struct Services
    {
        const TokenManager &tokens;
        TimerSource &timers;
        MemberService &members;
        ModerationService &moderation;
        RoleService &roles;
    };

    ServerScope(Services services, CommunityTarget target, QString ownerId, QObject *parent = nullptr);
    ~ServerScope() override;

    const CommunityTarget &target() const { return m_target; }
    const std::optional<QList<Member>> &members() const { return m_members; }
    const std::optional<QList<Role>> &roles() const;
    const std::optional<QList<Ban>> &bans() const;
    const std::optional<QList<Invite>> &invites() const { return m_invites; }
    const QString &ownerId() const { return m_ownerId; }
    // The signed-in user's effective bits: every bit for the owner (while the lists load too);
    // 0 while the member list has not arrived or does not hold the user.
    qint64 permissions() const;

    // Each load asks this scope's server and returns once its answer is applied (or dropped:
    // only the newest load of a list is applied).
    QCoro::Task<> loadMembers();
    QCoro::Task<> loadRoles();
    QCoro::Task<> reloadBans();
    QCoro::Task<> loadInvites();

    // The saves of this server's settings, one at a time (see SettingsSaver).
    SettingsSaver &saver() { return *m_saver; }
    // The roles with their loads, creation, edits and moves (roles() and loadRoles() read and
    // load it); the bans with their loads and unbans (bans() and reloadBans() likewise).
    RolesState &rolesState() { return *m_rolesState; }
    BansState &bansState() { return *m_bansState; }

Q_SIGNALS:
    // A list or the bits changed.
    void changed();

private:
    Services m_services;
    CommunityTarget m_target;
    QString m_ownerId;
    std::optional<QList<Member>> m_members;
    std::optional<QList<Invite>> m_invites;
    quint64 m_membersLoad = 0, m_invitesLoad = 0;
    std::unique_ptr<SettingsSaver> m_saver;
    RolesState *m_rolesState = nullptr; // children
    BansState *m_bansState = nullptr;
};

// The scopes of the session, one per server id, made on first use. One per session context
// (SessionContext::serverScopes()).
class ServerScopes
{
public:
    explicit ServerScopes(ServerScope::Services services) : m_services(services) {}
    ~ServerScopes();
    ServerScopes(const ServerScopes &) = delete;
    ServerScopes &operator=(const ServerScopes &) = delete;

    // The scope of `target`'s server; made with `ownerId` on first use (the owner of a server
    // does not change).
    ServerScope &scopeFor(const CommunityTarget &target, const QString &ownerId);
    ServerScope *find(const QString &serverId) const;

private:
    ServerScope::Services m_services;
    QHash<QString, ServerScope *> m_scopes; // owned, deleted with this
};

} // namespace server_settings
