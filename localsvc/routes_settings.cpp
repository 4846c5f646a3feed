// Per-user voice volumes (/settings/voice/volumes), joining a friend's game (/activities/join)
// and feedback (/feedback).
#include <cmath>

#include <QUrl>

#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
// The bound is inclusive: 2.0 is accepted and 2.01 is refused. The refusal text in voiceVolumes
// spells out the same range, so the two have to change together.
constexpr double kMaxVolume = 2.0;
// Compared with QString::size() of the trimmed message, which counts UTF-16 units, so a symbol
// outside the basic plane counts as two. The refusal text in feedback repeats the number 40.
constexpr int kMinFeedbackLength = 40; // characters of a feedback message without a rating
constexpr int kMaxFeedbackLength = 4000;
// Measured on the compact JSON text that gets stored, in UTF-8 bytes: 16384 bytes pass and 16385
// are refused.
constexpr qint64 kMaxMetricsBytes = 16 * 1024;
} // namespace

// Lists or sets the volumes the caller has stored for other accounts. Both the query and the write
// are bound to myId, so one account neither reads nor changes another's rows.
HttpResponse CentralArea::voiceVolumes(Ctx &ctx, const QString &myId)
{
    if (ctx.is("GET")) {
        // Made an array up front, so that an account without stored volumes gets an empty list and
        // not null.
        Json data = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT target_user_id, volume FROM voice_volumes WHERE user_id = ? ORDER BY 1"),
                 {myId}))
            data.push_back(Json{{"target_user_id", s(row.value(QStringLiteral("target_user_id")).toString())},
                                {"volume", row.value(QStringLiteral("volume")).toDouble()}});
        return jsonResponse(200, Json{{"data", data}});
    }
    if (ctx.is("PUT")) {
        const QString target = *ctx.text("target_user_id");
        const Json &body = ctx.body();
        const auto it = body.find("volume");
        // The order matters: the iterator is read only after the end check, and get<double>() only
        // after is_number(). The isfinite test is needed because NaN compares false with both
        // bounds and would pass them. So 0 and 2 are accepted, while -0.1 and the text "1" are
        // refused.
        if (it == body.end() || !it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 ||
            it->get<double>() > kMaxVolume)
            refuse(400, "INVALID_FIELD", QStringLiteral("volume must be a number from 0 to 2"),
                   QStringLiteral("volume"));
        // The target has to be an account of the central realm; the same id under another realm
        // counts as unknown.
        if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND realm = ?"), {target, kCentral}))
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"), QStringLiteral("target_user_id"));
        const double volume = it->get<double>();
        // The conflict clause needs a unique key over (user_id, target_user_id). Setting 0.5 and
        // later 1.5 for the same target leaves one row holding 1.5.
        core.db->exec(QStringLiteral("INSERT INTO voice_volumes (user_id, target_user_id, volume) VALUES (?, ?, ?)"
                                     " ON CONFLICT (user_id, target_user_id) DO UPDATE SET volume = excluded.volume"),
                      {myId, target, volume});
        return jsonResponse(200, Json{{"target_user_id", s(target)}, {"volume", volume}});
    }
    // refuse does not come back to its caller, which is why a function that returns a response can
    // end here without one.
    refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
}

// Stores what a friend needs to join and makes it the user's current session. activities() accepts
// an id only while users.activity_join_id still holds it, so starting another activity ends the
// earlier session although its row stays in activity_joins.
QString CentralArea::startJoinableActivity(const QString &userId, const QString &activityName, const QString &platform,
                                           const Json &params)
{
    const QString id = newId();
    // Taken once, so the join row's creation time and the user's start and update times are
    // identical.
    const QString now = iso(core.nowMs());
    core.db->exec(
        QStringLiteral("INSERT INTO activity_joins (id, user_id, platform, params, created_at) VALUES (?, ?, ?, ?, ?)"),
        {id, userId, platform, QString::fromStdString(params.dump()), now});
    // game_key is the platform, a colon and the lowercased name, while activity_name keeps its
    // case: platform "pc" with "Chess Club" gives the key "pc:chess club".
    core.db->exec(
        QStringLiteral("UPDATE users SET game_key = ?, activity_name = ?, activity_kind = 'game',"
                       " activity_started_at = ?, activity_updated_at = ?, activity_join_id = ? WHERE id = ?"),
        {platform + QLatin1Char(':') + activityName.toLower(), activityName, now, now, id, userId});
    return id;
}

// Hands out the platform and join parameters of a running session. The player may read their own;
// anyone else must pass the block and visibility checks first.
HttpResponse CentralArea::activities(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // The size is tested first, so seg[0] and seg[1] exist whenever they are read, here and in the
    // query below. A wrong method on the right path is answered with 404 as well, not 405.
    if (!(seg.size() == 2 && seg[0] == QLatin1String("join") && ctx.is("POST")))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    // Only the game its player is in now can be joined.
    const auto join = core.db->one(QStringLiteral("SELECT j.user_id, j.platform, j.params, u.join_visibility"
                                                  " FROM activity_joins j JOIN users u ON u.id = j.user_id"
                                                  " WHERE j.id = ? AND u.activity_join_id = ?"),
                                   {seg[1], seg[1]});
    // An id that was replaced by a newer session and an id that never existed get the same answer.
    if (!join)
        refuse(404, "ACTIVITY_NOT_FOUND", QStringLiteral("That game session has ended"));
    const QString owner = join->value(QStringLiteral("user_id")).toString();
    if (owner != myId) {
        const QString visibility = join->value(QStringLiteral("join_visibility")).toString();
        // A block in either direction counts, hence the two ids bound twice in swapped order.
        const bool blocked =
            core.db
                ->one(QStringLiteral("SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR"
                                     " (blocker_id = ? AND blocked_id = ?)"),
                      {owner, myId, myId, owner})
                .has_value();
        // "everyone" admits strangers and "nobody" shuts out even friends. Any other stored value,
        // an empty one included, means friends only, so an unknown setting does not open the game
        // to strangers.
        const bool allowed = visibility == QLatin1String("everyone") ||
                             (visibility != QLatin1String("nobody") &&
                              core.people->friendState(myId, owner) == QLatin1String("friends"));
        // A block outweighs the visibility setting: a blocked account is refused even where the
        // owner shares with "everyone".
        if (blocked || !allowed)
            refuse(403, "JOIN_NOT_ALLOWED", QStringLiteral("They are not sharing their game with you"));
    }
    return jsonResponse(200, Json{{"platform", s(join->value(QStringLiteral("platform")).toString())},
                                  {"params", Json::parse(join->value(QStringLiteral("params")).toString().toStdString(),
                                                         nullptr, false)}});
}

// Takes two kinds of feedback: a rating, whose message may be short, and a written message, which
// has a minimum length and can earn a reward. The checks all come before the insert, so invalid
// input stores nothing.
HttpResponse CentralArea::feedback(Ctx &ctx)
{
    if (!ctx.is("POST"))
        refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
    const QString myId = ctx.userId();
    const QString message = ctx.text("message")->trimmed();
    // A category left out becomes "general", but one sent as blanks trims to empty text and is
    // refused further down.
    const QString category = ctx.text("category", false).value_or(QStringLiteral("general")).trimmed();
    const auto rating = ctx.integer("rating");
    const QString appVersion = ctx.text("app_version", false).value_or(QString());
    const QString platform = ctx.text("platform", false).value_or(QString());
    // The first test asks whether a rating was sent, not whether it is nonzero, so 0 is a valid
    // rating.
    if (rating && (*rating < 0 || *rating > 10))
        refuse(400, "INVALID_FIELD", QStringLiteral("rating must be from 0 to 10"), QStringLiteral("rating"));
    // Without a rating, 39 characters are refused and 40 pass. With one, this minimum does not
    // apply.
    if (!rating && message.size() < kMinFeedbackLength)
        refuse(400, "TOO_SHORT", QStringLiteral("too_short: write at least 40 characters"), QStringLiteral("message"));
    if (message.size() > kMaxFeedbackLength)
        refuse(400, "FIELD_TOO_LONG", QStringLiteral("The message is too long"), QStringLiteral("message"));
    if (category.isEmpty() || category.size() > 64 || appVersion.size() > 64 || platform.size() > 32)
        refuse(400, "INVALID_FIELD", QStringLiteral("category, app_version or platform is invalid"));
    // Stays an invalid QVariant, which binds as SQL NULL, when metrics are left out or sent as
    // null.
    QVariant metrics;
    if (const auto it = ctx.body().find("metrics"); it != ctx.body().end() && !it->is_null()) {
        if (!it->is_object())
            refuse(400, "INVALID_FIELD", QStringLiteral("metrics must be an object"), QStringLiteral("metrics"));
        const std::string dumped = it->dump();
        if (qint64(dumped.size()) > kMaxMetricsBytes)
            refuse(400, "FIELD_TOO_LONG", QStringLiteral("metrics are too large"), QStringLiteral("metrics"));
        metrics = QString::fromStdString(dumped);
    }
    // The first written feedback of an account earns its reward.
    const bool granted =
        !rating && !core.db->one(QStringLiteral("SELECT 1 FROM feedback WHERE user_id = ? AND rating IS NULL"), {myId})
                        .has_value();
    const QString id = newId();
    // The look for earlier written feedback has to run before this insert; afterwards the new row
    // itself would match and no account would ever be granted the reward. The missing rating is
    // bound as NULL because that query tells written feedback by it.
    core.db->exec(QStringLiteral("INSERT INTO feedback (id, user_id, category, message, rating, metrics, app_version,"
                                 " platform, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, myId, category, message, rating ? QVariant(*rating) : QVariant(), metrics, appVersion, platform,
                   iso(core.nowMs())});
    // The account hears "reward_granted" and reads its new reward.
    if (granted)
        grantFeedbackReward(myId);
    return jsonResponse(201, Json{{"ok", true}, {"id", s(id)}, {"granted", granted}});
}

// Lists the caller's unread notices, or marks one as read. Reading a notice takes it off the list
// but keeps its row.
HttpResponse CentralArea::moderationNotices(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    if (seg.isEmpty() && ctx.is("GET")) {
        Json list = Json::array();
        // The rowid settles the order of notices created within the same millisecond.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT * FROM moderation_notices WHERE user_id = ? AND read_ms IS NULL"
                                         " ORDER BY created_ms, rowid"),
                          {myId}))
            list.push_back(Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                                {"action", s(row.value(QStringLiteral("action")).toString())},
                                {"facts", s(row.value(QStringLiteral("facts")).toString())},
                                {"reason", s(row.value(QStringLiteral("reason")).toString())},
                                {"ground", s(row.value(QStringLiteral("ground")).toString())},
                                {"contact_email", s(row.value(QStringLiteral("contact_email")).toString())},
                                {"automated", row.value(QStringLiteral("automated")).toBool()}});
        return jsonResponse(200, Json{{"notices", list}});
    }
    if (seg.size() == 2 && seg[1] == QLatin1String("read") && ctx.is("POST")) {
        // Another account's notice is as unknown as a missing one.
        core.db->exec(
            QStringLiteral("UPDATE moderation_notices SET read_ms = COALESCE(read_ms, ?) WHERE id = ? AND user_id = ?"),
            {core.nowMs(), seg[0], myId});
        // Has to follow the UPDATE directly, since it asks how many rows that statement touched. A
        // notice already read still matches and keeps its first read time through COALESCE, so
        // repeating the call succeeds.
        if (core.db->changed() == 0)
            refuse(404, "NOTICE_NOT_FOUND", QStringLiteral("Notice not found"));
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Stores a notice for a user and returns its id. An empty result means nothing was written,
// because the facts were empty or the user does not exist.
QString CentralArea::addModerationNotice(const QString &userId, const Json &notice)
{
    // A missing key and a value that is not a string both read as empty text, so a malformed
    // notice does not throw here.
    const auto text = [&notice](const char *key) {
        const auto it = notice.find(key);
        // Never a null text: a null binds as SQL NULL, which the columns refuse.
        return it != notice.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                     : QStringLiteral("");
    };
    if (text("facts").isEmpty() || !core.db->one(QStringLiteral("SELECT id FROM users WHERE id = ?"), {userId}))
        return {};
    // Only a JSON true is stored as 1 below; a missing key, the number 1 or the text "true" gives
    // 0.
    const auto automated = notice.find("automated");
    const QString id = newId();
    // An empty or missing action is stored as "warning"; reason, ground and contact_email may stay
    // empty.
    core.db->exec(QStringLiteral("INSERT INTO moderation_notices (id, user_id, action, facts, reason, ground,"
                                 " contact_email, automated, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, userId, text("action").isEmpty() ? QStringLiteral("warning") : text("action"), text("facts"),
                   text("reason"), text("ground"), text("contact_email"),
                   automated != notice.end() && automated->is_boolean() && automated->get<bool>() ? 1 : 0,
                   core.nowMs()});
    return id;
}

HttpResponse CentralArea::billingPortal(Ctx &ctx)
{
    if (ctx.user().value(QStringLiteral("is_guest")).toBool())
        refuse(403, "GUEST_NOT_ALLOWED", QStringLiteral("A guest account has no billing"));
    const QUrl back(*ctx.text("return_url"), QUrl::StrictMode);
    // QUrl gives the scheme in lowercase, so "HTTPS" passes the comparison too. A relative path
    // has neither scheme nor host and is refused.
    const QString scheme = back.scheme();
    if (!back.isValid() || back.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        refuse(400, "INVALID_FIELD", QStringLiteral("return_url must be an http or https address"),
               QStringLiteral("return_url"));
    return jsonResponse(200, Json{{"portal_url", s(core.baseUrl() + QStringLiteral("/billing/portal-page?session=") + newId())}});
}

} // namespace localsvc
