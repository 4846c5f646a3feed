/*
 * Turns report and moderation data into the translation keys and finished lines that the dialogs
 * show. Each function works only from its argument or from constants, so they can be called in any
 * order. Titles, receipts and refusals are returned as keys to translate later, while
 * noticeLines() translates on the spot, so its lines keep the language in force when they were
 * built.
 */
#include "core/reports/report_rules.h"

#include "core/services/community/moderation_service.h"
#include "core/services/messaging/message_actions.h"

namespace reports {

const QStringList &reportReasons()
{
    // A list of the process's own constants.
    static const QStringList reasons{QStringLiteral("spam"),     QStringLiteral("harassment"),
                                     QStringLiteral("hate"),     QStringLiteral("sexual"),
                                     QStringLiteral("child_safety"), QStringLiteral("under_13"),
                                     QStringLiteral("violence"), QStringLiteral("self_harm"),
                                     QStringLiteral("illegal"),  QStringLiteral("other")};
    // The list is built on the first call and shared afterwards, so callers can hold the reference
    // without copying.
    return reasons;
}

QString titleKey(const QString &targetType)
{
    if (targetType == QLatin1String("user"))
        return QStringLiteral("report_user");
    if (targetType == QLatin1String("server") || targetType == QLatin1String("invite"))
        return QStringLiteral("report_server");
    return QStringLiteral("report_message");
}

Text receiptText(const ReportReceipt &receipt)
{
    // This check comes first, so a receipt that is not hosted gets this text even when it carries
    // a reference.
    if (!receipt.hosted)
        return {QStringLiteral("report_not_hosted"), {{QStringLiteral("ref"), receipt.reference}}};
    if (!receipt.reference.isEmpty())
        return {QStringLiteral("report_submitted_ref"), {{QStringLiteral("ref"), receipt.reference}}};
    return {QStringLiteral("report_submitted"), {}};
}

QString failureKey(qint64 status)
{
    return status == 409 ? QStringLiteral("report_already_submitted") : QStringLiteral("report_failed");
}

QString noticeTitleKey(const ModerationNotice &notice)
{
    return notice.isReportOutcome() ? QStringLiteral("moderation_outcome_title")
                                    : QStringLiteral("moderation_notice_title");
}

QList<NoticeLine> noticeLines(const ModerationNotice &notice)
{
    // The facts line is added without a test for empty text; noticeOrder() is what drops notices
    // that have no facts.
    QList<NoticeLine> lines{{notice.facts, false, false}};
    if (!notice.reason.isEmpty())
        lines << NoticeLine{i18n::trArgs(QStringLiteral("moderation_notice_reason"), {{"reason", notice.reason}}), true};
    if (!notice.ground.isEmpty())
        lines << NoticeLine{i18n::trArgs(QStringLiteral("moderation_notice_ground"), {{"ground", notice.ground}}), true};
    // Automation is stated for outcomes too. An outcome that was not automated matches neither
    // branch, so nothing is said about who decided.
    if (notice.automated)
        lines << NoticeLine{i18n::tr(QStringLiteral("moderation_notice_automated")), true};
    else if (!notice.isReportOutcome())
        lines << NoticeLine{i18n::tr(QStringLiteral("moderation_notice_human")), true};
    if (!notice.contactEmail.isEmpty())
        lines << NoticeLine{i18n::trArgs(QStringLiteral("moderation_notice_contest"), {{"email", notice.contactEmail}}),
                            true, true};
    return lines;
}

QList<ModerationNotice> noticeOrder(const QList<ModerationNotice> &unread)
{
    QList<ModerationNotice> out;
    // Walking backwards does the ordering: unread a, b, c, where b has no facts, gives c, a.
    for (auto it = unread.crbegin(); it != unread.crend(); ++it)
        if (!it->id.isEmpty() && !it->facts.isEmpty())
            out << *it;
    return out;
}

} // namespace reports
