// Channel messages of a community: pages, send, edit, delete, pins, edit history, search, reactions,
// hat tips and polls, the typing frame of the community socket, and reports on the central side.
#include <QDateTime>
#include <QWebSocket>

#include <algorithm>
#include <limits>

#include "access.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
constexpr int kMessagePageSize = 100;    // messages per page at most
constexpr int kSearchLimit = 10;  // hits per search at most
constexpr int kMaxContent = 4000; // characters of a message
constexpr int kMaxNonce = 64;     // characters of a message's nonce
constexpr int kMaxEmoji = 100;    // characters of a reaction's emoji
constexpr int kEmojisPerMessage = 20;   // different reactions on one message
constexpr int kReactionsPerMember = 10; // reactions of one member on one message
constexpr int kFrameUsersEach = 20;     // people of each reaction a reaction frame names
constexpr int kPollsPerWindow = 5;      // polls one member may start ...
constexpr qint64 kStartWindowMs = 60 * 1000; // ... in this window
// Posts of one member in a server within the window, whatever its spam setting.
constexpr int kMessagesPerWindow = 10;
constexpr qint64 kMessageWindowMs = 10 * 1000;
constexpr int kMaxPollOptions = 10;
constexpr int kMaxPollText = 300;
constexpr int kMaxReportText = 2000;
// Measured on the compact text that dump() produces, in bytes: spaces the client put between keys
// don't count, while a character outside ASCII counts as several.
constexpr size_t kMaxNestedBytes = 16 * 1024; // sticker, preview and report context as JSON

// The LEFT JOIN keeps a message whose author has no users row; its name and avatar columns are
// then null. The text stops before any WHERE, so callers append their own JOIN or WHERE, starting
// with a space, and refer to the message as m.
const QString kMessageSelect = QStringLiteral("SELECT m.*, u.username, u.display_name, u.avatar_url FROM messages m"
                                              " LEFT JOIN users u ON u.id = m.author_id");

// A column that is null or absent from the row comes out as an empty string. Where null has its
// own meaning, as with deleted_ms or ends_ms, the callers test isNull() on the value instead.
QString text(const QVariantMap &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

// A nested JSON value of the body (object), refused when it is of another kind or too large.
std::optional<Json> nestedObject(const Json &body, const char *key)
{
    const auto it = body.find(key);
    // A missing key and an explicit null mean the same thing, not given, and neither is refused.
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // The kind is tested first, so an array or a string is refused whatever its size. An object of
    // exactly 16384 bytes still passes.
    if (!it->is_object() || it->dump().size() > kMaxNestedBytes)
        refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a small object").arg(QLatin1String(key)),
               QLatin1String(key));
    return *it;
}

// get<std::string>() throws on a value that is not a string, so the kind is tested first and the
// caller decides what a wrong kind means: poll options are refused, a typing frame is dropped.
std::optional<QString> stringTextOf(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return q(value.get<std::string>());
}

// Null becomes an empty string rather than the time of zero milliseconds; pollJson turns that
// empty string into a JSON null.
QString isoOrEmpty(const QVariant &ms)
{
    return ms.isNull() ? QString() : iso(ms.toLongLong());
}
} // namespace

// Replaces a timeout the member already has, longer or shorter, together with its reason. The row
// is written before the announcement goes out.
void MessagesArea::timeOutMember(const QString &communityId, const QString &userId, qint64 untilMs,
                                 const QString &reason)
{
    core.db->exec(QStringLiteral("UPDATE members SET timeout_until_ms = ?, timeout_reason = ?"
                                 " WHERE community_id = ? AND user_id = ?"),
                  {untilMs, reason, communityId, userId});
    announceTimeout(communityId, userId);
}

// Groups the reaction rows by emoji in one pass. Emojis appear in the order in which they were
// first used on the message, and the people of an emoji in the order in which they reacted. A
// negative usersEach lifts the cap on the people named; the count is complete either way.
Json MessagesArea::reactionsJson(const QString &messageId, int usersEach)
{
    Json list = Json::array();
    // Holds positions rather than pointers, because push_back may move the entries of the list.
    QHash<QString, std::size_t> index; // emoji -> its entry
    const auto rows = core.db->all(QStringLiteral("SELECT emoji, user_id FROM reactions WHERE message_id = ?"
                                                  " ORDER BY created_ms, user_id"),
                                   {messageId});
    for (const QVariantMap &row : rows) {
        const QString emoji = text(row, "emoji");
        auto found = index.constFind(emoji);
        if (found == index.constEnd()) {
            // The size is read before the push_back below, so it is the position the new entry is
            // about to get. Swapping the two lines would make the index point one past it.
            found = index.insert(emoji, list.size());
            list.push_back(Json{{"emoji", s(emoji)}, {"count", 0}, {"user_ids", Json::array()}});
        }
        Json &entry = list[*found];
        // Counted before the cap is applied: with 25 people on an emoji and usersEach 20, the
        // entry says count 25 and names the 20 earliest.
        entry["count"] = entry["count"].get<qint64>() + 1;
        if (usersEach < 0 || entry["user_ids"].size() < std::size_t(usersEach))
            entry["user_ids"].push_back(s(text(row, "user_id")));
    }
    return list;
}

// Checked before a post is stored. No value means the post may go on; a response means the member
// has just been timed out and the caller must return it as the answer. The limit comes from the
// community's saved settings, so it is read afresh on each call.
std::optional<HttpResponse> MessagesArea::spamTimeout(const QString &communityId, const QString &userId)
{
    const auto row = core.db->one(QStringLiteral("SELECT settings FROM communities WHERE id = ?"), {communityId});
    // Members who moderate are never counted.
    if ((core.memberPermissions(communityId, userId) &
         (kAdministrator | kManageMessages | kManageMembers | kTimeoutMembers)) != 0)
        return std::nullopt;
    // These values stand when the settings are empty, do not parse, or hold something other than
    // an integer under the key. A timeout length of zero or less is raised to one second further
    // down.
    qint64 perMinute = 0; // the settings' defaults: no limit
    qint64 timeoutSecs = 300;
    if (const QString stored = row ? row->value(QStringLiteral("settings")).toString() : QString(); !stored.isEmpty()) {
        // The last argument turns parse exceptions off, so broken settings give a discarded value
        // instead of failing the member's post.
        const Json saved = Json::parse(stored.toStdString(), nullptr, false);
        if (const Json *n = memberOf(saved, "spam_max_messages_per_minute"); n && n->is_number_integer())
            perMinute = n->get<qint64>();
        if (const Json *n = memberOf(saved, "spam_timeout_seconds"); n && n->is_number_integer())
            timeoutSecs = n->get<qint64>();
    }
    if (perMinute <= 0)
        return std::nullopt; // switched off
    const qint64 now = core.nowMs();
    // The greeting a join posts under the newcomer's name is not theirs to count.
    const auto recent = core.db->one(
        QStringLiteral("SELECT COUNT(*) AS n FROM messages m JOIN channels c ON c.id = m.channel_id"
                       " WHERE c.community_id = ? AND m.author_id = ? AND m.created_ms > ?"
                       " AND m.welcome_user_id IS NULL"),
        {communityId, userId, now - 60 * 1000});
    // The post being checked is not stored yet, so the count covers earlier ones, over all
    // channels of the community and with deleted messages included. With a limit of 5, five posts
    // within the last 60 seconds go through and the sixth attempt brings the timeout.
    if (!recent || recent->value(QStringLiteral("n")).toLongLong() < perMinute)
        return std::nullopt;
    // Answered, not thrown: the timeout is written with the request.
    timeOutMember(communityId, userId, now + std::max<qint64>(1, timeoutSecs) * 1000, QStringLiteral("spam"));
    // refuseTimedOut is called for the refusal it throws now that the timeout is written. Catching
    // it here gives the same status, code and extra fields that a timed-out member meets on other
    // routes, but as a returned response.
    try {
        core.refuseTimedOut(communityId, userId);
    } catch (const Refusal &r) {
        Json body = Json::parse(errorResponse(r.status, r.code, r.message).body.toStdString(), nullptr, false);
        // Fields of r.extra are added beside the usual error fields and replace those of the same
        // name.
        body.update(r.extra);
        return jsonResponse(r.status, body);
    }
    // Reached when refuseTimedOut lets the member through after all; the post then goes on.
    return std::nullopt;
}

// Oldest tip first, with the user id settling ties so that the order is the same on each read. A
// tip given without a hat has a null hat_id.
Json MessagesArea::tippersJson(const QString &messageId)
{
    Json list = Json::array();
    for (const QVariantMap &row : core.db->all(
             QStringLiteral("SELECT user_id, hat_id FROM tips WHERE message_id = ? ORDER BY created_ms, user_id"),
             {messageId}))
        list.push_back(Json{{"user_id", s(text(row, "user_id"))}, {"hat_id", nullable(row.value("hat_id"))}});
    return list;
}

// Builds the poll as everyone sees it, voters included. The viewer matters only for myVotes, which
// receives the ids of the options that viewer chose; a null pointer skips it. For an unknown poll
// the result is a JSON null and *myVotes is left untouched.
Json MessagesArea::pollJson(const QString &pollId, const QString &viewerId, Json *myVotes)
{
    const auto poll = core.db->one(QStringLiteral("SELECT * FROM polls WHERE id = ?"), {pollId});
    if (!poll)
        return Json();
    Json options = Json::array();
    Json mine = Json::array();
    for (const QVariantMap &option :
         core.db->all(QStringLiteral("SELECT * FROM poll_options WHERE poll_id = ? ORDER BY position"), {pollId})) {
        Json voters = Json::array();
        for (const QVariantMap &vote :
             core.db->all(QStringLiteral("SELECT user_id FROM poll_votes WHERE option_id = ? ORDER BY user_id"),
                          {text(option, "id")})) {
            voters.push_back(s(text(vote, "user_id")));
            if (text(vote, "user_id") == viewerId)
                mine.push_back(s(text(option, "id")));
        }
        // The count is taken from the voters list just built, so the two agree within one answer.
        options.push_back(Json{{"id", s(text(option, "id"))},
                               {"poll_id", s(pollId)},
                               {"text", s(text(option, "text"))},
                               {"position", option.value("position").toLongLong()},
                               {"count", qint64(voters.size())},
                               {"voters", voters}});
    }
    if (myVotes)
        *myVotes = mine;
    // An empty string here stands for "no such time" and becomes null below: a null ends_at is a
    // poll without an end, a null edited_at one that was not edited.
    const QString ends = isoOrEmpty(poll->value("ends_ms"));
    const QString edited = isoOrEmpty(poll->value("edited_ms"));
    return Json{{"id", s(pollId)},
                {"message_id", s(text(*poll, "message_id"))},
                {"channel_id", s(text(*poll, "channel_id"))},
                {"author_id", s(text(*poll, "author_id"))},
                {"question", s(text(*poll, "question"))},
                {"multiple", poll->value("multiple").toBool()},
                {"ends_at", ends.isEmpty() ? Json() : Json(s(ends))},
                {"created_at", s(iso(poll->value("created_ms").toLongLong()))},
                {"edited_at", edited.isEmpty() ? Json() : Json(s(edited))},
                {"options", options}};
}

// Routes on the first path segment: channels, polls or messages, with the id of that thing in
// seg[1]. A branch answers by returning or refuses by throwing, and what matches nothing ends in a
// 404. Permission is asked of the channel concerned, which for polls and messages is read from
// their row, since the path doesn't name it.
HttpResponse MessagesArea::messages(Ctx &ctx, const QString &communityId, const QStringList &seg, const QString &myId,
                                    bool owner)
{
    // A message of this community by id (deleted ones too), or 404.
    const auto messageRow = [&](const QString &id) {
        // The join to channels ties the id to this community. A message of another community gets
        // the same 404 as an id that doesn't exist.
        const auto row = core.db->one(kMessageSelect + QStringLiteral(" JOIN channels c ON c.id = m.channel_id"
                                                                      " WHERE m.id = ? AND c.community_id = ?"),
                                      {id, communityId});
        if (!row)
            refuse(404, "MESSAGE_NOT_FOUND", QStringLiteral("Message not found"));
        return *row;
    };
    const auto liveMessage = [&](const QString &id) {
        const QVariantMap row = messageRow(id);
        // Deleting leaves the row in place with deleted_ms set, so it has to be filtered here. The
        // answer is the same as for an unknown id.
        if (!row.value("deleted_ms").isNull())
            refuse(404, "MESSAGE_NOT_FOUND", QStringLiteral("Message not found"));
        return row;
    };
    // The answer to one member: it carries that member's own choices beside the shared poll.
    const auto pollReply = [&](const QString &pollId) {
        Json mine;
        const Json poll = pollJson(pollId, myId, &mine);
        return jsonResponse(200, Json{{"poll", poll}, {"my_votes", mine}});
    };
    // The frame goes to the whole community, so it is built with no viewer and leaves my_votes
    // out; one member's choices would be wrong for the others.
    const auto pollBroadcast = [&](const QString &pollId) {
        core.broadcastLater(communityId,
                            Json{{"type", "poll_updated"}, {"poll", pollJson(pollId, QString(), nullptr)}});
    };

    // Owners hold every bit, so the access check covers them.
    Q_UNUSED(owner);
    MemberAccess access = core.accessOf(communityId, myId);
    if (seg.value(0) == QLatin1String("channels")) {
        // The path after the channel id joined again, so channels/C/messages/search gives
        // "messages/search". It is empty when nothing follows the id.
        const QString tail = seg.mid(2).join(QLatin1Char('/'));
        // Posting a message and starting a poll need the right to send and a member who is not
        // timed out. The other requests under a channel need the right to view it, so a timed-out
        // member can go on reading.
        const bool writes = ctx.is("POST") && (tail == QLatin1String("messages") || tail == QLatin1String("polls"));
        const QVariantMap channel = access.require(seg[1], writes ? kViewChannel | kSendMessages : kViewChannel);
        if (writes)
            core.refuseTimedOut(communityId, myId);
        const QString channelId = seg[1];

        if (tail == QLatin1String("messages") && ctx.is("GET")) {
            const int limit = pageLimit(ctx.param("limit"), kMessagePageSize);
            // Without a cursor the bound is the largest possible time, so the page starts at the
            // newest message.
            qint64 before = std::numeric_limits<qint64>::max();
            if (const QString cursor = ctx.param("cursor"); !cursor.isEmpty()) {
                // The cursor is a message's time, and the page holds messages strictly older than
                // it. To read on, a client passes the time of the oldest message it has, which is
                // the first of the list below.
                const QDateTime t = QDateTime::fromString(cursor, Qt::ISODateWithMs);
                if (!t.isValid())
                    refuse(400, "INVALID_CURSOR", QStringLiteral("cursor must be a message time"),
                           QStringLiteral("cursor"));
                before = t.toMSecsSinceEpoch();
            }
            // One row more than the page holds is fetched to learn whether older messages exist.
            // With a limit of 50, 51 rows mean has_more is true and 50 are sent; 50 or fewer mean
            // the end is reached. Deleted messages are not filtered out of this query.
            const auto rows =
                core.db->all(kMessageSelect + QStringLiteral(" WHERE m.channel_id = ? AND m.created_ms < ?"
                                                             " ORDER BY m.created_ms DESC LIMIT ?"),
                             {channelId, before, limit + 1});
            Json list = Json::array();
            Json reactions = Json::object();
            Json tips = Json::object();
            Json replyTargets = Json::object();
            QStringList onPage;
            const qsizetype count = std::min<qsizetype>(rows.size(), limit);
            // The rows come newest first and are walked backwards, so the list reads oldest first.
            // Starting at count - 1 leaves out the extra row, which is the oldest.
            for (qsizetype i = count - 1; i >= 0; --i) {
                const QString id = text(rows[i], "id");
                onPage.append(id);
                list.push_back(core.community->messageJson(rows[i]));
                // A message without reactions gets no key at all, and likewise for tips; clients
                // read a missing key as none.
                if (Json r = reactionsJson(id); !r.empty())
                    reactions[s(id)] = std::move(r);
                if (Json t = tippersJson(id); !t.empty())
                    tips[s(id)] = std::move(t);
            }
            // A second pass, because onPage must be complete before it can tell which reply
            // targets the client already receives.
            for (qsizetype i = 0; i < count; ++i) {
                const QString target = text(rows[i], "reply_to_id");
                // Skips messages that are no reply, targets on this page, and a target already
                // loaded for another reply to the same message.
                if (target.isEmpty() || onPage.contains(target) || replyTargets.contains(s(target)))
                    continue;
                // The channel is part of the condition, so the content of another channel's
                // message can't come along. A deleted target is still found, as deleted_ms is not
                // tested.
                if (const auto row = core.db->one(
                        kMessageSelect + QStringLiteral(" WHERE m.id = ? AND m.channel_id = ?"), {target, channelId}))
                    replyTargets[s(target)] = core.community->messageJson(*row);
            }
            return jsonResponse(200, Json{{"messages", list},
                                          {"has_more", rows.size() > limit},
                                          {"reactions", reactions},
                                          {"tips", tips},
                                          {"reply_targets", replyTargets}});
        }
        if (tail == QLatin1String("messages") && ctx.is("POST")) {
            // A post repeated with its nonce (the first answer was lost) answers what was stored.
            const auto nonce = ctx.text("nonce", false);
            if (nonce && nonce->size() > kMaxNonce)
                refuse(400, "INVALID_FIELD", QStringLiteral("nonce is too long"), QStringLiteral("nonce"));
            // This comes before the spam check and the posting window, so a repeat is neither
            // counted nor broadcast again. It answers 200 where a fresh post answers 201. The
            // nonce is matched within one channel and author, so two members may use the same one;
            // an empty nonce counts as none.
            if (nonce && !nonce->isEmpty())
                if (const auto stored = core.db->one(kMessageSelect + QStringLiteral(" WHERE m.channel_id = ? AND"
                                                                                  " m.author_id = ? AND m.nonce = ?"),
                                                  {channelId, myId, *nonce}))
                    return jsonResponse(200, core.community->messageJson(*stored));
            // Those who moderate this channel skip the check here; spamTimeout itself lets through
            // members with moderating rights in the community as a whole.
            if (!access.can(channelId, kManageMessages))
                if (std::optional<HttpResponse> timedOut = spamTimeout(communityId, myId))
                    return *timedOut;
            // A missing content is read as empty instead of being refused, because a sticker or an
            // attachment may stand alone.
            const QString content = ctx.text("content", false).value_or(QString());
            const auto attachment = ctx.text("attachment_url", false);
            const auto replyTo = ctx.text("reply_to_id", false);
            const bool forwarded = ctx.flag("forwarded").value_or(false);
            const auto sticker = nestedObject(ctx.body(), "sticker");
            const auto preview = nestedObject(ctx.body(), "attachment_preview");
            // Trimming serves this test alone; the content is stored as it was sent. These checks
            // run before the posting window further down, so a post they refuse never gets that
            // far.
            if (content.trimmed().isEmpty() && !sticker && !(attachment && !attachment->isEmpty()))
                refuse(400, "EMPTY_MESSAGE", QStringLiteral("The message is empty"), QStringLiteral("content"));
            // size() counts UTF-16 units, so an emoji outside the basic plane counts as two: 2000
            // of them fill the 4000.
            if (content.size() > kMaxContent)
                refuse(400, "CONTENT_TOO_LONG", QStringLiteral("The message is too long"), QStringLiteral("content"));
            if (text(channel, "type") != QLatin1String("text"))
                refuse(400, "NOT_A_TEXT_CHANNEL", QStringLiteral("Messages go to text channels"));
            // The target must be in the same channel. It may be a deleted message, since the query
            // doesn't look at deleted_ms.
            if (replyTo && !core.db->one(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND channel_id = ?"),
                                         {*replyTo, channelId}))
                refuse(400, "INVALID_FIELD", QStringLiteral("reply_to_id names no message of this channel"),
                       QStringLiteral("reply_to_id"));
            // Whatever the spam setting says, a member posts only so fast, over all the server's
            // channels; those who moderate the channel are not held.
            if (!access.can(channelId, kManageMessages))
                refuseWhileWaiting(m_messagePosts.take(communityId + QLatin1Char('|') + myId, kMessagesPerWindow,
                                                       kMessageWindowMs, core.nowMs()),
                                   QStringLiteral("You are sending messages too fast; try again in a moment"));
            // postMessage is given the content alone. The other fields are added by the UPDATE
            // below, and the row is then read again so that the answer and the frame carry them;
            // from this first JSON only the id is used.
            Json message = core.community->postMessage(channelId, myId, content);
            const QString id = q(message["id"].get<std::string>());
            // Absent or empty values are stored as NULL. That matters for the nonce, which the
            // lookup above searches by, and a preview is dropped when no attachment_url came with
            // it.
            core.db->exec(
                QStringLiteral("UPDATE messages SET reply_to_id = ?, attachment_url = ?, attachment_preview = ?,"
                               " sticker = ?, forwarded = ?, nonce = ? WHERE id = ?"),
                {replyTo ? QVariant(*replyTo) : QVariant(),
                 attachment && !attachment->isEmpty() ? QVariant(core.storedMediaRef(*attachment)) : QVariant(),
                 preview && attachment ? QVariant(QString::fromStdString(preview->dump())) : QVariant(),
                 sticker ? QVariant(QString::fromStdString(sticker->dump())) : QVariant(), forwarded,
                 nonce && !nonce->isEmpty() ? QVariant(*nonce) : QVariant(), id});
            message = core.community->messageJson(liveMessage(id));
            core.broadcastLater(communityId, messageFrame("new_message", message));
            return jsonResponse(201, message);
        }
        if (tail == QLatin1String("messages/search") && ctx.is("GET")) {
            const QString query = ctx.param("q").trimmed();
            // toInt() gives 0 for text that is not a number, which the clamp raises to 1: "abc"
            // gives one hit and "50" gives 10. An empty parameter would also end at 1, so the next
            // lines set it to the full limit.
            int limit = std::clamp(ctx.param("limit").toInt(), 1, kSearchLimit);
            if (ctx.param("limit").isEmpty())
                limit = kSearchLimit;
            Json list = Json::array();
            // An empty query would make the pattern "%%", which matches any content, so it answers
            // an empty list without asking the database.
            if (!query.isEmpty()) {
                QString pattern = query;
                // Makes the query match literally instead of as a pattern. The backslash must be
                // replaced first, or those added for % and _ would be doubled in turn. For example
                // 50%_a becomes 50\%\_a.
                pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                    .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                    .replace(QLatin1Char('_'), QStringLiteral("\\_"));
                for (const QVariantMap &row :
                     core.db->all(kMessageSelect + QStringLiteral(" WHERE m.channel_id = ? AND m.deleted_ms IS NULL"
                                                                  " AND m.content LIKE ? ESCAPE '\\'"
                                                                  " ORDER BY m.created_ms DESC LIMIT ?"),
                                  {channelId, QLatin1Char('%') + pattern + QLatin1Char('%'), limit}))
                    list.push_back(core.community->messageJson(row));
            }
            return jsonResponse(200, Json{{"messages", list}});
        }
        // Must stay below the search route, which has four segments too and would be taken here as
        // a message with the id "search".
        if (seg.size() == 4 && seg[2] == QLatin1String("messages") && ctx.is("GET")) {
            const QVariantMap row = liveMessage(seg[3]);
            // liveMessage checks the community and not the channel. Without this test a member
            // could read a message of a channel closed to them by naming one that is open to them.
            if (text(row, "channel_id") != channelId)
                refuse(404, "MESSAGE_NOT_FOUND", QStringLiteral("Message not found"));
            return jsonResponse(200, core.community->messageJson(row));
        }
        if ((tail == QLatin1String("pinned") || tail == QLatin1String("pinned/me")) && ctx.is("GET")) {
            // "pinned" lists what moderators pinned for everyone, a flag on the message;
            // "pinned/me" lists the caller's own pins, kept in a table of their own. Both are
            // sorted by when the message was posted, not by when it was pinned.
            const bool mine = tail.endsWith(QLatin1String("/me"));
            const auto rows =
                mine ? core.db->all(kMessageSelect + QStringLiteral(" JOIN message_pins_me p ON p.message_id = m.id"
                                                                    " WHERE m.channel_id = ? AND p.user_id = ?"
                                                                    " AND m.deleted_ms IS NULL ORDER BY m.created_ms"),
                                    {channelId, myId})
                     : core.db->all(kMessageSelect + QStringLiteral(" WHERE m.channel_id = ? AND m.pinned = 1"
                                                                    " AND m.deleted_ms IS NULL ORDER BY m.created_ms"),
                                    {channelId});
            Json list = Json::array();
            for (const QVariantMap &row : rows)
                list.push_back(core.community->messageJson(row));
            return jsonResponse(200, Json{{"messages", list}});
        }
        if (tail == QLatin1String("polls") && ctx.is("POST")) {
            // The window is asked before the body is looked at, the reverse of the order for
            // messages, and moderators are not exempt from it. The key joins community and member,
            // so polls in different channels share the same window.
            refuseWhileWaiting(m_pollStarts.take(communityId + QLatin1Char('|') + myId, kPollsPerWindow,
                                                 kStartWindowMs, core.nowMs()),
                               QStringLiteral("Too many polls; try again later"));
            // The result is dereferenced without a test, so this relies on text() refusing a
            // missing field when it is called without false. The length check below applies to the
            // trimmed question.
            const QString question = ctx.text("question")->trimmed();
            const Json &body = ctx.body();
            const auto options = body.find("options");
            if (question.isEmpty() || question.size() > kMaxPollText)
                refuse(400, "INVALID_FIELD", QStringLiteral("The question must be 1-300 characters"),
                       QStringLiteral("question"));
            if (options == body.end() || !options->is_array() || options->size() < 2 ||
                options->size() > kMaxPollOptions)
                refuse(400, "INVALID_FIELD", QStringLiteral("A poll has 2-10 options"), QStringLiteral("options"));
            QStringList texts;
            for (const Json &o : *options) {
                const auto t = stringTextOf(o);
                // The length is measured before trimming, so spaces around an option count towards
                // the 300, unlike those around the question.
                if (!t || t->trimmed().isEmpty() || t->size() > kMaxPollText)
                    refuse(400, "INVALID_FIELD", QStringLiteral("Each option is a text of 1-300 characters"),
                           QStringLiteral("options"));
                texts.append(t->trimmed());
            }
            const bool multiple = ctx.flag("multiple").value_or(false);
            std::optional<qint64> endsMs;
            if (const auto ends = ctx.text("ends_at", false)) {
                // A time written without Z or an offset is read in the local time zone of the
                // service: 12:00 sent to a service running at UTC+2 is stored as 10:00 UTC.
                const QDateTime t = QDateTime::fromString(*ends, Qt::ISODateWithMs);
                if (!t.isValid())
                    refuse(400, "INVALID_FIELD", QStringLiteral("ends_at must be an ISO-8601 time"),
                           QStringLiteral("ends_at"));
                endsMs = t.toMSecsSinceEpoch();
            }
            // The poll's message carries the poll placeholder; clients draw the card from the poll.
            const Json message = core.community->postMessage(channelId, myId, QStringLiteral("[Poll]"));
            // The message is stored first because the poll row refers to it by id. That reference
            // is also how the poll is later found from its message.
            const QString messageId = q(message["id"].get<std::string>());
            const QString pollId = newId();
            core.db->exec(QStringLiteral("INSERT INTO polls (id, message_id, channel_id, author_id, question, multiple,"
                                         " ends_ms, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {pollId, messageId, channelId, myId, question, multiple,
                           endsMs ? QVariant(*endsMs) : QVariant(), core.nowMs()});
            // The position follows the order in the body, starting at 0; pollJson sorts by it.
            for (qsizetype i = 0; i < texts.size(); ++i)
                core.db->exec(
                    QStringLiteral("INSERT INTO poll_options (id, poll_id, text, position) VALUES (?, ?, ?, ?)"),
                    {newId(), pollId, texts[i], i});
            // The frame shows an ordinary message with the placeholder text. The poll itself is
            // sent to the caller below, and others can fetch it through messages/<id>/poll.
            core.broadcastLater(communityId, messageFrame("new_message", message));
            return jsonResponse(201, Json{{"poll", pollJson(pollId, myId, nullptr)}, {"message", message}});
        }
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }

    if (seg.value(0) == QLatin1String("polls") && seg.size() >= 2) {
        // As with messages, the join to channels makes a poll of another community look like one
        // that doesn't exist.
        const auto poll = core.db->one(QStringLiteral("SELECT p.* FROM polls p JOIN channels c ON c.id = p.channel_id"
                                                      " WHERE p.id = ? AND c.community_id = ?"),
                                       {seg[1], communityId});
        if (!poll)
            refuse(404, "POLL_NOT_FOUND", QStringLiteral("Poll not found"));
        const QString pollId = seg[1];
        access.require(text(*poll, "channel_id"));
        // A null end means the poll stays open. The end itself is exclusive: at exactly ends_ms
        // the poll counts as ended.
        const bool ended = !poll->value("ends_ms").isNull() && poll->value("ends_ms").toLongLong() <= core.nowMs();
        // Used for ending a poll. Editing one is narrower and asks for the author alone.
        const bool mayManage =
            text(*poll, "author_id") == myId || access.can(text(*poll, "channel_id"), kManageMessages);
        if (seg.size() == 3 && seg[2] == QLatin1String("vote") && ctx.is("POST")) {
            const QString optionId = *ctx.text("option_id");
            core.refuseTimedOut(communityId, myId);
            if (ended)
                refuse(400, "POLL_ENDED", QStringLiteral("The poll has ended"));
            // The option must belong to this very poll; otherwise a vote could be stored that
            // pairs this poll with an option of another one.
            if (!core.db->one(QStringLiteral("SELECT 1 FROM poll_options WHERE id = ? AND poll_id = ?"),
                              {optionId, pollId}))
                refuse(400, "INVALID_FIELD", QStringLiteral("No such option"), QStringLiteral("option_id"));
            // Voting for an option again takes the vote back. This has to be read before the
            // DELETE below, which clears the member's votes on a single-choice poll. There, with a
            // vote on A, choosing B removes A and adds B, while choosing A again removes it and
            // adds nothing. With several choices allowed, just the named option changes.
            const bool had = core.db
                                 ->one(QStringLiteral("SELECT 1 FROM poll_votes WHERE option_id = ? AND user_id = ?"),
                                       {optionId, myId})
                                 .has_value();
            if (!poll->value("multiple").toBool())
                core.db->exec(QStringLiteral("DELETE FROM poll_votes WHERE poll_id = ? AND user_id = ?"),
                              {pollId, myId});
            if (had)
                core.db->exec(QStringLiteral("DELETE FROM poll_votes WHERE option_id = ? AND user_id = ?"),
                              {optionId, myId});
            else
                core.db->exec(QStringLiteral("INSERT INTO poll_votes (poll_id, option_id, user_id) VALUES (?, ?, ?)"),
                              {pollId, optionId, myId});
            pollBroadcast(pollId);
            return pollReply(pollId);
        }
        if (seg.size() == 3 && seg[2] == QLatin1String("end") && ctx.is("POST")) {
            if (!mayManage)
                refuse(403, "MISSING_PERMISSION", QStringLiteral("Only the poll's author can end it"));
            // A poll that has already ended keeps its earlier end time; the request still succeeds
            // and sends the poll again.
            if (!ended)
                core.db->exec(QStringLiteral("UPDATE polls SET ends_ms = ? WHERE id = ?"), {core.nowMs(), pollId});
            pollBroadcast(pollId);
            return pollReply(pollId);
        }
        // The options sent are the complete new list. An entry with an id changes that option and
        // keeps its votes, an entry without one adds an option, and an option left out is removed
        // with its votes.
        if (seg.size() == 2 && ctx.is("PATCH")) {
            if (text(*poll, "author_id") != myId)
                refuse(403, "MISSING_PERMISSION", QStringLiteral("Only the poll's author can edit it"));
            core.refuseTimedOut(communityId, myId);
            const QString question = ctx.text("question")->trimmed();
            if (question.isEmpty() || question.size() > kMaxPollText)
                refuse(400, "INVALID_FIELD", QStringLiteral("The question must be 1-300 characters"),
                       QStringLiteral("question"));
            const Json &body = ctx.body();
            const auto options = body.find("options");
            if (options == body.end() || !options->is_array() || options->size() < 2 ||
                options->size() > kMaxPollOptions)
                refuse(400, "INVALID_FIELD", QStringLiteral("A poll has 2-10 options"), QStringLiteral("options"));
            QStringList kept;
            qint64 position = 0;
            for (const Json &o : *options) {
                // value() throws on anything but an object, so the kind is tested first. A missing
                // text becomes null and is then refused like an empty one. Past this check the
                // entry is known to be an object, which the lookup of its id relies on.
                const auto t = o.is_object() ? stringTextOf(o.value("text", Json())) : std::nullopt;
                if (!t || t->trimmed().isEmpty() || t->size() > kMaxPollText)
                    refuse(400, "INVALID_FIELD", QStringLiteral("Each option is a text of 1-300 characters"),
                           QStringLiteral("options"));
                const auto id = stringTextOf(o.value("id", Json()));
                if (id && !id->isEmpty()) {
                    // Without this check an id from another poll would let the author rename that
                    // poll's option.
                    if (!core.db->one(QStringLiteral("SELECT 1 FROM poll_options WHERE id = ? AND poll_id = ?"),
                                      {*id, pollId}))
                        refuse(400, "INVALID_FIELD", QStringLiteral("No such option"), QStringLiteral("options"));
                    core.db->exec(QStringLiteral("UPDATE poll_options SET text = ?, position = ? WHERE id = ?"),
                                  {t->trimmed(), position, *id});
                    kept.append(*id);
                } else {
                    const QString fresh = newId();
                    core.db->exec(
                        QStringLiteral("INSERT INTO poll_options (id, poll_id, text, position) VALUES (?, ?, ?, ?)"),
                        {fresh, pollId, t->trimmed(), position});
                    kept.append(fresh);
                }
                ++position;
            }
            // Example: a poll has A, B and C, and the body lists C and a new D. C moves to
            // position 0 with its votes, D is added at 1, and A and B are deleted here. The votes
            // go before their option, so none is left pointing at an option that is gone.
            for (const QVariantMap &row :
                 core.db->all(QStringLiteral("SELECT id FROM poll_options WHERE poll_id = ?"), {pollId}))
                if (!kept.contains(text(row, "id"))) {
                    core.db->exec(QStringLiteral("DELETE FROM poll_votes WHERE option_id = ?"), {text(row, "id")});
                    core.db->exec(QStringLiteral("DELETE FROM poll_options WHERE id = ?"), {text(row, "id")});
                }
            // An edit leaves ends_ms and the multiple flag as they are.
            core.db->exec(QStringLiteral("UPDATE polls SET question = ?, edited_ms = ? WHERE id = ?"),
                          {question, core.nowMs(), pollId});
            pollBroadcast(pollId);
            return pollReply(pollId);
        }
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }

    if (seg.value(0) == QLatin1String("messages") && seg.size() >= 2) {
        const QString id = seg[1];
        const QString tail = seg.mid(2).join(QLatin1Char('/'));
        // A deleted message answers 404 to whatever is asked below, its edit history, reactions
        // and poll included.
        const QVariantMap row = liveMessage(id);
        const QString channelId = text(row, "channel_id");
        const bool author = text(row, "author_id") == myId;
        access.require(channelId);
        const bool moderator = access.can(channelId, kManageMessages);

        if (tail.isEmpty() && ctx.is("PATCH")) {
            const QString content = *ctx.text("content");
            // Moderators may delete a message but not change its words.
            if (!author)
                refuse(403, "MISSING_PERMISSION", QStringLiteral("Only the author can edit a message"));
            access.require(channelId, kViewChannel | kSendMessages); // an edit is a send
            core.refuseTimedOut(communityId, myId);
            if (content.trimmed().isEmpty())
                refuse(400, "EMPTY_MESSAGE", QStringLiteral("The message is empty"), QStringLiteral("content"));
            if (content.size() > kMaxContent)
                refuse(400, "CONTENT_TOO_LONG", QStringLiteral("The message is too long"), QStringLiteral("content"));
            // One time is used for both writes, so the newest history entry and the message's own
            // edited_ms agree.
            const qint64 now = core.nowMs();
            // Saves the text that is about to be overwritten, so the history holds past versions
            // with the moment each was replaced. A message changed from "a" to "b" at t1 and to
            // "c" at t2 has the entries "a" at t1 and "b" at t2, while "c" is in the message
            // itself.
            core.db->exec(
                QStringLiteral("INSERT INTO message_edits (message_id, old_content, edited_ms) VALUES (?, ?, ?)"),
                {id, text(row, "content"), now});
            core.db->exec(QStringLiteral("UPDATE messages SET content = ?, edited_ms = ? WHERE id = ?"),
                          {content, now, id});
            const Json message = core.community->messageJson(liveMessage(id));
            core.broadcastLater(communityId, messageFrame("message_updated", message));
            return jsonResponse(200, message);
        }
        if (tail.isEmpty() && ctx.is("DELETE")) {
            if (!author && !moderator)
                refuse(403, "MISSING_PERMISSION",
                       QStringLiteral("Only the author or a moderator can delete a message"));
            // The row stays, so replies can still look it up and the channel's pages still count
            // it. The pin is cleared here and the personal pins by the next statement; reactions,
            // tips and edit history are not touched.
            core.db->exec(QStringLiteral("UPDATE messages SET deleted_ms = ?, pinned = 0 WHERE id = ?"),
                          {core.nowMs(), id});
            core.db->exec(QStringLiteral("DELETE FROM message_pins_me WHERE message_id = ?"), {id});
            core.broadcastLater(communityId,
                                Json{{"type", "message_deleted"}, {"channel_id", s(channelId)}, {"message_id", s(id)}});
            return jsonResponse(200, Json{{"ok", true}});
        }
        if (tail == QLatin1String("edits") && ctx.is("GET")) {
            Json list = Json::array();
            // Two edits may fall in the same millisecond; rowid then keeps them in the order in
            // which they were stored.
            for (const QVariantMap &edit :
                 core.db->all(QStringLiteral("SELECT old_content, edited_ms FROM message_edits WHERE message_id = ?"
                                             " ORDER BY edited_ms, rowid"),
                              {id}))
                list.push_back(Json{{"old_content", s(text(edit, "old_content"))},
                                    {"edited_at", s(iso(edit.value("edited_ms").toLongLong()))}});
            return jsonResponse(200, Json{{"edits", list}});
        }
        if (tail == QLatin1String("pin") && (ctx.is("PUT") || ctx.is("DELETE"))) {
            // A pin shows for everyone: a moderator's act, the author's own message included.
            if (!moderator)
                refuse(403, "MISSING_PERMISSION", QStringLiteral("Only a moderator can pin a message"));
            const bool pin = ctx.is("PUT");
            core.db->exec(QStringLiteral("UPDATE messages SET pinned = ? WHERE id = ?"), {pin, id});
            // Read again so that both frames show the new pin state. message_updated carries the
            // changed message, as after an edit, and the second frame tells what happened to it.
            const Json message = core.community->messageJson(liveMessage(id));
            core.broadcastLater(communityId, messageFrame("message_updated", message));
            core.broadcastLater(communityId, messageFrame(pin ? "message_pinned" : "message_unpinned", message));
            return jsonResponse(200, Json{{"ok", true}, {"pinned", pin}});
        }
        if (tail == QLatin1String("pin/me") && ctx.is("PUT")) {
            // OR IGNORE makes a repeated PUT succeed without an error when the pin is already
            // there. Nothing is broadcast, as a personal pin concerns nobody else.
            core.db->exec(QStringLiteral("INSERT OR IGNORE INTO message_pins_me (user_id, message_id) VALUES (?, ?)"),
                          {myId, id});
            return jsonResponse(200, Json{{"ok", true}, {"pinned", true}});
        }
        if (tail == QLatin1String("pin/me") && ctx.is("DELETE")) {
            core.db->exec(QStringLiteral("DELETE FROM message_pins_me WHERE user_id = ? AND message_id = ?"),
                          {myId, id});
            return jsonResponse(200, Json{{"ok", true}, {"pinned", false}});
        }
        if (tail == QLatin1String("reactions") && ctx.is("PUT")) {
            const QString emoji = ctx.text("emoji")->trimmed();
            core.refuseTimedOut(communityId, myId);
            if (emoji.isEmpty() || emoji.size() > kMaxEmoji)
                refuse(400, "INVALID_FIELD", QStringLiteral("emoji must be 1-100 characters"), QStringLiteral("emoji"));
            // A PUT switches the reaction: sent a second time with the same emoji it removes it.
            // Removing skips the limits below.
            const bool had =
                core.db
                    ->one(QStringLiteral("SELECT 1 FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"),
                          {id, myId, emoji})
                    .has_value();
            if (had) {
                core.db->exec(
                    QStringLiteral("DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"),
                    {id, myId, emoji});
            } else {
                // A message holds a bounded set of emoji, and one member a few of them.
                const auto counts = core.db->one(
                    QStringLiteral("SELECT COUNT(DISTINCT emoji) AS emojis, SUM(user_id = ?) AS mine,"
                                   " SUM(emoji = ?) AS same FROM reactions WHERE message_id = ?"),
                    {myId, emoji, id});
                // The comparisons in the query yield 1 or 0, so the sums count matching rows. On a
                // message without reactions SUM gives NULL, which toInt() reads as 0, so the first
                // reaction passes both limits.
                const auto number = [&](const char *key) { return counts->value(QLatin1String(key)).toInt(); };
                if (number("mine") >= kReactionsPerMember)
                    refuse(400, "TOO_MANY_REACTIONS",
                           QStringLiteral("At most %1 reactions of yours on a message").arg(kReactionsPerMember));
                // The limit holds for new emojis alone. On a message with 20 different ones, a
                // member may still join any of them but cannot add a 21st.
                if (number("same") == 0 && number("emojis") >= kEmojisPerMessage)
                    refuse(400, "TOO_MANY_REACTIONS",
                           QStringLiteral("At most %1 different reactions on a message").arg(kEmojisPerMessage));
                core.db->exec(QStringLiteral("INSERT INTO reactions (message_id, user_id, emoji, created_ms)"
                                             " VALUES (?, ?, ?, ?)"),
                              {id, myId, emoji, core.nowMs()});
            }
            // Every member hears the change with the counts, and only the first few of each
            // reaction's people; the one who reacted gets the whole list.
            core.broadcastLater(communityId, Json{{"type", had ? "reaction_removed" : "reaction_added"},
                                                  {"channel_id", s(channelId)},
                                                  {"message_id", s(id)},
                                                  {"user_id", s(myId)},
                                                  {"emoji", s(emoji)},
                                                  {"reactions", reactionsJson(id, kFrameUsersEach)}});
            return jsonResponse(200, Json{{"reactions", reactionsJson(id)}});
        }
        if (tail == QLatin1String("tips") && ctx.is("PUT")) {
            const auto hat = ctx.text("hat_id", false);
            if (hat && hat->size() > kMaxEmoji)
                refuse(400, "INVALID_FIELD", QStringLiteral("hat_id is too long"), QStringLiteral("hat_id"));
            if (author)
                refuse(400, "CANNOT_TIP_SELF", QStringLiteral("You cannot tip your own message"));
            core.refuseTimedOut(communityId, myId);
            const bool had =
                core.db->one(QStringLiteral("SELECT 1 FROM tips WHERE message_id = ? AND user_id = ?"), {id, myId})
                    .has_value();
            // A member has one tip on a message, and a second PUT takes it back. That happens even
            // when it names another hat, so changing the hat takes two requests.
            if (had)
                core.db->exec(QStringLiteral("DELETE FROM tips WHERE message_id = ? AND user_id = ?"), {id, myId});
            else
                core.db->exec(
                    QStringLiteral("INSERT INTO tips (message_id, user_id, hat_id, created_ms) VALUES (?, ?, ?, ?)"),
                    {id, myId, hat && !hat->isEmpty() ? QVariant(*hat) : QVariant(), core.nowMs()});
            // Unlike the reaction frame, the tip frame carries the full list, the same one the
            // caller gets.
            const Json list = tippersJson(id);
            core.broadcastLater(communityId, Json{{"type", had ? "tip_removed" : "tip_added"},
                                                  {"channel_id", s(channelId)},
                                                  {"message_id", s(id)},
                                                  {"tippers", list}});
            return jsonResponse(200, Json{{"tippers", list}});
        }
        // Lets a client go from a message with the poll placeholder to the poll itself.
        if (tail == QLatin1String("poll") && ctx.is("GET")) {
            const auto poll = core.db->one(QStringLiteral("SELECT id FROM polls WHERE message_id = ?"), {id});
            if (!poll)
                refuse(404, "POLL_NOT_FOUND", QStringLiteral("This message has no poll"));
            return pollReply(text(*poll, "id"));
        }
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Returns true when the frame was dealt with here and false when it is not a typing frame of a
// community socket. A typing frame that fails the checks also returns true: it is dropped without
// an answer to the sender.
bool MessagesArea::onMessagingFrame(Peer *peer, const Json &frame)
{
    if (frame.value("type", std::string()) != "typing" || peer->scope == QLatin1String("core"))
        return false;
    const auto channel = stringTextOf(frame.value("channel_id", Json()));
    // Typing is relayed only from one who may write in the channel now.
    if (!channel || channel->isEmpty() ||
        !core.accessOf(peer->scope, peer->userId).can(*channel, kViewChannel | kSendMessages) ||
        core.isTimedOut(peer->scope, peer->userId))
        return true;
    // The user id is the connection's own, not one from the frame, so a client can't show somebody
    // else as typing.
    core.relay(peer->scope, Json{{"type", "typing"}, {"channel_id", s(*channel)}, {"user_id", s(peer->userId)}},
               peer->userId);
    return true;
}

// Stores a report by the signed-in user. The target's type and id are kept as sent, limited in
// length but not looked up, so a report may name something this service doesn't hold.
HttpResponse MessagesArea::reports(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    const QString myId = me.value(QStringLiteral("id")).toString();
    const QString type = ctx.text("target_type")->trimmed();
    const QString target = ctx.text("target_id")->trimmed();
    const QString reason = ctx.text("reason")->trimmed();
    const QString details = ctx.text("details", false).value_or(QString()).trimmed();
    const auto context = nestedObject(ctx.body(), "context");
    if (type.isEmpty() || type.size() > 40)
        refuse(400, "INVALID_FIELD", QStringLiteral("target_type must be 1-40 characters"),
               QStringLiteral("target_type"));
    if (target.isEmpty() || target.size() > 200)
        refuse(400, "INVALID_FIELD", QStringLiteral("target_id must be 1-200 characters"), QStringLiteral("target_id"));
    if (reason.isEmpty() || reason.size() > 100)
        refuse(400, "INVALID_FIELD", QStringLiteral("reason must be 1-100 characters"), QStringLiteral("reason"));
    if (details.size() > kMaxReportText)
        refuse(400, "INVALID_FIELD", QStringLiteral("details are too long"), QStringLiteral("details"));
    // One report per person and target. The reason is not part of the match, so reporting the same
    // thing again for another reason is refused too.
    if (core.db->one(
            QStringLiteral("SELECT 1 FROM reports WHERE reporter_id = ? AND target_type = ? AND target_id = ?"),
            {myId, type, target}))
        refuse(409, "ALREADY_REPORTED", QStringLiteral("You already reported this"));
    const QString id = newId();
    // Empty details and a missing context are stored as NULL. Here created_at holds ISO text,
    // whereas the message and poll tables above keep milliseconds.
    core.db->exec(
        QStringLiteral("INSERT INTO reports (id, reporter_id, target_type, target_id, reason, details, context,"
                       " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, myId, type, target, reason, details.isEmpty() ? QVariant() : QVariant(details),
         context ? QVariant(QString::fromStdString(context->dump())) : QVariant(), iso(core.nowMs())});
    // The reference is a short form for people to quote: an id starting with ab12cd34 gives
    // R-AB12CD34. The full id is not part of the answer.
    return jsonResponse(201, Json{{"reference", s(QStringLiteral("R-") + id.left(8).toUpper())}, {"hosted", true}});
}

} // namespace localsvc
