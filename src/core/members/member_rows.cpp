#include "core/members/member_rows.h"

#include <QHash>

#include <algorithm>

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

size_t sign(const Row &r)
{
    size_t seed = qHashMulti(0, int(r.kind), r.key, r.count, r.name, r.status, r.roleColor, r.activity,
                             r.statusMessage, r.isOwner, r.isBot, r.botOnline, r.timedOut, r.canAct);
    for (const RoleChip &chip : r.chips)
        seed = qHashMulti(seed, chip.name, chip.color);
    return seed;
}

QList<RoleChip> chipsOf(const Member &m)
{
    QList<RoleChip> chips;
    for (const Role &role : m.roles())
        if (!role.isDefault())
            chips << RoleChip{role.name(), role.color()};
    return chips;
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

namespace {

// The buckets as pointers into the members given (a row build copies no member, and the times
// the members keep parsed stay with them for the next build).
struct Ref
{
    const Member *member;
    QString status; // of a person, as the row shows it
};
struct Refs
{
    QList<Ref> online;
    QList<Ref> offline;
    QList<Ref> bots;
};

Refs splitRefs(const QList<Member> &members, const QDateTime &now, const std::optional<QString> &selfId,
               const std::optional<QString> &ownStatus)
{
    Refs out;
    struct Seen
    {
        Ref ref;
        std::optional<QDateTime> at;
    };
    QList<Seen> offline;
    for (const Member &m : members) {
        if (m.isBot()) {
            out.bots << Ref{&m, {}};
            continue;
        }
        QString status = statusOf(m, now, selfId, ownStatus);
        if (counts(status))
            out.online << Ref{&m, std::move(status)};
        else
            offline << Seen{Ref{&m, std::move(status)}, lastSeenOf(m)};
    }
    // Stable: ties (no time on either side, or the same instant) keep the input order.
    std::stable_sort(offline.begin(), offline.end(), [](const Seen &a, const Seen &b) {
        if (a.at && b.at)
            return *a.at > *b.at;
        return a.at.has_value() && !b.at.has_value();
    });
    out.offline.reserve(offline.size());
    for (const Seen &s : offline)
        out.offline << s.ref;
    return out;
}

} // namespace

Buckets splitMembers(const QList<Member> &members, const QDateTime &now, const std::optional<QString> &selfId,
                     const std::optional<QString> &ownStatus)
{
    const Refs refs = splitRefs(members, now, selfId, ownStatus);
    Buckets out;
    for (const Ref &r : refs.online)
        out.online << *r.member;
    for (const Ref &r : refs.offline)
        out.offline << *r.member;
    for (const Ref &r : refs.bots)
        out.bots << *r.member;
    return out;
}

Rows buildRows(const Input &input)
{
    Rows out;
    const QList<Member> shown = filterByChannelAccess(input.members, input.viewers);
    out.shown = int(shown.size());
    const permissions::ModerationLadder ladder = permissions::ModerationLadder::of(input.members, input.selfId);
    // Compared with thousands of times: in UTC once, not converted from local time each time.
    const QDateTime now = input.now.toUTC();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const Refs buckets = splitRefs(shown, now, input.selfId, input.ownStatus);
    const auto group = [&](Group g, const char *heading, const char *prefix, const QList<Ref> &members) {
        if (members.isEmpty())
            return;
        Row head;
        head.kind = Row::Kind::heading;
        head.key = QString::fromLatin1(heading);
        head.group = g;
        head.count = int(members.size());
        head.signature = sign(head);
        out.rows << head;
        for (const Ref &ref : members) {
            const Member &m = *ref.member;
            Row r;
            r.key = QString::fromLatin1(prefix) + m.userId();
            r.group = g;
            r.userId = m.userId();
            r.name = nameOf(m);
            r.status = m.isBot() ? (m.botOnline() ? QStringLiteral("online") : QStringLiteral("offline")) : ref.status;
            r.roleColor = roleColorOf(m);
            if (!m.isBot() && m.profile() && m.profile()->activityName())
                if (const auto game = display::getActiveActivity(*m.profile(), now))
                    r.activity = game->name;
            if (m.profile())
                r.statusMessage = m.profile()->statusMessage().value_or(QString()).trimmed();
            r.chips = chipsOf(m);
            r.isOwner = m.isOwner();
            r.isBot = m.isBot();
            r.botOnline = m.botOnline();
            r.timedOut = m.timeout() && !m.timeout()->hasExpired(nowMs);
            r.canAct = ladder.canActOn(m);
            r.signature = sign(r);
            out.rows << r;
        }
    };
    out.rows.reserve(buckets.online.size() + buckets.offline.size() + buckets.bots.size() + 3);
    group(Group::online, "hdr_online", "on_", buckets.online);
    group(Group::offline, "hdr_offline", "off_", buckets.offline);
    group(Group::bots, "hdr_bots", "bot_", buckets.bots);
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
