/*
 * Replaces a file through a temporary one in the same directory, so the rename stays on one file
 * system, and recognises the names of such temporaries.
 */
#include "core/base/file_replace.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// mkstemp replaces the six X with letters and digits.
constexpr int kTempSuffixLength = 6;
} // namespace

bool file_replace::replace(const QString &path, const QByteArray &bytes)
{
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so the next one continues at `done`.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    // Closing comes first in the chain so the descriptor is released on failure too; the rename
    // runs only after a complete, synced write.
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool file_replace::isLeftoverOf(const QString &fileName, const QString &targetSuffix)
{
    // For "a.json.Ab12Cd" stem is 13 - 6 - 1 = 6, the index of the last dot.
    const qsizetype stem = fileName.size() - kTempSuffixLength - 1;
    if (stem <= targetSuffix.size() || fileName.at(stem) != QLatin1Char('.') ||
        !QStringView(fileName).left(stem).endsWith(targetSuffix))
        return false;
    for (qsizetype i = stem + 1; i < fileName.size(); ++i) {
        const char16_t u = fileName.at(i).unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}
