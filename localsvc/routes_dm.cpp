// Direct messages beside their keys: the conversation list for participants only (notes to self,
// message requests between users who are not friends, "e2ee_since"), pages of 100 by a created_at
// cursor with their reactions (deleted rows kept, marked), posts of "content" or "content_enc" +
// "enc_v" (a plain body into an encrypted conversation is refused with 409 "e2ee_required", a block
// with BLOCKED_BY_YOU or BLOCKED_BY_THEM, a burst with 429 and a hint; a repeated client_msg_id
// answers the stored message), edits, deletes, read marks, reactions, accepting and leaving, the
// per-user mute ("mute_conv_" settings), opaque attachment uploads up to 50 MiB, and calls with a
// stub media token (a call line is written when a call ends). The socket carries new_message,
// dm_message_updated, message_deleted, reaction_added / reaction_removed, typing and call_state.
#include "database.h"
#include "handler_support.h"
#include "media_authority.h"
#include "media_rooms.h"

namespace localsvc {
namespace {

// Stores two-person conversations, their messages and calls, and pushes changes to the
// participants' sockets. A request first resolves the conversation and the caller's dm_members
// row, which dmMember() creates on demand; its accepted and left_ms steer what the caller sees and
// may send. Message writes store the row, read it back, push it through sendToConversation() and
// answer with the same JSON. Calls have their own tables and end in settleDmCall(), which leaves a
// message line. ensureDmConversationTables() must run before the added columns and tables are
// touched; its flag and the send times are held in the object.
constexpr int kPageSize = 100;
constexpr int kMaxContentChars = 4000 * 2; // 4000 code points, each at most two UTF-16 units
constexpr int kMaxSealedChars = 65536;
constexpr int kBurstSends = 30;           // sends per user ...
constexpr qint64 kBurstWindowMs = 10'000; // ... in this window, then 429
constexpr qint64 kBurstRetryAfterSecs = 2;
constexpr qint64 kMaxAttachmentBytes = 52'428'800; // 50 MiB
// A message request: its sender may write this many messages before the other side accepts.
constexpr int kPendingMessages = 5;
// dm_members.accepted: a request that is waiting, taken, or declined (left before it was taken).
constexpr int kRequestPending = 0;
constexpr int kDeclined = -1;
const QString kMutePrefix = QStringLiteral("mute_conv_");

QString rowText(const QVariantMap &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

} // namespace

void DmArea::ensureDmConversationTables()
{
    // The base tables come first, because the ALTER statements below need dm_messages and
    // dm_conversations to exist.
    ensureDmTables();
    if (m_dmConversationTablesReady)
        return;
    // SQLite refuses to add a column that is already there and has no IF NOT EXISTS for it, so the
    // present columns are read first. The upgrade can then run on an old database, a current one,
    // or one where it stopped halfway.
    QSet<QString> columns;
    for (const QVariantMap &c : core.db->all(QStringLiteral("PRAGMA table_info(dm_messages)")))
        columns.insert(rowText(c, "name"));
    // The columns carry no default, so rows written before the upgrade hold NULL here. Readers
    // allow for it: an empty kind is reported as "text" and a NULL forwarded as false.
    const QList<std::pair<QString, QString>> added{{"edited_ms", "INTEGER"}, {"deleted_ms", "INTEGER"},
                                                   {"reply_to_id", "TEXT"},  {"forwarded", "INTEGER"},
                                                   {"kind", "TEXT"},         {"meta", "TEXT"}};
    for (const auto &[name, type] : added)
        if (!columns.contains(name))
            core.db->exec(QStringLiteral("ALTER TABLE dm_messages ADD COLUMN %1 %2").arg(name, type));
    QSet<QString> convColumns;
    for (const QVariantMap &c : core.db->all(QStringLiteral("PRAGMA table_info(dm_conversations)")))
        convColumns.insert(rowText(c, "name"));
    // Conversations from before this column have no creator; dmMember() takes that as accepted, so
    // they do not turn into message requests.
    if (!convColumns.contains(QStringLiteral("created_by")))
        core.db->exec(QStringLiteral("ALTER TABLE dm_conversations ADD COLUMN created_by TEXT"));
    // One row per participant, holding that side's view alone: accepted is 1, 0 or -1, left_ms is
    // NULL while the conversation is in the person's list, and last_read_ms is NULL until the
    // first read mark.
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_members (conversation_id TEXT NOT NULL,"
                       " user_id TEXT NOT NULL, accepted INTEGER NOT NULL, left_ms INTEGER,"
                       " last_read_ms INTEGER, joined_ms INTEGER NOT NULL, PRIMARY KEY (conversation_id, user_id))"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_reactions (message_id TEXT NOT NULL, user_id TEXT NOT NULL,"
                       " emoji TEXT NOT NULL, created_ms INTEGER NOT NULL, PRIMARY KEY (message_id, user_id, emoji))"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_calls (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL,"
                       " started_by TEXT NOT NULL, started_ms INTEGER NOT NULL, answered_ms INTEGER,"
                       " ended_ms INTEGER)"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_call_members (call_id TEXT NOT NULL, user_id TEXT NOT NULL,"
                       " state TEXT NOT NULL, in_room INTEGER NOT NULL, PRIMARY KEY (call_id, user_id))"));
    // Backs the repeat check of the message post: a sender can use a client_msg_id once per
    // conversation. Messages without an id are outside the index, so there may be many of them.
    core.db->exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS dm_messages_client ON dm_messages"
                                 " (conversation_id, sender_id, client_msg_id) WHERE client_msg_id IS NOT NULL"));
    // Set last, so that if a statement above throws, the flag stays down and the next request
    // tries again.
    m_dmConversationTablesReady = true;
}

// The CASE picks whichever side is not the user. For notes to self both sides are equal, so the
// user's own id is in the result. Conversations the user has left count too, as dm_members is not
// consulted.
QStringList DmArea::partnersOf(const QString &userId)
{
    ensureDmTables();
    QStringList out;
    for (const QVariantMap &row :
         core.db->all(QStringLiteral("SELECT CASE WHEN user_a = ? THEN user_b ELSE user_a END AS other"
                                     " FROM dm_conversations WHERE user_a = ? OR user_b = ?"),
                      {userId, userId, userId}))
        out << rowText(row, "other");
    return out;
}

// Tells whether an upload is shared with the user through a conversation: some message must carry
// its id as attachment_key, and the user must be one of that conversation's two sides. One match
// is enough, hence LIMIT 1.
bool DmArea::sharesAttachment(const QString &uploadId, const QString &userId)
{
    ensureDmConversationTables();
    return core.db
        ->one(QStringLiteral("SELECT 1 FROM dm_messages m JOIN dm_conversations c ON c.id = m.conversation_id"
                             " WHERE m.attachment_key = ? AND (c.user_a = ? OR c.user_b = ?) LIMIT 1"),
              {uploadId, userId, userId})
        .has_value();
}

// Gives one id for notes to self and two otherwise, user_a first. Callers rely on this: a size of
// 1 marks a conversation with oneself, and a loop over the result does not reach the same person
// twice.
QStringList DmArea::dmParticipants(const QVariantMap &conversation)
{
    QStringList out{rowText(conversation, "user_a")};
    if (rowText(conversation, "user_b") != out.first())
        out << rowText(conversation, "user_b");
    return out;
}

// The row records who asked whom, so both directions are tried, and a request still open does not
// count. A user passes as their own friend.
bool DmArea::dmFriends(const QString &a, const QString &b)
{
    return a == b ||
           core.db->one(
               QStringLiteral("SELECT 1 FROM friendships WHERE status = 'accepted' AND"
                              " ((requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?))"),
               {a, b, b, a});
}

// Changes the caller's own row alone. dmMember() is called for its side effect, since without a
// row the UPDATE would match nothing. The test on accepted leaves a declined row (-1) as it is.
void DmArea::acceptByAnswering(const QVariantMap &conversation, const QString &userId)
{
    // Answering a request one was sent, by a message or a call, takes it.
    dmMember(conversation, userId);
    core.db->exec(QStringLiteral("UPDATE dm_members SET accepted = 1 WHERE conversation_id = ? AND user_id = ? AND"
                                 " accepted = ?"),
                  {rowText(conversation, "id"), userId, kRequestPending});
}

bool DmArea::blockedBetween(const QString &a, const QString &b)
{
    return a != b && core.db
                         ->one(QStringLiteral("SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR"
                                              " (blocker_id = ? AND blocked_id = ?)"),
                               {a, b, b, a})
                         .has_value();
}

// Leaves by exception when either side blocked the other. The caller's own block is looked up
// first, so when both have blocked each other the answer is BLOCKED_BY_YOU. Notes to self pass.
void DmArea::refuseBlocked(const QString &me, const QString &other)
{
    if (me == other)
        return;
    if (core.db->one(QStringLiteral("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?"), {me, other}))
        refuse(403, "BLOCKED_BY_YOU", QStringLiteral("You blocked this user"));
    if (core.db->one(QStringLiteral("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?"), {other, me}))
        refuse(403, "BLOCKED_BY_THEM", QStringLiteral("This user blocked you"));
}

// The member row of a participant, made on first sight: the creator and friends have accepted.
QVariantMap DmArea::dmMember(const QVariantMap &conversation, const QString &userId)
{
    // The user must already be known as a participant: nothing here checks it, and a stranger
    // would be given a row.
    const QString id = rowText(conversation, "id");
    // The stored row wins, so acceptance is worked out once; a friendship made or ended later does
    // not change it.
    if (auto row = core.db->one(QStringLiteral("SELECT * FROM dm_members WHERE conversation_id = ? AND user_id = ?"),
                                {id, userId}))
        return *row;
    const QString creator = rowText(conversation, "created_by");
    const QStringList people = dmParticipants(conversation);
    const QString other = people.size() > 1 ? (people[0] == userId ? people[1] : people[0]) : userId;
    // Say A opens a conversation with B, who is no friend. A's row gets 1 as the creator's, while
    // B's row gets 0 and is a request. Had they been friends when B's row was made, it would have
    // got 1.
    const bool accepted = creator.isEmpty() || creator == userId || dmFriends(userId, other);
    core.db->exec(
        QStringLiteral("INSERT INTO dm_members (conversation_id, user_id, accepted, joined_ms) VALUES (?, ?, ?, ?)"),
        {id, userId, accepted ? 1 : 0, conversation.value(QStringLiteral("created_ms"))});
    return *core.db->one(QStringLiteral("SELECT * FROM dm_members WHERE conversation_id = ? AND user_id = ?"),
                         {id, userId});
}

// Groups the rows by emoji in the order in which each emoji first appeared. If A reacts with x, B
// with y and C with x, the result is x with count 2 and users A and C, then y with count 1 and
// user B.
Json DmArea::dmReactionsJson(const QString &messageId)
{
    Json out = Json::array();
    QHash<QString, int> index;
    for (const QVariantMap &r :
         core.db->all(QStringLiteral("SELECT emoji, user_id FROM dm_reactions WHERE message_id = ?"
                                     " ORDER BY created_ms, rowid"),
                      {messageId})) {
        const QString emoji = rowText(r, "emoji");
        if (!index.contains(emoji)) {
            // The map holds the entry's position, taken before the push, and not a reference,
            // because a later push_back may move the elements of the array.
            index.insert(emoji, int(out.size()));
            out.push_back(Json{{"emoji", s(emoji)}, {"count", 0}, {"users", Json::array()}});
        }
        Json &entry = out[std::size_t(index.value(emoji))];
        entry["count"] = entry["count"].get<int>() + 1;
        entry["users"].push_back(s(rowText(r, "user_id")));
    }
    return out;
}

// Pages, answers, last_message and socket frames share this one shape, so a change here reaches
// all of them. Some optional fields are null when unset; others, such as edited_at and meta, are
// left out.
Json DmArea::dmMessageJson(const QVariantMap &row)
{
    Json m{{"id", s(rowText(row, "id"))},
           {"conversation_id", s(rowText(row, "conversation_id"))},
           {"sender_id", s(rowText(row, "sender_id"))},
           {"content", s(rowText(row, "content"))},
           {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))},
           {"client_msg_id", nullable(row.value(QStringLiteral("client_msg_id")))},
           {"attachment_key", nullable(row.value(QStringLiteral("attachment_key")))},
           {"reply_to_id", nullable(row.value(QStringLiteral("reply_to_id")))},
           {"forwarded", row.value(QStringLiteral("forwarded")).toInt() == 1},
           {"kind", s(rowText(row, "kind").isEmpty() ? QStringLiteral("text") : rowText(row, "kind"))}};
    if (!row.value(QStringLiteral("content_enc")).isNull()) {
        m["content_enc"] = s(rowText(row, "content_enc"));
        m["enc_v"] = 1;
    }
    if (!row.value(QStringLiteral("attachment_key")).isNull() && row.value(QStringLiteral("content_enc")).isNull())
        m["attachment_url"] = core.media->readableUrl(QStringLiteral("/uploads/") + rowText(row, "attachment_key"));
    if (!row.value(QStringLiteral("edited_ms")).isNull())
        m["edited_at"] = s(iso(row.value(QStringLiteral("edited_ms")).toLongLong()));
    // Must come after the fields above are filled in, as it takes some of them out again. Deleting
    // only stamps the row, so the text is blanked here, each time the message is turned into JSON.
    if (!row.value(QStringLiteral("deleted_ms")).isNull()) {
        m["deleted_at"] = s(iso(row.value(QStringLiteral("deleted_ms")).toLongLong()));
        m["content"] = "";
        m.erase("content_enc");
        m.erase("attachment_url");
    }
    // settleDmCall() writes meta as JSON text. Text that cannot be read back is left out, and the
    // message is still returned.
    if (!row.value(QStringLiteral("meta")).isNull())
        if (const auto meta = readJson(row.value(QStringLiteral("meta")).toByteArray()))
            m["meta"] = *meta;
    return m;
}

// Builds the conversation as `me` sees it: unread_count and request_pending come from the caller's
// own member row. It can also write, since dmMember() creates missing rows, and it runs several
// queries per conversation.
Json DmArea::dmConversationJson(const QVariantMap &row, const QString &me)
{
    const QString id = rowText(row, "id");
    const QStringList people = dmParticipants(row);
    Json participants = Json::array();
    for (const QString &userId : people) {
        const QVariantMap member = dmMember(row, userId);
        // The user row may be gone; the participant then stays listed with an empty name and as
        // offline. An invisible user is reported as offline too, even in their own listing.
        const auto user = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
        const QVariant lastRead = member.value(QStringLiteral("last_read_ms"));
        participants.push_back(Json{
            {"user_id", s(userId)},
            {"username", s(user ? rowText(*user, "username") : QString())},
            {"display_name", user ? nullable(user->value(QStringLiteral("display_name"))) : Json()},
            {"avatar_url", user ? nullable(user->value(QStringLiteral("avatar_url"))) : Json()},
            {"status", s(user && rowText(*user, "status") != QLatin1String("invisible") ? rowText(*user, "status")
                                                                                        : QStringLiteral("offline"))},
            {"last_seen", user ? lastSeenOf(*user) : Json()},
            {"last_read_at", lastRead.isNull() ? Json() : Json(s(iso(lastRead.toLongLong())))},
            {"joined_at", s(iso(member.value(QStringLiteral("joined_ms")).toLongLong()))}});
    }
    const QVariantMap mine = dmMember(row, me);
    const qint64 readMs = mine.value(QStringLiteral("last_read_ms")).isNull()
                              ? 0
                              : mine.value(QStringLiteral("last_read_ms")).toLongLong();
    // One's own messages and deleted ones are not unread. With a read mark of 2000 and messages
    // from the other side at 1000, 2000 and 3000, the count is 1. Without a mark the bound is 0,
    // so all three count.
    const auto unread =
        core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM dm_messages WHERE conversation_id = ? AND"
                                    " sender_id != ? AND created_ms > ? AND deleted_ms IS NULL"),
                     {id, me, readMs});
    // Deleted messages are skipped, so deleting the newest one moves last_message and updated_at
    // back to the one before. With none left, updated_at is the creation time.
    const auto last =
        core.db->one(QStringLiteral("SELECT * FROM dm_messages WHERE conversation_id = ? AND deleted_ms IS NULL"
                                    " ORDER BY created_ms DESC, rowid DESC LIMIT 1"),
                     {id});
    const QVariant since = row.value(QStringLiteral("e2ee_since_ms"));
    Json out{{"id", s(id)},
             {"is_group", false},
             {"is_self", people.size() == 1},
             {"created_by", nullable(row.value(QStringLiteral("created_by")))},
             {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))},
             {"updated_at", s(iso(last ? last->value(QStringLiteral("created_ms")).toLongLong()
                                       : row.value(QStringLiteral("created_ms")).toLongLong()))},
             {"participant_ids", Json::array()},
             {"participants", participants},
             {"last_message", last ? dmMessageJson(*last) : Json()},
             {"unread_count", unread ? unread->value(QStringLiteral("n")).toLongLong() : 0},
             {"e2ee_since", since.isNull() ? Json() : Json(s(iso(since.toLongLong())))},
             {"request_pending", mine.value(QStringLiteral("accepted")).toInt() == 0}};
    for (const QString &userId : people)
        out["participant_ids"].push_back(s(userId));
    return out;
}

// An empty `except` matches no participant, so both sides get the frame, the one who acted
// included. People who have left the conversation are not skipped.
void DmArea::sendToConversation(const QVariantMap &conversation, const Json &frame, const QString &except)
{
    for (const QString &userId : dmParticipants(conversation))
        if (userId != except)
            core.sendToUser(userId, frame);
}

// Dispatches on the path: seg[2] is the conversation, seg[3] the action, and seg[4] a message id
// or a call action. The order of the branches matters: the two-segment cases come before any
// conversation is looked up, and the code below the lookup counts on the caller being a
// participant who has not left.
HttpResponse DmArea::dmConversationRoutes(Ctx &ctx, const QStringList &seg)
{
    ensureDmConversationTables();
    const QString me = ctx.myId();
    if (seg.size() == 2 && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT * FROM dm_conversations WHERE user_a = ? OR user_b = ?"
                                         " ORDER BY created_ms DESC"),
                          {me, me}))
            if (dmMember(row, me).value(QStringLiteral("left_ms")).isNull())
                list.push_back(dmConversationJson(row, me));
        return jsonResponse(200, Json{{"conversations", list}});
    }
    if (seg.size() == 2) { // POST: the one-to-one (or own) conversation, made when missing
        QString other;
        const Json &body = ctx.body();
        if (const auto ids = body.find("participant_ids");
            ids != body.end() && ids->is_array() && ids->size() == 1 && ids->front().is_string())
            other = q(ids->front().get<std::string>()).trimmed();
        else
            other = ctx.text("recipient_id")->trimmed();
        if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {other}))
            refuse(404, "NOT_FOUND", QStringLiteral("No such user"), QStringLiteral("participant_ids"));
        // The pair is stored in sorted order, so it does not matter who opens the conversation: u2
        // writing to u1 and u1 writing to u2 both look up (u1, u2). Writing to oneself gives two
        // equal ids.
        const QString a = std::min(me, other);
        const QString b = std::max(me, other);
        auto row =
            core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE user_a = ? AND user_b = ?"), {a, b});
        if (!row) {
            core.db->exec(QStringLiteral("INSERT INTO dm_conversations (id, user_a, user_b, created_ms, created_by)"
                                         " VALUES (?, ?, ?, ?, ?)"),
                          {newId(), a, b, core.nowMs(), me});
            row =
                core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE user_a = ? AND user_b = ?"), {a, b});
        } else {
            // Opening it again oneself takes back one's own decline.
            core.db->exec(QStringLiteral("UPDATE dm_members SET left_ms = NULL, accepted = CASE accepted WHEN ? THEN 1"
                                         " ELSE accepted END WHERE conversation_id = ? AND user_id = ?"),
                          {kDeclined, rowText(*row, "id"), me});
        }
        // For a new conversation this call also creates the member rows, through dmMember(): the
        // opener is accepted, and the other side is pending unless the two are friends.
        return jsonResponse(200, dmConversationJson(*row, me));
    }

    const QString conversationId = seg.value(2);
    const auto conversation =
        core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE id = ?"), {conversationId});
    // The order of the tests counts: dmMember() inserts a missing row, so it may run only once the
    // caller is known to be a participant. An unknown id, someone else's conversation and one the
    // caller has left get the same 404.
    if (!conversation || !dmParticipants(*conversation).contains(me) ||
        !dmMember(*conversation, me).value(QStringLiteral("left_ms")).isNull())
        refuse(404, "NOT_FOUND", QStringLiteral("No such conversation"));
    const QStringList people = dmParticipants(*conversation);
    const QString other = people.size() > 1 ? (people[0] == me ? people[1] : people[0]) : me;
    const QString action = seg.value(3);

    if (action == u"accept" && seg.size() == 4) {
        core.db->exec(QStringLiteral("UPDATE dm_members SET accepted = 1 WHERE conversation_id = ? AND user_id = ?"),
                      {conversationId, me});
        return jsonResponse(200, dmConversationJson(*conversation, me));
    }
    // A pending 0 becomes -1, while an accepted 1 stays 1. Leaving an accepted conversation
    // therefore just hides it until the next message arrives or the person opens it again.
    if (action == u"leave" && seg.size() == 4) {
        // Leaving a request one never took declines it: later messages do not bring it back.
        core.db->exec(QStringLiteral("UPDATE dm_members SET left_ms = ?, accepted = CASE accepted WHEN ? THEN ?"
                                     " ELSE accepted END WHERE conversation_id = ? AND user_id = ?"),
                      {core.nowMs(), kRequestPending, kDeclined, conversationId, me});
        return jsonResponse(200, Json{{"ok", true}});
    }
    // The read mark is a time, not a message id. The frame goes to both sides, so the other one
    // learns that the messages were read.
    if (action == u"read" && seg.size() == 4) {
        core.db->exec(
            QStringLiteral("UPDATE dm_members SET last_read_ms = ? WHERE conversation_id = ? AND user_id = ?"),
            {core.nowMs(), conversationId, me});
        sendToConversation(*conversation,
                           Json{{"type", "read_update"}, {"conversation_id", s(conversationId)}, {"user_id", s(me)}},
                           QString());
        return jsonResponse(200, Json{{"ok", true}});
    }
    // Only starting and joining, with four segments, are checked. Leaving and declining go
    // straight to dmCallRoutes(), so a block does not keep someone from hanging up.
    if (action == u"call") {
        if (seg.size() == 4) { // ringing: never blocked, nor by a stranger before the request is taken
            refuseBlocked(me, other);
            // The other side's acceptance is what counts. Someone who received a request may call
            // its sender, whose row is 1, and that call takes the request.
            if (dmMember(*conversation, other).value(QStringLiteral("accepted")).toInt() != 1)
                refuse(403, "REQUEST_PENDING", QStringLiteral("Calls wait until the message request is accepted"));
            acceptByAnswering(*conversation, me);
        }
        return dmCallRoutes(ctx, *conversation, seg.mid(4));
    }
    if (action != u"messages")
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));

    if (seg.size() == 4 && ctx.is("GET")) {
        qint64 before = std::numeric_limits<qint64>::max();
        const QString cursor = ctx.query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded);
        if (!cursor.isEmpty()) {
            const QDateTime at = QDateTime::fromString(cursor, Qt::ISODateWithMs);
            if (!at.isValid())
                refuse(400, "INVALID_FIELD", QStringLiteral("cursor must be a time"), QStringLiteral("cursor"));
            before = at.toMSecsSinceEpoch();
        }
        bool given = false;
        // A missing or non-numeric limit means 100, and a number outside 1-100 is pulled into that
        // range rather than refused.
        const int asked = ctx.query.queryItemValue(QStringLiteral("limit")).toInt(&given);
        const int limit = given ? std::clamp(asked, 1, kPageSize) : kPageSize;
        // One row more than asked for is fetched, to learn whether older ones exist. With limit 2
        // and messages at 10, 20 and 30, the query returns 30, 20, 10; the page holds 20 and 30,
        // has_more is true, and a cursor at 20 then yields 10.
        const QList<QVariantMap> rows =
            core.db->all(QStringLiteral("SELECT * FROM dm_messages WHERE conversation_id = ? AND created_ms < ?"
                                        " ORDER BY created_ms DESC, rowid DESC LIMIT ?"),
                         {conversationId, before, limit + 1});
        Json messages = Json::array();
        Json reactions = Json::object();
        // Starting at `limit` - 1 leaves out the extra row, which is the last in the list.
        for (qsizetype i = std::min<qsizetype>(rows.size(), limit) - 1; i >= 0; --i) { // oldest first
            messages.push_back(dmMessageJson(rows[i]));
            const Json list = dmReactionsJson(rowText(rows[i], "id"));
            if (!list.empty())
                reactions[s(rowText(rows[i], "id"))] = list;
        }
        return jsonResponse(200,
                            Json{{"messages", messages}, {"has_more", rows.size() > limit}, {"reactions", reactions}});
    }

    if (seg.size() == 4 && ctx.is("POST")) {
        const std::optional<QString> sealed = ctx.text("content_enc", false);
        const std::optional<QString> plain = ctx.text("content", false);
        if (sealed && plain)
            refuse(400, "INVALID_FIELD", QStringLiteral("send content or content_enc, not both"),
                   QStringLiteral("content"));
        if (sealed && (sealed->size() > kMaxSealedChars || !isEnvelope(*sealed, kMinMessageEnvelopeBytes)))
            refuse(400, "INVALID_FIELD", QStringLiteral("content_enc is invalid"), QStringLiteral("content_enc"));
        const std::optional<QString> attachmentKey = ctx.text("attachment_key", false);
        // Blank text will do when an attachment comes with it.
        if (!sealed && plain.value_or(QString()).trimmed().isEmpty() && !attachmentKey)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("content is required"), QStringLiteral("content"));
        if (plain && plain->size() > kMaxContentChars)
            refuse(400, "INVALID_FIELD", QStringLiteral("content is too long"), QStringLiteral("content"));
        // An attachment without sealed text is refused here too, as the test asks only whether
        // content_enc was given.
        if (!sealed && !conversation->value(QStringLiteral("e2ee_since_ms")).isNull())
            refuse(409, "E2EE_REQUIRED", QStringLiteral("e2ee_required: this conversation is end-to-end encrypted"));
        refuseBlocked(me, other);
        if (other != me) {
            const int theirs = dmMember(*conversation, other).value(QStringLiteral("accepted")).toInt();
            if (theirs == kDeclined)
                refuse(403, "REQUEST_DECLINED", QStringLiteral("This message request was declined"));
            const auto mine =
                core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM dm_messages WHERE conversation_id = ? AND"
                                            " sender_id = ?"),
                             {conversationId, me});
            // The sender's stored rows are counted, deleted ones included, so deleting does not
            // free a place. With a limit of 5, counts of 0 to 4 pass and the sixth message is
            // refused.
            if (theirs == kRequestPending && mine && mine->value(QStringLiteral("n")).toInt() >= kPendingMessages)
                refuse(403, "REQUEST_PENDING", QStringLiteral("Wait until the message request is accepted"));
            acceptByAnswering(*conversation, me);
        }
        // Looked up before the burst count, so a repeated send takes no place in the window, and
        // nothing is pushed to the sockets again.
        const std::optional<QString> clientId = ctx.text("client_msg_id", false);
        if (clientId) // a repeated send answers what was stored the first time
            if (const auto stored =
                    core.db->one(QStringLiteral("SELECT * FROM dm_messages WHERE conversation_id = ? AND"
                                                " sender_id = ? AND client_msg_id = ?"),
                                 {conversationId, me, *clientId}))
                return jsonResponse(200, dmMessageJson(*stored));
        const qint64 now = core.nowMs();
        // Send times of one user, oldest first, across all conversations. A time exactly 10000 ms
        // old has expired: after thirty sends at 0, one at 9999 is refused and one at 10000 goes
        // through.
        QList<qint64> &times = m_dmSendTimes[me];
        while (!times.isEmpty() && times.first() <= now - kBurstWindowMs)
            times.removeFirst();
        if (times.size() >= kBurstSends)
            throw Refusal{429, "RATE_LIMITED", QStringLiteral("Slow down"), QString(), kBurstRetryAfterSecs};
        times.append(now);
        const std::optional<QString> replyTo = ctx.text("reply_to_id", false);
        // The reply must point into this conversation. A deleted message still qualifies, since
        // its row is kept.
        if (replyTo && !core.db->one(QStringLiteral("SELECT 1 FROM dm_messages WHERE id = ? AND conversation_id = ?"),
                                     {*replyTo, conversationId}))
            refuse(400, "INVALID_FIELD", QStringLiteral("reply_to_id names no message of this conversation"),
                   QStringLiteral("reply_to_id"));
        // An attachment is one of the sender's own uploads, named by its key.
        if (attachmentKey &&
            !core.db->one(QStringLiteral("SELECT 1 FROM uploads WHERE id = ? AND user_id = ?"), {*attachmentKey, me}))
            refuse(400, "INVALID_FIELD", QStringLiteral("attachment_key names no upload of yours"),
                   QStringLiteral("attachment_key"));
        const auto forwarded = ctx.body().find("forwarded");
        const QString id = newId();
        // Messages of one conversation keep distinct times, so a page's cursor splits them cleanly.
        const auto newest = core.db->one(
            QStringLiteral("SELECT MAX(created_ms) AS t FROM dm_messages WHERE conversation_id = ?"), {conversationId});
        // If the newest message is at 5000 and the clock reads 5000, or 4990 after being set back,
        // this one gets 5001. If the clock reads 6000, it gets 6000.
        const qint64 at = newest && !newest->value(QStringLiteral("t")).isNull()
                              ? std::max(now, newest->value(QStringLiteral("t")).toLongLong() + 1)
                              : now;
        // A sealed message leaves content empty and fills content_enc, with enc_v 1; a plain one
        // leaves both NULL, which is how dmMessageJson() tells the two apart.
        core.db->exec(
            QStringLiteral("INSERT INTO dm_messages (id, conversation_id, sender_id, content, content_enc, enc_v,"
                           " client_msg_id, attachment_key, created_ms, reply_to_id, forwarded, kind)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'text')"),
            {id, conversationId, me, sealed ? QStringLiteral("") : plain.value_or(QStringLiteral("")),
             sealed ? QVariant(*sealed) : QVariant(), sealed ? QVariant(1) : QVariant(),
             clientId ? QVariant(*clientId) : QVariant(), attachmentKey ? QVariant(*attachmentKey) : QVariant(), at,
             replyTo ? QVariant(*replyTo) : QVariant(),
             forwarded != ctx.body().end() && forwarded->is_boolean() && forwarded->get<bool>() ? 1 : 0});
        // A new message returns the conversation to the list of a person who had left it, unless
        // that person declined the request. It runs before the push, so a client that reloads on
        // the frame finds the conversation again.
        core.db->exec(
            QStringLiteral("UPDATE dm_members SET left_ms = NULL WHERE conversation_id = ? AND accepted != ?"),
            {conversationId, kDeclined});
        const Json message =
            dmMessageJson(*core.db->one(QStringLiteral("SELECT * FROM dm_messages WHERE id = ?"), {id}));
        sendToConversation(*conversation, Json{{"type", "new_message"}, {"message", message}}, QString());
        return jsonResponse(200, message);
    }

    const QString messageId = seg.value(4);
    // The id is looked up together with the conversation, so a message from elsewhere is not
    // found. Deleted messages count as gone and take no edit, reaction or second delete.
    const auto row = core.db->one(QStringLiteral("SELECT * FROM dm_messages WHERE id = ? AND conversation_id = ?"),
                                  {messageId, conversationId});
    if (!row || !row->value(QStringLiteral("deleted_ms")).isNull())
        refuse(404, "NOT_FOUND", QStringLiteral("No such message"));

    // PUT works as a toggle: the same emoji from the same person is added the first time and
    // removed the second.
    if (seg.size() == 6 && seg[5] == u"reactions" && ctx.is("PUT")) {
        refuseBlocked(me, other);
        const QString emoji = ctx.text("emoji")->trimmed();
        if (emoji.isEmpty() || emoji.size() > 64)
            refuse(400, "INVALID_FIELD", QStringLiteral("emoji is invalid"), QStringLiteral("emoji"));
        const bool had =
            core.db
                ->one(QStringLiteral("SELECT 1 FROM dm_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"),
                      {messageId, me, emoji})
                .has_value();
        if (had)
            core.db->exec(QStringLiteral("DELETE FROM dm_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"),
                          {messageId, me, emoji});
        else
            core.db->exec(
                QStringLiteral("INSERT INTO dm_reactions (message_id, user_id, emoji, created_ms) VALUES (?, ?, ?, ?)"),
                {messageId, me, emoji, core.nowMs()});
        const Json reactions = dmReactionsJson(messageId);
        // The frame carries the whole grouped list rather than the one change, so clients can
        // replace what they hold.
        sendToConversation(*conversation,
                           Json{{"type", had ? "reaction_removed" : "reaction_added"},
                                {"conversation_id", s(conversationId)},
                                {"message_id", s(messageId)},
                                {"reactions", reactions}},
                           QString());
        return jsonResponse(200, Json{{"reactions", reactions}});
    }
    if (seg.size() != 5)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    if (rowText(*row, "sender_id") != me)
        refuse(403, "FORBIDDEN", QStringLiteral("Only the sender may change a message"));
    if (ctx.is("DELETE")) {
        // The row stays with its time, so pages still show where the message was and replies keep
        // their target. This branch comes before the block check below, so deleting works after a
        // block while editing does not.
        core.db->exec(QStringLiteral("UPDATE dm_messages SET deleted_ms = ? WHERE id = ?"), {core.nowMs(), messageId});
        sendToConversation(
            *conversation,
            Json{{"type", "message_deleted"}, {"conversation_id", s(conversationId)}, {"message_id", s(messageId)}},
            QString());
        return jsonResponse(200, Json{{"ok", true}});
    }
    // PATCH
    refuseBlocked(me, other);
    // Unlike a new message, an edit needs text even when the message has an attachment. If both
    // bodies are sent, the sealed one is stored and the plain one is dropped.
    const std::optional<QString> sealed = ctx.text("content_enc", false);
    const std::optional<QString> plain = ctx.text("content", false);
    if ((!sealed && plain.value_or(QString()).trimmed().isEmpty()) ||
        (sealed && (sealed->size() > kMaxSealedChars || !isEnvelope(*sealed, kMinMessageEnvelopeBytes))) ||
        (plain && plain->size() > kMaxContentChars))
        refuse(400, "INVALID_FIELD", QStringLiteral("content is invalid"), QStringLiteral("content"));
    // This also covers messages written in plain before the conversation was encrypted: from then
    // on they can be edited only in sealed form.
    if (!sealed && !conversation->value(QStringLiteral("e2ee_since_ms")).isNull())
        refuse(409, "E2EE_REQUIRED", QStringLiteral("e2ee_required: this conversation is end-to-end encrypted"));
    // All three body columns are written, so an edit from plain to sealed leaves no old text
    // beside the new one. `plain` can be dereferenced here because, without a sealed body, the
    // check above has refused a missing one.
    core.db->exec(
        QStringLiteral("UPDATE dm_messages SET content = ?, content_enc = ?, enc_v = ?, edited_ms = ? WHERE id = ?"),
        {sealed ? QStringLiteral("") : *plain, sealed ? QVariant(*sealed) : QVariant(),
         sealed ? QVariant(1) : QVariant(), core.nowMs(), messageId});
    const Json message =
        dmMessageJson(*core.db->one(QStringLiteral("SELECT * FROM dm_messages WHERE id = ?"), {messageId}));
    sendToConversation(*conversation, Json{{"type", "dm_message_updated"}, {"message", message}}, QString());
    return jsonResponse(200, message);
}

HttpResponse DmArea::conversationMuteRoute(Ctx &ctx, const QStringList &seg)
{
    ensureDmConversationTables();
    const QString me = ctx.myId();
    const QString conversationId = seg.value(1);
    const auto conversation =
        core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE id = ?"), {conversationId});
    if (!conversation || !dmParticipants(*conversation).contains(me))
        refuse(404, "NOT_FOUND", QStringLiteral("No such conversation"));
    // The row itself is the mute, so unmuting deletes it. Repeating either request leaves the same
    // state.
    if (ctx.is("PUT"))
        core.db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (user_id, key, value) VALUES (?, ?, 'true')"),
                      {me, kMutePrefix + conversationId});
    else
        core.db->exec(QStringLiteral("DELETE FROM settings WHERE user_id = ? AND key = ?"),
                      {me, kMutePrefix + conversationId});
    return jsonResponse(200, Json{{"ok", true}});
}

std::optional<HttpResponse> DmArea::dmAttachmentUpload(Ctx &ctx, const QString &myId)
{
    QByteArray file;
    QString purpose;
    QString contentType;
    for (const FormPart &part : formParts(ctx.req)) {
        if (part.name == "file") {
            file = part.data;
            contentType = QString::fromLatin1(part.contentType);
        } else if (part.name == "purpose") {
            purpose = QString::fromUtf8(part.data);
        }
    }
    // A 5 MiB picture is passed on, while a 9 MiB one is kept here as an opaque file. Data not
    // recognised as a picture stays here whatever its size, up to the limit below.
    if (purpose != u"attachment" || (pictureType(file).size() > 0 && file.size() <= 8 * 1024 * 1024))
        return std::nullopt; // a picture: the picture upload takes it
    if (file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    if (file.size() > kMaxAttachmentBytes)
        refuse(413, "FILE_TOO_LARGE", QStringLiteral("The file is too large"), QStringLiteral("file"));
    // Charged after the size checks, so a file refused there costs nothing, and before the insert,
    // so that no row is left if the charge is refused.
    core.media->chargeUpload(ctx, myId, file.size());
    const QString id = newId();
    // Stored as it came: a sealed file is opaque here. Only the conversation's people read it.
    core.db->exec(QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at, purpose)"
                                 " VALUES (?, ?, ?, ?, ?, 'dm')"),
                  {id, myId, contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType, file,
                   iso(core.nowMs())});
    return jsonResponse(201, Json{{"url", core.media->readableUrl(QStringLiteral("/uploads/") + id)}, {"key", s(id)}});
}

// Times not reached yet are null: answered_at while the call rings, ended_at while it runs.
// Ordering by rowid keeps the members in the order they were added.
Json DmArea::dmCallJson(const QVariantMap &call)
{
    Json members = Json::array();
    for (const QVariantMap &m : core.db->all(
             QStringLiteral("SELECT * FROM dm_call_members WHERE call_id = ? ORDER BY rowid"), {rowText(call, "id")}))
        members.push_back(Json{{"user_id", s(rowText(m, "user_id"))},
                               {"state", s(rowText(m, "state"))},
                               {"in_room", m.value(QStringLiteral("in_room")).toInt() == 1}});
    const auto time = [&call](const char *key) {
        const QVariant v = call.value(QLatin1String(key));
        return v.isNull() ? Json() : Json(s(iso(v.toLongLong())));
    };
    return Json{{"id", s(rowText(call, "id"))},
                {"conversation_id", s(rowText(call, "conversation_id"))},
                {"started_by", s(rowText(call, "started_by"))},
                {"started_at", time("started_ms")},
                {"answered_at", time("answered_ms")},
                {"ended_at", time("ended_ms")},
                {"members", members}};
}

// Gives the user's calls that have not ended. Membership alone counts, so a call the user declined
// or left is listed for as long as it runs.
HttpResponse DmArea::dmCallsList(Ctx &ctx)
{
    ensureDmConversationTables();
    const QString me = ctx.myId();
    Json calls = Json::array();
    for (const QVariantMap &call :
         core.db->all(QStringLiteral("SELECT c.* FROM dm_calls c JOIN dm_call_members m ON m.call_id = c.id"
                                     " WHERE m.user_id = ? AND c.ended_ms IS NULL ORDER BY c.started_ms"),
                      {me}))
        calls.push_back(dmCallJson(call));
    return jsonResponse(200, Json{{"enabled", true}, {"calls", calls}});
}

// Hangs up between two people when one blocks the other. Both orders of the pair are tried, so it
// does not matter who is user_a. One lookup per conversation is enough, as dmCallRoutes() starts
// no call while another runs.
void DmArea::endCallOnBlock(const QString &blocker, const QString &blocked)
{
    ensureDmTables();
    ensureDmConversationTables();
    for (const QVariantMap &conversation :
         core.db->all(QStringLiteral("SELECT * FROM dm_conversations WHERE (user_a = ? AND user_b = ?) OR"
                                     " (user_a = ? AND user_b = ?)"),
                      {blocker, blocked, blocked, blocker})) {
        const auto call =
            core.db->one(QStringLiteral("SELECT id FROM dm_calls WHERE conversation_id = ? AND ended_ms IS NULL"),
                         {rowText(conversation, "id")});
        if (!call)
            continue;
        // The blocked person's access is withdrawn first; settleDmCall() then ends the room as a
        // whole and records the end.
        core.mediaAuthority->revoke(callRoom(rowText(*call, "id")), blocked);
        settleDmCall(conversation, rowText(*call, "id"));
    }
}

// Ends a call and leaves its call line (missed when nobody answered).
void DmArea::settleDmCall(const QVariantMap &conversation, const QString &callId)
{
    // Expects a call that is still running: ended_ms is not tested, so settling the same call
    // twice would write a second line. An unknown id is ignored.
    const auto call = core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE id = ?"), {callId});
    if (!call)
        return;
    const bool answered = !call->value(QStringLiteral("answered_ms")).isNull();
    const qint64 now = core.nowMs();
    core.db->exec(QStringLiteral("UPDATE dm_calls SET ended_ms = ? WHERE id = ?"), {now, callId});
    core.mediaAuthority->endRoom(callRoom(callId));
    core.db->exec(QStringLiteral("UPDATE dm_call_members SET in_room = 0 WHERE call_id = ?"), {callId});
    // Whole seconds from the answer, not from the first ring: answered at 10000 and ended at 75900
    // gives 65. A missed call gives 0.
    const qint64 duration = answered ? (now - call->value(QStringLiteral("answered_ms")).toLongLong()) / 1000 : 0;
    const QString lineId = newId();
    // The line is stored as a message from the one who started the call, so it appears in pages
    // and counts as unread for the other side. Its content is empty and the facts are in meta, in
    // encrypted conversations too.
    core.db->exec(
        QStringLiteral("INSERT INTO dm_messages (id, conversation_id, sender_id, content, created_ms, kind, meta)"
                       " VALUES (?, ?, ?, '', ?, 'call', ?)"),
        {lineId, rowText(conversation, "id"), rowText(*call, "started_by"), now,
         QString::fromStdString(Json{{"duration_s", duration}, {"missed", !answered}}.dump())});
    const auto ended = core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE id = ?"), {callId});
    sendToConversation(conversation, Json{{"type", "call_state"}, {"call", dmCallJson(*ended)}}, QString());
    sendToConversation(conversation,
                       Json{{"type", "new_message"},
                            {"message", dmMessageJson(*core.db->one(
                                            QStringLiteral("SELECT * FROM dm_messages WHERE id = ?"), {lineId}))}},
                       QString());
}

HttpResponse DmArea::dmCallRoutes(Ctx &ctx, const QVariantMap &conversation, const QStringList &rest)
{
    const QString me = ctx.myId();
    const QString conversationId = rowText(conversation, "id");
    if (!ctx.is("POST"))
        refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
    auto running = core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE conversation_id = ? AND ended_ms IS NULL"),
                                {conversationId});
    const QString action = rest.value(0);
    if (action.isEmpty()) { // start or join
        const qint64 now = core.nowMs();
        // The same request starts and joins. When both people call each other, the second request
        // finds the first call and joins it, so no second one is started.
        if (!running) {
            const QString id = newId();
            core.db->exec(QStringLiteral(
                              "INSERT INTO dm_calls (id, conversation_id, started_by, started_ms) VALUES (?, ?, ?, ?)"),
                          {id, conversationId, me, now});
            // Each participant gets a row up front, because joining, leaving and declining only
            // update rows. In notes to self nobody is ringing.
            for (const QString &userId : dmParticipants(conversation))
                core.db->exec(QStringLiteral(
                                  "INSERT INTO dm_call_members (call_id, user_id, state, in_room) VALUES (?, ?, ?, ?)"),
                              {id, userId, userId == me ? QStringLiteral("joined") : QStringLiteral("ringing"),
                               userId == me ? 1 : 0});
            running = core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE id = ?"), {id});
        } else {
            core.db->exec(
                QStringLiteral(
                    "UPDATE dm_call_members SET state = 'joined', in_room = 1 WHERE call_id = ? AND user_id = ?"),
                {rowText(*running, "id"), me});
            // Set once, by the first joiner who is not the starter. A starter who comes back
            // leaves the call unanswered, so it can still end as missed, and a later rejoin does
            // not restart the duration.
            if (running->value(QStringLiteral("answered_ms")).isNull() && rowText(*running, "started_by") != me)
                core.db->exec(QStringLiteral("UPDATE dm_calls SET answered_ms = ? WHERE id = ?"),
                              {now, rowText(*running, "id")});
            running = core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE id = ?"), {rowText(*running, "id")});
        }
        const Json call = dmCallJson(*running);
        sendToConversation(conversation, Json{{"type", "call_state"}, {"call", call}}, QString());
        // The call's media room, for its participants only (blocks were refused above). Without a
        // media server the answer keeps a placeholder token, so calls still ring and settle.
        if (core.mediaAuthority->available())
            return core.mediaAuthority->grant(
                MediaAuthority::GrantRequest{callRoom(rowText(*running, "id")), QString(), me,
                                             ctx.me->value(QStringLiteral("username")).toString(), true, false, true},
                Json{{"call", call}});
        return jsonResponse(200, Json{{"call", call},
                                      {"token", s(QStringLiteral("call-token-") + newId())},
                                      {"url", "ws://127.0.0.1:7880"}});
    }
    // Hanging up after the call is already over counts as success, which covers both sides leaving
    // at about the same time.
    if (!running)
        return jsonResponse(200, Json{{"ok", true}});
    const QString callId = rowText(*running, "id");
    if (action == u"leave")
        core.db->exec(
            QStringLiteral("UPDATE dm_call_members SET in_room = 0, state = 'left' WHERE call_id = ? AND user_id = ?"),
            {callId, me});
    else if (action == u"decline")
        core.db->exec(QStringLiteral("UPDATE dm_call_members SET state = 'declined' WHERE call_id = ? AND user_id = ?"),
                      {callId, me});
    else
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const auto inRoom = core.db->one(
        QStringLiteral("SELECT COUNT(*) AS n FROM dm_call_members WHERE call_id = ? AND in_room = 1"), {callId});
    const bool ringing =
        core.db->one(QStringLiteral("SELECT 1 FROM dm_call_members WHERE call_id = ? AND state = 'ringing'"), {callId})
            .has_value();
    const bool answered = !running->value(QStringLiteral("answered_ms")).isNull();
    const qint64 present = inRoom ? inRoom->value(QStringLiteral("n")).toLongLong() : 0;
    // Decides whether the call goes on. Once answered it needs two people in the room, so one of
    // two leaving ends it. Unanswered, it needs one person waiting and one still ringing: the
    // starter leaving gives present 0, the other side declining leaves nobody ringing, and both
    // end as missed.
    if ((answered && present >= 2) || (!answered && ringing && present >= 1))
        sendToConversation(
            conversation,
            Json{{"type", "call_state"},
                 {"call", dmCallJson(*core.db->one(QStringLiteral("SELECT * FROM dm_calls WHERE id = ?"), {callId}))}},
            QString());
    else
        settleDmCall(conversation, callId);
    return jsonResponse(200, Json{{"ok", true}});
}

// The result tells whether the frame was taken, not whether it was relayed: false means it is no
// typing frame of this scope, and true covers malformed or dropped ones as well.
bool DmArea::onDmFrame(Peer *peer, const Json &frame)
{
    if (peer->scope != QLatin1String("core") || frame.value("type", std::string()) != "typing")
        return false;
    const auto conversationId = frame.find("conversation_id");
    if (conversationId == frame.end() || !conversationId->is_string())
        return true;
    ensureDmConversationTables();
    const auto conversation = core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE id = ?"),
                                           {q(conversationId->get<std::string>())});
    if (!conversation || !dmParticipants(*conversation).contains(peer->userId))
        return true; // typing is relayed only within one's own conversations
    // For notes to self, first and last are the same id: blockedBetween() then says no, and
    // leaving out the sender below leaves nobody to send to.
    const QStringList people = dmParticipants(*conversation);
    if (blockedBetween(people.first(), people.last()))
        return true;
    sendToConversation(*conversation,
                       Json{{"type", "typing"}, {"conversation_id", *conversationId}, {"user_id", s(peer->userId)}},
                       peer->userId);
    return true;
}

} // namespace localsvc
