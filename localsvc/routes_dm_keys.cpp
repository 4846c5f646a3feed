// Each direct-message conversation's wrapped keys by epoch (the conversations and their messages,
// sealed bodies stored as they came and never opened, are in routes_dm.cpp). The first key
// published makes the conversation encrypted ("e2ee_since"); every participant hears
// "e2ee_key_added". An epoch is published once: a second publish of it answers 409; epochs follow
// one another from 1, and each wrap has the wrap envelope's form. While
// encryption is switched off the key routes answer 503.
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {

constexpr int kMaxEntries = 2;        // one wrap per participant of a one-to-one conversation
constexpr int kMaxWrappedChars = 200; // Base64 of the 98-byte wrap envelope is 132
constexpr int kMaxKeyIdChars = 100;   // a recipient key's id

} // namespace

// Must run before any query on the dm_ tables. IF NOT EXISTS keeps stored rows on a restart, and
// the flag spares later requests the three statements.
void DmArea::ensureDmTables()
{
    if (m_dmTablesReady)
        return;
    // e2ee_since_ms may be NULL, which means that no key has been published for the conversation
    // yet.
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_conversations (id TEXT PRIMARY KEY, user_a TEXT NOT NULL,"
                       " user_b TEXT NOT NULL, e2ee_since_ms INTEGER, created_ms INTEGER NOT NULL)"));
    // The primary key allows one wrap per conversation, epoch and user, so an epoch for two
    // participants takes two rows.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS dm_conversation_keys (conversation_id TEXT NOT NULL,"
                                 " key_epoch INTEGER NOT NULL, user_id TEXT NOT NULL, recipient_key_id TEXT NOT NULL,"
                                 " wrapped_key TEXT NOT NULL, created_by TEXT NOT NULL, created_ms INTEGER NOT NULL,"
                                 " PRIMARY KEY (conversation_id, key_epoch, user_id))"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS dm_messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL,"
                       " sender_id TEXT NOT NULL, content TEXT NOT NULL, content_enc TEXT, enc_v INTEGER,"
                       " client_msg_id TEXT, attachment_key TEXT, created_ms INTEGER NOT NULL)"));
    m_dmTablesReady = true;
}

// Serves reading and publishing of keys: a GET is answered early, and whatever follows is handled
// as a publish. The checks rely on refuse not returning, since the code after them uses the
// checked values at once. Every check of a publish comes before its first write, so a refused
// request stores nothing.
HttpResponse DmArea::dmRoutes(Ctx &ctx, const QStringList &seg)
{
    ensureDmTables();
    const QString me = ctx.myId();
    // value(2) gives an empty string for a shorter path, where operator[] would be out of range.
    const QString conversationId = seg.value(2);
    const auto conversation =
        core.db->one(QStringLiteral("SELECT * FROM dm_conversations WHERE id = ?"), {conversationId});
    // A stranger to the conversation gets the same 404 as for an unknown id, so the answer doesn't
    // reveal that the conversation exists.
    if (!conversation || (conversation->value(QStringLiteral("user_a")).toString() != me &&
                          conversation->value(QStringLiteral("user_b")).toString() != me))
        refuse(404, "NOT_FOUND", QStringLiteral("No such conversation"));
    const QString userA = conversation->value(QStringLiteral("user_a")).toString();
    const QString userB = conversation->value(QStringLiteral("user_b")).toString();

    // keys
    if (core.keys->encryptionOff())
        refuse(503, "E2EE_DISABLED", QStringLiteral("Encryption is switched off on this service"));
    // Queries afresh on each call, so a publish can use it after its inserts and see the new rows.
    // Both lists run in ascending epoch order.
    const auto rowsJson = [&] {
        Json mine = Json::array();
        Json peers = Json::array();
        for (const QVariantMap &row : core.db->all(QStringLiteral("SELECT * FROM dm_conversation_keys WHERE"
                                                                  " conversation_id = ? ORDER BY key_epoch"),
                                                   {conversationId})) {
            // Only the caller's own rows carry wrapped_key. For the other participant the answer
            // tells just which recipient key an epoch was wrapped for.
            if (row.value(QStringLiteral("user_id")).toString() == me)
                mine.push_back(Json{{"key_epoch", row.value(QStringLiteral("key_epoch")).toLongLong()},
                                    {"recipient_key_id", s(row.value(QStringLiteral("recipient_key_id")).toString())},
                                    {"wrapped_key", s(row.value(QStringLiteral("wrapped_key")).toString())},
                                    {"created_by", s(row.value(QStringLiteral("created_by")).toString())}});
            else
                peers.push_back(
                    Json{{"key_epoch", row.value(QStringLiteral("key_epoch")).toLongLong()},
                         {"user_id", s(row.value(QStringLiteral("user_id")).toString())},
                         {"recipient_key_id", s(row.value(QStringLiteral("recipient_key_id")).toString())}});
        }
        return std::pair(mine, peers);
    };
    if (ctx.is("GET")) {
        const auto [mine, peers] = rowsJson();
        return jsonResponse(200, Json{{"mine", mine}, {"peers", peers}});
    }
    // Placed after the GET branch, so this check applies to publishing only and the stored keys
    // can still be read.
    refuseBlocked(userA, userB);
    const Json &body = ctx.body();
    const auto epoch = body.find("key_epoch");
    // find gives end() also when the body is not an object. A 0, a string "1" and a fractional 1.0
    // are all refused here, which makes the later get<qint64> calls sound.
    if (epoch == body.end() || !epoch->is_number_integer() || epoch->get<qint64>() < 1)
        refuse(400, "INVALID_FIELD", QStringLiteral("key_epoch must be a positive integer"),
               QStringLiteral("key_epoch"));
    const auto entries = body.find("entries");
    if (entries == body.end() || !entries->is_array() || entries->empty() || entries->size() > kMaxEntries)
        refuse(400, "INVALID_FIELD", QStringLiteral("entries must list one wrap per participant"),
               QStringLiteral("entries"));
    // The whole list is checked before anything is inserted, so a bad second entry can't leave the
    // first one stored alone.
    for (const Json &entry : *entries) {
        // A missing key and a value that is not a string both read as empty, so the condition
        // below can test them without get throwing.
        const auto text = [&entry](const char *key) {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? q(it->get<std::string>()) : QString();
        };
        const QString user = text("user_id");
        // The length caps stand before isEnvelope, so it isn't run on text longer than 200
        // characters.
        if ((user != userA && user != userB) || text("recipient_key_id").isEmpty() ||
            text("recipient_key_id").size() > kMaxKeyIdChars || text("wrapped_key").size() > kMaxWrappedChars ||
            !isEnvelope(text("wrapped_key"), kWrapEnvelopeBytes, kWrapEnvelopeBytes))
            refuse(400, "INVALID_FIELD", QStringLiteral("an entry is not a wrap for a participant"),
                   QStringLiteral("entries"));
    }
    // Tested ahead of the sequence check so that a repeat gets its own answer: with epochs 1 to 3
    // stored, publishing 2 gives 409, while 5 gives 400 with "key_epoch must be 4".
    if (core.db->one(QStringLiteral("SELECT 1 FROM dm_conversation_keys WHERE conversation_id = ? AND key_epoch = ?"),
                     {conversationId, epoch->get<qint64>()}))
        refuse(409, "EPOCH_EXISTS", QStringLiteral("A key of this epoch is already published"));
    // Epochs follow one another: a jump would leave every epoch between unusable.
    const auto last = core.db->one(
        QStringLiteral("SELECT MAX(key_epoch) AS e FROM dm_conversation_keys WHERE conversation_id = ?"),
        {conversationId});
    // MAX over no rows still returns one row, holding NULL, hence the isNull test. No keys gives
    // 1; a highest epoch of 3 gives 4.
    const qint64 next = last && !last->value(QStringLiteral("e")).isNull() ? last->value(QStringLiteral("e")).toLongLong() + 1 : 1;
    if (epoch->get<qint64>() != next)
        refuse(400, "INVALID_FIELD", QStringLiteral("key_epoch must be %1").arg(next), QStringLiteral("key_epoch"));
    // One timestamp serves all rows of the epoch and, on the first publish, e2ee_since_ms as well.
    const qint64 now = core.nowMs();
    for (const Json &entry : *entries)
        core.db->exec(
            QStringLiteral("INSERT OR REPLACE INTO dm_conversation_keys (conversation_id, key_epoch, user_id,"
                           " recipient_key_id, wrapped_key, created_by, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {conversationId, epoch->get<qint64>(), q(entry["user_id"].get<std::string>()),
             q(entry["recipient_key_id"].get<std::string>()), q(entry["wrapped_key"].get<std::string>()), me, now});
    // Tests the row read at the start of the request. Later epochs find the value set and leave
    // the original time alone.
    if (conversation->value(QStringLiteral("e2ee_since_ms")).isNull())
        core.db->exec(QStringLiteral("UPDATE dm_conversations SET e2ee_since_ms = ? WHERE id = ?"),
                      {now, conversationId});
    // The frame names the conversation and the epoch but carries no wrap; a client gets its own
    // through the GET.
    const Json frame{
        {"type", "e2ee_key_added"}, {"conversation_id", s(conversationId)}, {"key_epoch", epoch->get<qint64>()}};
    // Sent after the inserts, so a client that reacts by fetching the keys finds the new epoch.
    core.sendToUser(userA, frame);
    // When both columns hold the same user, a single frame is enough.
    if (userB != userA)
        core.sendToUser(userB, frame);
    // Read again after the inserts: the publisher gets the wraps of all epochs, the new one
    // included.
    const auto [mine, peers] = rowsJson();
    return jsonResponse(200,
                        Json{{"key_epoch", epoch->get<qint64>()}, {"created", true}, {"mine", mine}, {"peers", peers}});
}

} // namespace localsvc
