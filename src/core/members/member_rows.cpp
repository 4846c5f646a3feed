/*
 * Turns a member store into numbered rows for a list view and compares two row lists. The Index
 * constructor makes one pass over the store's facts and leaves a flat list of entries in the order
 * online, offline, bots, with a count for each group. Headings and the pet are not stored:
 * placeOf() works them out from the counts on each call, and the key, signature, shape and row
 * getters build on it. Time is fixed when an Index is made, so presence and timeouts move only
 * when a new one is built. changedRows() then needs nothing but keys and signatures.
 */
#include "core/members/member_rows.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "core/l10n/translations.h"
#include "core/utils/format/status_helper.h"
#include "core/utils/permissions/member_rank.h"

namespace member_rows {

namespace {

// Any other word, an empty one included, puts the user in the offline group.
bool counts(const QString &status)
{
    return status == QLatin1String("online") || status == QLatin1String("busy") || status == QLatin1String("away");
}

// Coloured roles compete by position and the default role is left out. With a colourless role at 5
// and coloured ones at 3 and 2, the colour at 3 wins; on equal positions the earlier role in the
// list stays.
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

// signatureAt() walks the roles by this same rule without making the list. A change to which roles
// count, or to their order, has to be made in both places, or a built row and its entry sign
// differently.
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
                       bool bot, bool botOnline, bool timedOut, bool canAct, Chips chips, int level)
{
    // Whatever a member row shows has to be hashed here; a value left out could change without the
    // row being reported as changed.
    size_t seed = qHashMulti(0, int(Row::Kind::member), int(g), userId, name, status, roleColor, activity,
                             statusMessage, owner, bot, botOnline, timedOut, canAct, level);
    // Each chip is folded into the running seed in turn, so swapping two roles moves the signature
    // as well.
    chips([&seed](const QString &chipName, const QString &color) { seed = qHashMulti(seed, chipName, color); });
    return seed;
}

// Never 0, which is a heading's.
size_t shapeOf(const MemberStore::Facts &f, bool game)
{
    // Setting the lowest bit makes the value odd: a hash of 6 becomes 7. That keeps member shapes
    // apart from a heading's 0 and the pet's even value.
    return qHashMulti(f.roleNamesHash, f.has(MemberStore::statusMessage), game) | 1;
}

// A fresh profile with a word outside the known four is not counted, so its member goes to the
// offline group while the row still shows that word.
bool countsShown(Shown s)
{
    return s == Shown::online || s == Shown::busy || s == Shown::away;
}

const char *headingKey(Group g)
{
    return g == Group::online    ? "hdr_online"
           : g == Group::offline ? "hdr_offline"
           : g == Group::pet     ? "pet_section"
                                 : "hdr_bots";
}

// The groups in the order their rows come.
constexpr Group kOrder[] = {Group::online, Group::pet, Group::offline, Group::bots};

// The pet row's shape: even (a member's is odd) and not 0 (a heading's).
constexpr size_t kPetShape = 2;

// Covers every field of PetRow; a field added there belongs here too, or its change goes
// unnoticed.
size_t petSignature(const PetRow &pet)
{
    return qHashMulti(0, int(Row::Kind::pet), pet.name, pet.coat, pet.cellColumn, pet.away, pet.awayLine, pet.food);
}

// Called for entries only, and no entry is in the pet group, so the last branch means bots.
const char *keyPrefix(Group g)
{
    return g == Group::online ? "on_" : g == Group::offline ? "off_" : "bot_";
}

} // namespace

// Without a set of ids the result is empty, which differs from `everyone`, where the list comes
// back unfiltered.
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

// An empty store rather than a null one, so store() can be dereferenced on a default Index.
Index::Index() : m_store(std::make_shared<const MemberStore>()) {}

Index::Index(const QList<Member> &members, const ViewerFilter &viewers, const QDateTime &now,
             const std::optional<QString> &selfId, const std::optional<QString> &ownStatus)
    : Index(std::make_shared<const MemberStore>(members), viewers, now, selfId, ownStatus)
{}

// The store must not be null, as the body reads it at once. m_nowMs is computed from m_now, so
// m_now has to stay declared before it in the class. The entries hold pointers into the store's
// member list, which m_store keeps alive, also for copies of the index.
Index::Index(std::shared_ptr<const MemberStore> store, const ViewerFilter &viewers, const QDateTime &now,
             const std::optional<QString> &selfId, const std::optional<QString> &ownStatus)
    // Compared with thousands of times: in UTC once, not converted from local time each time.
    : m_store(std::move(store)), m_now(now.toUTC()), m_nowMs(m_now.toMSecsSinceEpoch()), m_ownStatus(ownStatus),
      m_selfId(selfId.value_or(QString()))
{
    using Facts = MemberStore::Facts;
    constexpr qint64 kFresh = std::chrono::milliseconds(display::kPresenceFresh).count();
    constexpr qint64 kStale = std::chrono::milliseconds(display::kActivityStale).count();
    struct Seen
    {
        // The sort moves these small records instead of whole entries; `entry` is the place in the
        // unsorted offline list.
        qint64 at; // the last-seen instant, the least value when unknown
        int entry;
    };
    const QList<Member> &members = m_store->members();
    const std::vector<Facts> &facts = m_store->facts();
    if (m_store->ownerIndex() >= 0)
        m_ownerId = members.at(m_store->ownerIndex()).userId();
    // The hash is a cheap first test for each record; the full id is compared only when the hashes
    // match, which settles collisions.
    const size_t selfHash = selfId ? qHash(*selfId) : 0;
    const bool ownCounts = ownStatus && counts(*ownStatus);
    std::vector<Entry> online;
    std::vector<Entry> offline;
    std::vector<Entry> bots;
    std::vector<Seen> seen;
    online.reserve(facts.size());
    offline.reserve(facts.size());
    seen.reserve(facts.size());
    const int total = int(facts.size());
    for (int i = 0; i < total; ++i) {
        const Facts &f = facts[size_t(i)];
        // The member itself is read only for a signed-in user's own record and a viewer list.
        const bool self = selfId && f.userIdHash == selfHash && members.at(i).userId() == *selfId;
        // Done before the viewer filter, so the user's own rank is known even when they are not
        // among the channel's viewers.
        if (self && !m_selfId.isEmpty())
            m_selfTop = f.topPosition; // the last record of the user counts
        if (!viewers.everyone && !viewers.admits(members.at(i).userId()))
            continue;
        const Member *m = members.constData() + i;
        // Bots leave the loop here, so last-seen times and the user's own status never affect
        // them; only the bot's online flag picks the status.
        if (f.has(MemberStore::bot)) {
            bots.push_back(Entry{m, i, Group::bots, f.has(MemberStore::botOnline) ? Shown::online : Shown::offline,
                                 shapeOf(f, false)});
            continue;
        }
        // The profile's status holds while its last-seen time is fresh; a game shows while the
        // profile's own status (never the user's choice) is not offline and its update is recent.
        const bool fresh =
            f.has(MemberStore::hasProfile) && f.lastSeenMs != MemberStore::kNever && f.lastSeenMs >= m_nowMs - kFresh;
        // Without a fresh last-seen time the profile's word is ignored: a member stored as "busy"
        // but last seen too long ago is listed as offline.
        Shown shown = Shown::offline;
        if (fresh)
            shown = f.presence == MemberStore::Presence::online    ? Shown::online
                    : f.presence == MemberStore::Presence::busy    ? Shown::busy
                    : f.presence == MemberStore::Presence::away    ? Shown::away
                    : f.presence == MemberStore::Presence::offline ? Shown::offline
                                                                   : Shown::profileWord;
        // Feeds only the shape, as an activity line makes the row taller. The text itself comes
        // from activityOf(), so the two rules have to agree on when a game shows.
        const bool game = f.has(MemberStore::activityNamed) && fresh && f.presence != MemberStore::Presence::offline &&
                          (f.activityAtMs == MemberStore::kNever || f.activityAtMs >= m_nowMs - kStale);
        // The user's own choice outranks the profile both ways: "away" lists them as online even
        // with a stale profile, and "offline" moves them down even with a fresh one. This is
        // worked out before `shown` becomes `own`, which countsShown() does not know.
        const bool listedOnline = self && ownStatus ? ownCounts : countsShown(shown);
        if (self && ownStatus)
            shown = Shown::own;
        if (listedOnline) {
            online.push_back(Entry{m, i, Group::online, shown, shapeOf(f, game)});
            continue;
        }
        // Has to come before the push to `offline`, because the size at this point is the index
        // the new entry is about to get.
        seen.push_back(Seen{f.lastSeenMs, int(offline.size())});
        offline.push_back(Entry{m, i, Group::offline, shown, shapeOf(f, game)});
    }
    // Most recently seen first, unknown last; stable, so ties keep the input order.
    std::stable_sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.at > b.at; });
    // Entries are laid out in the order of kOrder without the pet, and placeOf() and rowOfEntry()
    // count on that. With 2 online, 3 offline and 1 bot, the entries are 0 to 1, 2 to 4, and 5.
    m_entries.reserve(online.size() + offline.size() + bots.size());
    m_entries.insert(m_entries.end(), online.begin(), online.end());
    for (const Seen &s : std::as_const(seen))
        m_entries.push_back(offline[size_t(s.entry)]);
    m_entries.insert(m_entries.end(), bots.begin(), bots.end());
    m_counts[int(Group::online)] = int(online.size());
    m_counts[int(Group::offline)] = int(offline.size());
    m_counts[int(Group::bots)] = int(bots.size());
    // One row per entry and one heading per group that isn't empty: 2 online, 3 offline and 1 bot
    // give 6 + 3 = 9 rows. rowCount() adds 2 more for a pet.
    m_rowCount = int(m_entries.size());
    for (const int c : m_counts)
        m_rowCount += c > 0 ? 1 : 0;
}

QString Index::statusOf(const Entry &e) const
{
    switch (e.status) {
    case Shown::online:
        return QStringLiteral("online");
    case Shown::busy:
        return QStringLiteral("busy");
    case Shown::away:
        return QStringLiteral("away");
    case Shown::offline:
        return QStringLiteral("offline");
    case Shown::profileWord:
        return e.member->profile() ? e.member->profile()->status() : QStringLiteral("offline");
    case Shown::own:
        return m_ownStatus.value_or(QString());
    }
    return QStringLiteral("offline");
}

// The rank is read from the facts at `at`, the member's place in the store, not its place among
// the entries. m_selfTop stays empty when the signed-in user has no record in the store.
bool Index::canActOn(const Entry &e) const
{
    return permissions::canActOnMember(m_ownerId, e.member->userId(), m_store->facts()[size_t(e.at)].topPosition,
                                       m_selfId, m_selfTop);
}

// Entry numbers stay as they are, but adding or removing the pet shifts every row after the online
// group by two.
void Index::setPet(std::optional<PetRow> pet)
{
    m_pet = std::move(pet);
}

// Walks the groups and makes `row` relative to each in turn. With 2 online, a pet and 3 offline,
// row 6 becomes 3 after the online group and 1 after the pet's, so it is place 1 in the offline
// group with 2 entries before it. An empty group has no heading and takes no row.
std::optional<Index::Place> Index::placeOf(int row) const
{
    if (row < 0)
        return std::nullopt;
    int entriesBefore = 0;
    for (const Group g : kOrder) {
        const int c = groupCount(g);
        if (c == 0)
            continue;
        if (row <= c)
            return Place{g, row, entriesBefore};
        row -= c + 1;
        if (g != Group::pet)
            entriesBefore += c;
    }
    return std::nullopt;
}

// -1 also comes back for a row outside the list, so it means a heading only for rows from 0 to
// rowCount() - 1.
int Index::entryOf(int row) const
{
    const std::optional<Place> at = placeOf(row);
    if (!at || at->within == 0)
        return -1;
    if (at->group == Group::pet)
        return kPetRow;
    return at->entriesBefore + at->within - 1;
}

// The reverse of entryOf(). With 2 online, a pet and 3 offline, entry 2 skips 3 rows and then 2,
// and gives 5 + 1 + 2 - 2 = row 6. The pet adds to the rows but not to the entries; kPetRow and
// entries out of range give -1.
int Index::rowOfEntry(int entry) const
{
    int row = 0;
    int entriesBefore = 0;
    for (const Group g : kOrder) {
        const int c = groupCount(g);
        if (c == 0)
            continue;
        if (g != Group::pet) {
            if (entry >= entriesBefore && entry < entriesBefore + c)
                return row + 1 + entry - entriesBefore;
            entriesBefore += c;
        }
        row += c + 1;
    }
    return -1;
}

Group Index::groupAt(int row) const
{
    const std::optional<Place> at = placeOf(row);
    return at ? at->group : Group::online;
}

// The prefix ties a key to its group, so a member who goes offline changes from "on_" to "off_"
// and changedRows() reports one key removed and one added, not a changed row.
QString Index::keyAt(int row) const
{
    const int entry = entryOf(row);
    if (entry == kPetRow)
        return QStringLiteral("pet");
    if (entry < 0)
        return QString::fromLatin1(headingKey(groupAt(row)));
    const Entry &e = m_entries.at(entry);
    return QString::fromLatin1(keyPrefix(e.group)) + e.member->userId();
}

// Must pass the same values in the same order as rowAt(), or a row would look changed when nothing
// in it is. A heading signs its group and count, so it moves when its number does.
size_t Index::signatureAt(int row) const
{
    const int entry = entryOf(row);
    if (entry == kPetRow)
        return petSignature(*m_pet);
    if (entry < 0) {
        const Group g = groupAt(row);
        return qHashMulti(0, int(Row::Kind::heading), int(g), groupCount(g));
    }
    const Entry &e = m_entries.at(entry);
    const Member &m = *e.member;
    return memberSignature(
        e.group, m.userId(), nameOf(m), statusOf(e), roleColorOf(m), activityOf(m, m_now), trimmedStatusMessage(m),
        m.isOwner(), m.isBot(), m.botOnline(), m.timeout() && !m.timeout()->hasExpired(m_nowMs), canActOn(e),
        [&m](const auto &add) {
            for (const Role &role : m.roles())
                if (!role.isDefault())
                    add(role.name(), role.color());
        },
        m_levelOf ? m_levelOf(m.userId()) : 0);
}

size_t Index::shapeAt(int row) const
{
    const int entry = entryOf(row);
    if (entry == kPetRow)
        return kPetShape;
    return entry < 0 ? 0 : m_entries.at(entry).shape;
}

Row Index::rowAt(int row) const
{
    Row r;
    const int entry = entryOf(row);
    r.key = keyAt(row);
    if (entry == kPetRow) {
        r.kind = Row::Kind::pet;
        r.group = Group::pet;
        r.name = m_pet->name;
        r.pet = *m_pet;
        r.signature = petSignature(*m_pet);
        return r;
    }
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
    r.status = statusOf(e);
    r.roleColor = roleColorOf(m);
    r.activity = activityOf(m, m_now);
    r.statusMessage = trimmedStatusMessage(m);
    r.chips = chipsOf(m);
    r.isOwner = m.isOwner();
    r.isBot = m.isBot();
    r.botOnline = m.botOnline();
    // Measured against the index's fixed time, so a timeout that ends later still shows until a
    // new index is made.
    r.timedOut = m.timeout() && !m.timeout()->hasExpired(m_nowMs);
    r.canAct = canActOn(e);
    r.supporterLevel = m_levelOf ? m_levelOf(r.userId) : 0;
    r.signature = memberSignature(
        r.group, r.userId, r.name, r.status, r.roleColor, r.activity, r.statusMessage, r.isOwner, r.isBot, r.botOnline,
        r.timedOut, r.canAct,
        [&r](const auto &add) {
            for (const RoleChip &chip : std::as_const(r.chips))
                add(chip.name, chip.color);
        },
        r.supporterLevel);
    return r;
}

// The members are copied out because the entries point into a store that goes away with the local
// index.
Buckets splitMembers(const QList<Member> &members, const QDateTime &now, const std::optional<QString> &selfId,
                     const std::optional<QString> &ownStatus)
{
    const Index index(members, ViewerFilter::all(), now, selfId, ownStatus);
    Buckets out;
    for (const Entry &e : index.entries())
        (e.group == Group::online ? out.online : e.group == Group::offline ? out.offline : out.bots) << *e.member;
    return out;
}

// No level source is set on this index, so every row built here has supporter level 0.
Rows buildRows(const Input &input)
{
    Rows out;
    Index index(input.members, input.viewers, input.now, input.selfId, input.ownStatus);
    // Has to come before the rows are counted, as the pet adds its heading and its own row.
    index.setPet(input.pet);
    out.shown = index.shown();
    out.rows.reserve(index.rowCount());
    for (int row = 0; row < index.rowCount(); ++row)
        out.rows << index.rowAt(row);
    return out;
}

// Rows are matched by key alone. If a key occurs twice in `before`, the signature of its last row
// is the one compared.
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
    // Only keys in both lists are compared, so insertions and removals are no reorder. From a, b,
    // c to b, x, c, a is removed, x is added, and both orders read b, c.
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
