/*
 * Reduces a member list to one plain record per member, at the same index as the member, plus the
 * index of the owner. The constructor walks the list once and asks factsOf for each record, which
 * hashes the id and role names, converts the profile's times to milliseconds and packs yes/no
 * answers into one byte. Nothing updates the records afterwards, so a changed list needs a new
 * store.
 */
#include "core/services/community/member_store.h"

#include "core/models/record_rules.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/text/text_basics.h"

namespace {

MemberStore::Presence presenceOf(const QString &word)
{
    if (word == QLatin1String("online"))
        return MemberStore::Presence::online;
    if (word == QLatin1String("busy"))
        return MemberStore::Presence::busy;
    if (word == QLatin1String("away"))
        return MemberStore::Presence::away;
    if (word == QLatin1String("offline"))
        return MemberStore::Presence::offline;
    return MemberStore::Presence::other;
}

// A missing time and one that cannot be read both give kNever, the smallest qint64, which orders
// before every real instant.
qint64 instantOf(const std::optional<rules::TimeText> &time)
{
    return time && time->time() ? time->time()->toMSecsSinceEpoch() : MemberStore::kNever;
}

} // namespace

MemberStore::Facts MemberStore::factsOf(const Member &m)
{
    Facts f;
    f.userIdHash = qHash(m.userId());
    size_t names = 0;
    int chips = 0;
    // Each step hashes the previous result with the next name, so the same roles in another order
    // give another hash.
    for (const Role &role : m.roles())
        if (!role.isDefault()) {
            names = qHashMulti(names, role.name());
            ++chips;
        }
    f.roleNamesHash = qHashMulti(names, chips);
    f.topPosition = permissions::topPosition(m.roles());
    quint8 flags = 0;
    if (m.isBot())
        flags |= bot;
    if (m.botOnline())
        flags |= botOnline;
    if (m.isOwner())
        flags |= owner;
    // Without a profile the record keeps its defaults: offline, and kNever for both instants. A
    // bot that is owner and has a bare profile ends with flags 1 + 4 + 8 = 13.
    if (const auto &profile = m.profile()) {
        flags |= hasProfile;
        f.presence = presenceOf(profile->status());
        f.lastSeenMs = instantOf(profile->lastSeen());
        f.activityAtMs = instantOf(profile->activityUpdatedAt());
        if (profile->activityName() && !text::trimmed(*profile->activityName()).isEmpty())
            flags |= activityNamed;
        if (profile->statusMessage() && !profile->statusMessage()->trimmed().isEmpty())
            flags |= statusMessage;
    }
    f.flags = flags;
    return f;
}

MemberStore::MemberStore(QList<Member> members) : m_members(std::move(members))
{
    m_facts.reserve(size_t(m_members.size()));
    // Read through the const list: a detach would give the store a copy no caller shares.
    const QList<Member> &list = m_members;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Member &m = list.at(i);
        m_facts.push_back(factsOf(m));
        if (m.isOwner())
            m_owner = int(i);
    }
}
