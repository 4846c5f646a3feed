// Attachment downloads of the local service: uploads served whole or by byte range (206), short-
// lived presigned addresses of uploads ("/uploads/presign?key=", answered with "url" and
// "expires_in"), the downloads those addresses name, and join-link previews by server slug
// ("/j/{slug}"). A server's slug is the address its owner chose, else its name in lower case with
// every run of other characters than letters and digits made one "-".
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>

#include "accounts_area.h"
#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "dm_area.h"
#include "handler_support.h"

namespace localsvc {
namespace {

constexpr qint64 kPresignValidityMs = 15 * 60 * 1000; // how long a presigned address loads
constexpr int kMaxKeyLength = 200;

struct ByteRange
{
    qint64 first = 0;
    qint64 last = 0;
};

// The one range of a "bytes=" header within `size` bytes. None for no header, several ranges or a
// form this service does not read (then the whole file is sent); `unsatisfiable` for a range that
// starts past the end.
std::optional<ByteRange> parseRange(const QByteArray &header, qint64 size, bool *unsatisfiable)
{
    *unsatisfiable = false;
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = form.match(QString::fromLatin1(header.trimmed()));
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    bool okFirst = true;
    bool okLast = true;
    if (m.captured(1).isEmpty()) {
        // The last n bytes.
        const qint64 n = m.captured(2).toLongLong(&okLast);
        if (!okLast || n <= 0 || size == 0) {
            *unsatisfiable = true;
            return std::nullopt;
        }
        return ByteRange{std::max<qint64>(0, size - n), size - 1};
    }
    const qint64 first = m.captured(1).toLongLong(&okFirst);
    qint64 last = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toLongLong(&okLast);
    if (!okFirst || !okLast)
        return std::nullopt;
    if (first >= size) {
        *unsatisfiable = true;
        return std::nullopt;
    }
    if (last < first)
        return std::nullopt;
    last = std::min(last, size - 1);
    return ByteRange{first, last};
}

QString slugOf(const QString &name)
{
    static const QRegularExpression others(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QString slug = name.toLower();
    slug.replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug;
}

} // namespace

namespace {
// Uploads only some readers may see: a channel's attachments and the files of direct messages.
bool isPrivate(const QVariantMap &upload)
{
    const QString purpose = upload.value(QStringLiteral("purpose")).toString();
    return !upload.value(QStringLiteral("channel_id")).isNull() || purpose == QLatin1String("dm") ||
           purpose == QLatin1String("soundboard");
}

bool sameBytes(const QByteArray &given, const QByteArray &expected)
{
    // Compared in full whatever the first difference, so the answer time tells nothing.
    quint8 diff = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= quint8(expected[i] ^ (i < given.size() ? given[i] : char(0)));
    return diff == 0;
}
} // namespace

QByteArray MediaArea::readSignature(const QString &uploadId)
{
    return QMessageAuthenticationCode::hash("read|" + uploadId.toUtf8(), unfurlKey(), QCryptographicHash::Sha256)
        .toHex()
        .left(32);
}

bool MediaArea::mayRead(const QVariantMap &upload, const QString &userId)
{
    if (!isPrivate(upload))
        return true;
    if (userId.isEmpty())
        return false;
    if (upload.value(QStringLiteral("user_id")).toString() == userId)
        return true;
    // A soundboard sound's file: the members of its server.
    if (upload.value(QStringLiteral("purpose")).toString() == QLatin1String("soundboard"))
        return core.community->isMember(upload.value(QStringLiteral("community_id")).toString(), userId);
    const QString channelId = upload.value(QStringLiteral("channel_id")).toString();
    if (!channelId.isEmpty())
        return core.accessOf(upload.value(QStringLiteral("community_id")).toString(), userId)
            .can(channelId, kViewChannel);
    return core.dm->sharesAttachment(upload.value(QStringLiteral("id")).toString(), userId);
}

Json MediaArea::readableUrl(const QVariant &stored)
{
    const Json url = core.mediaUrl(stored);
    const QString ref = Core::storedMediaRef(stored.toString());
    if (!ref.startsWith(QLatin1String("/uploads/")))
        return url;
    const QString id = ref.mid(9);
    const auto upload = core.db->one(QStringLiteral("SELECT channel_id, purpose FROM uploads WHERE id = ?"), {id});
    if (!upload || !isPrivate(*upload))
        return url;
    return s(q(url.get<std::string>()) + QStringLiteral("?sig=") + QString::fromLatin1(readSignature(id)));
}

HttpResponse MediaArea::attachmentDownload(Ctx &ctx, const QString &uploadId)
{
    const auto row = core.db->one(QStringLiteral("SELECT * FROM uploads WHERE id = ?"), {uploadId});
    if (!row)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    if (isPrivate(*row) && !sameBytes(ctx.param("sig").toLatin1(), readSignature(uploadId))) {
        // No signature: only an account that may read it, by its token.
        if (ctx.req.header("authorization").isEmpty())
            refuse(401, "UNAUTHORIZED", QStringLiteral("Sign-in required"));
        core.accounts->authenticate(ctx, kCentral);
        if (!mayRead(*row, ctx.myId()))
            refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }
    return serveUpload(ctx, *row);
}

HttpResponse MediaArea::serveUpload(Ctx &ctx, const QVariantMap &upload)
{
    const QByteArray data = upload.value(QStringLiteral("data")).toByteArray();
    HttpResponse r;
    r.contentType = upload.value(QStringLiteral("content_type")).toByteArray();
    r.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    bool unsatisfiable = false;
    const auto range = parseRange(ctx.req.header("range"), data.size(), &unsatisfiable);
    if (unsatisfiable) {
        r.status = 416;
        r.contentType = "text/plain";
        r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(data.size())));
        return r;
    }
    if (!range) {
        r.body = data;
        return r;
    }
    r.status = 206;
    r.body = data.mid(range->first, range->last - range->first + 1);
    r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(range->first) + '-' +
                                                                QByteArray::number(range->last) + '/' +
                                                                QByteArray::number(data.size())));
    return r;
}

HttpResponse MediaArea::presignUpload(Ctx &ctx)
{
    // A poster's key is its video's key followed by ".jpg"; the stand-in serves the video's
    // upload for it when no poster was stored.
    const QString key = ctx.param("key");
    if (key.isEmpty() || key.size() > kMaxKeyLength)
        refuse(400, "INVALID_FIELD", QStringLiteral("A storage key is needed"), QStringLiteral("key"));
    QString id = key.section(QLatin1Char('/'), -1);
    std::optional<QVariantMap> upload = core.db->one(QStringLiteral("SELECT * FROM uploads WHERE id = ?"), {id});
    if (!upload && id.endsWith(QLatin1String(".jpg"))) {
        id.chop(4);
        upload = core.db->one(QStringLiteral("SELECT * FROM uploads WHERE id = ?"), {id});
    }
    // An upload the caller may not read is answered as one that does not exist.
    if (!upload || !mayRead(*upload, ctx.userId()))
        refuse(404, "NOT_FOUND", QStringLiteral("No upload with this key"));
    const QByteArray expires = QByteArray::number(core.nowMs() + kPresignValidityMs);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(id.toUtf8() + '|' + expires, unfurlKey(), QCryptographicHash::Sha256).toHex();
    const QString url = core.baseUrl() + QStringLiteral("/uploads/signed/") + id + QStringLiteral("?exp=") +
                        QString::fromLatin1(expires) + QStringLiteral("&sig=") + QString::fromLatin1(signature);
    return jsonResponse(200, Json{{"url", s(url)}, {"expires_in", kPresignValidityMs / 1000}});
}

HttpResponse MediaArea::presignedDownload(Ctx &ctx, const QString &uploadId)
{
    const QByteArray expires = ctx.param("exp").toLatin1();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(uploadId.toUtf8() + '|' + expires, unfurlKey(), QCryptographicHash::Sha256)
            .toHex();
    if (!sameBytes(ctx.param("sig").toLatin1(), expected))
        refuse(403, "INVALID_SIGNATURE", QStringLiteral("Invalid signature"));
    bool ok = false;
    const qint64 until = expires.toLongLong(&ok);
    if (!ok || until <= core.nowMs())
        refuse(403, "SIGNATURE_EXPIRED", QStringLiteral("The address has expired"));
    const auto row = core.db->one(QStringLiteral("SELECT * FROM uploads WHERE id = ?"), {uploadId});
    if (!row)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    return serveUpload(ctx, *row);
}

HttpResponse MediaArea::slugPreview(Ctx &ctx, const QString &slug)
{
    // A private server's address shows it only to its members and to one holding its invite (the
    // share link's "code"); to anyone else it is unknown, as a wrong address is.
    const auto mayShow = [&](const QVariantMap &c) {
        if (c.value(QStringLiteral("is_public")).toBool())
            return true;
        const QString communityId = c.value(QStringLiteral("id")).toString();
        if (!ctx.req.header("authorization").isEmpty()) {
            try {
                core.accounts->authenticate(ctx, kCentral);
                if (core.community->isMember(communityId, ctx.myId()))
                    return true;
            } catch (const Refusal &) {
            }
        }
        const QString code = ctx.param("code").trimmed();
        if (code.isEmpty())
            return false;
        core.central->countInviteLookup(ctx);
        const auto invite = core.central->validInvite(code);
        return invite && invite->value(QStringLiteral("community_id")).toString() == communityId;
    };
    const QString wanted = slugOf(slug);
    if (!wanted.isEmpty()) {
        const auto rows =
            core.db->all(QStringLiteral("SELECT * FROM communities WHERE offgrid = 0 ORDER BY created_at"));
        // The address its owner chose wins; a community without one is found by its name while
        // it is public.
        const auto chosen = [&](const QVariantMap &c) {
            return c.value(QStringLiteral("slug")).toString().toLower() == slug.trimmed().toLower();
        };
        const auto byName = [&](const QVariantMap &c) {
            return c.value(QStringLiteral("slug")).toString().isEmpty() &&
                   c.value(QStringLiteral("is_public")).toBool() &&
                   slugOf(c.value(QStringLiteral("name")).toString()) == wanted;
        };
        auto found = std::find_if(rows.begin(), rows.end(), chosen);
        if (found == rows.end())
            found = std::find_if(rows.begin(), rows.end(), byName);
        if (found != rows.end() && mayShow(*found)) {
            const QString stored = found->value(QStringLiteral("slug")).toString();
            const Json server = core.central->serverJson(*found);
            // Members who said they are around (the people area keeps their status).
            const auto online = core.db->one(
                QStringLiteral("SELECT COUNT(*) AS n FROM members m JOIN users u ON u.id = m.user_id"
                               " WHERE m.community_id = ? AND u.status IN ('online', 'away', 'dnd')"),
                {found->value(QStringLiteral("id"))});
            return jsonResponse(200, Json{{"slug", s(stored.isEmpty() ? wanted : stored)},
                                          {"server_id", server["id"]},
                                          {"api_url", server["api_url"]},
                                          {"name", server["name"]},
                                          {"description", server["description"]},
                                          {"icon_url", server["icon_url"]},
                                          {"banner_url", server["banner_url"]},
                                          {"banner_position", server["banner_position"]},
                                          {"name_color", server["name_color"]},
                                          {"member_count", server["member_count"]},
                                          {"online_count", online ? online->value(QStringLiteral("n")).toLongLong() : 0},
                                          {"is_public", server["is_public"]},
                                          {"is_public_effective", server["is_public"]},
                                          {"is_official", false}});
        }
    }
    refuse(404, "NOT_FOUND", QStringLiteral("No server with this address"));
}

} // namespace localsvc
