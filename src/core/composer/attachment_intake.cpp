/*
 * Turns pasted image bytes and local files into pending attachments, or into a translated reason
 * for refusing them. Both loaders are coroutines that take their arguments by value, so the data
 * outlives a suspension. They do not look at how many attachments are waiting; refusalToAdd is a
 * separate check.
 */
#include "core/composer/attachment_intake.h"

#include <QFileInfo>
#include <QLocale>

#include "core/l10n/translations.h"
#include "core/utils/media/picked_file_bytes.h"

namespace intake {

QCoro::Task<std::optional<PendingAttachment>> pastedImage(QByteArray bytes)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    auto normalising = media::normalizePastedImage(std::move(bytes));
    const QByteArray normal = co_await std::move(normalising);
    QString format = media::detectFileFormat(normal);
    if (format == QLatin1String("unknown"))
        format = QStringLiteral("png");
    co_return PendingAttachment(normal, QStringLiteral("clipboard_image.") + format);
}

QCoro::Task<FileOutcome> localFile(QString path, qint64 maxBytes)
{
    const QFileInfo info(path);
    FileOutcome out;
    media::PickedFile file;
    file.size = info.size();
    file.path = path;
    media::PickedBytes read;
    // An exception from the read becomes the unreadable kind, so the caller gets a refusal text
    // instead of a task that throws.
    try {
        auto reading = media::readPickedFile(file, maxBytes);
        read = co_await std::move(reading);
    } catch (...) {
        read.kind = media::PickedBytes::Kind::unreadable;
    }
    switch (read.kind) {
    case media::PickedBytes::Kind::read: {
        const QString type = media::mimeTypeFromExt(info.suffix().toLower());
        PendingAttachment::Options options;
        options.isVideo = type.startsWith(QLatin1String("video/"));
        options.isAudio = type.startsWith(QLatin1String("audio/"));
        // An image leaves all three flags false; a type such as application/pdf sets this one
        // alone.
        options.isFile = !type.startsWith(QLatin1String("image/")) && !options.isVideo && !options.isAudio;
        out.attachment = PendingAttachment(read.bytes, info.fileName(), type, options);
        break;
    }
    case media::PickedBytes::Kind::tooLarge:
        // The size named in the message is the limit, not the size of the file.
        out.refusal = i18n::trArgs(QStringLiteral("drop_file_too_large"),
                                   {{QStringLiteral("name"), info.fileName()},
                                    {QStringLiteral("size"), QLocale().formattedDataSize(maxBytes)}});
        break;
    case media::PickedBytes::Kind::unreadable:
        out.refusal = i18n::tr(QStringLiteral("action_failed"));
        break;
    }
    co_return out;
}

std::optional<QString> refusalToAdd(qsizetype pending)
{
    // With 9 waiting a tenth is let in; with 10 the refusal is returned.
    if (pending < kMaxPending)
        return std::nullopt;
    return i18n::trArgs(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), QString::number(kMaxPending)}});
}

} // namespace intake
