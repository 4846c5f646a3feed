/*
 * Keeps media bytes as files in the private folder: one call writes a file, one deletes it by its
 * path, and one empties the whole folder. No list of live sources is kept, so a purge also removes
 * files still in use.
 */
#include "core/utils/media/media_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/private_files.h"

namespace media {

QCoro::Task<MediaSource> createMediaSource(QByteArray bytes, QString mimeType)
{
    // An unknown MIME type goes on as an empty extension.
    const QString ext = safeExtension(extensionForMimeType(mimeType).value_or(QString()));
    co_return MediaSource{writePrivateFile(randomHexName(), ext, bytes), true};
}

QCoro::Task<> disposeMediaSource(MediaSource source)
{
    if (!source.path.isEmpty())
        QFile::remove(source.path);
    co_return;
}

QCoro::Task<> purgeMediaSources()
{
    const QDir dir(privateMediaDirectoryPath());
    if (!dir.exists())
        co_return;
    // Hidden and System bring in dot files and broken links, which a plain listing would leave
    // behind.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself, never what it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    co_return;
}

} // namespace media
