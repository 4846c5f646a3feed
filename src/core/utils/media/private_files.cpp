#include "core/utils/media/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

constexpr auto kFolderName = "vebrin_e2ee_media";
constexpr int kMaxExtensionLength = 8; // characters

// Process-wide: the one private media folder of this user on this machine.
QMutex g_lock;
QString g_path;        // computed once
QString g_testingPath; // replaces the default in tests

QString computePath()
{
    if (!g_testingPath.isEmpty())
        return g_testingPath;
    QString parent = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (parent.isEmpty())
        parent = QDir::tempPath();
    return QDir(parent).filePath(QString::fromLatin1(kFolderName));
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw PrivateFileError(QStringLiteral("cannot create the media folder: %1").arg(errnoText()).toStdString());
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        throw PrivateFileError(QStringLiteral("cannot inspect the media folder: %1").arg(errnoText()).toStdString());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw PrivateFileError("the media folder is not a folder of this user");
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw PrivateFileError(QStringLiteral("cannot protect the media folder: %1").arg(errnoText()).toStdString());
}

} // namespace

QString privateMediaDirectoryPath()
{
    QMutexLocker locker(&g_lock);
    if (g_path.isEmpty())
        g_path = computePath();
    return g_path;
}

QString privateMediaDirectory()
{
    const QString path = privateMediaDirectoryPath();
    ensurePrivateFolder(path);
    return path;
}

void setPrivateMediaDirectoryForTesting(const QString &path)
{
    QMutexLocker locker(&g_lock);
    g_testingPath = path;
    g_path.clear();
}

QString randomHexName(int count)
{
    QByteArray raw(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

QString safeExtension(const QString &ext)
{
    if (ext.isEmpty() || ext.size() > kMaxExtensionLength)
        return {};
    for (QChar c : ext) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return {};
    }
    return ext.toLower();
}

QString writePrivateFile(const QString &baseName, const QString &ext, const QByteArray &bytes)
{
    const QString folder = privateMediaDirectory();
    const QString fileName = ext.isEmpty() ? baseName : baseName + QLatin1Char('.') + ext;
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw PrivateFileError(QStringLiteral("cannot create %1: %2").arg(fileName, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        throw PrivateFileError(QStringLiteral("cannot write %1: %2").arg(fileName, error).toStdString());
    }
    file.close();
    return path;
}

bool isPrivateMediaFile(const QUrl &url)
{
    if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment() || !url.host().isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile())
        return false;
    return info.absolutePath() == QDir::cleanPath(privateMediaDirectoryPath());
}

} // namespace media
