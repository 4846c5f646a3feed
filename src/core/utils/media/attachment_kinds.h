#pragma once
// The vocabulary of attachments: kinds, the placeholder texts of attachment-only messages, the
// extension lists by kind, URL tests, drop filters and the MIME-to-extension table used when
// decrypted media are written to files. Pure functions without state.
#include <QString>
#include <QStringList>

#include <optional>

class AttachmentRef;

enum class AttachmentKind { image, gif, video, audio, file };

// "AttachmentKind." followed by the value's name.
QString toString(AttachmentKind kind);

namespace media {

// Placeholder texts: the message text of a message that carries only an attachment (or a poll).
inline constexpr auto kImagePlaceholder = "[Image]";
inline constexpr auto kGifPlaceholder = "[GIF]";
inline constexpr auto kVideoPlaceholder = "[Video]";
inline constexpr auto kAudioPlaceholder = "[Audio]";
inline constexpr auto kFilePlaceholder = "[File]";
inline constexpr auto kPollPlaceholder = "[Poll]";

// Extension lists, lower case and without the dot. The image list is used by the drop filter only.
const QStringList &imageExtensions();
const QStringList &videoExtensions();
const QStringList &audioExtensions();
const QStringList &documentExtensions();

// True when `content` is exactly one of the six placeholders (case-sensitive).
bool isMediaOnlyContent(const QString &content);
// "[Audio]", else "[File]", else "[Video]", else "[Image]".
QString attachmentContentLabel(bool isAudio, bool isFile, bool isVideo);
std::optional<QString> attachmentLabelForKind(AttachmentKind kind);

// With a sealed reference the kind follows its MIME type alone; without one the placeholder
// content and then the URL decide.
AttachmentKind attachmentKindFor(const AttachmentRef *ref, const QString &url, const QString &content = {});

// The lower-cased URL, cut at the first "?", ends with "." and an extension of the list. A
// fragment is not removed.
bool isVideoUrl(const QString &url);
bool isAudioUrl(const QString &url);
bool isFileUrl(const QString &url);
bool isGifUrl(const QString &url);
// The URL's path (the whole text when it does not parse) ends with ".enc", ignoring case.
bool isEncryptedObjectUrl(const QString &url);

// A file offered by drag and drop or the clipboard.
struct DropItem
{
    QString name;
    std::optional<QString> mimeType; // as the platform reports it, case unchanged
};

// The lower-cased name's text after its last "."; empty when the name has none.
QString dropItemExt(const DropItem &item);
bool isAllowedDropItem(const DropItem &item);
bool isFileDropItem(const DropItem &item);
bool isAudioDropItem(const DropItem &item);
bool isVideoDropItem(const DropItem &item);

// The extension of a MIME type (parameters after ";" dropped, trimmed, case ignored); none when
// the type is not in the table.
std::optional<QString> extensionForMimeType(const QString &mime);

} // namespace media
