#include "core/members/member_rows.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/l10n/translations.h"
#include "core/utils/format/status_helper.h"
#include "core/utils/permissions/member_rank.h"

namespace member_rows {

namespace {

bool counts(const QString &status)
{
    return status == QLatin1String("online") || status == QLatin1String("busy") || status == QLatin1String("away");
}

QString statusOf(const Member &m, const QDateTime &now, const std::optional<QString> &selfId,
                 const std::optional<QString> &ownStatus)
{
    if (ownStatus && selfId && m.userId() == *selfId)
        return *ownStatus;
    if (!m.profile())
        return QStringLiteral("offline");
    return display::getActualUserStatus(*m.profile(), now);
}

std::optional<QDateTime> lastSeenOf(const Member &m)
{
    if (!m.profile() || !m.profile()->lastSeen())
        return std::nullopt;
    return m.profile()->lastSeen()->time();
}

QString roleColorOf(const Member &m)
{
    const Role *best = nullptr;
    for (const Role &role : m.roles())
        if (!role.isDefault() && !role.color().isEmpty() && (!best || role.position() > best->position()))
            best = &role;
    return best ? best->color() : QString();
}

// The row shows the person's own name, not the server nickname.
QString nameOf(const Member &m)
{
    if (m.profile()) {
        if (const auto &display = m.profile()->displayName(); display && !display->isEmpty())
            return *display;
        if (!m.profile()->username().isEmpty())
            return m.profile()->username();
    }
    return i18n::tr(QStringLiteral("user"));
}

QList<RoleChip> chipsOf(const Member &m)
{
    QList<RoleChip> chips;
    for (const Role &role : m.roles())
        if (!role.isDefault())
            chips << RoleChip{role.name(), role.color()};
    return chips;
}

QString trimmedStatusMessage(const Member &m)
{
    return m.profile() ? m.profile()->statusMessage().value_or(QString()).trimmed() : QString();
}

QString activityOf(const Member &m, const QDateTime &now)
{
    if (!m.isBot() && m.profile() && m.profile()->activityName())
        if (const auto game = display::getActiveActivity(*m.profile(), now))
            return game->name;
    return {};
}

// A member row's signature from what the row shows; `chips` calls its argument with each chip's
// name and colour. One function for a built row and for an entry, so both sign alike.
template <typename Chips>
size_t memberSignature(Group g, const QString &userId, const QString &name, const QString &status,
                       const QString &roleColor, const QString &activity, const QString &statusMessage, bool owner,
                       bool bot, bool botOnline, bool timedOut, bool canAct, Chips chips)
{
    size_t seed = qHashMulti(0, int(Row::Kind::member), int(g), userId, name, status, roleColor, activity,
                             statusMessage, owner, bot, botOnline, timedOut, canAct);
    chips([&seed](const QString &chipName, const QString &color) { seed = qHashMulti(seed, chipName, color); });
    return seed;
}

// Read in the one pass over the members (a list view asks every row's height, and a second
// walk over thousands of members costs more than the hashing).
size_t shapeOf(const Member &m, const QDateTime &now)
{
    const bool message = m.profile() && !trimmedStatusMessage(m).isEmpty();
    const bool game = !activityOf(m, now).isEmpty();
    size_t seed = qHashMulti(1, message, game);
    int chips = 0;
    for (const Role &role : m.roles())
        if (!role.isDefault()) {
            seed = qHashMulti(seed, role.name());
            ++chips;
        }
    // Never 0, which is a heading's.
    return qHashMulti(seed, chips) | 1;
}

// How far ahead the index asks memory for a member's parts: first the member's own fields (a
// member is a large record), then the blocks they point to, then the role names.
constexpr qsizetype kFieldsAhead = 24;
constexpr qsizetype kRolesAhead = 12;
constexpr qsizetype kNamesAhead = 6;

void prefetchFields(const Member &m)
{
    __builtin_prefetch(&m.userId());
    __builtin_prefetch(&m.roles());
    __builtin_prefetch(&m.timeout());
    if (const auto &profile = m.profile()) {
        __builtin_prefetch(&profile->status());
        __builtin_prefetch(&profile->lastSeen());
        __builtin_prefetch(&profile->statusMessage());
        __builtin_prefetch(&profile->activityName());
    }
}

void prefetchRoles(const Member &m)
{
    __builtin_prefetch(m.roles().constData());
    if (m.profile())
        __builtin_prefetch(m.profile()->status().constData());
}

// The roles were asked for earlier, so reading them here seldom waits.
void prefetchRoleNames(const Member &m)
{
    for (const Role &role : m.roles())
        if (!role.isDefault())
            __builtin_prefetch(role.name().constData());
}

const char *headingKey(Group g)
{
    return g == Group::online ? "hdr_online" : g == Group::offline ? "hdr_offline" : "hdr_bots";
}

const char *keyPrefix(Group g)
{
    return g == Group::online ? "on_" : g == Group::offline ? "off_" : "bot_";
}

} // namespace

QList<Member> filterByChannelAccess(const QList<Member> &members, const ViewerFilter &filter)
{
    if (filter.everyone)
        return members;
    QList<Member> shown;
    if (!filter.ids)
        return shown;
    for (const Member &m : members)
        if (filter.ids->contains(m.userId()))
            shown << m;
    return shown;
}

Index::Index(const QList<Member> &members, const ViewerFilter &viewers, const QDateTime &now,
             const std::optional<QString> &selfId, const std::optional<QString> &ownStatus)
    // Compared with thousands of times: in UTC once, not converted from local time each time.
    : m_now(now.toUTC()), m_nowMs(m_now.toMSecsSinceEpoch()), m_ladder(permissions::ModerationLadder::of(members, selfId))
{
    struct Seen
    {
        qint64 at; // the last-seen instant, the least value when unknown
        int entry;
    };
    constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
    QList<Entry> online;
    QList<Entry> offline;
    QList<Entry> bots;
    QList<Seen> seen;
    online.reserve(members.size());
    offline.reserve(members.size());
    seen.reserve(members.size());
    // Always read through a const list: a detach would move the members the entries point to.
    const qsizetype total = members.size();
    for (qsizetype i = 0; i < total; ++i) {
        // Thousands of members, each with its strings and roles in blocks of their own: asked for
        // a few members ahead, the reads below wait on memory far less.
        if (i + kFieldsAhead < total)
            prefetchFields(members.at(i + kFieldsAhead));
        if (i + kRolesAhead < total)
            prefetchRoles(members.at(i + kRolesAhead));
        if (i + kNamesAhead < total)
            prefetchRoleNames(members.at(i + kNamesAhead));
        const Member &m = members.at(i);
        if (!viewers.admits(m.userId()))
            continue;
        if (m.isBot()) {
            bots << Entry{&m, Group::bots, m.botOnline() ? QStringLiteral("online") : QStringLiteral("offline"),
                          shapeOf(m, m_now)};
            continue;
        }
        QString status = statusOf(m, m_now, selfId, ownStatus);
        if (counts(status)) {
            online << Entry{&m, Group::online, std::move(status), shapeOf(m, m_now)};
            continue;
        }
        const std::optional<QDateTime> at = lastSeenOf(m);
        seen << Seen{at ? at->toMSecsSinceEpoch() : kUnknown, int(offline.size())};
        offline << Entry{&m, Group::offline, std::move(status), shapeOf(m, m_now)};
    }
    // Most recently seen first, unknown last; stable, so ties keep the input order.
    std::stable_sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.at > b.at; });
    m_entries.reserve(online.size() + offline.size() + bots.size());
    m_entries.append(std::move(online));
    for (const Seen &s : std::as_const(seen))
        m_entries << std::move(offline[s.entry]);
    m_entries.append(std::move(bots));
    m_counts[int(Group::online)] = int(online.size());
    m_counts[int(Group::offline)] = int(offline.size());
    m_counts[int(Group::bots)] = int(bots.size());
    m_rowCount = int(m_entries.size());
    for (const int c : m_counts)
        m_rowCount += c > 0 ? 1 : 0;
}

int Index::entryOf(int row) const
{
    int entriesBefore = 0;
    for (int g = 0; g < 3; ++g) {
        const int c = m_counts[g];
        if (c == 0)
            continue;
        if (row == 0)
            return -1;
        if (row <= c)
            return entriesBefore + row - 1;
        row -= c + 1;
        entriesBefore += c;
    }
    return -1;
}

int Index::rowOfEntry(int entry) const
{
    int row = 0;
    int entriesBefore = 0;
    for (int g = 0; g < 3; ++g) {
        const int c = m_counts[g];
        if (c == 0)
            continue;
        if (entry < entriesBefore + c)
            return row + 1 + entry - entriesBefore;
        row += c + 1;
        entriesBefore += c;
    }
    return -1;
}

Group Index::groupAt(int row) const
{
    const int entry = entryOf(row);
    if (entry >= 0)
        return m_entries.at(entry).group;
    // A heading: the group of the entry under it.
    return m_entries.at(entryOf(row + 1)).group;
}

QString Index::keyAt(int row) const
{
    const int entry = entryOf(row);
    if (entry < 0)
        return QString::fromLatin1(headingKey(groupAt(row)));
    const Entry &e = m_entries.at(entry);
    return QString::fromLatin1(keyPrefix(e.group)) + e.member->userId();
}

size_t Index::signatureAt(int row) const
{
    const int entry = entryOf(row);
    if (entry < 0) {
        const Group g = groupAt(row);
        return qHashMulti(0, int(Row::Kind::heading), int(g), groupCount(g));
    }
    const Entry &e = m_entries.at(entry);
    const Member &m = *e.member;
    return memberSignature(e.group, m.userId(), nameOf(m), e.status, roleColorOf(m), activityOf(m, m_now),
                           trimmedStatusMessage(m), m.isOwner(), m.isBot(), m.botOnline(),
                           m.timeout() && !m.timeout()->hasExpired(m_nowMs), m_ladder.canActOn(m),
                           [&m](const auto &add) {
                               for (const Role &role : m.roles())
                                   if (!role.isDefault())
                                       add(role.name(), role.color());
                           });
}

size_t Index::shapeAt(int row) const
{
    const int entry = entryOf(row);
    return entry < 0 ? 0 : m_entries.at(entry).shape;
}

Row Index::rowAt(int row) const
{
    Row r;
    const int entry = entryOf(row);
    r.key = keyAt(row);
    if (entry < 0) {
        r.kind = Row::Kind::heading;
        r.group = groupAt(row);
        r.count = groupCount(r.group);
        r.signature = signatureAt(row);
        return r;
    }
    const Entry &e = m_entries.at(entry);
    const Member &m = *e.member;
    r.group = e.group;
    r.userId = m.userId();
    r.name = nameOf(m);
    r.status = e.status;
    r.roleColor = roleColorOf(m);
    r.activity = activityOf(m, m_now);
    r.statusMessage = trimmedStatusMessage(m);
    r.chips = chipsOf(m);
    r.isOwner = m.isOwner();
    r.isBot = m.isBot();
    r.botOnline = m.botOnline();
    r.timedOut = m.timeout() && !m.timeout()->hasExpired(m_nowMs);
    r.canAct = m_ladder.canActOn(m);
    r.signature = memberSignature(r.group, r.userId, r.name, r.status, r.roleColor, r.activity, r.statusMessage,
                                  r.isOwner, r.isBot, r.botOnline, r.timedOut, r.canAct, [&r](const auto &add) {
                                      for (const RoleChip &chip : std::as_const(r.chips))
                                          add(chip.name, chip.color);
                                  });
    return r;
}

Buckets splitMembers(const QList<Member> &members, const QDateTime &now, const std::optional<QString> &selfId,
                     const std::optional<QString> &ownStatus)
{
    const Index index(members, ViewerFilter::all(), now, selfId, ownStatus);
    Buckets out;
    for (const Entry &e : index.entries())
        (e.group == Group::online ? out.online : e.group == Group::offline ? out.offline : out.bots) << *e.member;
    return out;
}

Rows buildRows(const Input &input)
{
    Rows out;
    const Index index(input.members, input.viewers, input.now, input.selfId, input.ownStatus);
    out.shown = index.shown();
    out.rows.reserve(index.rowCount());
    for (int row = 0; row < index.rowCount(); ++row)
        out.rows << index.rowAt(row);
    return out;
}

Changes changedRows(const QList<Row> &before, const QList<Row> &after)
{
    Changes out;
    QHash<QString, size_t> old;
    old.reserve(before.size());
    for (const Row &r : before)
        old.insert(r.key, r.signature);
    QSet<QString> kept;
    for (const Row &r : after) {
        const auto found = old.constFind(r.key);
        if (found == old.cend()) {
            out.added << r.key;
            continue;
        }
        kept.insert(r.key);
        if (*found != r.signature)
            out.changed << r.key;
    }
    for (const Row &r : before)
        if (!kept.contains(r.key))
            out.removed << r.key;
    // The kept rows in their new order against their old order.
    QStringList oldOrder;
    QStringList newOrder;
    for (const Row &r : before)
        if (kept.contains(r.key))
            oldOrder << r.key;
    for (const Row &r : after)
        if (kept.contains(r.key))
            newOrder << r.key;
    out.reordered = oldOrder != newOrder;
    return out;
}

} // namespace member_rows
