/*
 * Sorts attachments into kinds from whatever is known about them: a reference's MIME type, a
 * placeholder text, a URL's extension or a dropped item's type and name. The extension lists are
 * shared by the URL tests and the drop tests, so a new extension changes both. attachmentKindFor()
 * combines these sources in a fixed order and falls back to image. Matching is on names and
 * declared types; no file content is read.
 */
#include "core/utils/media/attachment_kinds.h"

#include <QUrl>

#include "core/models/dm_message.h"

QString toString(AttachmentKind kind)
{
    switch (kind) {
    case AttachmentKind::image:
        return QStringLiteral("AttachmentKind.image");
    case AttachmentKind::gif:
        return QStringLiteral("AttachmentKind.gif");
    case AttachmentKind::video:
        return QStringLiteral("AttachmentKind.video");
    case AttachmentKind::audio:
        return QStringLiteral("AttachmentKind.audio");
    case AttachmentKind::file:
        return QStringLiteral("AttachmentKind.file");
    }
    // Reached only for a value outside the enum; with no default case, compilers can warn about an
    // enumerator left out.
    return {};
}

namespace media {

namespace {

struct MimeExtension
{
    const char *mime;
    const char *ext;
};

// The reverse of mimeTypeFromExt(), with one extension per type: "jpg" stands for "jpeg" too, and
// "txt" for "log". Types must be in lower case, as the lookup lowers its input. Keep both tables
// in step.
constexpr MimeExtension kMimeExtensions[] = {
    {"image/jpeg", "jpg"},       {"image/png", "png"},         {"image/gif", "gif"},       {"image/webp", "webp"},
    {"video/mp4", "mp4"},        {"video/quicktime", "mov"},   {"video/x-msvideo", "avi"}, {"video/webm", "webm"},
    {"video/x-matroska", "mkv"}, {"video/x-m4v", "m4v"},       {"audio/mpeg", "mp3"},      {"audio/wav", "wav"},
    {"audio/ogg", "ogg"},        {"audio/aac", "aac"},         {"audio/mp4", "m4a"},       {"audio/flac", "flac"},
    {"text/plain", "txt"},       {"application/json", "json"}, {"text/csv", "csv"},        {"application/xml", "xml"},
    {"text/html", "html"},       {"application/pdf", "pdf"},   {"text/markdown", "md"},
};

// The part of the URL the extension tests look at: lower case, cut at the first "?".
QString urlForExtensionTest(const QString &url)
{
    QString lower = url.toLower();
    // "a/Clip.MP4?x=1" becomes "a/clip.mp4"; without the cut the extension would not be at the
    // end. A "#" part is not removed.
    const qsizetype q = lower.indexOf(QLatin1Char('?'));
    if (q >= 0)
        lower.truncate(q);
    return lower;
}

bool endsWithExtension(const QString &text, const QStringList &extensions)
{
    // The lists hold bare extensions. Adding the dot keeps a name such as "notmp4" from counting
    // as "mp4".
    for (const QString &ext : extensions)
        if (text.endsWith(QLatin1Char('.') + ext))
            return true;
    return false;
}

// A missing type matches nothing. The comparison is case-sensitive, so "Image/png" is not matched
// and the callers then depend on the extension.
bool mimeStartsWithAny(const std::optional<QString> &mime, std::initializer_list<const char *> prefixes)
{
    if (!mime)
        return false;
    for (const char *p : prefixes)
        if (mime->startsWith(QLatin1String(p)))
            return true;
    return false;
}

// Covers the two document types outside "text/". The whole string must match, so a type with
// parameters does not.
bool isDocumentMime(const std::optional<QString> &mime)
{
    return mime && (*mime == QLatin1String("application/json") || *mime == QLatin1String("application/pdf"));
}

} // namespace

const QStringList &imageExtensions()
{
    // HEIC and bitmap files belong here because resolveImageUpload() can convert them before
    // upload.
    static const QStringList list{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
    return list;
}

const QStringList &videoExtensions()
{
    static const QStringList list{"mp4", "mov", "avi", "webm", "mkv", "m4v"};
    return list;
}

const QStringList &audioExtensions()
{
    static const QStringList list{"mp3", "wav", "ogg", "aac", "m4a", "flac"};
    return list;
}

const QStringList &documentExtensions()
{
    static const QStringList list{"txt", "json", "csv", "xml", "html", "pdf", "log", "md"};
    return list;
}

// The whole content must equal a placeholder; one with a caption beside it gives false.
bool isMediaOnlyContent(const QString &content)
{
    for (const char *p :
         {kImagePlaceholder, kGifPlaceholder, kVideoPlaceholder, kAudioPlaceholder, kFilePlaceholder, kPollPlaceholder})
        if (content == QLatin1String(p))
            return true;
    return false;
}

// When several flags are set, audio wins over file and file over video. No flag at all means
// image.
QString attachmentContentLabel(bool isAudio, bool isFile, bool isVideo)
{
    if (isAudio)
        return QString::fromLatin1(kAudioPlaceholder);
    if (isFile)
        return QString::fromLatin1(kFilePlaceholder);
    if (isVideo)
        return QString::fromLatin1(kVideoPlaceholder);
    return QString::fromLatin1(kImagePlaceholder);
}

std::optional<QString> attachmentLabelForKind(AttachmentKind kind)
{
    switch (kind) {
    case AttachmentKind::audio:
        return QString::fromLatin1(kAudioPlaceholder);
    case AttachmentKind::file:
        return QString::fromLatin1(kFilePlaceholder);
    case AttachmentKind::video:
        return QString::fromLatin1(kVideoPlaceholder);
    case AttachmentKind::image:
    // A GIF gets the image label, so the label alone cannot bring its kind back.
    case AttachmentKind::gif:
        return QString::fromLatin1(kImagePlaceholder);
    }
    return std::nullopt;
}

// A reference decides alone, and the URL and content are then ignored. Without one (`ref` may be
// null) the placeholder or the URL's extension is used.
AttachmentKind attachmentKindFor(const AttachmentRef *ref, const QString &url, const QString &content)
{
    if (ref) {
        const QString m = ref->m().toLower();
        // Must precede the "image/" test, which would also match this type.
        if (m == QLatin1String("image/gif"))
            return AttachmentKind::gif;
        if (m.startsWith(QLatin1String("image/")))
            return AttachmentKind::image;
        if (m.startsWith(QLatin1String("video/")))
            return AttachmentKind::video;
        if (m.startsWith(QLatin1String("audio/")))
            return AttachmentKind::audio;
        // An empty or unfamiliar type counts as a file, not as an image.
        return AttachmentKind::file;
    }
    // The order matters when content and URL disagree: the video placeholder with a URL ending in
    // ".pdf" gives file, because the file test comes before the video test.
    if (content == QLatin1String(kAudioPlaceholder) || isAudioUrl(url))
        return AttachmentKind::audio;
    if (content == QLatin1String(kFilePlaceholder) || isFileUrl(url))
        return AttachmentKind::file;
    if (content == QLatin1String(kVideoPlaceholder) || isVideoUrl(url))
        return AttachmentKind::video;
    if (isGifUrl(url))
        return AttachmentKind::gif;
    return AttachmentKind::image;
}

bool isVideoUrl(const QString &url)
{
    return endsWithExtension(urlForExtensionTest(url), videoExtensions());
}
bool isAudioUrl(const QString &url)
{
    return endsWithExtension(urlForExtensionTest(url), audioExtensions());
}
bool isFileUrl(const QString &url)
{
    return endsWithExtension(urlForExtensionTest(url), documentExtensions());
}
bool isGifUrl(const QString &url)
{
    return urlForExtensionTest(url).endsWith(QLatin1String(".gif"));
}

bool isEncryptedObjectUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // path() leaves out query and fragment, so "a/b.ENC?x=1" is a match. An address that strict
    // parsing rejects is tested as a whole, and there a query after ".enc" prevents the match.
    const QString path = parsed.isValid() ? parsed.path() : url;
    return path.toLower().endsWith(QLatin1String(".enc"));
}

QString dropItemExt(const DropItem &item)
{
    const QString lower = item.name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // "a.tar.GZ" gives "gz" and ".md" gives "md". A name with no dot, or ending in one, gives an
    // empty string, which is in none of the lists.
    return dot < 0 ? QString() : lower.mid(dot + 1);
}

bool isAllowedDropItem(const DropItem &item)
{
    // Type or extension is enough on its own, so an item without a type is still accepted as
    // "clip.mkv".
    if (mimeStartsWithAny(item.mimeType, {"image/", "video/", "audio/", "text/"}) || isDocumentMime(item.mimeType))
        return true;
    const QString ext = dropItemExt(item);
    return imageExtensions().contains(ext) || videoExtensions().contains(ext) || audioExtensions().contains(ext) ||
           documentExtensions().contains(ext);
}

// This test and the audio and video ones do not exclude each other: "text/plain" named "song.mp3"
// is both file and audio. Where a caller uses several, the order of its tests decides.
bool isFileDropItem(const DropItem &item)
{
    if (mimeStartsWithAny(item.mimeType, {"text/"}) || isDocumentMime(item.mimeType))
        return true;
    return documentExtensions().contains(dropItemExt(item));
}

bool isAudioDropItem(const DropItem &item)
{
    return mimeStartsWithAny(item.mimeType, {"audio/"}) || audioExtensions().contains(dropItemExt(item));
}

bool isVideoDropItem(const DropItem &item)
{
    return mimeStartsWithAny(item.mimeType, {"video/"}) || videoExtensions().contains(dropItemExt(item));
}

std::optional<QString> extensionForMimeType(const QString &mime)
{
    QString base = mime;
    const qsizetype semi = base.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        base.truncate(semi);
    // Trims after the cut, so a space before ";" goes too: "Audio/MPEG ; x=1" becomes "audio/mpeg"
    // and gives "mp3".
    base = base.trimmed().toLower();
    for (const auto &entry : kMimeExtensions)
        if (base == QLatin1String(entry.mime))
            return QString::fromLatin1(entry.ext);
    // An unlisted type has no fallback extension; the caller must handle the empty result.
    return std::nullopt;
}

} // namespace media
