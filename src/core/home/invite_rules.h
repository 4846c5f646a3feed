#pragma once
// What the invite, add-server and join dialogs decide without widgets: the join code check, the
// text of a join outcome, the invite body's titles and rows, the share targets' addresses, the
// free-server row's look by quota, and the create dialog's name rules.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

#include "core/models/invite.h"
#include "core/models/server.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/server_service.h"

namespace home::invite {

// ---- joining
inline constexpr int kMaxCodeLength = 64;
// 1-64 letters, digits, "-" or "_" (ASCII).
bool isValidJoinCode(const QString &code);
// The code a join sends for `input` (a bare code, trimmed, or one in a link); none when the input
// gives no code or the code is not a valid one.
std::optional<QString> joinCodeFromInput(const QString &input);
// The line the join dialog shows for a failed outcome; empty for JoinOk.
QString joinErrorText(const JoinResult &result);
// The "joined_server" snack bar's text for the joined server's name ("Server" when empty).
QString joinedText(const QString &name);

// ---- the invite body
struct InviteBody
{
    QString link;
    std::optional<QString> otherLink;
    QString code;
    bool isPublicEffective = false;
    QString serverName;
    std::optional<QString> iconUrl;
    QString serverId;
    QString inviterName;
    std::optional<QString> welcomeChannelId;
    bool canManage = false;
    std::optional<int> memberCount;

    // Fewer than two members.
    bool solo() const { return memberCount.value_or(0) < 2; }
    QString titleKey() const;
    QString subtitleKey() const;
    // The link as the link row shows it: without "https://" when the other link is shown too.
    QString shownLink() const;
    std::optional<QString> shownOtherLink() const;
    // The server has a link to share (none without a slug or web address: then the code stands in).
    bool hasLink() const { return !link.isEmpty(); }
    // What a copy puts on the clipboard: the link, else the code.
    QString copyText() const { return hasLink() ? link : code; }
    // The code row, below the link row: private servers with a code and a link only (without a
    // link the link row shows the code).
    bool showsCode() const { return hasLink() && !isPublicEffective && !code.isEmpty(); }
    // "invite_default_message", a blank and the link (the code without one).
    QString message() const;
    // The preview card's second line.
    QString previewLine() const;
    // The preview tile's letter: the name's first character upper-cased, else the product's initial.
    QString previewInitial() const;
};

// ---- the opener
inline constexpr qint64 kInviteLifetimeSecs = 604800;    // a new invite lasts 7 days
inline constexpr qint64 kReusableForAtLeastSecs = 86400; // an invite reused must last 1 more day
// The first invite of `userId` without a use limit, with a code, and without expiry or expiring
// more than a day after `nowUtc`; none for an empty user id.
std::optional<Invite> pickReusableInvite(const QList<Invite> &invites, const QString &userId, const QDateTime &nowUtc);
// The "expires_at" of a new invite made at `nowUtc`.
QString newInviteExpiry(const QDateTime &nowUtc);
bool isPublicEffective(const Server &server);
// The link and other link of an invite: the server's own host, else the web join link; for a
// self-hosted server (`offgridBaseUrl`) its own address.
struct InviteLinks
{
    QString link;
    std::optional<QString> otherLink;
};
InviteLinks composeInviteLinks(const Server &server, const QString &code,
                               const std::optional<QString> &offgridBaseUrl = std::nullopt);
// Administrator or manage-server.
bool canManageServer(qint64 permissionBits);

// "https://" removed from the start, when there.
QString withoutScheme(const QString &link);

// ---- share targets
struct ShareTarget
{
    QString id;
    QString labelKey;
    bool shows = false; // "shown" when used, else "sent"
};
// The six targets in grid order: whatsapp, discord, messages, email, qr, more.
const QList<ShareTarget> &shareTargets();
// The address a launching target opens with `message`; empty for targets that launch nothing.
// `subject` is the e-mail's subject line.
QUrl shareTargetUrl(const QString &targetId, const QString &message, const QString &subject);
// WhatsApp's click-to-chat address: "WHATSAPP_SHARE_URL" of the environment file, else the public one.
QString whatsAppShareBase();

// ---- the add-server dialog's free-server row
enum class QuotaRowLook { loading, failed, canCreate, limitReached };
QuotaRowLook quotaRowLook(const std::optional<FreeTierQuota> &quota, bool failed);
// The row's subtitle for that look.
QString quotaRowSubtitle(QuotaRowLook look, const std::optional<FreeTierQuota> &quota);

// ---- the create dialog
inline constexpr int kMaxServerNameLength = 100;
// The log line of a failed creation: `prefix`, then the refusal's status and error code, or the
// failure's kind. Never the reply's body or text: a registration's answer may hold its token.
QString creationFailureLine(const QString &prefix, std::exception_ptr error);
// The snack bar of a failed creation: the server's error text, else "failed_create_server".
QString creationFailureText(std::exception_ptr error);
// The error key for a name as typed ("server_name_required" for blanks); empty when it is fine.
QString serverNameError(const QString &text);

} // namespace home::invite
