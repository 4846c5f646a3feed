#pragma once
// File attachments outside the picture road: what a file card says about a file (its name,
// extension, size and icon) and the download that saves an attachment to a file with progress.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace bubbles {

inline constexpr std::chrono::seconds kDownloadStallTimeout{60}; // no byte for this long ends it

// The name a card shows and offers to save under: `fileName` when not empty, else the last segment
// of the address's path (without any query), else "file"; always reduced to a safe base name.
QString fileCardName(const QString &url, const QString &fileName);
// The lower-case text after the name's last ".", or "FILE" for a name without one.
QString fileCardExtension(const QString &name);
// The size in B, KB, MB or GB (divided by 1024 at most three times; bytes without decimals,
// the other units with one): 1023 gives "1023 B", 1536 gives "1.5 KB".
QString fileSizeText(qint64 bytes);
// The upper-case extension, then " · " and the size when it is known and above 0.
QString fileCardSubtitle(const QString &extension, std::optional<qint64> size);

enum class FileIcon { data, document, table, code, pdf, generic };
FileIcon fileIconFor(const QString &extension);

// One download of an address (http or https) into `path`, through an HTTP client of the program
// (its certificate pins apply). The bytes stream into a QSaveFile: the file appears whole once
// the answer is complete and a failure leaves nothing behind.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    explicit FileDownload(QNetworkAccessManager *client, QObject *parent = nullptr);
    ~FileDownload() override;

    // False when the address is not http(s) or the file cannot be opened (finished() then
    // follows too, with false).
    bool start(const QUrl &url, const QString &path);
    void abort();
    bool running() const { return m_reply != nullptr; }

signals:
    // `total` -1 while unknown.
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void onReadyRead();
    void onFinished();
    void end(bool ok);

    QPointer<QNetworkAccessManager> m_client;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QUrl m_url;
    bool m_writeFailed = false;
};

} // namespace bubbles
