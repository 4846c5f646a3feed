#pragma once
// Reports and moderation notices without widgets: the reasons a report offers and sends, the
// dialog's title by what is reported, the longest details, the text a receipt or a refusal gives,
// and what a moderation notice's dialog says, line by line.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/l10n/translations.h"

struct ReportReceipt;
class ModerationNotice;

namespace reports {

// Details longer than this are refused as they are typed.
inline constexpr int kMaxDetails = 500; // characters

// "spam", "harassment", "hate", "sexual", "child_safety", "under_13", "violence", "self_harm",
// "illegal", "other", in this order; each labelled "reason_" + the identifier.
const QStringList &reportReasons();
// "report_user" for a user, "report_server" for a server or an invite, else "report_message".
QString titleKey(const QString &targetType);

// A translation key and its arguments.
struct Text
{
    QString key;
    i18n::Args args;
    QString shown() const { return args.empty() ? i18n::tr(key) : i18n::trArgs(key, args); }
};
// What a receipt says: a reference when hosted and given, thanks when hosted without one, and
// the not-hosted text (its {ref} filled even when empty) otherwise.
Text receiptText(const ReportReceipt &receipt);
// What a refusal says: 409 is "report_already_submitted", every other failure "report_failed".
QString failureKey(qint64 status);

struct NoticeLine
{
    QString text;
    bool secondary = false;
    bool selectable = false;
};
// The notice dialog's title key and body lines: the facts, then why, the ground, who decided
// (an automated check; a person, except for a report's outcome) and how to contest it.
QString noticeTitleKey(const ModerationNotice &notice);
QList<NoticeLine> noticeLines(const ModerationNotice &notice);
// Unread notices as they are shown: newest (the list's last) first, without those lacking an id
// or facts.
QList<ModerationNotice> noticeOrder(const QList<ModerationNotice> &unread);

} // namespace reports
