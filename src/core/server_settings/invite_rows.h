#pragma once
// What the invites tab shows of a server's invites and what it may do with them: each invite's
// join link, uses and expiry, who may create and delete, and what a create sends. Pure rules.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/models/invite.h"

namespace server_settings {

// How the server's invite links are formed: a self-hosted server's links name its own address;
// a server with a slug hands out join links; any other gives the bare code.
struct InviteLinkForm
{
    bool offgrid = false;
    QString baseUrl; // self-hosted: the server's address
    QString slug;
};

QString inviteLink(const InviteLinkForm &form, const QString &code);

struct InviteRow
{
    QString id;
    QString link;
    QString uses;    // "3 / 10", "3 / ∞"
    QString expiry;  // "never", "expired" or the time left
    QString created; // the date of "created_at"
    bool canDelete = false;
};

// `bits`: the user's effective bits there; `userId`: the signed-in user (empty when none).
InviteRow inviteRow(const Invite &invite, const InviteLinkForm &form, const QDateTime &now, qint64 bits,
                    const QString &userId);

// Who may see the list, create one, and delete a given one.
bool mayListInvites(qint64 bits);
bool mayCreateInvite(qint64 bits);
bool mayDeleteInvite(qint64 bits, const Invite &invite, const QString &userId);

// The choices of the create dialog: use limits (0 for none) and expiries (key, seconds, 0 for
// never), each in its order, and the default of each.
QList<qint64> inviteMaxUsesChoices();
struct ExpiryChoice
{
    QString labelKey;
    qint64 seconds = 0; // 0: never
};
QList<ExpiryChoice> inviteExpiryChoices();
inline constexpr int kDefaultExpiryChoice = 5; // 24 hours

// What a create sends: "max_uses" (none for no limit) and "expires_at" (none for never, else
// `now` in UTC plus the span, written with milliseconds and "Z").
struct InviteCreate
{
    std::optional<QString> expiresAt;
    std::optional<qint64> maxUses;
};
InviteCreate inviteCreate(qint64 maxUses, qint64 expirySeconds, const QDateTime &now);

} // namespace server_settings
