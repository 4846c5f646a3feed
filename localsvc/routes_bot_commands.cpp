// Bot slash commands of a community: an installed bot (or a member who may manage the server)
// replaces a bot's command list, optionally per channel; members read the commands that apply to a
// channel. Every change is announced as "bot_commands_updated", so open chats reload their lists.
// Commands of a bot that is uninstalled are no longer listed.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "json_reader.h"
#include "permissions.h"

namespace localsvc {

namespace {
// The two text limits count QString units and are applied differently in the PUT route: a name
// over 32 is refused, while a description over 100 is cut to fit.
constexpr int kMaxCommandsPerBot = 100;
constexpr int kMaxCommandName = 32;
constexpr int kMaxCommandDescription = 100;
} // namespace

// Runs at the start of botCommandRoutes and does nothing once the table exists. The empty text in
// channel_id stands for "the whole server" and is part of the primary key, so a bot may hold
// "play" once for the server and once more per channel.
void CommunityArea::ensureBotCommandTable()
{
    // Kept apart from the numbered migrations: the table belongs to these routes alone.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bot_commands (community_id TEXT NOT NULL,"
                                 " bot_id TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,"
                                 " options TEXT NOT NULL, channel_id TEXT NOT NULL,"
                                 " PRIMARY KEY (community_id, bot_id, channel_id, name))"),
                  {});
}

// Answers GET "commands" and PUT "bots/{id}/commands". For any other path or method it returns
// nullopt instead of refusing, so the caller can tell "not mine" from an answer.
std::optional<HttpResponse> CommunityArea::botCommandRoutes(Ctx &ctx, const QString &communityId,
                                                            const QStringList &seg, const QString &myId)
{
    ensureBotCommandTable();
    if (seg.size() == 1 && seg[0] == QLatin1String("commands") && ctx.is("GET")) {
        QString channelId = ctx.query.queryItemValue(QStringLiteral("channel_id"), QUrl::FullyDecoded);
        if (channelId.isNull())
            channelId = QStringLiteral(""); // compared as text in the query below, never as NULL
        if (!channelId.isEmpty()) {
            MemberAccess access = core.accessOf(communityId, myId);
            access.require(channelId);
        }
        Json list = Json::array();
        // With channel_id "c1" the filter lets through the server-wide rows ('') and those of
        // "c1"; with an empty channel_id the middle test is true and the rows of all channels
        // pass. The join on members hides the rows of a bot that has left but deletes nothing.
        for (const QVariantMap &c : core.db->all(
                 QStringLiteral("SELECT c.bot_id, c.name, c.description, c.options, c.channel_id, u.username"
                                " FROM bot_commands c JOIN members m ON m.community_id = c.community_id"
                                " AND m.user_id = c.bot_id AND m.is_bot = 1 JOIN users u ON u.id = c.bot_id"
                                " WHERE c.community_id = ? AND (c.channel_id = '' OR ? = '' OR c.channel_id = ?)"
                                " ORDER BY u.username, c.name, c.channel_id"),
                 {communityId, channelId, channelId})) {
            const QString botId = c.value(QStringLiteral("bot_id")).toString();
            const QString name = c.value(QStringLiteral("name")).toString();
            const QString channel = c.value(QStringLiteral("channel_id")).toString();
            // The id is built from bot and name alone, so a server-wide "play" and a channel's
            // "play" of one bot share it; channel_id tells them apart, null meaning the whole
            // server. Options that can't be parsed are shown as an empty list.
            list.push_back(
                Json{{"id", s(botId + QLatin1Char(':') + name)},
                     {"bot_id", s(botId)},
                     {"bot_name", s(c.value(QStringLiteral("username")).toString())},
                     {"name", s(name)},
                     {"description", s(c.value(QStringLiteral("description")).toString())},
                     {"options", readJson(c.value(QStringLiteral("options")).toByteArray()).value_or(Json::array())},
                     {"channel_id", channel.isEmpty() ? Json() : Json(s(channel))}});
        }
        return jsonResponse(200, Json{{"commands", list}});
    }
    if (seg.size() == 3 && seg[0] == QLatin1String("bots") && seg[2] == QLatin1String("commands") && ctx.is("PUT")) {
        const QString botId = seg[1];
        const auto bot = core.db->one(
            QStringLiteral("SELECT is_bot FROM members WHERE community_id = ? AND user_id = ?"), {communityId, botId});
        // A member who is not a bot gets the same answer as an unknown id, so commands can't be
        // attached to a person's account.
        if (!bot || !bot->value(QStringLiteral("is_bot")).toBool())
            refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
        const qint64 mine = core.memberPermissions(communityId, myId);
        // A bot needs no permission bit for its own list; for anyone else one of the two bits is
        // enough.
        if (myId != botId && !(mine & (kAdministrator | kManageServer)))
            refuse(403, "MISSING_PERMISSIONS", QStringLiteral("Only the bot or a server manager may set its commands"));
        const Json *commands = memberOf(ctx.body(), "commands");
        if (!commands || !commands->is_array())
            refuse(400, "INVALID_FIELD", QStringLiteral("commands must be a list"));
        if (commands->size() > std::size_t(kMaxCommandsPerBot))
            refuse(400, "TOO_MANY_COMMANDS", QStringLiteral("At most %1 commands per bot").arg(kMaxCommandsPerBot));
        // One checked command, held in memory until the whole list has passed. An empty channelId
        // means the whole server.
        struct Row
        {
            QString name, description, channelId;
            QByteArray options;
        };
        // All entries are checked before the first write: a refusal at the last command leaves the
        // bot's stored list as it was.
        QList<Row> rows;
        for (const Json &command : *commands) {
            if (!command.is_object())
                refuse(400, "INVALID_FIELD", QStringLiteral("Every command must be an object"));
            const Json *name = memberOf(command, "name");
            const Json *description = memberOf(command, "description");
            const Json *options = memberOf(command, "options");
            const Json *channel = memberOf(command, "channel_id");
            Row row;
            row.name = textOf(name);
            if (row.name.isEmpty() || row.name.size() > kMaxCommandName || row.name.contains(QLatin1Char(' ')))
                refuse(400, "INVALID_FIELD",
                       QStringLiteral("A command name is 1 to %1 characters without blanks").arg(kMaxCommandName));
            row.description = textOf(description).left(kMaxCommandDescription);
            if (options && !options->is_null() && !options->is_array())
                refuse(400, "INVALID_FIELD", QStringLiteral("options must be a list"));
            // The && binds tighter than the ?:, so options that are absent or null are stored as
            // "[]". The elements of the list are stored without being looked at.
            row.options = QByteArray::fromStdString((options && options->is_array() ? *options : Json::array()).dump());
            // The look-up includes the community, so a channel of another server is refused like
            // an unknown one.
            if (channel && !channel->is_null()) {
                row.channelId = textOf(channel);
                if (!core.db->one(QStringLiteral("SELECT 1 FROM channels WHERE id = ? AND community_id = ?"),
                                  {row.channelId, communityId}))
                    refuse(404, "CHANNEL_NOT_FOUND", QStringLiteral("No such channel"));
            }
            rows.append(row);
        }
        // Deletes the server-wide and the per-channel rows alike, as the request holds the
        // complete new list; an empty list therefore clears the bot's commands.
        core.db->exec(QStringLiteral("DELETE FROM bot_commands WHERE community_id = ? AND bot_id = ?"),
                      {communityId, botId});
        // Empty texts, never NULL: the columns are NOT NULL.
        const auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
        // Two entries with the same name and channel share a primary key. REPLACE lets the later
        // one win where a plain INSERT would fail.
        for (const Row &row : rows)
            core.db->exec(QStringLiteral("INSERT OR REPLACE INTO bot_commands (community_id, bot_id, name, description,"
                                         " options, channel_id) VALUES (?, ?, ?, ?, ?, ?)"),
                          {communityId, botId, row.name, text(row.description), QString::fromUtf8(row.options),
                           text(row.channelId)});
        // Comes after the writes, so a chat that reloads on this event reads the new rows.
        core.broadcastLater(
            communityId, Json{{"type", "bot_commands_updated"}, {"server_id", s(communityId)}, {"bot_id", s(botId)}});
        return jsonResponse(200, Json{{"ok", true}, {"count", qint64(rows.size())}});
    }
    return std::nullopt;
}

} // namespace localsvc
