// The benchmarks' direct-message seeding: many one-to-one conversations of one account at once.
#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
// With count 3 the formula below gives i = 0, 1, 2 the slots 1, 3, 2, so the messages lie one,
// three and two minutes before now.
constexpr qint64 kSeedConversationGapMs = 60 * 1000; // seeded conversations' last messages lie this far apart
} // namespace

// Returns 0 and writes nothing for a count below one or an unknown user, otherwise the count.
int DmArea::seedConversations(const QString &userId, int count)
{
    if (count <= 0 || !core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {userId}))
        return 0;
    ensureDmConversationTables();
    const qint64 now = core.nowMs();
    // One transaction spans all conversations; each adds five rows: a user, a conversation, two
    // members and a message.
    core.db->transaction();
    for (int i = 0; i < count; ++i) {
        const QString other = newId();
        // The index repeats from run to run; the start of the new id keeps the names of different
        // runs apart.
        const QString name = QStringLiteral("seed%1x%2").arg(i).arg(other.left(8));
        core.db->exec(QStringLiteral("INSERT INTO users (id, realm, username, display_name, created_at)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {other, kCentral, name, QStringLiteral("Person %1").arg(i + 1), iso(now)});
        const QString conversation = newId();
        // Creation and last message in a scattered order, so the list is not already sorted.
        const qint64 at = now - qint64((i * 7919) % count + 1) * kSeedConversationGapMs;
        // The smaller id goes into user_a, so a pair is stored the same way round whoever began
        // it.
        core.db->exec(QStringLiteral("INSERT INTO dm_conversations (id, user_a, user_b, created_ms, created_by)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {conversation, std::min(userId, other), std::max(userId, other), at, other});
        // Both sides are written as accepted, with the conversation's own time as joining time.
        for (const QString &member : {userId, other})
            core.db->exec(QStringLiteral("INSERT INTO dm_members (conversation_id, user_id, accepted, joined_ms)"
                                         " VALUES (?, ?, 1, ?)"),
                          {conversation, member, at});
        core.db->exec(QStringLiteral("INSERT INTO dm_messages (id, conversation_id, sender_id, content, created_ms)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {newId(), conversation, other, QStringLiteral("Hello from person %1").arg(i + 1), at});
    }
    core.db->commit();
    return count;
}

} // namespace localsvc
