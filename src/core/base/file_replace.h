#pragma once
// Replacing a file's contents so that a crash or a kill at any moment leaves the old contents or
// the new ones, never a partial or missing file.
#include <QByteArray>
#include <QString>

namespace file_replace {

// Writes `bytes` to a new file beside `path` and renames it over `path`. The new file is made by
// mkstemp (a fresh name, created exclusively: never a link or a file someone else left there),
// written in full and synced before the rename. A link at `path` itself is replaced, not followed.
// False on any error; `path` then keeps what it held.
bool replace(const QString &path, const QByteArray &bytes);

// Whether `fileName` is the name replace() gives its new file beside `target` while it writes
// (left behind only when the process died in between).
bool isLeftoverOf(const QString &fileName, const QString &targetSuffix);

} // namespace file_replace
