/*
 * Turns friend records into flat lists of rows: for each group that is not empty a heading with
 * its count, then one row per record in the given order. The three row functions choose the
 * records and leave the building to section(); the time and the function naming the other user
 * come from the caller. Apart from that, exactMatch() picks the user whose name was typed in full.
 */
#include "core/friends/friends_rows.h"

#include "core/l10n/translations.h"
#include "core/utils/format/status_helper.h"

namespace friends {

namespace {

using OtherOf = std::function<QString(const Friend &)>;

Row heading(const QString &key, const QString &text, int count)
{
    Row r;
    r.kind = Row::Kind::heading;
    // The prefix separates headings from rows keyed by an id: "online" becomes "hdr_online".
    r.key = QStringLiteral("hdr_") + key;
    r.heading = text;
    r.count = count;
    return r;
}

Row personRow(Row::Kind kind, const Friend &f, const QDateTime &now, const OtherOf &otherOf)
{
    Row r;
    r.kind = kind;
    r.requestId = f.id();
    r.userId = otherOf(f);
    // A friend's row is keyed by the other user, a request's row by the record; requestId holds
    // the record's id in both cases.
    r.key = kind == Row::Kind::friendRow ? r.userId : f.id();
    r.name = displayNameOf(f);
    if (const auto &p = f.friendProfile()) {
        r.statusMessage = p->statusMessage().value_or(QString());
        r.avatarUrl = p->avatarUrl().value_or(QString());
        r.status = display::getActualUserStatus(p->toJson(), now);
    } else {
        // Agrees with isConnected(), which counts a record without a profile as not connected, so
        // such a row stands under the offline heading.
        r.status = QStringLiteral("offline");
    }
    r.partner = partnerOf(f);
    return r;
}

void section(Rows &out, const QString &key, const QString &text, Row::Kind kind, const QList<Friend> &records,
             const QDateTime &now, const OtherOf &otherOf)
{
    if (records.isEmpty())
        return;
    out << heading(key, text, int(records.size()));
    for (const Friend &f : records)
        out << personRow(kind, f, now, otherOf);
}

} // namespace

bool isConnected(const Friend &record, const QDateTime &now)
{
    const auto &p = record.friendProfile();
    if (!p)
        return false;
    return display::getActualUserStatus(p->toJson(), now) != QLatin1String("offline");
}

QString displayNameOf(const Friend &record)
{
    const auto &p = record.friendProfile();
    if (!p)
        return i18n::tr(QStringLiteral("user"));
    // An empty display name counts as none: with the username "ann" the result is "ann".
    if (p->displayName() && !p->displayName()->isEmpty())
        return *p->displayName();
    if (!p->username().isEmpty())
        return p->username();
    return i18n::tr(QStringLiteral("user"));
}

std::optional<User> partnerOf(const Friend &record)
{
    // A friend's profile is a record of its own; a User is read from its wire form.
    return record.friendProfile() ? std::optional<User>(User::fromJson(record.friendProfile()->toJson()))
                                  : std::nullopt;
}

Rows onlineRows(const Lists &lists, const QDateTime &now, const OtherOf &otherOf)
{
    QList<Friend> online;
    for (const Friend &f : lists.friends)
        if (isConnected(f, now))
            online << f;
    Rows out;
    section(out, QStringLiteral("online"), QStringLiteral("online"), Row::Kind::friendRow, online, now, otherOf);
    return out;
}

Rows allRows(const Lists &lists, const QDateTime &now, const OtherOf &otherOf)
{
    QList<Friend> online;
    QList<Friend> offline;
    for (const Friend &f : lists.friends)
        (isConnected(f, now) ? online : offline) << f;
    Rows out;
    section(out, QStringLiteral("online"), QStringLiteral("online"), Row::Kind::friendRow, online, now, otherOf);
    section(out, QStringLiteral("offline"), QStringLiteral("status_offline"), Row::Kind::friendRow, offline, now,
            otherOf);
    return out;
}

Rows pendingRows(const Lists &lists, const QDateTime &now, const OtherOf &otherOf)
{
    Rows out;
    section(out, QStringLiteral("received"), QStringLiteral("received_requests"), Row::Kind::received,
            lists.incoming, now, otherOf);
    section(out, QStringLiteral("sent"), QStringLiteral("sent_requests"), Row::Kind::sent, lists.outgoing, now,
            otherOf);
    return out;
}

std::optional<User> exactMatch(const QList<User> &found, const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const auto same = [](const QString &a, const QString &b) {
        // An empty field never matches.
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    // The whole text is tried as a username first, so a username that itself contains '#' is found
    // before the text is split.
    for (const User &u : found)
        if (same(u.username(), text))
            return u;
    const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
    // Both parts must have text: "ann" (no '#'), "#12" and "ann#" all end here. As the last '#'
    // splits, "a#b#12" gives the name "a#b" and the tag "12".
    if (hash <= 0 || hash == text.size() - 1)
        return std::nullopt;
    const QString name = text.left(hash);
    const QString tag = text.mid(hash + 1);
    for (const User &u : found) {
        if (!u.tag() || u.tag()->compare(tag, Qt::CaseInsensitive) != 0)
            continue;
        // The name before the tag may be the username or the display name; the first user in the
        // list that fits is taken.
        if (same(u.username(), name) || same(u.displayName().value_or(QString()), name))
            return u;
    }
    return std::nullopt;
}

} // namespace friends
