/*
 * Tries the clipboard as local files, then as a picture, then as text, and stops at the first that
 * is delivered. Picture bytes and text are both read before the coroutine suspends, since the
 * clipboard may change during the wait.
 */
#include "features/composer/composer_clipboard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "core/utils/media/attachment_helpers.h"
#include "features/composer/composer_field.h"

QCoro::Task<> pasteClipboard(QPointer<MessageInput> self)
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QByteArray bytes;
    if (mime && self->handlers().onPasteImage) {
        // PNG data is taken as it stands; other pictures are decoded and encoded again as PNG in
        // memory.
        if (mime->hasFormat(QStringLiteral("image/png"))) {
            bytes = mime->data(QStringLiteral("image/png"));
        } else if (mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    // Web links are left out, so a clipboard with nothing but those goes on to picture or text.
    if (mime && self->handlers().onPasteFiles && mime->hasUrls()) {
        QList<QUrl> files;
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files.append(url);
        if (!files.isEmpty()) {
            self->handlers().onPasteFiles(files);
            co_return;
        }
    }
    const QString text = mime ? mime->text() : QString();
    if (!bytes.isEmpty()) {
        auto normalise = media::normalizePastedImage(bytes);
        const QByteArray image = co_await std::move(normalise);
        // The composer can be destroyed during the wait, which leaves the pointer null.
        if (!self)
            co_return;
        // An empty result falls through to the text read earlier.
        if (!image.isEmpty() && self->handlers().onPasteImage) {
            const QString format = media::detectFileFormat(image);
            const QString ext = format == QLatin1String("unknown") ? QStringLiteral("png") : format;
            self->handlers().onPasteImage(image, QStringLiteral("clipboard_image.") + ext);
            co_return;
        }
    }
    if (text.isEmpty())
        co_return;
    self->field()->textCursor().insertText(text);
}
