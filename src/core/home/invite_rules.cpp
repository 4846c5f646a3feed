/*
 * Turns invites, servers, quotas and failed requests into the texts, links and choices that the
 * dialogs show, without keeping state between calls. Typed input goes through link parsing,
 * trimming and the character check before it counts as a join code. An InviteBody falls back to
 * its bare code when it holds no link, and its message can then go percent-encoded into a share
 * address. Outcomes of joining, creating and the quota check each map to one line of text, with a
 * general line where nothing more exact is known.
 */
#include "core/home/invite_rules.h"

#include <algorithm>

#include <QDateTime>

#include "core/api/request_failure.h"
#include "core/base/log_safe.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/share_links.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/text_cut.h"

namespace home::invite {
namespace {

const QString kHttps = QStringLiteral("https://");
constexpr auto kPublicWhatsAppShare = "https://wa.me/";
constexpr auto kProductInitial = "V";

bool isCodeCharacter(QChar c)
{
    // The ranges are spelled out because QChar::isLetterOrNumber would also accept letters and
    // digits of other scripts, such as "é".
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

} // namespace

bool isValidJoinCode(const QString &code)
{
    // std::all_of is true for an empty range, so the empty code has to be refused here. 64
    // characters pass, 65 do not.
    if (code.isEmpty() || code.size() > kMaxCodeLength)
        return false;
    return std::all_of(code.begin(), code.end(), isCodeCharacter);
}

std::optional<QString> joinCodeFromInput(const QString &input)
{
    const std::optional<QString> code = links::inviteCodeFromInput(input);
    if (!code)
        return std::nullopt;
    // Trimming must come before the check, as a blank is not a code character: " abc " becomes
    // "abc", while "a b" gives none.
    const QString trimmed = code->trimmed();
    if (!isValidJoinCode(trimmed))
        return std::nullopt;
    return trimmed;
}

QString joinErrorText(const JoinResult &result)
{
    switch (result.kind) {
    case JoinResult::Kind::ok:
        return {};
    case JoinResult::Kind::failed:
        // An empty error text counts as none, so the general line replaces it.
        return result.error && !result.error->isEmpty() ? *result.error : i18n::tr(QStringLiteral("join_failed"));
    case JoinResult::Kind::rateLimited:
        return i18n::tr(QStringLiteral("join_rate_limited"));
    case JoinResult::Kind::guestsNotAllowed:
        return i18n::tr(QStringLiteral("join_guests_not_allowed"));
    case JoinResult::Kind::full:
        if (result.limit)
            return i18n::trArgs(QStringLiteral("server_full_limit"),
                                {{QStringLiteral("limit"), QString::number(*result.limit)}});
        return i18n::tr(QStringLiteral("server_full_message"));
    case JoinResult::Kind::banned:
        return i18n::tr(QStringLiteral("banned_from_server_desc"));
    case JoinResult::Kind::inviteInvalid:
        return i18n::tr(QStringLiteral("invalid_invite_code"));
    }
    // Reached only by a value outside the cases above. The switch has no default label, so
    // compilers that warn about unhandled enumerators can point out a newly added kind.
    return i18n::tr(QStringLiteral("join_failed"));
}

QString joinedText(const QString &name)
{
    return i18n::trArgs(QStringLiteral("joined_server"),
                        {{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Server") : name}});
}

// ---- the opener

std::optional<Invite> pickReusableInvite(const QList<Invite> &invites, const QString &userId, const QDateTime &nowUtc)
{
    // Without this, an invite with an empty creator would match an empty user id.
    if (userId.isEmpty())
        return std::nullopt;
    const QDateTime mustLastUntil = nowUtc.addSecs(kReusableForAtLeastSecs);
    for (const Invite &invite : invites) {
        // A missing use limit and a limit of 0 both mean unlimited here. Any positive limit rules
        // the invite out, even when uses are left.
        if (invite.createdBy() != userId || invite.code().isEmpty() || invite.maxUses().value_or(0) > 0)
            continue;
        const QString expires = invite.expiresAt().value_or(QString());
        if (!expires.isEmpty()) {
            const QDateTime at = QDateTime::fromString(expires, Qt::ISODateWithMs);
            // With now at Monday noon, an invite that ends exactly on Tuesday noon is passed over
            // and one ending a second later is taken. An expiry that cannot be parsed also rules
            // the invite out instead of passing as "no expiry".
            if (!at.isValid() || at <= mustLastUntil)
                continue;
        }
        return invite;
    }
    return std::nullopt;
}

QString newInviteExpiry(const QDateTime &nowUtc)
{
    // Converting to UTC first makes the text end in "Z", so it names the same moment whatever time
    // zone the argument was in.
    return nowUtc.toUTC().addSecs(kInviteLifetimeSecs).toString(Qt::ISODateWithMs);
}

bool isPublicEffective(const Server &server)
{
    // A present effective value wins even when it is false; the plain flag only fills in for a
    // missing one.
    return server.isPublicEffective().value_or(server.isPublic());
}

InviteLinks composeInviteLinks(const Server &server, const QString &code, const std::optional<QString> &offgridBaseUrl)
{
    // A self-hosted server's link carries the code whether or not the server is public, and it has
    // no second link.
    if (offgridBaseUrl)
        return {links::buildOffgridInviteLink(*offgridBaseUrl, code), std::nullopt};
    // A public server can be joined by its address alone, so the code is left out of both links
    // below.
    const std::optional<QString> inviteCode = isPublicEffective(server) ? std::nullopt : std::optional<QString>(code);
    const QString joinLink = server.slug().isEmpty() ? QString() : links::buildJoinLink(server.slug(), inviteCode);
    const std::optional<QString> host = links::vanityInviteHost(server.apiUrl(), server.tier().value_or(QString()));
    if (!host)
        return {joinLink, std::nullopt};
    const QString vanity = links::buildVanityInviteLink(*host, inviteCode);
    // The server's own host takes first place and pushes the web join link to second. With a host
    // but no slug there is no second link; with a slug but no host the join link stands alone;
    // with neither, the link is empty.
    return {vanity, joinLink.isEmpty() ? std::nullopt : std::optional<QString>(joinLink)};
}

bool canManageServer(qint64 permissionBits)
{
    // Either bit is enough, hence the comparison with 0 and not with the whole mask.
    return (permissionBits & (permissions::kAdministrator | permissions::kManageServer)) != 0;
}

// ---- the invite body

QString InviteBody::titleKey() const
{
    // An unknown member count is read as 0 and gets the same title as 1; from 2 on it is
    // "invite_people". solo() draws the same border for the subtitle, so the two must change
    // together.
    return memberCount.value_or(0) > 1 ? QStringLiteral("invite_people") : QStringLiteral("invite_bring_crew_title");
}

QString InviteBody::subtitleKey() const
{
    return solo() ? QStringLiteral("invite_bring_crew_sub") : QStringLiteral("invite_more_sub");
}

QString withoutScheme(const QString &link)
{
    return link.startsWith(kHttps) ? link.mid(kHttps.size()) : link;
}

QString InviteBody::shownLink() const
{
    if (!hasLink())
        return code;
    // Shortened for display only: copyText() and message() still use the full link.
    return otherLink ? withoutScheme(link) : link;
}

std::optional<QString> InviteBody::shownOtherLink() const
{
    if (!otherLink)
        return std::nullopt;
    return withoutScheme(*otherLink);
}

QString InviteBody::message() const
{
    return i18n::tr(QStringLiteral("invite_default_message")) + QLatin1Char(' ') + copyText();
}

QString InviteBody::previewLine() const
{
    if (inviterName.isEmpty())
        return QStringLiteral("#general");
    return i18n::trArgs(QStringLiteral("invite_friend_invited_you"), {{QStringLiteral("name"), inviterName}});
}

QString InviteBody::previewInitial() const
{
    return text::initialOf(serverName, QLatin1String(kProductInitial));
}

// ---- share targets

const QList<ShareTarget> &shareTargets()
{
    // Built once on the first call, so the returned reference stays valid. shareTargetUrl compares
    // against these ids, so renaming one here means renaming it there.
    static const QList<ShareTarget> targets{
        {QStringLiteral("whatsapp"), QStringLiteral("share_whatsapp"), false},
        {QStringLiteral("discord"), QStringLiteral("share_discord"), false},
        {QStringLiteral("messages"), QStringLiteral("share_messages"), false},
        {QStringLiteral("email"), QStringLiteral("share_email"), false},
        {QStringLiteral("qr"), QStringLiteral("share_qr"), true},
        {QStringLiteral("more"), QStringLiteral("share_more"), false},
    };
    return targets;
}

QString whatsAppShareBase()
{
    const QString configured = env(QStringLiteral("WHATSAPP_SHARE_URL"));
    return configured.isEmpty() ? QString::fromLatin1(kPublicWhatsAppShare) : configured;
}

QUrl shareTargetUrl(const QString &targetId, const QString &message, const QString &subject)
{
    // Encoding turns "a&b c" into "a%26b%20c". Left raw, an "&" or "#" in the message would end
    // the parameter early.
    const auto encode = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    if (targetId == QLatin1String("whatsapp")) {
        const QString base = whatsAppShareBase();
        // A configured base may already have a query: one containing "?" is continued with
        // "&text=", any other starts with "?text=".
        const QChar joiner = base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        return QUrl(base + joiner + QStringLiteral("text=") + encode(message), QUrl::StrictMode);
    }
    if (targetId == QLatin1String("messages"))
        return QUrl(QStringLiteral("sms:?body=") + encode(message), QUrl::StrictMode);
    if (targetId == QLatin1String("email"))
        return QUrl(QStringLiteral("mailto:?subject=") + encode(subject) + QStringLiteral("&body=") + encode(message),
                    QUrl::StrictMode);
    // The other ids, "discord", "qr" and "more" among them, end here with an empty URL.
    return {};
}

// ---- quota row

QuotaRowLook quotaRowLook(const std::optional<FreeTierQuota> &quota, bool failed)
{
    // A failure wins even when a quota is passed along; no quota and no failure reads as still
    // loading.
    if (failed)
        return QuotaRowLook::failed;
    if (!quota)
        return QuotaRowLook::loading;
    return quota->canCreate ? QuotaRowLook::canCreate : QuotaRowLook::limitReached;
}

QString quotaRowSubtitle(QuotaRowLook look, const std::optional<FreeTierQuota> &quota)
{
    switch (look) {
    case QuotaRowLook::loading:
        return i18n::tr(QStringLiteral("checking"));
    case QuotaRowLook::failed:
        return i18n::tr(QStringLiteral("free_hosted_check_failed"));
    case QuotaRowLook::canCreate:
        return i18n::tr(QStringLiteral("free_hosted_desc"));
    case QuotaRowLook::limitReached:
        break;
    }
    // The look and the quota arrive separately, so a missing quota is replaced by a default one
    // instead of being dereferenced.
    const FreeTierQuota q = quota.value_or(FreeTierQuota{});
    return i18n::trArgs(QStringLiteral("free_hosted_limit_reached"), {{QStringLiteral("used"), QString::number(q.used)},
                                                                      {QStringLiteral("max"), QString::number(q.max)}});
}

QString creationFailureLine(const QString &prefix, std::exception_ptr error)
{
    const RequestFailure failure = describeFailure(error);
    switch (failure.kind) {
    case RequestFailure::Kind::refused:
        return prefix + QString::number(failure.status) + QLatin1Char(' ') +
               logsafe::text(failure.code.value_or(QStringLiteral("(no code)")));
    case RequestFailure::Kind::timedOut:
        return prefix + QStringLiteral("timed out");
    case RequestFailure::Kind::unreachable:
        return prefix + QStringLiteral("no answer");
    case RequestFailure::Kind::unreadable:
        break;
    }
    return prefix + QStringLiteral("unreadable answer");
}

QString creationFailureText(std::exception_ptr error)
{
    const RequestFailure failure = describeFailure(error);
    // The refusal is optional, so it is tested before its text is read. Timeouts, unreachable
    // servers and unreadable answers get the general line.
    if (failure.kind == RequestFailure::Kind::refused && failure.refusal && !failure.refusal->error.isEmpty())
        return failure.refusal->error;
    return i18n::tr(QStringLiteral("failed_create_server"));
}

QString serverNameError(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("server_name_required") : QString();
}

} // namespace home::invite
