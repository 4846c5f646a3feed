// Media routes of the local service: link previews of its own fixture pages ("/unfurl"), pictures
// signed with a key made at first start ("/unfurl/sign", "/unfurl/img"), GIF search over a few
// GIFs it draws itself ("/giphy/..."), favourite GIFs ("/gifs/favorites") and the uploads of
// community servers. Nothing here reaches outside the machine: a picture or page on any other host
// is never fetched.
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "picture_size.h"

namespace localsvc {
namespace {
// The two MiB above kFileLimit leave room for the form's delimiters, part headers and text fields.
// A file slightly over its own limit therefore still fits in the body and gets the clearer 413
// answer from communityMediaRoutes.
constexpr qint64 kMediaUploadBodyLimit = 10 * 1024 * 1024; // bytes of a multipart upload
constexpr qint64 kFileLimit = 8 * 1024 * 1024;        // bytes of the file inside it
// signPictures spells this number out in its refusal text, so the two have to change together.
constexpr int kMaxSignBatch = 32;                     // URLs per signing request
// Counted in UTF-16 units of the QString, not in bytes. It bounds both the links to sign and the
// links kept as favourites.
constexpr int kMaxUrlLength = 2048;
// With six GIFs in the list, trending fills one page of four and a second page of two.
constexpr int kGifPageSize = 4;
constexpr int kGifFavoritesMax = 500;
constexpr int kMaxQueryLength = 100;

// An upload whose purpose is not in this list is refused before purposeRight is asked. A purpose
// added here gets the manage-server right unless purposeRight gains a branch for it.
const QStringList kCommunityPicturePurposes = {QStringLiteral("icon"), QStringLiteral("banner"),
                                               QStringLiteral("welcome_image"), QStringLiteral("role_icon"),
                                               QStringLiteral("member_avatar")};
// A side of exactly 4096 is accepted and 4097 is refused. The refusal text in communityMediaRoutes
// names the number too.
constexpr int kMaxPictureSide = 4096; // px, either side of a community picture

// The right a picture of that purpose needs: the server's own pictures manage-server, a role's
// icon manage-roles, a member's own avatar none.
qint64 purposeRight(const QString &purpose)
{
    if (purpose == QLatin1String("role_icon"))
        return kManageRoles;
    // Zero is not a permission bit. The caller reads it as "nothing to check" and skips the
    // permission test.
    if (purpose == QLatin1String("member_avatar"))
        return 0;
    return kManageServer;
}

// ---- a small GIF writer ----------------------------------------------------------------------

struct Rgb
{
    quint8 r, g, b;
};

// LZW for GIF with 8-bit codes written 9 bits wide: a clear code before every 254 literals keeps
// the table from growing, which every decoder reads (it is plain, not small).
QByteArray lzwBlocks(const QByteArray &indices)
{
    // The packed code stream is built here first, because it can be cut into length-prefixed
    // blocks only once it is whole.
    QByteArray bits;
    quint32 acc = 0;
    int accBits = 0;
    // Packs codes with the lowest bit first, as GIF requires. At most 7 bits are left over between
    // calls, so acc holds 16 bits at the most: with 7 waiting, a new 9-bit code makes 16, which
    // empties into two whole bytes.
    const auto put = [&](quint32 code) {
        acc |= code << accBits;
        accBits += 9;
        while (accBits >= 8) {
            bits.append(char(acc & 0xFF));
            acc >>= 8;
            accBits -= 8;
        }
    };
    // With 8-bit pixels the codes 0 to 255 are the palette indices themselves, 256 is clear and
    // 257 is end. The first free table entry is therefore 258.
    constexpr quint32 kClear = 256;
    constexpr quint32 kEnd = 257;
    int run = 0;
    put(kClear);
    for (const char c : indices) {
        // A decoder adds one table entry for each literal after the first that follows a clear.
        // 254 literals thus add 253 entries, 258 to 510. One step more would near 512, where codes
        // become 10 bits wide and a stream written at 9 bits would be misread.
        if (run == 254) {
            put(kClear);
            run = 0;
        }
        // The cast to quint8 matters: where char is signed, an index above 127 would widen to a
        // huge number and spill over the neighbouring codes.
        put(quint8(c));
        ++run;
    }
    put(kEnd);
    // The end code seldom finishes on a byte boundary. The remaining bits go out as one last byte
    // padded with zeros, without which the end code would be cut short.
    if (accBits > 0)
        bits.append(char(acc & 0xFF));
    QByteArray out;
    out.append(char(8)); // minimum code size
    // The length of a block is a single byte, so 255 is the most one can hold. A stream of 600
    // bytes becomes blocks of 255, 255 and 90.
    for (qsizetype i = 0; i < bits.size(); i += 255) {
        const QByteArray block = bits.mid(i, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    // A block of length zero ends the image data. Without it a decoder would take the next frame's
    // header for more pixels.
    out.append(char(0));
    return out;
}

// GIF stores its 16-bit numbers with the low byte first: 300 (0x012C) is written as 2C 01. Higher
// bits are dropped, so values must lie in 0 to 65535.
void le16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// A GIF of `frames` (palette indices, width × height each) over a 256-colour palette.
QByteArray writeGif(int width, int height, const QList<Rgb> &palette, const QList<QByteArray> &frames, int delayCs)
{
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    // The top bit announces a global colour table and the low three bits give its size as 2 to the
    // power of 7 + 1, which is 256. The loop below must therefore write 256 entries, however few
    // colours the caller passed.
    out.append(char(0xF7)); // global colour table of 256 entries
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        // Indices past the end of the palette become black, so callers may pass just the colours
        // they use.
        const Rgb c = palette.value(i, Rgb{0, 0, 0});
        out.append(char(c.r));
        out.append(char(c.g));
        out.append(char(c.b));
    }
    if (frames.size() > 1) { // loop for ever
        // The length is given by hand because the block contains zero bytes, at which a plain C
        // string would end: 3 bytes of introducer, 11 of name and 5 of data make 19. The repeat
        // count of 0 in it means endless.
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    for (const QByteArray &frame : frames) {
        out.append("\x21\xF9\x04", 3);
        // Each frame repaints the whole picture, so leaving the old one in place shows no remains
        // of it.
        out.append(char(0x04)); // leave the frame in place
        le16(out, delayCs);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        le16(out, 0);
        le16(out, 0);
        le16(out, width);
        le16(out, height);
        // No colour table of its own and no interlacing: the frame uses the global palette and its
        // rows run from top to bottom.
        out.append(char(0));
        out.append(lzwBlocks(frame));
    }
    out.append(char(0x3B));
    return out;
}

struct FixtureGif
{
    // Part of the media address and the key gifIndex looks up. An id must not end in "-preview",
    // since gifMedia would take that ending for the half-size variant.
    const char *id;
    const char *title;
    // Words separated by spaces, in lower case, because gifPage compares them with a lower-cased
    // query without converting them.
    const char *tags; // words a search matches
    Rgb background;
    Rgb shape;
};

// The GIFs of the stand-in GIF search, in trending order.
const QList<FixtureGif> &fixtureGifs()
{
    // Built once and kept for the life of the process. gifPage holds pointers into this list, so
    // it must stay unchanged after it is built.
    static const QList<FixtureGif> list = {
        {"sunrise", "Sunrise over the hills", "sun morning hello", {250, 214, 120}, {230, 90, 40}},
        {"wave", "Friendly wave", "hello wave hi", {120, 180, 240}, {255, 255, 255}},
        {"cat-nap", "Cat taking a nap", "cat sleep nap", {90, 70, 120}, {240, 200, 120}},
        {"party", "Party lights", "party celebrate yay", {30, 30, 40}, {255, 80, 200}},
        {"rain", "Rainy window", "rain calm weather", {70, 90, 110}, {160, 200, 255}},
        {"cat-chase", "Cat chasing a dot", "cat play chase", {240, 240, 230}, {200, 30, 30}},
    };
    return list;
}

// A square of `shape` sliding over `background`, `frames` steps; `scale` divides the size.
QByteArray drawFixtureGif(const FixtureGif &gif, int scale)
{
    // At scale 1 the picture is 48 by 32 with a square of 12; at scale 2 it is 24 by 16 with a
    // square of 6. gifPage reports 48 and 32 as fixed numbers, which have to follow a change here.
    const int w = 48 / scale;
    const int h = 32 / scale;
    const int side = 12 / scale;
    // Only the full-size GIF moves. The preview is a single frame, so writeGif leaves out its loop
    // block as well.
    const int frameCount = scale == 1 ? 4 : 1;
    QList<QByteArray> frames;
    for (int f = 0; f < frameCount; ++f) {
        QByteArray pixels(w * h, char(0));
        // At full size the free way is 36 pixels, so the four frames start at 0, 9, 18 and 27. The
        // square stays inside the row, which the pixel writes below depend on.
        const int left = (w - side) * f / 4;
        const int top = (h - side) / 2;
        for (int y = top; y < top + side; ++y)
            for (int x = left; x < left + side; ++x)
                pixels[y * w + x] = char(1);
        frames.append(pixels);
    }
    // The palette order gives the pixel values their meaning: 0 is the background, 1 the shape. A
    // delay of 20 is a fifth of a second per frame.
    return writeGif(w, h, {gif.background, gif.shape}, frames, 20);
}

// ---- fixture pages ---------------------------------------------------------------------------

struct FixturePage
{
    // The last segment of the address "/fixtures/pages/<name>", compared with case.
    const char *name;
    // unfurlAnswer reads the tags with fixed patterns, so a meta tag must be written with property
    // before content, both in double quotes, and a link tag with rel before href.
    const char *html;
};

const QList<FixturePage> &fixturePages()
{
    static const QList<FixturePage> list = {
        {"lighthouse",
         "<!doctype html><html><head><meta charset=utf-8>"
         "<title>Lighthouse keeping for beginners</title>"
         "<meta property=\"og:title\" content=\"Lighthouse keeping for beginners\">"
         "<meta property=\"og:description\" content=\"Lamps, logbooks &amp; long nights: what the job asks.\">"
         "<meta property=\"og:site_name\" content=\"Local Fixtures\">"
         "<meta property=\"og:image\" content=\"/fixtures/pictures/lighthouse.gif\">"
         "<link rel=\"icon\" href=\"/fixtures/pictures/favicon.gif\">"
         "</head><body><p>A page the local service previews.</p></body></html>"},
        {"bare",
         "<!doctype html><html><head><meta charset=utf-8>"
         "<meta property=\"og:site_name\" content=\"Local Fixtures\">"
         "<link rel=\"icon\" href=\"/fixtures/pictures/favicon.gif\">"
         "</head><body></body></html>"},
        {"outside-picture",
         "<!doctype html><html><head><meta charset=utf-8>"
         "<meta property=\"og:title\" content=\"A picture kept elsewhere\">"
         "<meta property=\"og:image\" content=\"https://pictures.invalid/far-away.png\">"
         "</head><body></body></html>"},
    };
    return list;
}

// Returns a pointer to a string literal, which stays valid for the whole run and must not be
// freed. An unknown name gives null.
const char *fixturePage(const QString &name)
{
    for (const FixturePage &page : fixturePages())
        if (name == QLatin1String(page.name))
            return page.html;
    return nullptr;
}

// The fixture pictures: a still lighthouse and a small icon.
std::optional<QByteArray> fixturePicture(const QString &name)
{
    if (name == QLatin1String("lighthouse.gif")) {
        const int w = 64, h = 40;
        QByteArray pixels(w * h, char(0));
        // The tower changes colour every six rows: rows 8 to 11 give 8 / 6 = 1, odd, so colour 2,
        // and rows 12 to 17 give 2, even, so colour 1.
        for (int y = 8; y < h; ++y)
            for (int x = 28; x < 36; ++x)
                pixels[y * w + x] = char((y / 6) % 2 == 0 ? 1 : 2);
        // The lamp covers rows 2 to 7 and sticks out two pixels on either side of the tower.
        for (int y = 2; y < 8; ++y)
            for (int x = 26; x < 38; ++x)
                pixels[y * w + x] = char(3);
        return writeGif(w, h, {{20, 40, 90}, {240, 240, 240}, {200, 30, 30}, {255, 230, 90}}, {pixels}, 0);
    }
    if (name == QLatin1String("favicon.gif"))
        return writeGif(16, 16, {{200, 30, 30}}, {QByteArray(16 * 16, char(0))}, 0);
    return std::nullopt;
}

HttpResponse bytesResponse(const QByteArray &type, const QByteArray &body)
{
    HttpResponse r;
    r.contentType = type;
    r.body = body;
    // The browser has to take the declared type as it is and may not guess another one from the
    // bytes.
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=3600")));
    return r;
}

// Undoes only the five escapes listed, which is enough for the fixture pages. Other entities stay
// as they are written.
QString htmlDecoded(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand must come last. Done first, "&amp;lt;" would turn into "&lt;" and then into
    // "<", which is one decoding too many.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

bool isHttpUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Ids are compared with case; -1 stands for an unknown id.
int gifIndex(const QString &id)
{
    const QList<FixtureGif> &gifs = fixtureGifs();
    for (int i = 0; i < gifs.size(); ++i)
        if (id == QLatin1String(gifs[i].id))
            return i;
    return -1;
}

// Finds only values in double quotes and matches the name with case. A missing parameter and one
// without its closing quote both give an empty result, so a caller cannot tell them from an empty
// value.
QByteArray headerParameter(const QByteArray &head, const QByteArray &name)
{
    const QByteArray key = name + "=\"";
    const qsizetype at = head.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = head.indexOf('"', start);
    return end < 0 ? QByteArray() : head.mid(start, end - start);
}
// A file name as it is kept: its last path segment, without control characters.
QString safeFileName(const QString &sent)
{
    // Both kinds of slash are cut, since some senders pass a whole path: "C:\pics\cat.png" is kept
    // as "cat.png".
    QString name = sent.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    // Format characters are invisible, and some of them reverse the reading direction, which could
    // make a name display with another ending than it has.
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format; });
    // Trimming follows the removal, so blanks that stood behind a dropped character go too. The
    // test for "." and ".." then sees the final name.
    name = name.trimmed();
    return name == QLatin1String("..") || name == QLatin1String(".") ? QString() : name;
}
} // namespace

// ---- multipart forms (also the central service's picture uploads) ---------------------------

QList<FormPart> formParts(const HttpRequest &req)
{
    const QByteArray type = req.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        refuse(400, "INVALID_UPLOAD", QStringLiteral("Expected a multipart form"));
    // The 9 is the length of "boundary=". The value may be quoted, and the quotes do not belong to
    // the delimiter used in the body.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    const QByteArray &body = req.body;
    // Anything in front of the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    constexpr qsizetype kMaxParts = 16; // a file and a few fields; a form of more is no upload of ours
    while (pos >= 0) {
        if (parts.size() >= kMaxParts)
            refuse(400, "INVALID_UPLOAD", QStringLiteral("The form has too many parts"));
        const qsizetype start = pos + delimiter.size() + 2; // after the delimiter's CRLF
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // and stays out of the data. Otherwise every file would end in two extra bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        // The loop normally ends here: no further delimiter follows the closing one. A last part
        // that was cut off before its delimiter is dropped in the same way.
        if (next < 0)
            break;
        const QByteArray part = body.mid(start, next - start);
        // The first blank line ends the part's headers. Later blank lines belong to the data, so a
        // binary file may contain them. A part without headers is passed over.
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd > 0) {
            const QByteArray head = part.left(headEnd);
            FormPart p;
            p.name = headerParameter(head, "name");
            p.fileName = safeFileName(QString::fromUtf8(headerParameter(head, "filename")));
            for (const QByteArray &line : head.split('\n'))
                if (line.trimmed().toLower().startsWith("content-type:"))
                    p.contentType = line.trimmed().mid(13).trimmed();
            p.data = part.mid(headEnd + 4);
            parts.append(p);
        }
        // Steps over the line break only, so that pos stands on the delimiter just found and the
        // next round starts from it.
        pos = next + 2;
    }
    return parts;
}

// Sorts the parts into one file and the text fields. If several parts are named "file", the last
// one wins.
FileForm fileForm(const HttpRequest &req)
{
    FileForm form;
    for (const FormPart &part : formParts(req)) {
        if (part.name == "file") {
            form.file = part.data;
            form.fileName = part.fileName;
        } else {
            form.fields.insert(QString::fromUtf8(part.name), QString::fromUtf8(part.data));
        }
    }
    return form;
}

// Judges by the leading bytes alone, whatever name or type was sent. An empty result means none of
// the four formats; it does not show that the rest of the file can be decoded.
QByteArray pictureType(const QByteArray &file)
{
    if (file.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (file.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    if (file.startsWith("GIF87a") || file.startsWith("GIF89a"))
        return "image/gif";
    // A RIFF file carries its length in bytes 4 to 7, so the format name is looked for from byte
    // 8. Other RIFF files, such as WAV sound, fail this test.
    if (file.startsWith("RIFF") && file.mid(8, 4) == "WEBP")
        return "image/webp";
    return {};
}

// ---- signing ----------------------------------------------------------------------------------

qint64 MediaArea::mediaBodyLimit(const QByteArray &method, const QByteArray &path) const
{
    if (method == "POST" && (path.endsWith("/uploads/image") || path.endsWith("/uploads")))
        return kMediaUploadBodyLimit;
    return 0;
}

// Reads the key from the database once and then answers from m_unfurlKey. If the stored row were
// lost, a new key would be made and all links signed before would stop matching.
QByteArray MediaArea::unfurlKey()
{
    if (!m_unfurlKey.isEmpty())
        return m_unfurlKey;
    // Made at the first start and kept with the other secrets; never a built-in value.
    if (const auto row =
            core.db->one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {QStringLiteral("unfurl_key")})) {
        m_unfurlKey = row->value(QStringLiteral("value")).toByteArray();
    } else {
        m_unfurlKey = crypto::randomBytes(32);
        core.db->exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"),
                      {QStringLiteral("unfurl_key"), m_unfurlKey});
    }
    return m_unfurlKey;
}

// The signature covers the plain address, while "u" carries it percent-encoded so that its own "&"
// and "=" cannot split the query. apiBase is not signed, so one picture has the same "s" under
// every base.
QString MediaArea::signPicture(const QString &apiBase, const QString &pictureUrl)
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash(pictureUrl.toUtf8(), unfurlKey(), QCryptographicHash::Sha256).toHex();
    return apiBase + QStringLiteral("/unfurl/img?u=") + QString::fromLatin1(QUrl::toPercentEncoding(pictureUrl)) +
           QStringLiteral("&s=") + QString::fromLatin1(mac);
}

// Reads the picture straight from memory or the database, without a request to itself. *type has a
// meaning only when a picture is returned.
std::optional<QByteArray> MediaArea::ownPicture(const QString &pictureUrl, QByteArray *type)
{
    const QUrl url(pictureUrl);
    if (!isHttpUrl(url) || url.port() != core.port() ||
        (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost")))
        return std::nullopt;
    // The leading slash is dropped first, or the list would begin with an empty segment.
    // "/giphy/media/wave.gif" gives the three segments tested below.
    const QStringList seg = url.path().mid(1).split(QLatin1Char('/'));
    *type = "image/gif";
    if (seg.size() == 3 && seg[0] == QLatin1String("fixtures") && seg[1] == QLatin1String("pictures"))
        return fixturePicture(seg[2]);
    if (seg.size() == 3 && seg[0] == QLatin1String("giphy") && seg[1] == QLatin1String("media"))
        return gifMedia(seg[2]);
    if (seg.size() == 2 && seg[0] == QLatin1String("uploads")) {
        const auto row = core.db->one(QStringLiteral("SELECT content_type, data FROM uploads WHERE id = ?"), {seg[1]});
        // Uploads also hold attachments of other kinds, and those must not come out of a picture
        // address.
        if (!row || !row->value(QStringLiteral("content_type")).toString().startsWith(QLatin1String("image/")))
            return std::nullopt;
        *type = row->value(QStringLiteral("content_type")).toByteArray();
        return row->value(QStringLiteral("data")).toByteArray();
    }
    return std::nullopt;
}

// The signature is checked before the picture is looked up. A valid one does not promise a
// picture: addresses on other hosts can be signed too, and they end in the 404 here.
HttpResponse MediaArea::signedPicture(Ctx &ctx)
{
    const QString picture = ctx.param("u");
    const QByteArray given = ctx.param("s").toLatin1();
    const QByteArray expected =
        QMessageAuthenticationCode::hash(picture.toUtf8(), unfurlKey(), QCryptographicHash::Sha256).toHex();
    // Compared in full whatever the first difference, so the answer time tells nothing.
    quint8 diff = given.size() == expected.size() ? 0 : 1;
    // Runs over the expected length, 64 hex digits, whatever was sent. A shorter value is filled
    // with zeros, so no byte past its end is read; a different length has already set diff.
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= quint8(expected[i] ^ (i < given.size() ? given[i] : char(0)));
    if (picture.isEmpty() || diff != 0)
        refuse(403, "INVALID_SIGNATURE", QStringLiteral("Invalid picture signature"));
    QByteArray type;
    const auto bytes = ownPicture(picture, &type);
    if (!bytes)
        refuse(404, "PICTURE_UNAVAILABLE", QStringLiteral("The picture is not available"));
    return bytesResponse(type, *bytes);
}

// Builds the preview from the text of a fixture page, taken from memory. Tags the page lacks are
// left out of the answer, so callers must expect any field but "url" to be missing.
Json MediaArea::unfurlAnswer(const QString &link, const QString &apiBase)
{
    const QUrl page(link);
    const QStringList seg = page.path().mid(1).split(QLatin1Char('/'));
    // The port must be written in the link, because QUrl reports -1 when there is none and does
    // not fill in the usual 80 or 443.
    const bool own = isHttpUrl(page) && page.port() == core.port() &&
                     (page.host() == QLatin1String("127.0.0.1") || page.host() == QLatin1String("localhost"));
    const char *html = own && seg.size() == 3 && seg[0] == QLatin1String("fixtures") && seg[1] == QLatin1String("pages")
                           ? fixturePage(seg[2])
                           : nullptr;
    // The local service reads only its own pages; it never fetches a page from another host.
    if (!html)
        refuse(404, "UNFURL_UNAVAILABLE", QStringLiteral("No preview for this link"));
    const QString text = QString::fromUtf8(html);
    Json answer = Json::object();
    static const QRegularExpression meta(QStringLiteral("<meta property=\"og:([a-z_]+)\" content=\"([^\"]*)\">"));
    for (auto it = meta.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1);
        const QString value = htmlDecoded(m.captured(2));
        if (key == QLatin1String("image")) {
            // Page addresses may be relative: "/fixtures/pictures/lighthouse.gif" takes its host
            // and port from the link. This has to happen before signing, since signedPicture sees
            // the address without the page it came from.
            const QUrl picture = page.resolved(QUrl(value));
            if (isHttpUrl(picture))
                answer["image"] = s(signPicture(apiBase, picture.toString(QUrl::FullyEncoded)));
        } else if (key == QLatin1String("title") || key == QLatin1String("description") ||
                   key == QLatin1String("site_name")) {
            // Only the three names tested above are copied, so other og tags on a page do not
            // reach the answer.
            answer[s(key)] = s(value);
        }
    }
    static const QRegularExpression icon(QStringLiteral("<link rel=\"icon\" href=\"([^\"]*)\">"));
    if (const auto m = icon.match(text); m.hasMatch()) {
        const QUrl picture = page.resolved(QUrl(htmlDecoded(m.captured(1))));
        if (isHttpUrl(picture))
            answer["favicon"] = s(signPicture(apiBase, picture.toString(QUrl::FullyEncoded)));
    }
    answer["url"] = s(link);
    return answer;
}

// Answers with an object that maps each address, exactly as sent, to its signed form. Repeated
// addresses share one entry, and refused ones are simply absent, so the result may be shorter than
// the request.
HttpResponse MediaArea::signPictures(Ctx &ctx, const QString &apiBase)
{
    const Json &body = ctx.body();
    const auto urls = body.find("urls");
    if (urls == body.end() || !urls->is_array())
        refuse(400, "INVALID_FIELD", QStringLiteral("urls must be a list"), QStringLiteral("urls"));
    // Checked before the loop, so an oversized batch costs no signing at all.
    if (urls->size() > size_t(kMaxSignBatch))
        refuse(400, "TOO_MANY_URLS", QStringLiteral("At most 32 URLs at a time"), QStringLiteral("urls"));
    Json out = Json::object();
    for (const Json &value : *urls) {
        if (!value.is_string())
            continue;
        const QString url = q(value.get<std::string>());
        // Only http(s) pictures are signed; anything else is left out of the answer.
        if (url.size() <= kMaxUrlLength && isHttpUrl(QUrl(url, QUrl::StrictMode)))
            out[s(url)] = s(signPicture(apiBase, url));
    }
    return jsonResponse(200, Json{{"urls", out}});
}

// ---- GIFs -------------------------------------------------------------------------------------

std::optional<QByteArray> MediaArea::gifMedia(const QString &file)
{
    const bool preview = file.endsWith(QLatin1String("-preview.gif"));
    // "-preview.gif" has 12 characters and ".gif" has 4, so "cat-nap-preview.gif" and
    // "cat-nap.gif" both give the id "cat-nap".
    const QString id = file.left(file.size() - (preview ? 12 : 4));
    // A name without the ending is not looked up, since the cut above would have removed four
    // characters of something else.
    const int index = file.endsWith(QLatin1String(".gif")) ? gifIndex(id) : -1;
    if (index < 0)
        return std::nullopt;
    return drawFixtureGif(fixtureGifs()[index], preview ? 2 : 1);
}

// Serves both search and trending; they differ only in whether the query filters. An empty query
// in a search lists everything.
HttpResponse MediaArea::gifPage(Ctx &ctx, bool search)
{
    bool ok = true;
    const QString pageText = ctx.param("page");
    const int page = pageText.isEmpty() ? 1 : pageText.toInt(&ok);
    // The upper bound also keeps the multiplication below small: page 1000 starts at entry 3996.
    if (!ok || page < 1 || page > 1000)
        refuse(400, "INVALID_FIELD", QStringLiteral("page must be a whole number from 1"), QStringLiteral("page"));
    const QString query = ctx.param("q").trimmed().toLower();
    if (query.size() > kMaxQueryLength)
        refuse(400, "INVALID_FIELD", QStringLiteral("The search is too long"), QStringLiteral("q"));
    QList<const FixtureGif *> found;
    for (const FixtureGif &gif : fixtureGifs()) {
        // Title and tags are searched as one text, and the query has to occur in it as one piece.
        // "cat" finds both cats, while "nap cat" finds nothing, as the words never stand in that
        // order.
        const QString words = QString::fromLatin1(gif.title).toLower() + QLatin1Char(' ') + QLatin1String(gif.tags);
        if (!search || query.isEmpty() || words.contains(query))
            found.append(&gif);
    }
    Json data = Json::array();
    const int first = (page - 1) * kGifPageSize;
    // A page past the end runs this loop zero times and gives an empty list instead of an error.
    for (int i = first; i < found.size() && i < first + kGifPageSize; ++i) {
        const QString media = core.baseUrl() + QStringLiteral("/giphy/media/") + QLatin1String(found[i]->id);
        data.push_back(Json{{"id", found[i]->id},
                            {"title", found[i]->title},
                            {"url", s(media + QStringLiteral(".gif"))},
                            {"previewUrl", s(media + QStringLiteral("-preview.gif"))},
                            {"width", 48},
                            {"height", 32}});
    }
    Json answer{{"data", data}, {"provider", "local"}};
    // The field is present only if more follows. For trending, page 1 has 0 + 4 < 6 and names page
    // 2; page 2 has 4 + 4, which is not below 6, so it names none.
    if (first + kGifPageSize < found.size())
        answer["nextPage"] = page + 1;
    return jsonResponse(200, answer);
}

// Newest first. Two favourites added in the same millisecond are ordered by rowid, which keeps the
// list from changing between calls.
Json MediaArea::gifFavoritesJson(const QString &userId)
{
    Json data = Json::array();
    for (const QVariantMap &row : core.db->all(
             QStringLiteral("SELECT * FROM gif_favorites WHERE user_id = ? ORDER BY added_ms DESC, rowid DESC"),
             {userId}))
        data.push_back(Json{{"url", s(row.value(QStringLiteral("url")).toString())},
                            {"previewUrl", s(row.value(QStringLiteral("preview_url")).toString())},
                            {"width", row.value(QStringLiteral("width")).toLongLong()},
                            {"height", row.value(QStringLiteral("height")).toLongLong()}});
    return Json{{"data", data}, {"max", kGifFavoritesMax}};
}

HttpResponse MediaArea::gifFavorites(Ctx &ctx, const QString &myId)
{
    if (ctx.is("GET"))
        return jsonResponse(200, gifFavoritesJson(myId));
    // Removing a favourite that is not there also answers ok, so a repeated request does no harm.
    if (ctx.is("DELETE")) {
        core.db->exec(QStringLiteral("DELETE FROM gif_favorites WHERE user_id = ? AND url = ?"),
                      {myId, ctx.param("url")});
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (!ctx.is("POST"))
        refuse(405, "METHOD_NOT_ALLOWED", QStringLiteral("Method not allowed"));
    const QString url = ctx.text("url")->trimmed();
    const QString preview = ctx.text("previewUrl", false).value_or(QString()).trimmed();
    // A missing or null size counts as 0, meaning unknown. Fractions are cut off, so 12.7 is
    // stored as 12.
    const auto dimension = [&ctx](const char *key) {
        const Json &b = ctx.body();
        const auto it = b.find(key);
        if (it == b.end() || it->is_null())
            return qint64(0);
        if (!it->is_number())
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a number").arg(QLatin1String(key)),
                   QLatin1String(key));
        const double v = it->get<double>();
        // The range is tested while the value is still a double, because converting one too large
        // for qint64 is undefined in C++.
        if (!std::isfinite(v) || v < 0 || v > 100000)
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 is out of range").arg(QLatin1String(key)),
                   QLatin1String(key));
        return qint64(v);
    };
    const qint64 width = dimension("width");
    const qint64 height = dimension("height");
    // The preview may be empty and is then replaced by the url when storing. An empty url passes
    // this loop too and is refused just below with its own message.
    for (const QString &value : {url, preview})
        if (value.size() > kMaxUrlLength || (!value.isEmpty() && !isHttpUrl(QUrl(value, QUrl::StrictMode))))
            refuse(400, "INVALID_URL", QStringLiteral("A GIF address must be an http(s) link"), QStringLiteral("url"));
    if (url.isEmpty())
        refuse(400, "FIELD_REQUIRED", QStringLiteral("url is required"), QStringLiteral("url"));
    // Asked before the insert, since afterwards the row exists either way. It decides both whether
    // the limit applies and whether the answer is 200 or 201.
    const bool known =
        core.db->one(QStringLiteral("SELECT 1 FROM gif_favorites WHERE user_id = ? AND url = ?"), {myId, url})
            .has_value();
    const auto count =
        core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM gif_favorites WHERE user_id = ?"), {myId});
    // At 500 stored favourites a new one is refused, but one already stored may still be saved
    // again, as that adds no row.
    if (!known && count->value(QStringLiteral("n")).toLongLong() >= kGifFavoritesMax)
        refuse(409, "GIF_FAVORITES_FULL", QStringLiteral("You have the most favourite GIFs allowed"));
    // Saving a known GIF again also renews its time, which moves it to the front of the list.
    core.db->exec(QStringLiteral("INSERT INTO gif_favorites (user_id, url, preview_url, width, height, added_ms)"
                                 " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, url) DO UPDATE SET"
                                 " preview_url = excluded.preview_url, width = excluded.width,"
                                 " height = excluded.height, added_ms = excluded.added_ms"),
                  {myId, url, preview.isEmpty() ? url : preview, width, height, core.nowMs()});
    return jsonResponse(known ? 200 : 201, Json{{"ok", true}});
}

// ---- dispatch ---------------------------------------------------------------------------------

std::optional<HttpResponse> MediaArea::mediaRoutes(Ctx &ctx, const QStringList &seg)
{
    const QString head = seg.value(0);
    if (ctx.is("GET") && seg.size() == 3 && head == QLatin1String("fixtures")) {
        if (seg[1] == QLatin1String("pages"))
            if (const char *html = fixturePage(seg[2])) {
                HttpResponse r = bytesResponse("text/html; charset=utf-8", QByteArray(html));
                return r;
            }
        if (seg[1] == QLatin1String("pictures"))
            if (const auto bytes = fixturePicture(seg[2]))
                return bytesResponse("image/gif", *bytes);
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }
    if (ctx.is("GET") && seg.size() == 3 && head == QLatin1String("giphy") && seg[1] == QLatin1String("media")) {
        const auto bytes = gifMedia(seg[2]);
        if (!bytes)
            refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
        return bytesResponse("image/gif", *bytes);
    }
    // Must stand before the block below, which asks for the user. What admits a request here is
    // the signature in the address.
    if (ctx.is("GET") && seg == QStringList{QStringLiteral("unfurl"), QStringLiteral("img")})
        return signedPicture(ctx);
    if (head == QLatin1String("unfurl") || head == QLatin1String("giphy") || head == QLatin1String("gifs")) {
        // Fetched for every route in this block, although only the favourites use the value, so
        // the call applies to previews, signing and search as well.
        const QString myId = ctx.userId();
        if (ctx.is("GET") && seg.size() == 1 && head == QLatin1String("unfurl"))
            return jsonResponse(200, unfurlAnswer(ctx.param("url"), core.baseUrl()));
        if (ctx.is("POST") && seg == QStringList{QStringLiteral("unfurl"), QStringLiteral("sign")})
            return signPictures(ctx, core.baseUrl());
        if (ctx.is("GET") && seg.size() == 2 && head == QLatin1String("giphy") &&
            (seg[1] == QLatin1String("search") || seg[1] == QLatin1String("trending")))
            return gifPage(ctx, seg[1] == QLatin1String("search"));
        if (seg == QStringList{QStringLiteral("gifs"), QStringLiteral("favorites")})
            return gifFavorites(ctx, myId);
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    }
    return std::nullopt;
}

// Holds the one community route that takes no user id. The signature covers just the picture
// address, so no community id is needed to check it.
std::optional<HttpResponse> MediaArea::publicCommunityMediaRoute(Ctx &ctx, const QStringList &seg)
{
    if (ctx.is("GET") && seg == QStringList{QStringLiteral("unfurl"), QStringLiteral("img")})
        return signedPicture(ctx);
    return std::nullopt;
}

std::optional<HttpResponse> MediaArea::communityMediaRoutes(Ctx &ctx, const QString &communityId,
                                                            const QStringList &seg, const QString &myId)
{
    // Signed picture links in the answers start with this community's address, so they come back
    // to its own image route.
    const QString apiBase = core.communityUrl(communityId);
    if (ctx.is("GET") && seg == QStringList{QStringLiteral("unfurl")})
        return jsonResponse(200, unfurlAnswer(ctx.param("url"), apiBase));
    if (ctx.is("POST") && seg == QStringList{QStringLiteral("unfurl"), QStringLiteral("sign")})
        return signPictures(ctx, apiBase);
    const bool picture = seg == QStringList{QStringLiteral("uploads"), QStringLiteral("image")};
    const bool attachment = seg == QStringList{QStringLiteral("uploads")};
    // Everything past this line is an upload, either a picture with a purpose or an attachment for
    // a channel.
    if (!ctx.is("POST") || (!picture && !attachment))
        return std::nullopt;

    const QList<FormPart> parts = formParts(ctx.req);
    QByteArray file;
    QString fileName;
    QHash<QByteArray, QString> fields;
    for (const FormPart &part : parts) {
        if (part.name == "file") {
            file = part.data;
            fileName = part.fileName;
        } else {
            fields.insert(part.name, QString::fromUtf8(part.data));
        }
    }
    if (file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    if (file.size() > kFileLimit)
        refuse(413, "FILE_TOO_LARGE", QStringLiteral("The file is too large"), QStringLiteral("file"));
    // Empty for anything but the four picture formats. A picture is then refused, while an
    // attachment is still taken as plain bytes.
    QByteArray type = pictureType(file);
    QString purpose;
    QString channelId;
    if (picture) {
        // The query wins over the form field; the field is read only when the query has none. The
        // channel id below follows the same order.
        purpose = ctx.param("purpose");
        if (purpose.isEmpty())
            purpose = fields.value("purpose");
        if (!kCommunityPicturePurposes.contains(purpose))
            refuse(400, "INVALID_FIELD", QStringLiteral("Unknown picture purpose"), QStringLiteral("purpose"));
        if (type.isEmpty())
            refuse(415, "UNSUPPORTED_MEDIA_TYPE", QStringLiteral("Only PNG, JPEG, GIF and WebP pictures"),
                   QStringLiteral("file"));
        // The right depends on the purpose, so the purpose must be known by now. The test comes
        // before the file's dimensions are read, which spares that work for members who lack the
        // right.
        const qint64 right = purposeRight(purpose);
        if (right != 0 && (core.memberPermissions(communityId, myId) & right) == 0)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("You do not have permission to do that"));
        const std::optional<QSize> size = pictureSize(file);
        // A file can begin like a picture and still have no readable size. A width or height of
        // zero is refused as well.
        if (!size || size->isEmpty())
            refuse(415, "UNREADABLE_PICTURE", QStringLiteral("The picture's size cannot be read"),
                   QStringLiteral("file"));
        if (size->width() > kMaxPictureSide || size->height() > kMaxPictureSide)
            refuse(413, "PICTURE_TOO_LARGE", QStringLiteral("At most 4096 pixels a side"), QStringLiteral("file"));
    } else {
        channelId = ctx.param("channel_id");
        if (channelId.isEmpty())
            channelId = fields.value("channel_id");
        // Access to the channel is required before anything is stored.
        core.accessOf(communityId, myId).require(channelId);
        // Anything but a picture is served as plain bytes, never as a page.
        if (type.isEmpty())
            type = "application/octet-stream";
    }
    if (fileName.size() > 255)
        fileName = fileName.left(255);
    // Comes after all the checks, so a refused upload is not charged, and before the insert, so
    // nothing is stored if the charge is refused.
    chargeUpload(ctx, myId, file.size());
    const QString id = newId();
    // An attachment has no purpose and a picture no channel; the unused column is stored as NULL,
    // not as empty text.
    core.db->exec(QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at, community_id,"
                                 " channel_id, purpose, file_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, myId, QString::fromLatin1(type), file, iso(core.nowMs()), communityId,
                   channelId.isEmpty() ? QVariant() : QVariant(channelId),
                   purpose.isEmpty() ? QVariant() : QVariant(purpose), fileName});
    Json answer{{"url", readableUrl(QStringLiteral("/uploads/") + id)}};
    // Only attachments get these details. They show what was stored: the shortened name and the
    // type found from the bytes, which may differ from what was sent.
    if (attachment) {
        answer["file_name"] = s(fileName);
        answer["content_type"] = type.toStdString();
        answer["size"] = file.size();
    }
    return jsonResponse(201, answer);
}

} // namespace localsvc
