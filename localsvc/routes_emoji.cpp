// Custom emoji of the local service: a community's emoji ("/emojis": the list with its limit and
// whether the caller may manage it, multipart upload, delete, "/emojis/resolve") with the socket
// events "emoji_added" and "emoji_removed", and on the central side the user's personal emoji and
// a resolve over every emoji by id. Pictures are kept as uploads, so "/uploads/<id>" serves them.
#include <QHash>
#include <QSet>

#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {
namespace {

// 512 * 1024 bytes; a picture of exactly this size is still accepted.
constexpr qsizetype kMaxEmojiBytes = 524288; // of one picture
constexpr int kMaxResolveIds = 100;
// The kind decides what scope_id holds: a community's id for "server", a user's id for "personal".
// Both words are stored in the emojis table, so changing one would hide the existing rows from the
// queries.
const QString kServerKind = QStringLiteral("server");
const QString kPersonalKind = QStringLiteral("personal");

// Plain ASCII ranges, so capitals and accented letters are refused: "party_1" passes, "Party" and
// "a" do not.
bool validEmojiName(const QString &name)
{
    if (name.size() < 2 || name.size() > 32)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

// An emoji picture's type by its first bytes: GIF, PNG or WebP; empty for anything else (JPEG too).
QString emojiPictureType(const QByteArray &bytes)
{
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    // RIFF is a container shared with other formats such as WAV. Bytes 4 to 7 hold a size, so the
    // format's name is read at offset 8. On shorter data mid returns what there is, and the
    // comparison fails.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QString();
}

// Splits a comma-separated list, keeping the order of first appearance: "a, b,a" gives a and b.
QStringList idsParam(const QString &raw)
{
    QStringList ids;
    for (const QString &id : raw.split(u',', Qt::SkipEmptyParts))
        if (!ids.contains(id.trimmed()))
            ids.append(id.trimmed());
    // Counted after duplicates are dropped, so 101 ids with one repeated still pass.
    if (ids.size() > kMaxResolveIds)
        refuse(400, "TOO_MANY_IDS", QStringLiteral("At most 100 ids at once"), QStringLiteral("ids"));
    return ids;
}

} // namespace

// Expects a full emojis row, as from SELECT *. A column left out of the query would not fail here
// but read as empty, 0 or false.
Json MediaArea::emojiJson(const QVariantMap &row)
{
    // The url is built from upload_id, not from the emoji's own id, and from the base URL at the
    // time of the answer, so no address is stored with the row.
    Json e{{"id", s(row.value(QStringLiteral("id")).toString())},
           {"name", s(row.value(QStringLiteral("name")).toString())},
           {"url", s(core.baseUrl() + QStringLiteral("/uploads/") + row.value(QStringLiteral("upload_id")).toString())},
           {"animated", row.value(QStringLiteral("animated")).toBool()},
           {"file_size", row.value(QStringLiteral("file_size")).toLongLong()},
           {"mime_type", s(row.value(QStringLiteral("mime_type")).toString())},
           {"created_at", s(row.value(QStringLiteral("created_at")).toString())}};
    // For a personal emoji scope_id is the owner's user id, and it is left out of the answer.
    if (row.value(QStringLiteral("kind")).toString() == kServerKind)
        e["source_server_id"] = s(row.value(QStringLiteral("scope_id")).toString());
    return e;
}

// Shared by community and personal uploads. It checks no permission, which is up to the caller. An
// empty limit means no cap on the number. Each refusal made here comes before the charge and the
// two inserts.
Json MediaArea::createEmoji(Ctx &ctx, const QString &kind, const QString &scopeId, const QString &userId,
                            std::optional<int> limit)
{
    if (!m_emojiStorage)
        refuse(503, "STORAGE_UNAVAILABLE", QStringLiteral("Emoji storage is unavailable"));
    const FileForm form = fileForm(ctx.req);
    const QString name = form.fields.value(QStringLiteral("name")).trimmed();
    if (!validEmojiName(name))
        refuse(400, "NAME_INVALID", QStringLiteral("Use 2-32 of a-z, 0-9 and _"), QStringLiteral("name"));
    if (form.file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    if (form.file.size() > kMaxEmojiBytes)
        refuse(400, "FILE_TOO_LARGE", QStringLiteral("An emoji is at most 512 KB"), QStringLiteral("file"));
    // Judged from the picture's own bytes, not from a type or file name given in the form. The
    // result also becomes the content_type of the upload.
    const QString mime = emojiPictureType(form.file);
    if (mime.isEmpty())
        refuse(400, "UNSUPPORTED_MEDIA_TYPE", QStringLiteral("Only GIF, PNG and WebP pictures"),
               QStringLiteral("file"));
    // With a limit of 50, the upload is accepted at 49 stored emoji and refused at 50. A limit of
    // 0 refuses every upload.
    if (limit) {
        const auto count = core.db->one(
            QStringLiteral("SELECT COUNT(*) AS n FROM emojis WHERE kind = ? AND scope_id = ?"), {kind, scopeId});
        if (count->value(QStringLiteral("n")).toLongLong() >= *limit)
            refuse(403, "EMOJI_LIMIT_REACHED", QStringLiteral("The emoji limit has been reached"));
    }
    // Names are unique within one kind and scope only, so two communities can each have a "wave".
    if (core.db->one(QStringLiteral("SELECT 1 FROM emojis WHERE kind = ? AND scope_id = ? AND name = ?"),
                     {kind, scopeId, name}))
        refuse(409, "NAME_TAKEN", QStringLiteral("An emoji with that name exists"), QStringLiteral("name"));
    // Comes after the checks above, so a picture they refuse is not charged to the user.
    chargeUpload(ctx, userId, form.file.size());
    // The picture and the emoji get separate ids. The upload is stored first, and the emoji row
    // then refers to it.
    const QString uploadId = newId();
    const QString now = iso(core.nowMs());
    core.db->exec(
        QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)"),
        {uploadId, userId, mime, form.file, now});
    const QString id = newId();
    // These three bytes open a GIF's graphic control block, which normally precedes each frame.
    // One such block means a still picture, two or more an animation. PNG and WebP are recorded as
    // not animated.
    const bool animated = mime == QLatin1String("image/gif") && form.file.count("\x21\xF9\x04") > 1;
    core.db->exec(
        QStringLiteral("INSERT INTO emojis (id, kind, scope_id, name, animated, mime_type, file_size, upload_id,"
                       " created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, kind, scopeId, name, animated, mime, qint64(form.file.size()), uploadId, userId, now});
    // Read back from the table so that a new emoji has the same form as one in a list.
    return emojiJson(*core.db->one(QStringLiteral("SELECT * FROM emojis WHERE id = ?"), {id}));
}

// Switching this off makes createEmoji answer 503 for both kinds; listing, resolving and deleting
// don't look at it.
void MediaArea::setEmojiStorageAvailable(bool available)
{
    m_emojiStorage = available;
}

// Applies to each community's emoji, not to personal ones. Lowering it removes nothing; it only
// refuses uploads while the count is at or above it.
void MediaArea::setEmojiLimit(int limit)
{
    m_emojiLimit = limit;
}

// An empty result means the path is not about emoji and the caller may try other routes. Once the
// first segment is "emojis", the request is either answered or refused here.
std::optional<HttpResponse> MediaArea::emojiRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                   const QString &myId)
{
    if (seg.value(0) != QLatin1String("emojis"))
        return std::nullopt;
    const qint64 mine = core.memberPermissions(communityId, myId);
    // Any one of the three permission bits is enough.
    const bool canManage = (mine & (kAdministrator | kManageEmojis | kManageServer)) != 0;
    if (seg.size() == 1 && ctx.is("GET")) {
        Json list = Json::array();
        // rowid settles the order of emoji with the same created_at, the later insert first.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral(
                     "SELECT * FROM emojis WHERE kind = ? AND scope_id = ? ORDER BY created_at DESC, rowid DESC"),
                 {kServerKind, communityId}))
            list.push_back(emojiJson(row));
        return jsonResponse(200, Json{{"emojis", list}, {"limit", m_emojiLimit}, {"can_manage", canManage}});
    }
    if (seg.size() == 1 && ctx.is("POST")) {
        if (!canManage)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not manage this server's emoji"));
        const Json emoji = createEmoji(ctx, kServerKind, communityId, myId, m_emojiLimit);
        // Queued only once createEmoji has returned, so a refused upload announces nothing.
        core.broadcastLater(communityId, Json{{"type", "emoji_added"}, {"emoji", emoji}});
        return jsonResponse(201, emoji);
    }
    if (seg.size() == 2 && seg[1] == QLatin1String("resolve") && ctx.is("GET")) {
        Json list = Json::array();
        // Ids that are unknown or belong elsewhere are skipped without an error, so the list may
        // be shorter than the request. The order is that of the ids asked for.
        for (const QString &id : idsParam(ctx.param("ids")))
            if (const auto row =
                    core.db->one(QStringLiteral("SELECT * FROM emojis WHERE id = ? AND kind = ? AND scope_id = ?"),
                                 {id, kServerKind, communityId}))
                list.push_back(emojiJson(*row));
        return jsonResponse(200, Json{{"emojis", list}});
    }
    if (seg.size() == 2 && ctx.is("DELETE")) {
        if (!canManage)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not manage this server's emoji"));
        // Ties the id to this community, so managing one community gives no way to delete
        // another's emoji. It has to run before the deletes, because upload_id is lost with the
        // row.
        const auto row =
            core.db->one(QStringLiteral("SELECT upload_id FROM emojis WHERE id = ? AND kind = ? AND scope_id = ?"),
                         {seg[1], kServerKind, communityId});
        if (!row)
            refuse(404, "EMOJI_NOT_FOUND", QStringLiteral("No such emoji"));
        core.db->exec(QStringLiteral("DELETE FROM emojis WHERE id = ?"), {seg[1]});
        // createEmoji makes a new upload for each emoji, so no other emoji loses its picture here.
        core.db->exec(QStringLiteral("DELETE FROM uploads WHERE id = ?"), {row->value(QStringLiteral("upload_id"))});
        // The row is gone by now, so the event carries the id alone.
        core.broadcastLater(communityId, Json{{"type", "emoji_removed"}, {"emoji", Json{{"id", s(seg[1])}}}});
        return jsonResponse(200, Json{{"ok", true}});
    }
    // Reached by an unsupported method or a longer path. refuse does not return, so no return
    // statement follows.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Here seg starts after the emoji part of the path, so an empty list stands for the collection
// itself. The caller's own id is the scope for listing, adding and deleting, so no permission bits
// are needed, and no socket event is sent.
HttpResponse MediaArea::personalEmojis(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    if (seg.isEmpty() && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral(
                     "SELECT * FROM emojis WHERE kind = ? AND scope_id = ? ORDER BY created_at DESC, rowid DESC"),
                 {kPersonalKind, myId}))
            list.push_back(emojiJson(row));
        return jsonResponse(200, Json{{"emojis", list}});
    }
    // The user is both scope and uploader, and nullopt leaves the number of personal emoji
    // uncapped.
    if (seg.isEmpty() && ctx.is("POST"))
        return jsonResponse(201, createEmoji(ctx, kPersonalKind, myId, myId, std::nullopt));
    if (seg.size() == 1 && seg[0] == QLatin1String("resolve") && ctx.is("GET")) {
        // Any emoji by id: personal emoji travel in messages everywhere.
        Json list = Json::array();
        // Unlike the community's resolve, this filters by neither kind nor scope. Community emoji
        // are found too and carry their source_server_id.
        for (const QString &id : idsParam(ctx.param("ids")))
            if (const auto row = core.db->one(QStringLiteral("SELECT * FROM emojis WHERE id = ?"), {id}))
                list.push_back(emojiJson(*row));
        return jsonResponse(200, Json{{"emojis", list}});
    }
    if (seg.size() == 1 && ctx.is("DELETE")) {
        // Another user's emoji and a community's emoji get the same 404 as an unknown id. The
        // deletes below go by id alone and depend on this check.
        const auto row =
            core.db->one(QStringLiteral("SELECT upload_id FROM emojis WHERE id = ? AND kind = ? AND scope_id = ?"),
                         {seg[0], kPersonalKind, myId});
        if (!row)
            refuse(404, "EMOJI_NOT_FOUND", QStringLiteral("No such emoji"));
        core.db->exec(QStringLiteral("DELETE FROM emojis WHERE id = ?"), {seg[0]});
        core.db->exec(QStringLiteral("DELETE FROM uploads WHERE id = ?"), {row->value(QStringLiteral("upload_id"))});
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
