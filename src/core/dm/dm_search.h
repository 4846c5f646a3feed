#pragma once
// Search over the direct messages this device has opened (sealed ones cannot be searched on the
// server), and the small rules of the conversation list: badge texts and a row's time text.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

#include "core/models/dm_message.h"

namespace dm {

// The text a message is searched and shown by: a hidden dice roll as the viewer sees it.
QString dmSearchText(const DmMessage &message, const std::optional<QString> &me);
// The matches of `query` (trimmed, any letter case, a plain substring), newest first. Deleted,
// pending, failed and unopened messages never match; a repeated id counts once.
QList<DmMessage> searchDmMessages(const QList<DmMessage> &messages, const QString &query,
                                  const std::optional<QString> &me);

// The friend-request badge: the count, or "9+" from 10.
QString requestBadgeText(int count);
// The unread badge: the count, or "99+" above 99.
QString unreadBadgeText(int count);
// A row's time: the short span under 7 whole days, else day/month of the date in `zone` (the
// device's own time zone unless given).
QString conversationTimeText(const QDateTime &then, const QDateTime &now);
QString conversationTimeText(const QDateTime &then, const QDateTime &now, const QTimeZone &zone);
// "day/month" without leading zeros (5/3 for the fifth of March).
QString dayMonthText(const QDate &date);

} // namespace dm
