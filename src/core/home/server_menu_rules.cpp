/*
 * Decides from plain values which entries a server's menu shows and which existing invite can be
 * handed out again. The permission checks feed the entry list, which is built by appending, so the
 * order of the statements is the order on screen. Nothing is kept between calls, and the current
 * time comes in as an argument.
 */
#include "core/home/server_menu_rules.h"

#include "core/models/record_rules.h"
#include "core/utils/permissions/permissions.h"

namespace home {

bool isServerOwner(const Server &server, const QString &userId)
{
    return !userId.isEmpty() && server.ownerId() == userId;
}

bool mayManageServer(bool owner, qint64 permissions)
{
    return owner || (permissions & permissions::kAdministrator) || (permissions & permissions::kManageServer);
}

bool mayInvite(bool owner, qint64 permissions)
{
    return owner || (permissions & permissions::kAdministrator) || (permissions & permissions::kCreateInvite);
}

QList<ServerMenuEntry> serverMenuEntries(const ServerMenuInput &in)
{
    using E = ServerMenuEntry;
    QList<E> out;
    if (in.owner && in.pending)
        out << E::pendingWarning;
    if (!in.offgrid && !in.pending)
        out << E::sparks;
    out << E::profile << E::members;
    if (mayInvite(in.owner, in.permissions))
        out << E::invite;
    if (mayManageServer(in.owner, in.permissions))
        out << E::settings;
    if (!in.pending)
        out << E::markRead;
    out << E::notificationMode;
    // One closing entry, with offgrid tested before ownership: the owner of an offgrid server gets
    // forget, not deleteServer.
    out << (in.offgrid ? E::forget : in.owner ? E::deleteServer : E::leave);
    return out;
}

std::optional<Invite> pickReusableInvite(const QList<Invite> &invites, const QString &userId, const QDateTime &nowUtc)
{
    if (userId.isEmpty())
        return std::nullopt;
    const QDateTime threshold = nowUtc.addSecs(kReuseMinLifetimeSecs);
    for (const Invite &invite : invites) {
        // A missing use limit and a limit of 0 both pass as unlimited.
        if (invite.createdBy() != userId || invite.maxUses().value_or(0) > 0 || invite.code().isEmpty())
            continue;
        const std::optional<QString> &expiry = invite.expiresAt();
        if (!expiry || expiry->isEmpty())
            return invite;
        // An expiry that does not parse rules the invite out, as does one exactly on the
        // threshold.
        const std::optional<QDateTime> at = rules::parseTime(*expiry);
        if (at && *at > threshold)
            return invite;
    }
    return std::nullopt;
}

} // namespace home
