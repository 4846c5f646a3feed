#include "core/dm/dm_search.h"

#include <QSet>

#include <algorithm>

#include "core/utils/format/time_ago.h"
#include "core/utils/text/dm_roll.h"

namespace dm {
namespace {

constexpr qint64 kShortSpanDays = 7;

bool newerFirst(const DmMessage &a, const DmMessage &b)
{
    const std::optional<QDateTime> &ta = a.createdAtDt();
    const std::optional<QDateTime> &tb = b.createdAtDt();
    if (ta && tb)
        return *ta > *tb;
    return a.createdAt().text() > b.createdAt().text();
}

} // namespace

QString dmSearchText(const DmMessage &message, const std::optional<QString> &me)
{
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
    for (const DmMessage &m : messages) {
        if (seen.contains(m.id()))
            continue;
        seen.insert(m.id());
        if (m.deletedAt() || m.isPending() || m.isFailed() ||
            (m.encState() != EncState::plaintext && m.encState() != EncState::ok))
            continue;
        if (dmSearchText(m, me).toLower().contains(needle))
            out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), newerFirst);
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
    if (!then.isValid())
        return QString();
    const qint64 ms = then.msecsTo(now);
    if (ms / (24LL * 3600 * 1000) < kShortSpanDays)
        return display::formatShortSpan(std::chrono::milliseconds(std::max<qint64>(0, ms)));
    const QDate local = then.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(local.day()).arg(local.month());
}

} // namespace dm
