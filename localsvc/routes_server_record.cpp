// The server record's listing on the central service: PATCH "/servers/<id>" for the owner, the
// administrators and the holders of manage-server, and the listing verdict GET
// "/servers/<id>/moderation". The checks are those of the real service.
#include <QRegularExpression>

#include <cmath>

#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {
namespace {
constexpr int kMaxRecordName = 100;
constexpr int kMaxTags = 20;
// Counted in code points through toUcs4, so an emoji outside the basic plane is one character; the
// limit on the name counts it as two.
constexpr int kMaxDescription = 1000; // characters
// A few new addresses an hour per account, over all the servers it manages.
constexpr int kSlugChangesPerWindow = 5;
// Keyed by account, not by server. Sending the current address again takes nothing from the five.
constexpr qint64 kSlugChangeWindowMs = 60 * 60 * 1000;

// Addresses that would pass for the service's own pages or staff.
bool isReservedSlug(const QString &slug)
{
    // Compared exactly, which suffices because the slug has passed the lower-case pattern before
    // this is asked.
    static const QStringList reserved{"admin",    "administrator", "api",    "app",   "apps",      "billing",
                                      "discover", "download",      "help",   "login", "moderator", "official",
                                      "security", "settings",      "signup", "staff", "status",    "support",
                                      "system",   "vebrin",        "www"};
    return reserved.contains(slug);
}

const QStringList &categories()
{
    static const QStringList list{"gaming",  "tech",      "music",         "art",    "science",   "education",
                                  "community", "entertainment", "sports", "lifestyle", "finance", "other"};
    return list;
}

// anchoredPattern ties the pattern to the whole text. Without it "[A-Z0-9]{3}" would also accept
// ABCD, since three of its characters match.
bool fullyMatches(const QString &text, const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

// A tag as the program normalises it: lower-case letters and digits in dash-joined runs, 2 to 24.
bool isNormalTag(const QString &tag)
{
    // web-dev passes; -web, web- and web--dev fail because a dash needs a run on both sides. A
    // single letter fits the pattern but not the length.
    return tag.size() >= 2 && tag.size() <= 24 && fullyMatches(tag, "[a-z0-9]+(-[a-z0-9]+)*");
}
} // namespace

// The gate of both record routes: it returns the server's row or ends the request. A community
// marked offgrid is not found here and answers 404 like an unknown id. Membership is settled
// before permissions.
QVariantMap CentralArea::manageableServer(Ctx &ctx, const QString &communityId)
{
    const QString myId = ctx.userId();
    const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {communityId});
    if (!c)
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    if (!core.community->isMember(communityId, myId))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Join the server first"));
    // A nonzero result means that at least one of the two bits is held; either is enough.
    if ((core.memberPermissions(communityId, myId) & (kAdministrator | kManageServer)) == 0)
        refuse(403, "MISSING_PERMISSIONS", QStringLiteral("You may not manage this server"));
    return *c;
}

// Checks the fields first and collects their columns, then writes them in a single UPDATE, so a
// refused field means that nothing of the request is stored. c is the row as it was before. Absent
// fields stay as they are; whether a field can be cleared is decided in its own block.
HttpResponse CentralArea::updateServerRecord(Ctx &ctx, const QString &communityId)
{
    const QVariantMap c = manageableServer(ctx, communityId);
    const QString myId = ctx.userId();
    const Json &b = ctx.body();
    QStringList sets;
    QVariantList values;
    // sets and values must grow together, since placeholders are filled by order. The column name
    // goes into the SQL text, so callers pass literals from this code, not request text.
    const auto set = [&](const char *column, const QVariant &value) {
        sets << QStringLiteral("%1 = ?").arg(QLatin1String(column));
        values << value;
    };
    const auto bad = [](const char *code, const QString &message, const char *field) {
        refuse(400, code, message, QLatin1String(field));
    };
    if (const auto name = ctx.text("name", false)) {
        const QString trimmed = name->trimmed();
        if (trimmed.isEmpty() || trimmed.size() > kMaxRecordName)
            bad("NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), "name");
        set("name", trimmed);
    }
    // The key is tested, not the value, so that a description sent without text clears the column.
    // The name above cannot be cleared that way.
    if (b.contains("description")) {
        const auto text = ctx.text("description", false);
        if (text && text->trimmed().toUcs4().size() > kMaxDescription)
            bad("DESCRIPTION_TOO_LONG", QStringLiteral("The description is at most 1,000 characters"), "description");
        set("description", text && !text->trimmed().isEmpty() ? QVariant(text->trimmed()) : QVariant());
    }
    for (const char *key : {"icon_url", "banner_url"}) {
        if (!b.contains(key))
            continue;
        const auto url = ctx.text(key, false);
        if (!url || url->trimmed().isEmpty()) {
            set(key, QVariant());
            continue;
        }
        // Only the caller's own uploads to this service.
        const QString ref = Core::storedMediaRef(url->trimmed());
        // The slice drops the nine characters of "/uploads/" and leaves the upload's id. Ownership
        // is by user, so a manager cannot set a picture that another manager uploaded.
        const auto upload = ref.startsWith(QLatin1String("/uploads/"))
                                ? core.db->one(QStringLiteral("SELECT user_id FROM uploads WHERE id = ?"), {ref.mid(9)})
                                : std::nullopt;
        if (!upload || upload->value(QStringLiteral("user_id")).toString() != myId)
            bad("UPLOAD_INVALID", QStringLiteral("Pictures must be your own uploads"), key);
        set(key, ref);
    }
    if (const auto isPublic = ctx.flag("is_public")) {
        // While the ban stands any is_public value is refused, false included;
        // banFromPublicListing has already set the column to 0.
        if (c.value(QStringLiteral("public_listing_banned")).toBool())
            refuse(403, "LISTING_BANNED", QStringLiteral("This server is banned from the public listing"),
                   QStringLiteral("is_public"));
        set("is_public", *isPublic ? 1 : 0);
    }
    if (const auto indexing = ctx.flag("search_indexing"))
        set("search_indexing", *indexing ? 1 : 0);
    if (b.contains("tags") && !b["tags"].is_null()) {
        if (!b["tags"].is_array())
            bad("TAGS_INVALID", QStringLiteral("tags must be a list of texts"), "tags");
        // Repeats are dropped, in order, before the limit is tested: 22 tags with 3 repeats come
        // to 19 and pass. An empty list is stored as an empty list, while null leaves the old
        // tags.
        Json tags = Json::array();
        for (const Json &tag : b["tags"]) {
            // is_string has to come first, as get throws on a value of another type.
            if (!tag.is_string() || !isNormalTag(q(tag.get<std::string>())))
                bad("TAGS_INVALID", QStringLiteral("Each tag is 2-24 lower-case letters, digits and dashes"), "tags");
            if (std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        }
        if (tags.size() > kMaxTags)
            bad("TOO_MANY_TAGS", QStringLiteral("At most 20 tags"), "tags");
        set("tags", q(tags.dump()));
    }
    if (b.contains("category")) {
        const QString category = ctx.text("category", false).value_or(QString());
        if (!category.isEmpty() && !categories().contains(category))
            bad("CATEGORY_INVALID", QStringLiteral("Unknown category"), "category");
        set("category", category.isEmpty() ? QVariant() : QVariant(category));
    }
    // "#A1B2C3" is stored as "#a1b2c3", an empty text as NULL.
    if (b.contains("name_color")) {
        const QString color = ctx.text("name_color", false).value_or(QString());
        if (!color.isEmpty() && !fullyMatches(color, "#[0-9a-fA-F]{6}"))
            bad("NAME_COLOR_INVALID", QStringLiteral("The colour is # and six hexadecimal digits"), "name_color");
        set("name_color", color.isEmpty() ? QVariant() : QVariant(color.toLower()));
    }
    if (b.contains("banner_position")) {
        const Json &p = b["banner_position"];
        // The order matters: get is reached only for a number. 0 and 1 themselves are allowed;
        // null is not a number and is refused, so the position cannot be cleared.
        if (!p.is_number() || !std::isfinite(p.get<double>()) || p.get<double>() < 0 || p.get<double>() > 1)
            bad("BANNER_POSITION_INVALID", QStringLiteral("The banner position lies between 0 and 1"),
                "banner_position");
        set("banner_position", p.get<double>());
    }
    if (b.contains("clan_tag")) {
        // The tag is the owner's alone; three capitals or digits, unique; "" takes it away.
        if (c.value(QStringLiteral("owner_id")).toString() != myId)
            refuse(403, "NOT_OWNER", QStringLiteral("Only the server's owner sets its clan tag"),
                   QStringLiteral("clan_tag"));
        const QString tag = ctx.text("clan_tag", false).value_or(QString());
        if (!tag.isEmpty() && !fullyMatches(tag, "[A-Z0-9]{3}"))
            bad("CLAN_TAG_INVALID", QStringLiteral("A clan tag is three capital letters or digits"), "clan_tag");
        // An empty tag skips the search, so any number of servers can have none. Leaving out the
        // server's own id lets the owner send the present tag again.
        if (!tag.isEmpty() &&
            core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE clan_tag = ? AND id <> ?"), {tag, communityId}))
            refuse(409, "CLAN_TAG_TAKEN", QStringLiteral("Another server carries that clan tag"),
                   QStringLiteral("clan_tag"));
        set("clan_tag", tag.isEmpty() ? QVariant() : QVariant(tag));
    }
    // An empty address fails the pattern, so a slug can be replaced but not removed.
    if (const auto slug = ctx.text("slug", false)) {
        if (!fullyMatches(*slug, "[a-z0-9-]{3,32}"))
            bad("SLUG_INVALID", QStringLiteral("The address is 3-32 lower-case letters, digits and dashes"), "slug");
        if (isReservedSlug(*slug))
            bad("SLUG_RESERVED", QStringLiteral("That address is reserved"), "slug");
        if (core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE slug = ? AND id <> ?"), {*slug, communityId}))
            refuse(409, "SLUG_TAKEN", QStringLiteral("That address is taken"), QStringLiteral("slug"));
        // Checked last of the fields, so only a change that is written is counted.
        if (*slug != c.value(QStringLiteral("slug")).toString())
            refuseWhileWaiting(m_slugChanges.take(myId, kSlugChangesPerWindow, kSlugChangeWindowMs, core.nowMs()),
                               QStringLiteral("Too many address changes; try again later"));
        set("slug", *slug);
    }
    // A request without a known field writes nothing and notifies no one, but still gets the
    // record back.
    if (!sets.isEmpty()) {
        // Appended last because its placeholder stands in the WHERE clause, behind those of the
        // columns.
        values << communityId;
        core.db->exec(QStringLiteral("UPDATE communities SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))),
                      values);
        core.community->serversChangedForMembers(communityId);
    }
    // Built from a fresh row, as c still holds the old values.
    return jsonResponse(
        200, serverJson(*core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {communityId})));
}

// Uses the same gate as the update, so whoever may change the record may also see its ban and the
// reason.
HttpResponse CentralArea::serverModeration(Ctx &ctx, const QString &communityId)
{
    const QVariantMap c = manageableServer(ctx, communityId);
    return jsonResponse(200, Json{{"public_listing_banned", c.value(QStringLiteral("public_listing_banned")).toBool()},
                                  {"reason", nullable(c.value(QStringLiteral("ban_reason")))}});
}

// Takes the server off the listing in the same statement that sets the ban, so the two cannot
// disagree. From then on updateServerRecord refuses is_public. An empty reason is stored as NULL.
void CentralArea::banFromPublicListing(const QString &communityId, const QString &reason)
{
    core.db->exec(QStringLiteral("UPDATE communities SET public_listing_banned = 1, is_public = 0, ban_reason = ?"
                                 " WHERE id = ?"),
                  {reason.isEmpty() ? QVariant() : QVariant(reason), communityId});
}

} // namespace localsvc
