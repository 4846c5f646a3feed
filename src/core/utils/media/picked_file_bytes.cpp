#include "core/utils/media/picked_file_bytes.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace media {

QCoro::Task<PickedBytes> readPickedFile(PickedFile file, qint64 maxBytes)
{
    const bool limited = maxBytes > 0;
    if (limited && file.size > maxBytes)
        co_return PickedBytes{PickedBytes::Kind::tooLarge, {}};
    if (file.bytes) {
        if (limited && file.bytes->size() > maxBytes)
            co_return PickedBytes{PickedBytes::Kind::tooLarge, {}};
        co_return PickedBytes{PickedBytes::Kind::read, *file.bytes};
    }
    if (!file.path || file.path->isEmpty())
        co_return PickedBytes{PickedBytes::Kind::unreadable, {}};
    const QString path = *file.path;
    // Read on a worker; a failure travels back as the error text.
    auto future = QtConcurrent::run([path]() -> std::pair<QByteArray, QString> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QByteArray(), f.errorString()};
        QByteArray all = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return {QByteArray(), f.errorString()};
        return {all, QString()};
    });
    const auto [bytes, error] = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(("cannot read the picked file: " + error).toStdString());
    if (limited && bytes.size() > maxBytes)
        co_return PickedBytes{PickedBytes::Kind::tooLarge, {}};
    co_return PickedBytes{PickedBytes::Kind::read, bytes};
}

} // namespace media
