/*
 * Counts emoji in emoji-only messages and turns timestamps into short local-time labels. The count
 * takes out custom-emoji tokens first, then checks what is left one grapheme cluster at a time
 * against the same limit. The label is chosen by the calendar-day distance between the message and
 * the given current time.
 */
#include "core/utils/text/message_helpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/utils/text/text_basics.h"

namespace messages {
namespace {

constexpr int kMaxJumbomoji = 3;

// The custom-emoji token without groups (case-insensitive, both cases spelled out).
const QRegularExpression &customEmojiTokenRe()
{
    static const QRegularExpression re(
        QStringLiteral("<[aA]?:[a-zA-Z0-9_]{2,32}:[a-fA-F0-9-]{8,}(?:@[a-fA-F0-9-]{8,})?>"));
    return re;
}

const QRegularExpression &emojiCharRe()
{
    static const QRegularExpression re(QStringLiteral("\\p{Extended_Pictographic}"));
    return re;
}

} // namespace

int jumbomojiCount(const QString &input)
{
    QString s = text::trimmed(text::withValidUtf16(input));
    if (s.isEmpty())
        return 0;
    int count = 0;
    QString rest;
    qsizetype last = 0;
    auto it = customEmojiTokenRe().globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        rest += QStringView(s).mid(last, m.capturedStart(0) - last);
        // The space keeps characters on either side of a removed token from merging into one
        // grapheme cluster.
        rest += QLatin1Char(' ');
        last = m.capturedEnd(0);
        if (++count > kMaxJumbomoji)
            return 0;
    }
    rest += QStringView(s).mid(last);

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
    qsizetype start = 0;
    while (start < rest.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = rest.size();
        const QString cluster = rest.mid(start, end - start);
        start = end;
        if (text::isBlank(cluster))
            continue;
        // One pictographic code point is enough, so a joined sequence or an emoji with a skin tone
        // counts once; a letter or digit makes the whole result 0.
        if (!emojiCharRe().match(cluster).hasMatch())
            return 0;
        // The count carries on from the tokens: two tokens plus two emoji reach 4 and give 0.
        if (++count > kMaxJumbomoji)
            return 0;
    }
    return count;
}

int calendarDaysAgo(const QDateTime &time, const QDateTime &now)
{
    const QDate a = time.toLocalTime().date();
    const QDate b = now.toLocalTime().date();
    // 23:59 to 00:01 the next day gives 1; a time on a later date gives a negative number.
    return int(a.daysTo(b));
}

QString formatMessageTime(const QString &timestamp, const QDateTime &now)
{
    const std::optional<QDateTime> parsed = rules::parseTime(timestamp);
    if (!parsed || !parsed->isValid())
        return QString();
    const QDateTime time = parsed->toLocalTime();
    const int days = calendarDaysAgo(time, now);
    const QString hm = QLocale::c().toString(time, QStringLiteral("HH:mm"));
    // Future dates also land here, as their distance is negative.
    if (days <= 0)
        return i18n::tr(QStringLiteral("today")) + QLatin1Char(' ') + hm;
    if (days == 1)
        return i18n::tr(QStringLiteral("yesterday")) + QLatin1Char(' ') + hm;
    // Stops at 6 because 7 days back has the same weekday name as today.
    if (days <= 6)
        return QLocale(i18n::getDateLocale()).toString(time, QStringLiteral("dddd HH:mm"));
    return QLocale::c().toString(time, QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace messages
