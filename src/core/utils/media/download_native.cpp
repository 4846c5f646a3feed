/*
 * Downloads a URL into memory and either saves the body where the user chooses or places it on the
 * clipboard as an image. The save dialog and the clipboard writer are process-wide hooks; without
 * a writer the system clipboard is used, while without a picker nothing can be saved. Inside,
 * failures travel as exceptions, and the save, download and copy functions turn them into a log
 * line and false. A dismissed dialog or a status other than 200 also gives false, but without a
 * log line.
 */
#include "core/utils/media/download_native.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/log.h"

namespace media {

namespace {

using namespace std::chrono_literals;

constexpr auto kFetchTimeout = 120s; // a whole download or image fetch

SaveLocationPicker &picker()
{
    static SaveLocationPicker p;
    return p;
}

ClipboardImageWriter &clipboardWriter()
{
    static ClipboardImageWriter w;
    return w;
}

void writeToSystemClipboard(const QByteArray &bytes)
{
    // The clipboard needs a GUI application; a plain QCoreApplication, or none at all, ends here
    // with an exception that the copy functions log.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard in this process");
    QImage image;
    if (!image.loadFromData(bytes))
        throw std::runtime_error("the bytes are not an image");
    QGuiApplication::clipboard()->setImage(image);
}

void writeImageToClipboard(const QByteArray &bytes)
{
    if (clipboardWriter())
        clipboardWriter()(bytes);
    else
        writeToSystemClipboard(bytes);
}

QNetworkAccessManager *httpClient()
{
    // Created on the first fetch with the application object of that moment; later fetches reuse
    // the same client.
    static QNetworkAccessManager *client = http::createHttpClient(QCoreApplication::instance());
    return client;
}

// The body of a 200 answer; none for another status. Throws on a transport failure.
QCoro::Task<std::optional<QByteArray>> fetch(QString url)
{
    QNetworkRequest request{QUrl(url)};
    auto send = http::send(httpClient(), request, "GET", {}, kFetchTimeout);
    const http::Result result = co_await std::move(send);
    if (!result.ok())
        throw std::runtime_error(result.failure == http::Result::Failure::timeout ? "timed out"
                                                                                  : result.errorText.toStdString());
    // An answer such as 404 is not an exception: the callers see an empty body and return false.
    if (result.status != 200)
        co_return std::nullopt;
    co_return QByteArray(result.body);
}

} // namespace

void setSaveLocationPicker(SaveLocationPicker p)
{
    picker() = std::move(p);
}
void setClipboardImageWriter(ClipboardImageWriter w)
{
    clipboardWriter() = std::move(w);
}

// Cuts after the last slash, then at the question mark: "files/photo.jpg?size=2" gives
// "photo.jpg". Text without a slash is kept from its start, because the failed search yields -1 +
// 1 = 0; a URL ending in a slash gives an empty name.
QString downloadFileName(const QString &url)
{
    QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype q = name.indexOf(QLatin1Char('?'));
    if (q >= 0)
        name.truncate(q);
    return name;
}

// An empty path from the picker is treated like a cancelled dialog. Exceptions from the picker are
// not caught here and reach the caller.
QCoro::Task<std::optional<QString>> askSaveLocation(QString suggestedName)
{
    if (!picker())
        co_return std::nullopt;
    auto ask = picker()(suggestedName);
    std::optional<QString> path = co_await std::move(ask);
    if (path && path->isEmpty())
        path.reset();
    co_return path;
}

QCoro::Task<bool> saveBytesNative(QByteArray bytes, QString fileName)
{
    // False when no place was chosen; a failed write throws.
    const auto write = [bytes](const std::optional<QString> &path) {
        if (!path || path->isEmpty())
            return false;
        // QSaveFile writes to a temporary file and replaces the target on commit(), so a short or
        // failed write leaves an existing file as it was.
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    };
    // The picker is called inside the guarded function, so a missing or throwing picker is
    // reported the same way as a failed write. Capturing the name by reference works because this
    // coroutine's frame lives until the awaited task ends.
    auto saving = caught(
        [&fileName] {
            if (!picker())
                throw std::runtime_error("no save dialog is installed");
            return picker()(fileName);
        },
        write);
    const Caught<bool> saved = co_await std::move(saving);
    if (!saved.error)
        co_return *saved.value;
    qCWarning(lcMedia).noquote() << "Save failed:" << async::describe(saved.error);
    co_return false;
}

QCoro::Task<bool> downloadNative(QString url, std::optional<QString> fileName)
{
    const auto failed = [](std::exception_ptr error) {
        qCWarning(lcMedia).noquote() << "Download failed:" << async::describe(error);
        return false;
    };
    // A name passed by the caller is used as given, even when empty; the URL supplies one only
    // when none was passed.
    const QString name = fileName ? *fileName : downloadFileName(url);
    auto download = caught(fetch(url));
    const Caught<std::optional<QByteArray>> body = co_await std::move(download);
    if (body.error)
        co_return failed(body.error);
    if (!*body.value)
        co_return false;
    // Write failures are already logged and turned into false by saveBytesNative(); this second
    // guard handles what still escapes it.
    auto save = caught(saveBytesNative(**body.value, name));
    const Caught<bool> saved = co_await std::move(save);
    if (saved.error)
        co_return failed(saved.error);
    co_return *saved.value;
}

QCoro::Task<bool> copyImageNative(QString url)
{
    // The clipboard write runs as the guarded follow-up of the download, so a body that is not an
    // image ends in the same log line as a network failure.
    auto download = caught(fetch(url), [](const std::optional<QByteArray> &body) {
        if (!body)
            return false;
        writeImageToClipboard(*body);
        return true;
    });
    const Caught<bool> copied = co_await std::move(download);
    if (!copied.error)
        co_return *copied.value;
    qCWarning(lcMedia).noquote() << "Copy image failed:" << async::describe(copied.error);
    co_return false;
}

// Does its work without suspending; exceptions not derived from std::exception pass through to the
// caller.
QCoro::Task<bool> copyImageBytesNative(QByteArray bytes)
{
    try {
        writeImageToClipboard(bytes);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcMedia).noquote() << "Copy image failed:" << e.what();
    }
    co_return false;
}

QString pickerStartFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A pictures folder that is configured but absent on disk is not offered; the dialog then
    // starts in the home folder.
    if (!pictures.isEmpty() && QDir(pictures).exists() && pictures != QDir::homePath())
        return pictures;
    return QDir::homePath();
}

} // namespace media
