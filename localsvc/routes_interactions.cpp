// Bot interactions of a community: a member runs a bot's slash command, presses a button, picks
// from a menu or submits a bot's form; the interaction is kept with its state and the private
// answer only that member may read. Bots of this service do not run code of their own: a scripted
// bot (addScriptedBot) answers by the action word it is given (the command's "mode" option, or the
// custom id of a button or form), and every other bot leaves its interactions pending.
//
//   public     a message in the channel from the bot; no private answer
//   ephemeral  a private answer with two buttons ("ephemeral" again, "public")
//   defer      deferred; answered privately 5 s later on the service's clock
//   modal      a form to fill ("form"); submitting it answers privately with what was typed
//   feedback   a private answer of type "feedback" (the program opens its feedback dialog)
//   silent     never answered: the interaction stays pending
#include <QSet>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "json_reader.h"
#include "permissions.h"

namespace localsvc {

namespace {
constexpr qint64 kDeferredAnswerMs = 5000; // a deferred interaction is answered this long after it began
constexpr int kMaxCustomId = 100;
constexpr int kMaxValues = 25;
constexpr int kMaxFieldText = 4000;

// The custom ids a bot's answer offers: its buttons' and menus', and its form's.
void offeredIds(const Json &value, QSet<QString> &out)
{
    if (value.is_array()) {
        for (const Json &item : value)
            offeredIds(item, out);
        return;
    }
    if (!value.is_object())
        return;
    const std::string type = value.value("type", std::string());
    if (type == "button" || type == "select")
        out.insert(textOf(memberOf(value, "custom_id")));
    if (const Json *modal = memberOf(value, "modal"))
        out.insert(textOf(memberOf(*modal, "custom_id")));
    if (const Json *components = memberOf(value, "components"))
        offeredIds(*components, out);
}

Json button(const char *label, const char *customId, const char *style)
{
    return Json{{"type", "button"}, {"label", label}, {"custom_id", customId}, {"style", style}};
}

// The private answer of a scripted action, or null for none.
Json scriptedAnswer(const QString &action, const Json &fields)
{
    if (action == QLatin1String("ephemeral"))
        return Json{
            {"type", "message"},
            {"content", "Only you can see this answer."},
            {"components",
             Json::array({Json{{"type", "row"},
                               {"components", Json::array({button("Again", "ephemeral", "primary"),
                                                           button("Tell everyone", "public", "secondary")})}}})}};
    if (action == QLatin1String("defer"))
        return Json{{"type", "message"}, {"content", "Sorry for the wait: here it is."}};
    if (action == QLatin1String("modal"))
        return Json{
            {"type", "modal"},
            {"modal",
             Json{{"custom_id", "form"},
                  {"title", "Tell the bot"},
                  {"fields",
                   Json::array({Json{{"custom_id", "name"}, {"label", "Your name"}, {"required", true}},
                                Json{{"custom_id", "note"}, {"label", "Anything else"}, {"style", "paragraph"}}})}}}};
    if (action == QLatin1String("form")) {
        const Json *name = memberOf(fields, "name");
        return Json{{"type", "message"}, {"content", s(QStringLiteral("Thanks, %1.").arg(textOf(name).trimmed()))}};
    }
    if (action == QLatin1String("feedback"))
        return Json{{"type", "feedback"}, {"content", "How did the bot do?"}};
    return Json();
}
} // namespace

void CommunityArea::ensureInteractionTables()
{
    // Kept apart from the numbered migrations: the tables belong to these routes alone.
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS interactions (id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
                       " channel_id TEXT NOT NULL, bot_id TEXT NOT NULL, user_id TEXT NOT NULL,"
                       " type TEXT NOT NULL, command TEXT NOT NULL, custom_id TEXT NOT NULL,"
                       " state TEXT NOT NULL, answer TEXT, answer_at_ms INTEGER, created_ms INTEGER NOT NULL)"),
        {});
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS scripted_bots (community_id TEXT NOT NULL,"
                                 " bot_id TEXT NOT NULL, PRIMARY KEY (community_id, bot_id))"),
                  {});
}

QString CommunityArea::addScriptedBot(const QString &communityId, const QString &username)
{
    ensureInteractionTables();
    ensureBotCommandTable();
    const QString id = newId();
    QString name = username;
    for (int n = 2; core.db->one(QStringLiteral("SELECT 1 FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                                 {kCentral, name});
         ++n)
        name = username + QString::number(n);
    core.db->exec(QStringLiteral("INSERT INTO users (id, realm, username, created_at) VALUES (?, ?, ?, ?)"),
                  {id, kCentral, name, iso(core.nowMs())});
    addMember(communityId, id);
    core.db->exec(
        QStringLiteral("UPDATE members SET is_bot = 1, bot_permissions = ? WHERE community_id = ? AND user_id = ?"),
        {kViewChannel | kSendMessages, communityId, id});
    core.db->exec(QStringLiteral("INSERT INTO scripted_bots (community_id, bot_id) VALUES (?, ?)"), {communityId, id});
    Json choices = Json::array();
    for (const char *mode : {"ephemeral", "public", "defer", "modal", "feedback", "silent"})
        choices.push_back(Json{{"name", mode}, {"value", mode}});
    const Json options = Json::array(
        {Json{{"name", "mode"}, {"description", "How the bot answers"}, {"type", "string"}, {"choices", choices}}});
    core.db->exec(
        QStringLiteral("INSERT OR REPLACE INTO bot_commands (community_id, bot_id, name, description, options,"
                       " channel_id) VALUES (?, ?, ?, ?, ?, '')"),
        {communityId, id, QStringLiteral("demo"), QStringLiteral("Try the scripted bot"),
         QString::fromStdString(options.dump())});
    core.broadcastLater(communityId,
                        Json{{"type", "bot_commands_updated"}, {"server_id", s(communityId)}, {"bot_id", s(id)}});
    return id;
}

Json CommunityArea::interactionJson(const QVariantMap &row)
{
    const QString state = row.value(QStringLiteral("state")).toString();
    return Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                {"bot_id", s(row.value(QStringLiteral("bot_id")).toString())},
                {"channel_id", s(row.value(QStringLiteral("channel_id")).toString())},
                {"user_id", s(row.value(QStringLiteral("user_id")).toString())},
                {"type", s(row.value(QStringLiteral("type")).toString())},
                {"command", row.value(QStringLiteral("command")).toString().isEmpty()
                                ? Json()
                                : Json(s(row.value(QStringLiteral("command")).toString()))},
                {"state", s(state)}};
}

std::optional<HttpResponse> CommunityArea::interactionRoutes(Ctx &ctx, const QString &communityId,
                                                             const QStringList &seg, const QString &myId)
{
    ensureInteractionTables();
    if (seg.isEmpty() || seg[0] != QLatin1String("interactions"))
        return std::nullopt;

    if (seg.size() == 1 && ctx.is("POST")) {
        const QString botId = *ctx.text("bot_id");
        const QString channelId = *ctx.text("channel_id");
        const QString type = *ctx.text("type");
        if (type != QLatin1String("command") && type != QLatin1String("component") &&
            type != QLatin1String("modal_submit"))
            refuse(400, "INVALID_FIELD", QStringLiteral("type must be command, component or modal_submit"),
                   QStringLiteral("type"));
        MemberAccess access = core.accessOf(communityId, myId);
        access.require(channelId);
        const auto bot = core.db->one(
            QStringLiteral("SELECT is_bot FROM members WHERE community_id = ? AND user_id = ?"), {communityId, botId});
        if (!bot || !bot->value(QStringLiteral("is_bot")).toBool())
            refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
        // The invoker writes through the bot: both need the channel and the right to send there.
        access.require(channelId, kViewChannel | kSendMessages);
        if (!core.accessOf(communityId, botId).can(channelId, kViewChannel | kSendMessages))
            refuse(403, "BOT_MISSING_ACCESS", QStringLiteral("The bot may not write in this channel"));
        const QString command = ctx.text("command", false).value_or(QString());
        const QString customId = ctx.text("custom_id", false).value_or(QString());
        if (customId.size() > kMaxCustomId)
            refuse(400, "INVALID_FIELD", QStringLiteral("custom_id is too long"), QStringLiteral("custom_id"));
        if (type == QLatin1String("command")) {
            if (command.isEmpty())
                refuse(400, "FIELD_REQUIRED", QStringLiteral("command is required"), QStringLiteral("command"));
            if (!core.db->one(
                    QStringLiteral("SELECT 1 FROM bot_commands WHERE community_id = ? AND bot_id = ? AND name = ?"
                                   " AND (channel_id = '' OR channel_id = ?)"),
                    {communityId, botId, command, channelId}))
                refuse(404, "COMMAND_NOT_FOUND", QStringLiteral("Unknown command"));
        } else if (customId.isEmpty()) {
            refuse(400, "FIELD_REQUIRED", QStringLiteral("custom_id is required"), QStringLiteral("custom_id"));
        }
        const Json *values = memberOf(ctx.body(), "values");
        if (values && (!values->is_array() || values->size() > std::size_t(kMaxValues)))
            refuse(400, "INVALID_FIELD", QStringLiteral("values must be a short list"), QStringLiteral("values"));
        const Json *fields = memberOf(ctx.body(), "fields");
        if (fields && !fields->is_object())
            refuse(400, "INVALID_FIELD", QStringLiteral("fields must be an object"), QStringLiteral("fields"));
        if (fields)
            for (const auto &[key, value] : fields->items())
                if (!value.is_string() || value.get_ref<const std::string &>().size() > std::size_t(kMaxFieldText))
                    refuse(400, "INVALID_FIELD", QStringLiteral("every field must be a short text"),
                           QStringLiteral("fields"));
        const std::optional<QString> follows = ctx.text("interaction_id", false);
        const auto earlier =
            follows ? core.db->one(QStringLiteral("SELECT answer FROM interactions WHERE id = ? AND user_id = ?"
                                                  " AND community_id = ? AND bot_id = ?"),
                                   {*follows, myId, communityId, botId})
                    : std::nullopt;
        if (follows && !earlier)
            refuse(404, "INTERACTION_NOT_FOUND", QStringLiteral("No such interaction"));
        if (type != QLatin1String("command")) {
            // A button, menu or form belongs to something the bot showed: one of its messages in
            // this channel, or its private answer to the caller's earlier interaction.
            bool offered = false;
            if (earlier) {
                QSet<QString> ids;
                offeredIds(readJson(earlier->value(QStringLiteral("answer")).toByteArray()).value_or(Json()), ids);
                offered = ids.contains(customId);
            } else if (const std::optional<QString> message = ctx.text("message_id", false)) {
                offered = core.db
                              ->one(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND channel_id = ? AND"
                                                   " author_id = ? AND deleted_ms IS NULL"),
                                    {*message, channelId, botId})
                              .has_value();
            }
            if (!offered)
                refuse(404, "COMPONENT_NOT_FOUND", QStringLiteral("The bot showed no such control"),
                       QStringLiteral("custom_id"));
        }

        // What the scripted bot is asked to do.
        QString action;
        if (type == QLatin1String("command")) {
            const Json *options = memberOf(ctx.body(), "options");
            action = textOf(memberOf(options ? *options : Json(), "mode"));
            if (action.isEmpty())
                action = QStringLiteral("ephemeral");
        } else {
            action = customId;
        }
        const bool scripted =
            core.db
                ->one(QStringLiteral("SELECT 1 FROM scripted_bots WHERE community_id = ? AND bot_id = ?"),
                      {communityId, botId})
                .has_value();
        const qint64 now = core.nowMs();
        QString state = QStringLiteral("pending");
        Json answer;
        std::optional<qint64> answerAt;
        if (scripted && action != QLatin1String("silent")) {
            if (action == QLatin1String("public")) {
                state = QStringLiteral("responded");
                const Json message = postMessage(channelId, botId, QStringLiteral("Everyone can see this answer."));
                core.broadcastLater(communityId, core.messages->messageFrame("new_message", message));
            } else if (action == QLatin1String("defer")) {
                state = QStringLiteral("deferred");
                answer = scriptedAnswer(action, Json());
                answerAt = now + kDeferredAnswerMs;
            } else {
                state = QStringLiteral("responded");
                answer = scriptedAnswer(action, fields ? *fields : Json());
                if (answer.is_null())
                    answer = Json{{"type", "message"}, {"content", "The bot does not know that one."}};
            }
        }
        const QString id = newId();
        // Empty texts, never NULL: the columns are NOT NULL.
        const auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
        core.db->exec(QStringLiteral("INSERT INTO interactions (id, community_id, channel_id, bot_id, user_id, type,"
                                     " command, custom_id, state, answer, answer_at_ms, created_ms)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, communityId, channelId, botId, myId, type, text(command), text(customId), state,
                       answer.is_null() ? QVariant() : QVariant(QString::fromStdString(answer.dump())),
                       answerAt ? QVariant(*answerAt) : QVariant(), now});
        return jsonResponse(
            200, interactionJson(*core.db->one(QStringLiteral("SELECT * FROM interactions WHERE id = ?"), {id})));
    }

    if ((seg.size() == 2 || (seg.size() == 3 && seg[2] == QLatin1String("ephemeral"))) && ctx.is("GET")) {
        // Someone else's interaction is as unknown as one that never was.
        auto row =
            core.db->one(QStringLiteral("SELECT * FROM interactions WHERE id = ? AND community_id = ? AND user_id = ?"),
                         {seg[1], communityId, myId});
        if (!row)
            refuse(404, "INTERACTION_NOT_FOUND", QStringLiteral("No such interaction"));
        const QVariant answerAt = row->value(QStringLiteral("answer_at_ms"));
        if (row->value(QStringLiteral("state")).toString() == QLatin1String("deferred") && !answerAt.isNull() &&
            core.nowMs() >= answerAt.toLongLong()) {
            core.db->exec(QStringLiteral("UPDATE interactions SET state = 'responded' WHERE id = ?"), {seg[1]});
            row = core.db->one(QStringLiteral("SELECT * FROM interactions WHERE id = ?"), {seg[1]});
        }
        if (seg.size() == 2)
            return jsonResponse(200, interactionJson(*row));
        const QString answer = row->value(QStringLiteral("answer")).toString();
        if (answer.isEmpty() || row->value(QStringLiteral("state")).toString() != QLatin1String("responded"))
            refuse(404, "NO_EPHEMERAL", QStringLiteral("No private answer"));
        return jsonResponse(200, readJson(answer.toUtf8()).value_or(Json::object()));
    }
    return std::nullopt;
}

} // namespace localsvc
