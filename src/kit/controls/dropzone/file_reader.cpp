/*
 * Reads one file on a worker thread for an awaiting coroutine. readFileOffThread starts readWorker
 * through QtConcurrent and follows its future for progress; readWorker adds one ReadResult on each
 * way out, and that is what the await takes.
 */
#include "kit/controls/dropzone/file_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace dropzone {
namespace {

constexpr qint64 kSliceBytes = 1 << 20; // read in slices of 1 MiB
// Atomic because several workers may raise it at once. It goes up before the file is opened, so
// reads that then fail to open or prove too large count too.
std::atomic_int g_readsStarted{0};

void readWorker(QPromise<ReadResult> &promise, const QString &path, qint64 maxBytes,
                const std::shared_ptr<std::atomic_bool> &cancel)
{
    ReadResult result;
    QFile file(path);
    // Only regular files: a pipe or a device would never end.
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("not a regular file");
        promise.addResult(result);
        return;
    }
    ++g_readsStarted;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        promise.addResult(result);
        return;
    }
    const qint64 expected = file.size();
    if (maxBytes > 0 && expected > maxBytes) {
        result.kind = ReadResult::Kind::tooLarge;
        promise.addResult(result);
        return;
    }
    promise.setProgressRange(0, 1000);
    QByteArray all;
    all.reserve(expected);
    for (;;) {
        if (cancel && cancel->load()) {
            result.kind = ReadResult::Kind::cancelled;
            promise.addResult(result);
            return;
        }
        const QByteArray slice = file.read(kSliceBytes);
        // An empty slice means either the end or an error, so the error state decides.
        if (slice.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                result.error = file.errorString();
                promise.addResult(result);
                return;
            }
            break;
        }
        if (maxBytes > 0 && all.size() + slice.size() > maxBytes) {
            result.kind = ReadResult::Kind::tooLarge;
            promise.addResult(result);
            return;
        }
        all += slice;
        // For a 10 MiB file, three slices give 3 * 1000 / 10 = 300. A size of 0 would divide by
        // zero, and a file that grew is held at 1000.
        if (expected > 0)
            promise.setProgressValue(int(std::min<qint64>(1000, all.size() * 1000 / expected)));
    }
    result.kind = ReadResult::Kind::read;
    result.bytes = std::move(all);
    promise.addResult(std::move(result));
}

} // namespace

QCoro::Task<ReadResult> readFileOffThread(QString path, qint64 maxBytes, std::shared_ptr<std::atomic_bool> cancel,
                                          QObject *context, std::function<void(int permille)> onProgress)
{
    QFuture<ReadResult> future = QtConcurrent::run(readWorker, path, maxBytes, cancel);
    QFutureWatcher<ReadResult> watcher;
    // Connected before setFuture so that no early progress is missed; with `context` as receiver
    // the calls stop when it is deleted.
    if (onProgress && context)
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, context, onProgress);
    watcher.setFuture(future);
    ReadResult result = co_await future;
    co_return result;
}

int fileReadsStarted()
{
    return g_readsStarted.load();
}

} // namespace dropzone
