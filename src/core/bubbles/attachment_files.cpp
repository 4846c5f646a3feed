/*
 * Builds the texts and icon of a file card, and downloads a file to disk. FileDownload::start
 * opens a QSaveFile and sends the request, onReadyRead appends the chunks as they arrive, and
 * onFinished judges the outcome and passes it to end, which commits or discards the file and emits
 * finished. One download runs at a time: start first aborts the one before it, and an aborted
 * download emits nothing.
 */
#include "core/bubbles/attachment_files.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "core/base/log.h"
#include "core/bubbles/media_safety.h"

namespace bubbles {

QString fileCardName(const QString &url, const QString &fileName)
{
    if (!fileName.trimmed().isEmpty())
        return safeSaveName(fileName, QStringLiteral("file"));
    const QUrl parsed(url);
    QString segment = parsed.isValid() ? parsed.path().section(QLatin1Char('/'), -1) : QString();
    // QUrl::path() returns decoded text, so an escaped question mark can still turn up in the
    // segment: "report.pdf%3Fv=2" is cut to "report.pdf".
    if (const qsizetype q = segment.indexOf(QLatin1Char('?')); q >= 0)
        segment.truncate(q);
    return safeSaveName(segment, QStringLiteral("file"));
}

// Takes the part after the last dot, so "archive.tar.GZ" gives "gz". The lower case matters to
// fileIconFor, which compares exactly; "FILE" matches none of its cases and gets the generic icon.
QString fileCardExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("FILE");
    return name.mid(dot + 1).toLower();
}

QString fileSizeText(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double size = double(bytes);
    int divisions = 0;
    // Stopping at 3 divisions keeps the index inside `units`: 1536 bytes read "1.5 KB", and 2048
    // GB stay "2048.0 GB".
    while (size >= 1024 && divisions < 3) {
        size /= 1024;
        ++divisions;
    }
    const QString number = divisions == 0 ? QString::number(bytes) : QString::number(size, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

QString fileCardSubtitle(const QString &extension, std::optional<qint64> size)
{
    const QString upper = extension.toUpper();
    if (!size || *size < 1)
        return upper;
    return upper + QStringLiteral(" \u00B7 ") + fileSizeText(*size);
}

FileIcon fileIconFor(const QString &extension)
{
    if (extension == QLatin1String("json"))
        return FileIcon::data;
    if (extension == QLatin1String("txt"))
        return FileIcon::document;
    if (extension == QLatin1String("csv"))
        return FileIcon::table;
    if (extension == QLatin1String("xml") || extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return FileIcon::code;
    if (extension == QLatin1String("pdf"))
        return FileIcon::pdf;
    return FileIcon::generic;
}

// ---- FileDownload ---------------------------------------------------------------------------------

FileDownload::FileDownload(QNetworkAccessManager *client, QObject *parent) : QObject(parent), m_client(client) {}

FileDownload::~FileDownload()
{
    if (m_reply) {
        // abort() makes the reply emit finished at once, so the connections are cut first;
        // otherwise onFinished would run on an object being destroyed.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool FileDownload::start(const QUrl &url, const QString &path)
{
    abort();
    m_url = url;
    m_writeFailed = false;
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a file already
    // there survives a failed or aborted download.
    m_file = std::make_unique<QSaveFile>(path);
    // The open comes last in the test, so nothing is created on disk without a client or for a
    // scheme other than http and https.
    if (!m_client || !web || !m_file->open(QIODevice::WriteOnly)) {
        qCInfo(lcAttachments).noquote() << "[attachment] download not started" << urlForLog(url.toString());
        m_file.reset();
        // Emitted before start() returns, so a caller sees a refused start both as this signal and
        // as the false result.
        emit finished(false);
        return false;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's transfer time-out counts time without progress, so a slow download that keeps moving is
    // not cut off.
    request.setTransferTimeout(int(std::chrono::milliseconds(kDownloadStallTimeout).count()));
    m_reply = m_client->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::onFinished);
    return true;
}

void FileDownload::abort()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}

void FileDownload::onReadyRead()
{
    if (!m_reply || !m_file)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Read whatever the status, so the bytes of an error page or of a download whose write failed
    // do not pile up in the reply.
    const QByteArray chunk = m_reply->readAll();
    if (status != 200 || m_writeFailed)
        return; // an error page is not the file
    if (m_file->write(chunk) != chunk.size())
        m_writeFailed = true;
}

void FileDownload::onFinished()
{
    if (!m_reply)
        return;
    // Takes the bytes still buffered in the reply before the outcome is judged; this last write
    // can itself set m_writeFailed.
    onReadyRead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = m_reply->error() == QNetworkReply::NoError && status == 200 && !m_writeFailed;
    if (!ok)
        qCInfo(lcAttachments).noquote() << "[attachment] download failed" << urlForLog(m_url.toString()) << "status"
                                        << status;
    m_reply->deleteLater();
    // Cleared before end() emits, so a receiver may call start() again at once without aborting
    // the reply that just finished.
    m_reply = nullptr;
    end(ok);
}

void FileDownload::end(bool ok)
{
    bool saved = false;
    if (m_file) {
        if (ok)
            saved = m_file->commit();
        else
            m_file->cancelWriting();
    }
    m_file.reset();
    emit finished(saved);
}

} // namespace bubbles
