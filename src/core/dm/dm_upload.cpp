/*
 * Turns a picked file into an uploaded attachment and, at sending time, into the reference a
 * message carries. runUpload() sorts the bytes into a kind, prepares pictures, seals the bytes
 * when the conversation has a ready key, and uploads them. resolveAttachment() checks the key
 * state again before sending, since it may have changed since the upload, and then blocks, uploads
 * again sealed, or passes the attachment on. Failures come back as text in the outcome, and the
 * service pointer is tested again after waits because the session may end during them.
 */
#include "core/dm/dm_upload.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/sealing.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_service.h"
#include "core/l10n/translations.h"
#include "core/services/storage_service.h"

namespace dm {
namespace {

// Sent as the upload's type for sealed bytes, so the request does not state the real one; that
// stays in UploadOutcome::contentType.
const QString kSealedMime = QStringLiteral("application/vnd.vebrin.e2ee");

bool oneOf(const QString &value, std::initializer_list<const char *> list)
{
    for (const char *item : list)
        if (value == QLatin1String(item))
            return true;
    return false;
}

// The limit is put into the text as given and is not derived from the size constants, so a changed
// constant needs its caller's text changed as well.
QString tooLarge(const char *limit)
{
    return i18n::trArgs(QStringLiteral("file_too_large"), {{QStringLiteral("limit"), QString::fromLatin1(limit)}});
}

UploadOutcome failedWith(QString error)
{
    UploadOutcome out;
    out.error = std::move(error);
    return out;
}

struct Sealed
{
    QByteArray bytes;
    QByteArray fileKey;
};

// Runs on a pool thread, so it works on its arguments alone and touches no session object. Every
// call makes a new key, which the result carries along with the bytes.
Sealed sealOffThread(const QByteArray &bytes)
{
    crypto::SecretBytes key = crypto::generateFileKey();
    Sealed out{crypto::sealFile(bytes, key), key.exposeCopy()};
    return out;
}

} // namespace

// "Photo.JPEG" gives "jpeg" and "a.tar.gz" gives "gz". A name without a dot gives "jpg", while an
// ending that is empty, longer than 8 characters or has other signs gives "bin".
QString uploadExtension(const QString &fileName)
{
    // \A and \z tie the match to the whole string; a $ would also accept a line break at the end.
    static const QRegularExpression kExt(QStringLiteral("\\A[a-z0-9]{1,8}\\z"));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("jpg");
    const QString ext = fileName.mid(dot + 1).toLower();
    return kExt.match(ext).hasMatch() ? ext : QStringLiteral("bin");
}

// The first match wins, so the order decides mixed signals: "ogg" with a video type is audio, and
// "txt" stays a file even when isVideo is set.
UploadKind uploadKindFor(const QString &ext, const QString &mimeType, const QString &sniffedFormat, bool isVideo)
{
    if (oneOf(ext, {"mp3", "wav", "ogg", "aac", "m4a", "flac"}) || mimeType.startsWith(QLatin1String("audio/")))
        return UploadKind::audio;
    if (oneOf(ext, {"txt", "json", "csv", "xml", "html", "pdf", "log", "md"}) ||
        mimeType.startsWith(QLatin1String("text/")) || mimeType == QLatin1String("application/json") ||
        mimeType == QLatin1String("application/pdf"))
        return UploadKind::file;
    if (isVideo || mimeType.startsWith(QLatin1String("video/")) || sniffedFormat == QLatin1String("mp4") ||
        oneOf(ext, {"mp4", "mov", "avi", "webm", "mkv", "m4v"}))
        return UploadKind::video;
    // A picture says so by its bytes, its type or its name; anything else goes as a file.
    if (oneOf(sniffedFormat, {"jpeg", "png", "gif", "webp", "bmp", "heic", "avif"}) ||
        mimeType.startsWith(QLatin1String("image/")) ||
        oneOf(ext, {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"}))
        return UploadKind::image;
    return UploadKind::file;
}

QCoro::Task<crypto::ConvKeyState> currentKeyState(QPointer<DMService> service, ConversationInfo conversation)
{
    // Thrown inside the coroutine, so it reaches the caller at its co_await, and an ended session
    // is handled like any other failed key check.
    if (!service)
        throw NetworkException(QStringLiteral("session ended"));
    auto preparing = service->e2ee().conversationKeys().prepare(
        conversation.id, conversation.knownEncrypted, conversation.isGroup, conversation.partnerId,
        crypto::PrepareOptions{.isSelf = conversation.isSelf, .peerLeft = conversation.peerLeft});
    co_return co_await std::move(preparing);
}

QCoro::Task<UploadOutcome> runUpload(QPointer<DMService> service, ConversationInfo conversation, QByteArray bytes,
                                     QString fileName, std::optional<QString> mimeType, bool isVideo)
{
    if (!service || !service->signedIn())
        co_return failedWith(QStringLiteral("Not signed in"));
    // Tested before any decoding or sealing is spent on the bytes; a file of exactly the limit
    // passes.
    if (bytes.size() > kMaxUploadBytes)
        co_return failedWith(tooLarge("50"));
    QString ext = uploadExtension(fileName);
    const QString mime = mimeType.value_or(QString());
    UploadOutcome out;
    QString plainMime;
    switch (uploadKindFor(ext, mime, media::detectFileFormat(bytes), isVideo)) {
    case UploadKind::audio:
    case UploadKind::file:
        // Audio is tested first in uploadKindFor(), so leaving out the sniffed format and the
        // video flag cannot change the answer between these two kinds.
        out.isAudio = uploadKindFor(ext, mime, {}, false) == UploadKind::audio;
        out.isFile = !out.isAudio;
        plainMime = mime.isEmpty() ? media::mimeTypeFromExt(ext) : mime;
        break;
    case UploadKind::video:
        out.isVideo = true;
        // A video known only by its bytes or type may have come in as "bin"; it is renamed before
        // the type is looked up from the extension.
        if (!oneOf(ext, {"mp4", "mov", "avi", "webm", "mkv", "m4v"}))
            ext = QStringLiteral("mp4");
        plainMime = mime.isEmpty() ? media::mimeTypeFromExt(ext) : mime;
        break;
    case UploadKind::image: {
        auto resolving = media::resolveImageUpload(bytes);
        const std::optional<media::UploadImage> image = co_await std::move(resolving);
        if (!image)
            co_return failedWith(media::unsupportedImageMessage(bytes));
        // From here on the resolved picture replaces the picked file, and its extension and type
        // replace those taken from the name.
        bytes = image->bytes;
        ext = image->ext;
        plainMime = image->mime;
        break;
    }
    }
    // Size, type and dimensions describe the bytes before sealing, so they must be taken before
    // the block below replaces them.
    out.plainSize = bytes.size();
    out.contentType = plainMime;
    if (plainMime.startsWith(QLatin1String("image/")))
        if (const std::optional<media::ImageSize> size = media::imageDimensions(bytes)) {
            out.width = size->width;
            out.height = size->height;
        }
    QString uploadMime = plainMime;
    if (service && service->encryptionOn()) {
        std::optional<crypto::ConvKeyState> state;
        try {
            auto checking = currentKeyState(service, conversation);
            state = co_await std::move(checking);
        } catch (...) {
            // Ends the upload: going on without a known key state would send the bytes unsealed.
            co_return failedWith(i18n::tr(QStringLiteral("upload_error")));
        }
        // In any other state the bytes go up unsealed and encState keeps its default;
        // resolveAttachment() decides at sending time whether that will do.
        if (state->kind == crypto::ConvKeyState::Kind::ready) {
            // The lower limit holds only for files about to be sealed, and for pictures it
            // measures the resolved bytes.
            if (bytes.size() > kMaxSealedBytes)
                co_return failedWith(tooLarge("25"));
            // Sealing a large file takes time, so it runs on the thread pool while this coroutine
            // is suspended.
            QFuture<Sealed> sealing = QtConcurrent::run(sealOffThread, bytes);
            const Sealed sealed = co_await std::move(sealing);
            bytes = sealed.bytes;
            out.fileKey = sealed.fileKey;
            ext = QStringLiteral("enc");
            uploadMime = kSealedMime;
            out.encState = PendingEncState::sealed;
        }
    }
    if (!service)
        co_return failedWith(i18n::tr(QStringLiteral("upload_error")));
    // The stored name is the current time in milliseconds plus the extension, such as
    // "1700000000000.enc", so the user's file name is not part of it.
    const QString name = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('.') + ext;
    auto uploading =
        StorageService::uploadCoreImage(service->api(), bytes, name, uploadMime, QStringLiteral("attachment"));
    const UploadResult result = co_await std::move(uploading);
    if (!result.url) {
        // Built anew so that the file key and sizes of the failed attempt are left behind; only
        // the kind flags are carried over.
        UploadOutcome failed = failedWith(result.error.value_or(i18n::tr(QStringLiteral("upload_error"))));
        failed.isAudio = out.isAudio;
        failed.isFile = out.isFile;
        failed.isVideo = out.isVideo;
        co_return failed;
    }
    out.url = result.url;
    out.key = result.key;
    co_return out;
}

void storeUpload(PendingAttachment &attachment, const UploadOutcome &outcome)
{
    attachment.uploadedUrl = outcome.url;
    attachment.uploadedKey = outcome.key;
    attachment.encState = outcome.encState;
    attachment.fileKey = outcome.fileKey;
    attachment.contentType = outcome.contentType;
    attachment.plainSize = outcome.plainSize;
    attachment.width = outcome.width;
    attachment.height = outcome.height;
}

QCoro::Task<AttachmentResolution> resolveAttachment(QPointer<DMService> service, ConversationInfo conversation,
                                                    std::shared_ptr<PendingAttachment> attachment,
                                                    AttachmentKeyCheck check)
{
    AttachmentResolution out;
    // Stays at notApplicable when encryption is off, so the plan below is made in both cases.
    crypto::ConvKeyState state = crypto::ConvKeyState::of(crypto::ConvKeyState::Kind::notApplicable);
    if (service && service->encryptionOn()) {
        // caught() hands an exception back as a value, so a failed check becomes a blocked send
        // and not an error thrown at the caller. A check passed in takes the place of
        // currentKeyState().
        auto checking =
            caught([&] { return check ? check(service, conversation) : currentKeyState(service, conversation); });
        const Caught<crypto::ConvKeyState> checked = co_await std::move(checking);
        if (checked.error) {
            out.blocked = QStringLiteral("key check failed: ") + failureText(checked.error);
            co_return out;
        }
        state = *checked.value;
    }
    const AttachmentPlan plan = resolveAttachmentPlan(state, attachment->encState);
    if (const auto *block = std::get_if<BlockSend>(&plan)) {
        out.blocked = block->reason;
        co_return out;
    }
    if (std::holds_alternative<Reupload>(plan) && !attachment->remoteUrl) {
        auto uploading = runUpload(service, conversation, attachment->bytes, attachment->name, attachment->mimeType,
                                   attachment->isVideo);
        const UploadOutcome upload = co_await std::move(uploading);
        // runUpload() checks the key state on its own and may find it no longer ready. An upload
        // that came back unsealed is refused here, since the plan asked for a sealed one.
        if (!upload.url || upload.encState != PendingEncState::sealed) {
            out.blocked = upload.error.value_or(QStringLiteral("could not encrypt the attachment"));
            co_return out;
        }
        // Written to the shared attachment, so a later attempt to send finds the sealed upload
        // already there.
        storeUpload(*attachment, upload);
    }
    if (std::holds_alternative<SendPlaintext>(plan)) {
        if (!attachment->uploadedKey)
            out.blocked = QStringLiteral("attachment was not uploaded");
        else
            out.attachment = OutgoingAttachment::unsealed(*attachment->uploadedKey);
        co_return out;
    }
    // Reached by every plan that neither blocked nor chose plaintext, including a new upload just
    // stored above.
    const std::optional<AttachmentRef> ref = attachment->toRef();
    if (!ref)
        out.blocked = QStringLiteral("attachment was not uploaded");
    else
        out.attachment = OutgoingAttachment::sealed(*ref);
    co_return out;
}

} // namespace dm
