#pragma once
// The friends view without widgets: which friends count as online, a record's display name, the
// rows of each tab (headings and people, in the store's order: the view never sorts), and which
// user a typed "username" or "name#tag" names exactly.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/models/friend.h"
#include "core/models/user.h"

namespace friends {

// The tabs in order; the index is the page's.
enum class FriendsTab { online = 0, all = 1, pending = 2, add = 3 };

// Online: a record with a profile whose status, read with its last-seen time (at most 120 s old),
// is anything but "offline". A record without a profile is offline.
bool isConnected(const Friend &record, const QDateTime &now);
// The profile's display name, else its username, else "User".
QString displayNameOf(const Friend &record);
// The profile handed on with an opened conversation: none without one.
std::optional<User> partnerOf(const Friend &record);

struct Row
{
    enum class Kind { heading, friendRow, received, sent };
    Kind kind = Kind::friendRow;
    // Headings: "hdr_" and the section's key; people: the other user's id (friends) or the
    // request's id (requests).
    QString key;
    QString heading;    // headings: the translation key of the section ("online", "status_offline", ...)
    int count = 0;      // headings: the rows under them
    QString requestId;  // the friendship's or request's id
    QString userId;     // the other user's id
    QString name;
    QString statusMessage;
    QString avatarUrl;
    QString status;     // as shown: "offline" unless connected
    std::optional<User> partner; // the profile, none without one
};
using Rows = QList<Row>;

// `otherOf` answers the other user's id of a record (the store knows who "me" is).
struct Lists
{
    QList<Friend> friends;
    QList<Friend> incoming;
    QList<Friend> outgoing;
};
Rows onlineRows(const Lists &lists, const QDateTime &now, const std::function<QString(const Friend &)> &otherOf);
Rows allRows(const Lists &lists, const QDateTime &now, const std::function<QString(const Friend &)> &otherOf);
Rows pendingRows(const Lists &lists, const QDateTime &now, const std::function<QString(const Friend &)> &otherOf);

// The user among `found` that `typed` names exactly: a username equal to it in any letter case,
// or a "name#tag" whose name is the username or display name (any case) and whose tag is the
// user's. None when no result matches: a search answers by prefix, and a near name is not the
// person the user meant.
std::optional<User> exactMatch(const QList<User> &found, const QString &typed);

} // namespace friends
