#pragma once
// The member pane's rows, built in one pass over a server's member list: the channel's viewer
// filter, the grouping (online, offline by last seen, bots), the moderation ladder read once, and
// one signed row per heading and member, so a view repaints only the rows whose signature moved.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/models/member.h"
#include "core/services/community/member_store.h"
#include "core/utils/permissions/member_rank.h"

namespace member_rows {

// Who may see the selected channel: everyone, a set of user ids, or (no set) nobody.
struct ViewerFilter
{
    bool everyone = false;
    std::optional<QSet<QString>> ids;

    static ViewerFilter all() { return {true, std::nullopt}; }
    static ViewerFilter only(QSet<QString> ids) { return {false, std::move(ids)}; }
    static ViewerFilter nobody() { return {}; }
    bool admits(const QString &userId) const { return everyone || (ids && ids->contains(userId)); }
};

// The members whose rows the pane shows, in the input's order.
QList<Member> filterByChannelAccess(const QList<Member> &members, const ViewerFilter &filter);

struct Buckets
{
    QList<Member> online;  // "online", "busy" or "away", in input order
    QList<Member> offline; // the rest: most recently seen first, unknown last, ties in input order
    QList<Member> bots;    // every bot, whatever its presence, in input order
};
// `ownStatus`: the signed-in user's own recent choice, which their own row shows instead.
Buckets splitMembers(const QList<Member> &members, const QDateTime &now, const std::optional<QString> &selfId = {},
                     const std::optional<QString> &ownStatus = {});

// Rows come in the order online, pet, offline, bots (the pet's section between the online and
// the offline members).
enum class Group { online, offline, bots, pet };

// The server's pet as a member of its own: what its row shows.
struct PetRow
{
    QString name;
    QString coat;       // its wire name
    int cellColumn = 0; // of the front sheet's first row
    bool away = false;  // its avatar faded
    QString awayLine;   // under the name while away; empty: the food bar
    qint64 food = 0;
    bool operator==(const PetRow &) const = default;
};

// A role pill under a member's name: every role but the default one, in the member's order.
struct RoleChip
{
    QString name;
    QString color; // as the server wrote it; blank: the plain chip
    bool operator==(const RoleChip &) const = default;
};

struct Row
{
    enum class Kind { heading, member, pet };
    Kind kind = Kind::member;
    // "hdr_online", "pet_section", "hdr_offline", "hdr_bots"; "on_", "off_" or "bot_" and the
    // user id; "pet" for the pet's row.
    QString key;
    Group group = Group::online;
    int count = 0; // headings: the members under them
    QString userId;
    QString name;
    QString status;        // as shown: "online", "busy", "away", "offline"
    QString roleColor;     // the highest coloured role's "#RRGGBB", empty without one
    QString activity;      // the game being played, empty without one
    QString statusMessage; // the profile's, empty without one
    QList<RoleChip> chips;
    bool isOwner = false;
    bool isBot = false;
    bool botOnline = false;
    bool timedOut = false;
    // The user may moderate this member by rank (the one rule of core/utils/permissions).
    bool canAct = false;
    // The member's supporter level on this server, 0 for none.
    int supporterLevel = 0;
    // The pet's row only.
    PetRow pet;
    // Changes whenever anything the row shows changes.
    size_t signature = 0;
};

struct Input
{
    QList<Member> members; // the whole list (the ladder reads it unfiltered)
    ViewerFilter viewers = ViewerFilter::all();
    QDateTime now;
    std::optional<QString> selfId;
    std::optional<QString> ownStatus;
    std::optional<PetRow> pet; // the server's pet, when it shows
};

struct Rows
{
    int shown = 0; // members after the viewer filter, bots included
    QList<Row> rows;
};
Rows buildRows(const Input &input);

// The rows without building them: the viewer filter, the grouping and the offline order done once
// into one small entry per shown member, from which a row, its signature or its shape is made
// when asked for. A pane of thousands builds only the rows it paints. The pass reads the store's
// records, not the members themselves.

// The status a row shows: a word of its own, the profile's word, or the signed-in user's choice.
enum class Shown : quint8 { online, busy, away, offline, profileWord, own };

struct Entry
{
    const Member *member = nullptr; // in the store's list
    int at = 0;                     // the member's place in that list
    Group group = Group::online;
    Shown status = Shown::offline;
    size_t shape = 0; // see Index::shapeAt
};

class Index
{
public:
    Index();
    // Over the store given (kept alive by the index).
    Index(std::shared_ptr<const MemberStore> store, const ViewerFilter &viewers, const QDateTime &now,
          const std::optional<QString> &selfId = {}, const std::optional<QString> &ownStatus = {});
    // Over a store made of `members` now.
    Index(const QList<Member> &members, const ViewerFilter &viewers, const QDateTime &now,
          const std::optional<QString> &selfId = {}, const std::optional<QString> &ownStatus = {});

    static constexpr int kPetRow = -2; // entryOf() of the pet's row

    const MemberStore &store() const { return *m_store; }
    int shown() const { return int(m_entries.size()); }
    // The server's pet, shown under its own heading between the online and offline groups; none
    // leaves it out.
    void setPet(std::optional<PetRow> pet);
    const std::optional<PetRow> &pet() const { return m_pet; }
    // Rows: every entry, and a heading over each group that has members; the pet and its heading.
    int rowCount() const { return m_rowCount + (m_pet ? 2 : 0); }
    // The entry a row shows, -1 for a heading, kPetRow for the pet's row.
    int entryOf(int row) const;
    bool isPetRow(int row) const { return entryOf(row) == kPetRow; }
    // The row of an entry.
    int rowOfEntry(int entry) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    bool isHeading(int row) const { return entryOf(row) == -1; }
    // "hdr_online", "pet_section", "hdr_offline" or "hdr_bots"; "on_", "off_" or "bot_" and the
    // user id; "pet".
    QString keyAt(int row) const;
    Group groupAt(int row) const;
    // The status an entry's row shows ("online", "busy", "away", "offline" or another word).
    QString statusOf(const Entry &e) const;

    Row rowAt(int row) const;
    // As rowAt(row).signature, without building the row.
    size_t signatureAt(int row) const;
    // Where rows read a member's supporter level from (0: none; the default for everyone).
    using LevelOf = std::function<int(const QString &userId)>;
    void setLevelOf(LevelOf levelOf) { m_levelOf = std::move(levelOf); }
    // What a member row's height depends on besides the width: its text lines and its chips'
    // names (0 for headings).
    size_t shapeAt(int row) const;

private:
    // Where a row lies: its group, its place there (0 the heading, then 1, 2 ...) and the
    // members' entries before that group.
    struct Place
    {
        Group group = Group::online;
        int within = 0;
        int entriesBefore = 0;
    };
    std::optional<Place> placeOf(int row) const;
    int groupCount(Group g) const { return g == Group::pet ? (m_pet ? 1 : 0) : m_counts[int(g)]; }
    bool canActOn(const Entry &e) const;

    std::shared_ptr<const MemberStore> m_store;
    std::vector<Entry> m_entries;
    int m_counts[3] = {0, 0, 0};
    int m_rowCount = 0; // without the pet
    std::optional<PetRow> m_pet;
    QDateTime m_now; // UTC
    qint64 m_nowMs = 0;
    LevelOf m_levelOf;
    std::optional<QString> m_ownStatus;
    // The moderation ladder's side of the signed-in user, read in the same pass.
    QString m_ownerId;
    QString m_selfId;
    std::optional<qint64> m_selfTop;
};

struct Changes
{
    QStringList added;
    QStringList removed;
    QStringList changed; // kept keys whose signature moved
    bool reordered = false;
    bool any() const { return reordered || !added.isEmpty() || !removed.isEmpty() || !changed.isEmpty(); }
};
Changes changedRows(const QList<Row> &before, const QList<Row> &after);

} // namespace member_rows
