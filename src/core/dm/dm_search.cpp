/*
 * Searches a message list in memory and builds the short texts of conversation rows. The search
 * walks the list once, filters on the text as shown, then sorts light records of time and index,
 * so whole messages are copied only for the result. Nothing is kept between calls; the current
 * time is always passed in, and only the shorter time overload reads the system zone.
 */
#include "core/dm/dm_search.h"

#include <QSet>

#include <algorithm>

#include "core/utils/format/time_ago.h"
#include "core/utils/text/dm_roll.h"

namespace dm {
namespace {

constexpr qint64 kShortSpanDays = 7;

// A match with its time read once: comparing QDateTimes in the sort costs more than the search.
struct Keyed
{
    std::optional<qint64> ms;
    // Position in the caller's list, which must not change until the result is built.
    qsizetype index = 0;
};

} // namespace

QString dmSearchText(const DmMessage &message, const std::optional<QString> &me)
{
    // Only a text that starts with the roll mark reads differently; most texts are shown as sent.
    if (!message.content().startsWith(QLatin1String("[dmroll:")))
        return message.content();
    return messages::dmRollDisplay(message.content(), me && message.senderId() == *me, me);
}

QList<DmMessage> searchDmMessages(const QList<DmMessage> &messages, const QString &query,
                                  const std::optional<QString> &me)
{
    const QString needle = query.trimmed().toLower();
    QList<DmMessage> out;
    if (needle.isEmpty())
        return out;
    QSet<QString> seen;
    seen.reserve(messages.size());
    QList<Keyed> keyed;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const DmMessage &m = messages.at(i);
        if (seen.contains(m.id()))
            continue;
        // Marked before the filters run, so the first copy of an id decides: if that one is
        // deleted or pending, a later copy is not looked at either.
        seen.insert(m.id());
        if (m.deletedAt() || m.isPending() || m.isFailed() ||
            (m.encState() != EncState::plaintext && m.encState() != EncState::ok))
            continue;
        if (!dmSearchText(m, me).toLower().contains(needle))
            continue;
        const std::optional<QDateTime> &at = m.createdAtDt();
        keyed.append({at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt, i});
    }
    // Newest first; when either time does not parse, by the created-at texts.
    std::stable_sort(keyed.begin(), keyed.end(), [&messages](const Keyed &a, const Keyed &b) {
        if (a.ms && b.ms)
            return *a.ms > *b.ms;
        return messages.at(a.index).createdAt().text() > messages.at(b.index).createdAt().text();
    });
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.append(messages.at(k.index));
    return out;
}

QString requestBadgeText(int count)
{
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

QString unreadBadgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString conversationTimeText(const QDateTime &then, const QDateTime &now)
{
    return conversationTimeText(then, now, QTimeZone::systemTimeZone());
}

QString dayMonthText(const QDate &date)
{
    return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
}

QString conversationTimeText(const QDateTime &then, const QDateTime &now, const QTimeZone &zone)
{
    if (!then.isValid())
        return QString();
    // Integer division counts whole days: 6 days 23 hours gives 6 and the short span, exactly 7
    // days gives 7 and the date. A `then` after `now` is negative, takes the first branch and
    // shows as a zero span.
    const qint64 ms = then.msecsTo(now);
    if (ms / (24LL * 3600 * 1000) < kShortSpanDays)
        return display::formatShortSpan(std::chrono::milliseconds(std::max<qint64>(0, ms)));
    return dayMonthText(then.toTimeZone(zone).date());
}

} // namespace dm
