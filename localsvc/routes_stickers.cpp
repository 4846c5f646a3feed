// Stickers of a community: the list with the caller's right to manage it, the multipart upload,
// rename and delete, each change announced on the community's socket ("sticker_added",
// "sticker_updated", "sticker_removed"). Pictures are kept with the other uploads and served from
// "/uploads/<id>".
#include <QtEndian>

#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {
namespace {

constexpr qint64 kMaxStickerBytes = 524288; // exactly this many pass
constexpr int kMinName = 2;
constexpr int kMaxName = 30;
constexpr int kMaxStickerEmoji = 32; // UTF-16 units of the related emoji
constexpr qint64 kMaxSide = 1024;    // pixels of either side
constexpr int kMaxPerServer = 60;

// What the bytes of an upload say about themselves. The stored content type comes from here, not
// from what the form claims.
struct Picture
{
    QString contentType;
    qint64 width = 0;
    qint64 height = 0;
    bool animated = false;
};

// Reads four bytes, highest first, as PNG stores its numbers. Like the two readers below it checks
// no bounds; sniff tests the size before calling.
quint32 be32(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint32 stickerLe16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}
// WebP keeps canvas sizes in three bytes, for which Qt has no integer type, so they are put
// together by hand. The uchar casts keep bytes from 0x80 up from being sign-extended.
quint32 le24(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16;
}

// The picture's type, size and whether it moves, from its header; none when it is not a PNG, GIF
// or WebP this service can read.
std::optional<Picture> sniff(const QByteArray &b)
{
    Picture p;
    // The IHDR chunk comes first in a PNG: its name sits at byte 12, width at 16 and height at 20,
    // so 24 bytes are enough for every read here.
    if (b.startsWith("\x89PNG\r\n\x1a\n") && b.size() >= 24 && b.mid(12, 4) == "IHDR") {
        p.contentType = QStringLiteral("image/png");
        p.width = be32(b, 16);
        p.height = be32(b, 20);
        const qsizetype actl = b.indexOf("acTL");
        const qsizetype idat = b.indexOf("IDAT");
        // An animated PNG has its acTL chunk ahead of the first IDAT. An "acTL" found later is
        // just picture data and does not count.
        p.animated = actl > 0 && (idat < 0 || actl < idat);
        return p;
    }
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10) {
        p.contentType = QStringLiteral("image/gif");
        p.width = stickerLe16(b, 6);
        p.height = stickerLe16(b, 8);
        // Looks for the looping extension rather than counting frames, so a GIF with several
        // frames but without that block counts as still.
        p.animated = b.contains("NETSCAPE2.0");
        return p;
    }
    // The 30 bytes cover the furthest read of all three layouts below: le24 at 27 uses bytes 27 to
    // 29. The first chunk's name at byte 12 tells which layout it is.
    if (b.startsWith("RIFF") && b.size() >= 30 && b.mid(8, 4) == "WEBP") {
        p.contentType = QStringLiteral("image/webp");
        const QByteArray chunk = b.mid(12, 4);
        if (chunk == "VP8X") {
            // The extended header has a flag byte at 20, where 0x02 marks animation. Sizes are
            // stored less one: a stored 511 means 512 pixels.
            p.animated = (uchar(b[20]) & 0x02) != 0;
            p.width = le24(b, 24) + 1;
            p.height = le24(b, 27) + 1;
        } else if (chunk == "VP8L") {
            // Lossless WebP packs both sizes, each less one, into 14 bits apiece after a signature
            // byte at 20. For 320 x 200 the low bits hold 319 and the next 14 hold 199.
            const quint32 bits = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + 21));
            p.width = (bits & 0x3FFF) + 1;
            p.height = ((bits >> 14) & 0x3FFF) + 1;
        } else if (chunk == "VP8 ") {
            // Lossy WebP stores the sizes as they are in the low 14 bits; the top two bits are a
            // scaling hint and must be masked off.
            p.width = stickerLe16(b, 26) & 0x3FFF;
            p.height = stickerLe16(b, 28) & 0x3FFF;
        } else {
            return std::nullopt;
        }
        return p;
    }
    return std::nullopt;
}

// Trims before measuring, so "  a  " counts as one character and is refused. Lengths are in UTF-16
// units, where one emoji often takes two or more. Callers must store the returned text, not the
// raw one.
QString checkedName(const QString &raw)
{
    const QString name = raw.trimmed();
    if (name.size() < kMinName || name.size() > kMaxName)
        refuse(400, "STICKER_NAME_INVALID", QStringLiteral("Sticker name must be 2-30 characters"),
               QStringLiteral("name"));
    return name;
}

// The emoji is optional: an empty text passes and is stored as such.
QString checkedEmoji(const QString &raw)
{
    const QString emoji = raw.trimmed();
    if (emoji.size() > kMaxStickerEmoji)
        refuse(400, "INVALID_FIELD", QStringLiteral("Invalid related emoji"), QStringLiteral("emoji"));
    return emoji;
}

} // namespace

// The switch affects uploads only; listing, renaming and deleting go on while storage is marked as
// down.
void MediaArea::setStickerStorageAvailable(bool available)
{
    m_stickerStorageDown = !available;
}

Json MediaArea::stickerJson(const QVariantMap &row)
{
    return Json{
        {"id", s(row.value(QStringLiteral("id")).toString())},
        {"name", s(row.value(QStringLiteral("name")).toString())},
        {"url", s(core.baseUrl() + QStringLiteral("/uploads/") + row.value(QStringLiteral("upload_id")).toString())},
        {"animated", row.value(QStringLiteral("animated")).toBool()},
        {"emoji", s(row.value(QStringLiteral("emoji")).toString())},
        {"server_id", s(row.value(QStringLiteral("community_id")).toString())},
        {"width", row.value(QStringLiteral("width")).toLongLong()},
        {"height", row.value(QStringLiteral("height")).toLongLong()}};
}

// Handles "stickers" and "stickers/<id>" and returns none for any other path, so the caller can
// try further routes. Once the path matches, the request ends here: an unsupported method gets a
// 405. Reading the list needs no permission of its own, while each change calls needManage first.
std::optional<HttpResponse> MediaArea::stickerRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                     const QString &myId)
{
    if (seg.value(0) != QLatin1String("stickers") || seg.size() > 2)
        return std::nullopt;
    const qint64 mine = core.memberPermissions(communityId, myId);
    // Either bit is enough, since the mask is tested against zero.
    const bool canManage = (mine & (kManageEmojis | kAdministrator)) != 0;
    auto needManage = [&] {
        if (!canManage)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("You need the Manage Emojis permission"));
    };
    // Names are unique within a community, whatever the case. exceptId leaves out the sticker
    // being renamed, so it can keep its name or change only its case.
    auto nameTaken = [&](const QString &name, const QString &exceptId) {
        if (core.db->one(QStringLiteral("SELECT 1 FROM stickers WHERE community_id = ? AND lower(name) = lower(?)"
                                        " AND id <> ?"),
                         {communityId, name, exceptId}))
            refuse(409, "STICKER_NAME_TAKEN", QStringLiteral("A sticker with this name already exists"),
                   QStringLiteral("name"));
    };
    // Looks the sticker up by id and community together, so an id from another community reads as
    // not found.
    auto row = [&](const QString &id) {
        const auto r =
            core.db->one(QStringLiteral("SELECT * FROM stickers WHERE id = ? AND community_id = ?"), {id, communityId});
        if (!r)
            refuse(404, "STICKER_NOT_FOUND", QStringLiteral("Sticker not found"));
        return *r;
    };

    if (seg.size() == 1 && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &r : core.db->all(QStringLiteral("SELECT * FROM stickers WHERE community_id = ?"
                                                                " ORDER BY created_ms DESC, rowid DESC"),
                                                 {communityId}))
            list.push_back(stickerJson(r));
        return jsonResponse(200, Json{{"stickers", list}, {"can_manage", canManage}});
    }
    if (seg.size() == 1 && ctx.is("POST")) {
        needManage();
        if (m_stickerStorageDown)
            refuse(503, "STORAGE_UNAVAILABLE", QStringLiteral("Sticker storage is unavailable"));
        QByteArray file;
        QString name;
        QString emoji;
        // Parts may come in any order, and unknown ones are ignored. If a name is repeated, the
        // last part wins.
        for (const FormPart &part : formParts(ctx.req)) {
            if (part.name == "file")
                file = part.data;
            else if (part.name == "name")
                name = QString::fromUtf8(part.data);
            else if (part.name == "emoji")
                emoji = QString::fromUtf8(part.data);
        }
        if (file.isEmpty())
            refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
        name = checkedName(name);
        emoji = checkedEmoji(emoji);
        if (file.size() > kMaxStickerBytes)
            refuse(400, "FILE_TOO_LARGE", QStringLiteral("Stickers can be at most 512 KB"), QStringLiteral("file"));
        const auto picture = sniff(file);
        if (!picture)
            refuse(400, "UNSUPPORTED_TYPE", QStringLiteral("Unsupported file type"), QStringLiteral("file"));
        // The lower bound matters because PNG, GIF and lossy WebP headers can state a size of 0. A
        // side of exactly 1024 still passes.
        if (picture->width < 1 || picture->height < 1 || picture->width > kMaxSide || picture->height > kMaxSide)
            refuse(400, "STICKER_TOO_BIG", QStringLiteral("Sticker dimensions are too large"), QStringLiteral("file"));
        const auto count =
            core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM stickers WHERE community_id = ?"), {communityId});
        // With 59 stickers the 60th is accepted; with 60 the next is refused.
        if (count && count->value(QStringLiteral("n")).toLongLong() >= kMaxPerServer)
            refuse(403, "STICKER_LIMIT", QStringLiteral("This server reached its sticker limit"));
        nameTaken(name, QStringLiteral("")); // a null text would bind as NULL and match nothing
        // Comes after all the checks on the form, so a file refused by them is never charged and
        // leaves no rows behind.
        chargeUpload(ctx, myId, file.size());
        const QString uploadId = newId();
        core.db->exec(
            QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)"),
            {uploadId, myId, picture->contentType, file, iso(core.nowMs())});
        // The sticker has an id of its own, apart from its upload's. The picture's address uses
        // the upload id, routes and frames use the sticker id.
        const QString id = newId();
        core.db->exec(QStringLiteral("INSERT INTO stickers (id, community_id, name, emoji, upload_id, animated, width,"
                                     " height, created_by, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, communityId, name, emoji, uploadId, picture->animated ? 1 : 0, picture->width,
                       picture->height, myId, core.nowMs()});
        // Read back from the table, so the answer and the frame show what was stored.
        const Json sticker = stickerJson(row(id));
        core.broadcastLater(communityId, Json{{"type", "sticker_added"}, {"sticker", sticker}});
        return jsonResponse(201, sticker);
    }
    if (seg.size() == 2 && ctx.is("PATCH")) {
        needManage();
        const QVariantMap current = row(seg[1]);
        const auto newName = ctx.text("name", false);
        const auto newEmoji = ctx.text("emoji", false);
        // A field that was not sent keeps its stored value, so name and emoji can be changed
        // separately.
        const QString name = newName ? checkedName(*newName) : current.value(QStringLiteral("name")).toString();
        const QString emoji = newEmoji ? checkedEmoji(*newEmoji) : current.value(QStringLiteral("emoji")).toString();
        nameTaken(name, seg[1]);
        core.db->exec(QStringLiteral("UPDATE stickers SET name = ?, emoji = ? WHERE id = ?"), {name, emoji, seg[1]});
        const Json sticker = stickerJson(row(seg[1]));
        core.broadcastLater(communityId, Json{{"type", "sticker_updated"}, {"sticker", sticker}});
        return jsonResponse(200, sticker);
    }
    if (seg.size() == 2 && ctx.is("DELETE")) {
        needManage();
        // Read before the delete: the row holds the only link from the sticker to its upload,
        // which has to go as well.
        const QVariantMap current = row(seg[1]);
        core.db->exec(QStringLiteral("DELETE FROM stickers WHERE id = ?"), {seg[1]});
        core.db->exec(QStringLiteral("DELETE FROM uploads WHERE id = ?"), {current.value(QStringLiteral("upload_id"))});
        core.broadcastLater(communityId, Json{{"type", "sticker_removed"},
                                              {"sticker", Json{{"id", s(seg[1])}, {"server_id", s(communityId)}}}});
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
}

} // namespace localsvc
