#pragma once
// A server's member list with one small record per member beside it: what a list of thousands is
// grouped, ordered and measured by (the profile's status word, the last-seen and activity
// instants, the top role position, the role names as one hash, a few flags). Made once when a list
// arrives (MemberService keeps the one of its last list), so a reader walks one block of records
// instead of each member's profile and roles, which lie scattered in memory.
#include <QList>
#include <QtGlobal>

#include <limits>
#include <vector>

#include "core/models/member.h"

class MemberStore
{
public:
    // The profile's own status word.
    enum class Presence : quint8 { online, busy, away, offline, other };
    enum Flag : quint8 {
        bot = 1,
        botOnline = 2,
        owner = 4,
        hasProfile = 8,
        activityNamed = 16, // an activity name that is not blank
        statusMessage = 32, // a status message that is not blank
    };
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();

    struct Facts
    {
        size_t userIdHash = 0;        // qHash(userId)
        size_t roleNamesHash = 0;     // the names of the roles other than the default one, in order
        qint64 topPosition = -1;      // the highest position among those roles; -1 without any
        qint64 lastSeenMs = kNever;   // the profile's last-seen instant (ms since the epoch)
        qint64 activityAtMs = kNever; // the activity's update instant; kNever when none or unreadable
        Presence presence = Presence::offline;
        quint8 flags = 0;
        bool has(Flag f) const { return (flags & f) != 0; }
    };

    MemberStore() = default;
    explicit MemberStore(QList<Member> members);

    const QList<Member> &members() const { return m_members; }
    const std::vector<Facts> &facts() const { return m_facts; }
    // Whether `list` is this store's own list (the same shared data, not an equal copy).
    bool holds(const QList<Member> &list) const
    {
        return list.constData() == m_members.constData() && list.size() == m_members.size();
    }
    // The last member flagged owner; -1 without one.
    int ownerIndex() const { return m_owner; }

    static Facts factsOf(const Member &member);

private:
    QList<Member> m_members;
    std::vector<Facts> m_facts;
    int m_owner = -1;
};
