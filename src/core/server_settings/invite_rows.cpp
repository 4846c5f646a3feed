/*
 * Turns invites into display rows, decides from permission bits who may do what with them, and
 * builds the body of a new invite. inviteRow() joins the pieces: inviteLink() for the address,
 * expiryText() for the time left and mayDeleteInvite() for the button. The current time is passed
 * in, so the same input gives the same span or expiry. The create dialog's choices feed
 * inviteCreate(), where 0 means no limit in both lists.
 */
#include "core/server_settings/invite_rows.h"

#include <algorithm>
#include <chrono>

#include "core/l10n/translations.h"
#include "core/utils/format/time_ago.h"
#include "core/utils/links/share_links.h"
#include "core/utils/permissions/permissions.h"

namespace server_settings {

namespace {

QString expiryText(const std::optional<QString> &expiresAt, const QDateTime &now)
{
    if (!expiresAt || expiresAt->isEmpty())
        return i18n::tr(QStringLiteral("never"));
    const QDateTime at = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
    // A time that can't be parsed is shown like a missing one, not as expired.
    if (!at.isValid())
        return i18n::tr(QStringLiteral("never"));
    // Both sides are brought to UTC, so the difference doesn't depend on the zone either time was
    // written in.
    const qint64 left = now.toUTC().msecsTo(at.toUTC());
    if (left < 0)
        return i18n::tr(QStringLiteral("expired"));
    // Under a minute left still reads as a minute: "now" would look expired.
    return display::formatShortSpan(std::chrono::milliseconds(std::max<qint64>(left, 60'000)));
}

} // namespace

QString inviteLink(const InviteLinkForm &form, const QString &code)
{
    // A missing code still gives a complete-looking link with "?" in its place.
    const QString shown = code.isEmpty() ? QStringLiteral("?") : code;
    // Tested before the slug, so a self-hosted server that has a slug still gets links to its own
    // address.
    if (form.offgrid)
        return links::buildOffgridInviteLink(form.baseUrl, shown);
    if (!form.slug.isEmpty())
        return links::buildJoinLink(form.slug, shown);
    return shown;
}

InviteRow inviteRow(const Invite &invite, const InviteLinkForm &form, const QDateTime &now, qint64 bits,
                    const QString &userId)
{
    InviteRow row;
    row.id = invite.id();
    row.link = inviteLink(form, invite.code());
    const std::optional<qint64> most = invite.maxUses();
    // No limit and a limit of 0 both show as "∞": 3 uses give "3 / ∞", with a limit of 10 "3 /
    // 10".
    row.uses = QString::number(invite.uses()) + QStringLiteral(" / ")
               + (most && *most > 0 ? QString::number(*most) : QStringLiteral("∞"));
    row.expiry = expiryText(invite.expiresAt(), now);
    row.created = invite.createdAt().size() >= 10 ? invite.createdAt().left(10) : invite.createdAt();
    row.canDelete = mayDeleteInvite(bits, invite, userId);
    return row;
}

bool mayListInvites(qint64 bits)
{
    // Wider than mayCreateInvite(): someone who manages members or the server sees the list
    // without being able to add to it.
    return (bits & (permissions::kCreateInvite | permissions::kManageMembers | permissions::kManageServer
                    | permissions::kAdministrator))
           != 0;
}

bool mayCreateInvite(qint64 bits)
{
    return (bits & (permissions::kAdministrator | permissions::kCreateInvite)) != 0;
}

bool mayDeleteInvite(qint64 bits, const Invite &invite, const QString &userId)
{
    if ((bits & (permissions::kAdministrator | permissions::kManageMembers)) != 0)
        return true;
    // The empty check keeps a user who is not signed in from matching an invite whose creator is
    // blank.
    return !userId.isEmpty() && invite.createdBy() == userId;
}

QList<qint64> inviteMaxUsesChoices()
{
    return {0, 1, 5, 10, 25, 50, 100};
}

QList<ExpiryChoice> inviteExpiryChoices()
{
    // kDefaultExpiryChoice is an index into this list: 5 is the entry with 86400 seconds.
    // Inserting or reordering entries shifts the default.
    return {{QStringLiteral("never"), 0},
            {QStringLiteral("thirty_minutes"), 1800},
            {QStringLiteral("one_hour"), 3600},
            {QStringLiteral("six_hours"), 21600},
            {QStringLiteral("twelve_hours"), 43200},
            {QStringLiteral("twenty_four_hours"), 86400},
            {QStringLiteral("seven_days"), 604800}};
}

InviteCreate inviteCreate(qint64 maxUses, qint64 expirySeconds, const QDateTime &now)
{
    InviteCreate create;
    // Zero and negative values leave the field unset, which stands for no limit; the expiry below
    // follows the same rule.
    if (maxUses > 0)
        create.maxUses = maxUses;
    // Converted to UTC before the span is added: 3600 at 10:00 UTC is written as 11:00 with a "Z".
    if (expirySeconds > 0)
        create.expiresAt = now.toUTC().addSecs(expirySeconds).toString(Qt::ISODateWithMs);
    return create;
}

} // namespace server_settings
