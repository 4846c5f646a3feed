#pragma once
// The folder where decrypted media and video frames are written as throw-away files. It belongs
// to the user alone (mode 0700, files 0600), and each file gets an unpredictable name.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace media {

class PrivateFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The folder "vebrin_e2ee_media" in the user's runtime folder (the temporary folder when there is
// none). Created with mode 0700 when missing; an existing one must be a real folder owned by the
// user and is set back to 0700. The path is computed once per process. Throws PrivateFileError.
QString privateMediaDirectory();
// The folder's path without creating or checking it (for purging).
QString privateMediaDirectoryPath();
// Tests: use `path` as the folder (empty: back to the default).
void setPrivateMediaDirectoryForTesting(const QString &path);

// `count` bytes of the secure random generator as lower-case hexadecimal digits.
QString randomHexName(int count = 16);
// `ext` when it is 1 to 8 ASCII letters or digits (lower-cased), else empty.
QString safeExtension(const QString &ext);

// Writes `bytes` (flushed) to a new file `baseName` + "." + `ext` (or `baseName` alone when `ext`
// is empty) in the private folder, mode 0600, never replacing or following an existing entry.
// Answers the path. Throws PrivateFileError.
QString writePrivateFile(const QString &baseName, const QString &ext, const QByteArray &bytes);

// Whether `url` is a plain local file (no query or fragment) directly inside the private folder:
// an existing regular file, not a link. The players accept these beside http and https.
bool isPrivateMediaFile(const QUrl &url);

} // namespace media
