#pragma once
// The bytes of a file chosen in the file picker, under a size limit.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace media {

// What the picker returned: its reported size, the bytes when it supplied them, else a path.
struct PickedFile
{
    qint64 size = 0;
    std::optional<QByteArray> bytes;
    std::optional<QString> path;
};

struct PickedBytes
{
    enum class Kind { read, tooLarge, unreadable };
    Kind kind = Kind::unreadable;
    QByteArray bytes; // for `read` only
};

// `maxBytes` of 0 or less means no limit. A file of exactly the limit is read. A read error of
// the file system fails the task.
QCoro::Task<PickedBytes> readPickedFile(PickedFile file, qint64 maxBytes);

} // namespace media
