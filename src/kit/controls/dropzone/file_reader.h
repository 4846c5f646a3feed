#pragma once
// Reads a dropped or pasted file whole, on a worker thread, in slices: progress is reported to the
// UI thread, a reader can be cancelled, and a file that grows past the limit while being read is
// refused without keeping more than the limit and one slice in memory.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace dropzone {

struct ReadResult
{
    enum class Kind { read, tooLarge, failed, cancelled };
    Kind kind = Kind::failed;
    QByteArray bytes; // `read` only
    QString error;    // `failed` only: the file system's reason
};

// Reads the regular file at `path`. `maxBytes` of 0 or less means no limit. `onProgress` runs on
// `context`'s thread with the share read so far, 0 to 1000. Setting `*cancel` stops the worker at
// its next slice.
QCoro::Task<ReadResult> readFileOffThread(QString path, qint64 maxBytes, std::shared_ptr<std::atomic_bool> cancel,
                                          QObject *context, std::function<void(int permille)> onProgress);

// How many reads of a file's content were started in this process (for diagnostics and tests).
int fileReadsStarted();

} // namespace dropzone
