/*
 * Turns raw attachment bytes into something that can be uploaded and described. detectFileFormat()
 * drives the rest: repair, conversion and the refusal text all branch on the name it returns, not
 * on the file name or declared type. resolveImageUpload() passes accepted formats through repair,
 * tries PNG conversion for bitmaps and hands what remains to the HEIC decoder. Bitmap decoding
 * runs on a worker thread, and a failed conversion comes back as an empty optional.
 * PendingAttachment repairs its bytes when built and later yields the message reference through
 * toRef().
 */
#include "core/utils/media/attachment_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <array>

#include "core/base/log.h"
#include "core/bubbles/media_safety.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"

namespace {

// The WebP tag and the "ftyp" brand both occupy bytes 8 to 11, so shorter input could not be told
// apart.
constexpr int kShortestSniff = 12; // bytes: below this nothing is recognised
constexpr int kBmpSniff = 18;      // bytes: a bitmap's DIB header size sits at offset 14
constexpr int kRefusalHeaderBytes = 16;

// The cast to quint8 stops a signed char from widening 0xFF to 0xFFFFFFFF. This and the readers
// below do not check the index: callers must compare the size first.
quint32 u8(const QByteArray &b, qsizetype i)
{
    return quint8(b.at(i));
}
quint32 be16(const QByteArray &b, qsizetype i)
{
    return (u8(b, i) << 8) | u8(b, i + 1);
}
quint32 le16(const QByteArray &b, qsizetype i)
{
    return u8(b, i) | (u8(b, i + 1) << 8);
}
quint32 le24(const QByteArray &b, qsizetype i)
{
    return le16(b, i) | (u8(b, i + 2) << 16);
}
quint32 be32(const QByteArray &b, qsizetype i)
{
    return (be16(b, i) << 16) | be16(b, i + 2);
}
quint32 le32(const QByteArray &b, qsizetype i)
{
    return le16(b, i) | (le16(b, i + 2) << 16);
}

// Checks the length itself, so a short input gives false and needs no test by the caller.
bool hasAt(const QByteArray &b, qsizetype i, const char *tag)
{
    const QByteArray t(tag);
    return b.size() >= i + t.size() && b.mid(i, t.size()) == t;
}

bool isPngSignature(const QByteArray &b)
{
    return b.size() >= 4 && u8(b, 0) == 0x89 && hasAt(b, 1, "PNG");
}

std::optional<media::ImageSize> positive(quint32 w, quint32 h)
{
    if (w == 0 || h == 0)
        return std::nullopt;
    return media::ImageSize{qint64(w), qint64(h)};
}

// Walks the marker segments after the two start bytes until a frame header gives the size. Damaged
// or cut data ends in no value.
std::optional<media::ImageSize> jpegDimensions(const QByteArray &b)
{
    const qsizetype n = b.size();
    qsizetype i = 2;
    // The marker and its two length bytes, i to i + 3, must all lie inside the data.
    while (i + 3 < n) {
        if (u8(b, i) != 0xFF) {
            ++i; // resynchronise
            continue;
        }
        const quint32 m = u8(b, i + 1);
        if (m == 0xFF) { // fill byte
            // Moves one byte only, so the second FF can serve as the prefix of the real marker.
            ++i;
            continue;
        }
        // Compressed data follows this marker, so there are no more header segments to walk.
        if (m == 0xDA) // start of scan before any frame header
            return std::nullopt;
        // These markers stand alone; reading a length after them would take the next marker's
        // bytes for it.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            i += 2;
            continue;
        }
        const quint32 len = be16(b, i + 2);
        // The length counts its own two bytes, so anything smaller is malformed.
        if (len < 2)
            return std::nullopt;
        // C4, C8 and CC lie in the frame header range but do not carry a frame's dimensions.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (i + 8 >= n)
                return std::nullopt;
            // Height is stored before width: 02 D0 at i + 5 and 05 00 at i + 7 give 1280 x 720.
            return positive(be16(b, i + 7), be16(b, i + 5));
        }
        // The 2 is the marker itself, which the length leaves out: a segment at 2 with length 16
        // leads to 20.
        i += qsizetype(len) + 2;
    }
    return std::nullopt;
}

QString hexHeader(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(kRefusalHeaderBytes).toHex());
}

// Does the decoding and encoding on the calling thread, so it is meant to be run through
// bitmapToPng().
std::optional<QByteArray> bitmapToPngBlocking(const QByteArray &bytes)
{
    // Someone else's file: its declared size is checked before any pixel is allocated.
    const bubbles::DecodedImage decoded = bubbles::decodeBounded(bytes);
    const QImage &frame = decoded.image;
    if (frame.isNull()) {
        qCDebug(lcAttachments).noquote() << "[attachment] bitmap would not re-encode:"
                                         << (decoded.refused ? "larger than the decode bound" : "unreadable");
        return std::nullopt;
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!frame.save(&out, "PNG")) {
        qCDebug(lcAttachments).noquote() << "[attachment] bitmap would not re-encode: the PNG encoder failed";
        return std::nullopt;
    }
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace

// ---- PendingAttachment ----------------------------------------------------------------------

PendingAttachment::PendingAttachment(const QByteArray &bytes, QString name, std::optional<QString> mimeType)
    : PendingAttachment(bytes, std::move(name), std::move(mimeType), Options{})
{}

// The upload results that Options lacks, such as fileKey, contentType and plainSize, start empty.
// toRef() falls back to other values, or leaves the part out, while they are.
PendingAttachment::PendingAttachment(const QByteArray &bytes, QString name, std::optional<QString> mimeType,
                                     const Options &options)
    : bytes(media::repairTruncatedImage(bytes)), name(std::move(name)), mimeType(std::move(mimeType)),
      isVideo(options.isVideo), isAudio(options.isAudio), isFile(options.isFile), encState(options.encState),
      remoteUrl(options.remoteUrl), uploadedUrl(options.uploadedUrl), uploadedKey(options.uploadedKey)
{}

QString PendingAttachment::effectiveMimeType() const
{
    if (mimeType && !mimeType->isEmpty())
        return *mimeType;
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // "Clip.MP4" gives "video/mp4". A name without a dot passes an empty extension and gets the
    // generic type.
    return media::mimeTypeFromExt(dot < 0 ? QString() : lower.mid(dot + 1));
}

std::optional<AttachmentRef> PendingAttachment::toRef() const
{
    constexpr qint64 kSealedFileAlgorithm = 1;
    AttachmentRef::Parts parts;
    parts.n = name;
    parts.alg = kSealedFileAlgorithm;
    // A hosted file needs no upload, so this branch comes first and wins even when uploadedKey is
    // set. Its reference carries no key and a size of 0.
    if (remoteUrl) {
        parts.url = *remoteUrl;
        parts.m = effectiveMimeType();
        parts.s = 0;
        return AttachmentRef(parts);
    }
    // Without a key there is nothing to refer to yet.
    if (!uploadedKey)
        return std::nullopt;
    parts.k = *uploadedKey;
    parts.m = contentType ? *contentType : effectiveMimeType();
    // The fallback counts the bytes held here, including the two that the JPEG repair may have
    // added.
    parts.s = plainSize ? *plainSize : bytes.size();
    if (fileKey)
        parts.fk = QString::fromLatin1(fileKey->toBase64());
    parts.w = width;
    parts.h = height;
    return AttachmentRef(parts);
}

namespace media {

QString detectFileFormat(const QByteArray &b)
{
    if (b.size() < kShortestSniff)
        return QStringLiteral("unknown");
    if (u8(b, 0) == 0xFF && u8(b, 1) == 0xD8)
        return QStringLiteral("jpeg");
    if (isPngSignature(b))
        return QStringLiteral("png");
    if (hasAt(b, 0, "GIF"))
        return QStringLiteral("gif");
    if (hasAt(b, 0, "RIFF") && hasAt(b, 8, "WEBP"))
        return QStringLiteral("webp");
    // Two letters are weak evidence, as plain text can begin with "BM", so the header size at
    // offset 14 must also be a known one.
    if (b.size() >= kBmpSniff && hasAt(b, 0, "BM")) {
        const quint32 dib = le32(b, 14);
        for (quint32 known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
            if (dib == known)
                return QStringLiteral("bmp");
    }
    if (b.size() < kShortestSniff + 1 || !hasAt(b, 4, "ftyp"))
        return QStringLiteral("unknown");
    // Only the major brand is read; compatible brands listed after it are not considered.
    const QString brand = QString::fromLatin1(b.mid(8, 4));
    for (const char *heic : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1"})
        if (brand == QLatin1String(heic))
            return QStringLiteral("heic");
    if (brand == QLatin1String("avif") || brand == QLatin1String("avis"))
        return QStringLiteral("avif");
    // Any other "ftyp" brand ends here, so QuickTime and M4A files are reported as "mp4" too.
    return QStringLiteral("mp4");
}

// Each branch first checks that its furthest byte exists: PNG reads 4 bytes at 20 and so needs 24.
// Reads headers only and decodes no pixels.
std::optional<ImageSize> imageDimensions(const QByteArray &b)
{
    if (b.size() >= 24 && isPngSignature(b) && hasAt(b, 12, "IHDR"))
        return positive(be32(b, 16), be32(b, 20));
    if (b.size() >= 10 && hasAt(b, 0, "GIF"))
        return positive(le16(b, 6), le16(b, 8));
    if (b.size() >= 30 && hasAt(b, 0, "RIFF") && hasAt(b, 8, "WEBP")) {
        // Lossy WebP keeps the size in the low 14 bits; the top two bits hold a scaling hint and
        // are masked off.
        if (hasAt(b, 12, "VP8 "))
            return positive(le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
        if (hasAt(b, 12, "VP8L")) {
            // Width minus one sits in the low 14 bits, height minus one in the next 14. 0x95C31F
            // gives 799 and 599, so 800 x 600.
            const quint32 v = le32(b, 21);
            return ImageSize{qint64(v & 0x3FFF) + 1, qint64((v >> 14) & 0x3FFF) + 1};
        }
        // Both sides are 24-bit values stored minus one: 7F 07 00 is 1919, so 1920. Zero cannot
        // occur, hence no positive() here.
        if (hasAt(b, 12, "VP8X"))
            return ImageSize{qint64(le24(b, 24)) + 1, qint64(le24(b, 27)) + 1};
    }
    if (b.size() >= 4 && u8(b, 0) == 0xFF && u8(b, 1) == 0xD8)
        return jpegDimensions(b);
    return std::nullopt;
}

QByteArray repairTruncatedImage(const QByteArray &bytes)
{
    const QString format = detectFileFormat(bytes);
    const qsizetype n = bytes.size();
    const auto warnTruncated =
        [&] {
            qCDebug(lcAttachments).noquote()
                << QStringLiteral("[attachment] %1 arrived truncated at %2 bytes and cannot be repaired by "
                                  "appending a marker; it may render broken")
                       .arg(format)
                       .arg(n);
        };
    if (format == QLatin1String("jpeg")) {
        // A recognised format means at least 12 bytes, so n - 2 is in range. Repaired bytes pass
        // this test, so a second repair, as when an attachment's bytes reach resolveImageUpload(),
        // changes nothing.
        if (u8(bytes, n - 2) == 0xFF && u8(bytes, n - 1) == 0xD9)
            return bytes;
        qCDebug(lcAttachments).noquote()
            << QStringLiteral("[attachment] JPEG arrived without its end marker at %1 bytes, appending one").arg(n);
        QByteArray repaired;
        repaired.reserve(n + 2);
        repaired.append(bytes);
        repaired.append(char(0xFF));
        repaired.append(char(0xD9));
        return repaired;
    }
    if (format == QLatin1String("png")) {
        static const QByteArray kIend = QByteArray::fromHex("49454e44ae426082");
        if (!bytes.endsWith(kIend))
            warnTruncated();
        return bytes;
    }
    if (format == QLatin1String("gif")) {
        // 0x3B is the GIF trailer byte.
        if (bytes.isEmpty() || bytes.back() != 0x3B)
            warnTruncated();
        return bytes;
    }
    return bytes;
}

// Takes the bytes by value, and the worker's lambda holds its own copy, so neither depends on the
// caller's buffer while the coroutine is suspended.
QCoro::Task<std::optional<QByteArray>> bitmapToPng(QByteArray bytes)
{
    try {
        auto future = QtConcurrent::run([bytes] { return bitmapToPngBlocking(bytes); });
        auto result = co_await future;
        co_return result;
    } catch (const std::exception &e) {
        // A std::exception from the worker or the await becomes an ordinary "no result", so
        // callers need no handler of their own.
        qCDebug(lcAttachments).noquote() << "[attachment] bitmap would not re-encode:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UploadImage>> resolveImageUpload(QByteArray bytes)
{
    const QString format = detectFileFormat(bytes);
    static const std::array<std::pair<const char *, const char *>, 4> kAccepted{
        {{"jpeg", "jpg"}, {"png", "png"}, {"gif", "gif"}, {"webp", "webp"}}};
    for (const auto &[name, ext] : kAccepted) {
        if (format == QLatin1String(name)) {
            const QString e = QString::fromLatin1(ext);
            co_return UploadImage{repairTruncatedImage(bytes), e, mimeTypeFromExt(e)};
        }
    }
    // A bitmap that will not convert is not refused yet: it falls through to the HEIC attempt
    // below.
    if (format == QLatin1String("bmp")) {
        auto conversion = bitmapToPng(bytes);
        auto png = co_await std::move(conversion);
        if (png)
            co_return UploadImage{*png, QStringLiteral("png"), QStringLiteral("image/png")};
    }
    // Reached by every format not returned above, "unknown", "avif" and "mp4" included, so the
    // decoder and not the sniffed name has the last word.
    auto heic = convertHeicToJpegImpl(bytes);
    auto jpeg = co_await std::move(heic);
    if (jpeg)
        co_return UploadImage{*jpeg, QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
    qCDebug(lcAttachments).noquote() << QStringLiteral("[attachment] refusing undecodable image: sniffed=%1 header=%2")
                                            .arg(format, hexHeader(bytes));
    co_return std::nullopt;
}

// Sniffs the bytes again, so it needs the same input as the refused upload. "avif" is shown as
// "AVIF".
QString unsupportedImageMessage(const QByteArray &bytes)
{
    const QString format = detectFileFormat(bytes);
    if (format == QLatin1String("heic"))
        return i18n::tr(QStringLiteral("unsupported_image_format"));
    if (format == QLatin1String("unknown"))
        return i18n::tr(QStringLiteral("unsupported_image_format_unknown"));
    return i18n::trArgs(QStringLiteral("unsupported_image_format_named"),
                        {{QStringLiteral("format"), format.toUpper()}});
}

QCoro::Task<QByteArray> normalizePastedImage(QByteArray bytes)
{
    if (detectFileFormat(bytes) != QLatin1String("bmp"))
        co_return bytes;
    auto conversion = bitmapToPng(bytes);
    auto png = co_await std::move(conversion);
    if (png)
        co_return QByteArray(*png);
    // Unlike resolveImageUpload(), a failed conversion returns the original bitmap, leaving any
    // refusal to a later step.
    co_return bytes;
}

QString mimeTypeFromExt(const QString &ext)
{
    static const QHash<QString, QString> kTable{
        {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},      {"png", "image/png"},       {"gif", "image/gif"},
        {"webp", "image/webp"},  {"mp4", "video/mp4"},        {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"},
        {"webm", "video/webm"},  {"mkv", "video/x-matroska"}, {"m4v", "video/x-m4v"},     {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},    {"ogg", "audio/ogg"},        {"aac", "audio/aac"},       {"m4a", "audio/mp4"},
        {"flac", "audio/flac"},  {"txt", "text/plain"},       {"log", "text/plain"},      {"json", "application/json"},
        {"csv", "text/csv"},     {"xml", "application/xml"},  {"html", "text/html"},      {"pdf", "application/pdf"},
        {"md", "text/markdown"},
    };
    // The lookup is exact: pass the extension in lower case and without its dot.
    return kTable.value(ext, QStringLiteral("application/octet-stream"));
}

PendingAttachment textFileAttachment(const QString &text)
{
    PendingAttachment::Options options;
    options.isFile = true;
    // UTF-8 contains no FF byte, so the constructor's JPEG repair cannot alter the text.
    return PendingAttachment(text.toUtf8(), QStringLiteral("message.txt"), QStringLiteral("text/plain"), options);
}

} // namespace media
