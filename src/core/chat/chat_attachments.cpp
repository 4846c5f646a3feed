/*
 * Stages files for the next message, uploads each one in its own detached coroutine and writes the
 * resulting address back into its entry. A staged file passes through upload, which starts its
 * preview, then uploadStaged, which has prepare choose the bytes and name to send. The pending
 * entries and their serials are parallel lists that must change together. A coroutine holds a
 * serial instead of an index, since entries can be removed while it is suspended, and checks its
 * OwnerGuard after a wait before touching members again.
 */
#include "core/chat/chat_attachments.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>

#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/services/storage_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/attachment_preview.h"

namespace {

const QLatin1String kNotSignedIn("Not signed in");

void uploadLog(const QString &line)
{
    qCInfo(lcAttachments).noquote() << QStringLiteral("[attachment] ") + line;
}

// Lower case, so the result can be looked up in the extension sets: "Photo.JPG" gives "jpg",
// "a.tar.gz" gives "gz", and both "README" and "photo." give an empty string.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The extension of a format detectFileFormat names; empty for "unknown".
QString extensionOfFormat(const QString &format)
{
    if (format == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    return format == QLatin1String("unknown") ? QString() : format;
}

bool isDocumentMime(const QString &mime)
{
    return mime.startsWith(QLatin1String("text/")) || mime == QLatin1String("application/json") ||
           mime == QLatin1String("application/pdf");
}

QString maxAttachmentsText()
{
    return i18n::trArgs(QStringLiteral("max_attachments"),
                        {{QStringLiteral("limit"), QString::number(ChatAttachments::kMaxPending)}});
}

} // namespace

ChatAttachments::ChatAttachments(Services services, CommunityTarget target, std::function<QString()> channelId,
                                 QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_target(std::move(target)), m_channelId(std::move(channelId))
{}

ChatAttachments::~ChatAttachments() = default;

bool ChatAttachments::isUploading() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [](const PendingAttachment &a) { return a.uploading; });
}

QCoro::Task<> ChatAttachments::addPicked(QList<Picked> files)
{
    if (isFull()) {
        Q_EMIT notice(maxAttachmentsText());
        co_return;
    }
    async::OwnerGuard guard(this);
    // Cuts to the places free now: with 8 staged, 5 picked files become 2. A file skipped below
    // still uses up its place in this cut. Other files may be staged during the reads, so stage()
    // tests for room again.
    files = files.mid(0, kMaxPending - m_pending.size());
    for (const Picked &picked : std::as_const(files)) {
        // An exception from the read becomes a value here, so one unreadable file does not end the
        // loop. The lambda may hold a reference because the list lives in this coroutine's frame.
        auto reading = caught([&picked] { return media::readPickedFile(picked.file, kMaxFileBytes); });
        Caught<media::PickedBytes> got = co_await std::move(reading);
        if (!guard)
            co_return;
        if (got.error) {
            uploadLog(QStringLiteral("a picked file was skipped: ") + async::describe(got.error));
            continue;
        }
        media::PickedBytes read = std::move(*got.value);
        if (read.kind == media::PickedBytes::Kind::tooLarge) {
            // The text states the limit, not the size of the file. The traditional format divides
            // by 1024 but writes MB, so the limit reads as 100 MB in English.
            const QString size =
                QLocale(i18n::getDateLocale()).formattedDataSize(kMaxFileBytes, 0, QLocale::DataSizeTraditionalFormat);
            Q_EMIT notice(i18n::trArgs(QStringLiteral("drop_file_too_large"),
                                       {{QStringLiteral("name"), picked.name}, {QStringLiteral("size"), size}}));
            continue;
        }
        if (read.kind != media::PickedBytes::Kind::read)
            continue;
        const QString ext = extensionOf(picked.name);
        const QString mime = media::mimeTypeFromExt(ext);
        PendingAttachment::Options kinds;
        kinds.isVideo = media::videoExtensions().contains(ext);
        kinds.isAudio = media::audioExtensions().contains(ext);
        kinds.isFile = media::documentExtensions().contains(ext);
        stage(PendingAttachment(read.bytes, picked.name, mime, kinds));
    }
}

bool ChatAttachments::stage(PendingAttachment attachment)
{
    if (isFull())
        return false;
    attachment.uploading = true;
    // Serials only count up, so an upload that ends late can never match a file staged after its
    // own was removed.
    const quint64 serial = m_nextSerial++;
    m_pending.append(std::move(attachment));
    m_serials.append(serial);
    Q_EMIT changed();
    // The entry has to be in both lists and announced before this call: a QCoro task runs at once
    // up to its first suspension, and upload() begins by looking up the serial.
    async::detach(this, upload(serial), "attachment upload");
    return true;
}

bool ChatAttachments::attachGif(const QString &url)
{
    if (isFull()) {
        Q_EMIT notice(maxAttachmentsText());
        return false;
    }
    // With its address already set, the entry needs no upload coroutine. It still takes a serial,
    // to keep both lists aligned.
    PendingAttachment::Options hosted;
    hosted.remoteUrl = url;
    hosted.uploadedUrl = url;
    m_pending.append(PendingAttachment(QByteArray(), QStringLiteral("gif.gif"), QStringLiteral("image/gif"), hosted));
    m_serials.append(m_nextSerial++);
    Q_EMIT changed();
    return true;
}

void ChatAttachments::remove(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    m_pending.removeAt(index);
    m_serials.removeAt(index);
    Q_EMIT changed();
}

// Running uploads are not cancelled; their serials are gone, so their results are discarded.
void ChatAttachments::clear()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    m_serials.clear();
    Q_EMIT changed();
}

int ChatAttachments::indexOfSerial(quint64 serial) const
{
    return int(m_serials.indexOf(serial));
}

void ChatAttachments::dropSerial(quint64 serial)
{
    const int at = indexOfSerial(serial);
    if (at >= 0)
        remove(at);
}

QCoro::Task<> ChatAttachments::upload(quint64 serial)
{
    async::OwnerGuard guard(this);
    const int at = indexOfSerial(serial);
    if (at < 0)
        co_return;
    // A copy, because the list can change or shrink while the upload is suspended.
    const PendingAttachment staged = m_pending.at(at);
    // The task starts when it is created, so the preview is made alongside the upload and not
    // after it. Audio, documents and files with a remote address get none.
    std::optional<QCoro::Task<std::optional<AttachmentPreview>>> preview;
    if (!staged.isAudio && !staged.isFile && !staged.remoteUrl)
        preview.emplace(staged.isVideo ? media::previewForVideo(staged.bytes, staged.name)
                                       : media::previewForImage(staged.bytes));
    auto uploading = caught(uploadStaged(serial, staged, std::move(preview)));
    const Caught<void> uploaded = co_await std::move(uploading);
    // Only exceptions are handled here; a failure returned as a result has already been reported
    // by uploadStaged.
    if (!uploaded.error || !guard)
        co_return;
    dropSerial(serial);
    Q_EMIT notice(i18n::tr(QStringLiteral("upload_error")) + QStringLiteral(": ") + async::describe(uploaded.error));
}

QCoro::Task<> ChatAttachments::uploadStaged(quint64 serial, PendingAttachment staged,
                                            std::optional<QCoro::Task<std::optional<AttachmentPreview>>> preview)
{
    async::OwnerGuard guard(this);
    CommunityUploadResult result;
    if (!m_services.tokens.currentUserId()) {
        result.error = QString(kNotSignedIn);
    } else {
        const Prepared prepared = co_await prepare(staged.bytes, staged.name, staged.mimeType, staged.isVideo);
        if (!guard)
            co_return;
        if (prepared.error) {
            result.error = prepared.error;
        } else {
            const QString name = QString::number(m_services.clock.nowMs()) + QLatin1Char('.') + prepared.ext;
            result = co_await StorageService::uploadChannelAttachment(m_services.api, m_target, prepared.bytes,
                                                                      m_channelId(), name, prepared.mime);
        }
    }
    if (!guard)
        co_return;
    // The missing address decides failure, whichever step caused it: no account, a refused file or
    // the server. The error text is used when there is one, else the general one.
    if (!result.url) {
        dropSerial(serial);
        Q_EMIT notice(result.error.value_or(i18n::tr(QStringLiteral("upload_error"))));
        co_return;
    }
    // The entry still counts as uploading during this wait, so a send also waits for the preview.
    std::optional<AttachmentPreview> made;
    if (preview)
        made = co_await std::move(*preview);
    if (!guard)
        co_return;
    // Looked up afresh because earlier removals shift the index. The reference taken below is
    // valid since nothing suspends while it is held.
    const int now = indexOfSerial(serial);
    if (now < 0)
        co_return; // removed while it uploaded
    PendingAttachment &done = m_pending[now];
    done.preview = made;
    done.uploadedUrl = result.url;
    done.uploading = false;
    Q_EMIT changed();
}

QCoro::Task<ChatAttachments::Prepared> ChatAttachments::prepare(QByteArray bytes, QString fileName,
                                                                std::optional<QString> mimeType, bool isVideo)
{
    const QString format = media::detectFileFormat(bytes);
    QString ext = extensionOf(fileName);
    // The content is consulted only when the name has no extension: JPEG bytes named "scan" get
    // "jpg". If neither the bytes nor the MIME type tell, "bin" is used.
    if (ext.isEmpty()) {
        ext = extensionOfFormat(format);
        if (ext.isEmpty() && mimeType)
            ext = media::extensionForMimeType(*mimeType).value_or(QString());
        if (ext.isEmpty())
            ext = QStringLiteral("bin");
    }
    const QString mime = mimeType.value_or(QString());
    const bool audio = media::audioExtensions().contains(ext) || mime.startsWith(QLatin1String("audio/"));
    const bool document = media::documentExtensions().contains(ext) || isDocumentMime(mime);
    // Tested before video, so an audio or document extension or MIME type wins even when isVideo
    // is set.
    if (audio || document)
        co_return Prepared{bytes, ext, mimeType.value_or(media::mimeTypeFromExt(ext)), std::nullopt};
    if (isVideo || mime.startsWith(QLatin1String("video/")) || format == QLatin1String("mp4") ||
        media::videoExtensions().contains(ext)) {
        if (!media::videoExtensions().contains(ext))
            ext = QStringLiteral("mp4");
        co_return Prepared{bytes, ext, mimeType.value_or(media::mimeTypeFromExt(ext)), std::nullopt};
    }
    // Whatever is left is treated as an image, so a file of unknown type ends here with the
    // unsupported message. Extension and MIME type come from the result, because converted bytes
    // may no longer match the file's name.
    const std::optional<media::UploadImage> image = co_await media::resolveImageUpload(bytes);
    if (!image)
        co_return Prepared{{}, {}, {}, media::unsupportedImageMessage(bytes)};
    co_return Prepared{image->bytes, image->ext, image->mime, std::nullopt};
}
