#pragma once
// Saving bytes through a save dialog, downloading a URL to a file and copying an image to the
// clipboard. The dialog and the clipboard belong to the UI: it installs them here.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace media {

// Shows the save dialog with a suggested file name; the chosen path, or none when cancelled.
using SaveLocationPicker = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;
// Puts encoded image bytes on the system clipboard; throws when it cannot.
using ClipboardImageWriter = std::function<void(const QByteArray &imageBytes)>;

// An empty function restores the default: no save dialog (every save fails), and the clipboard
// of the running QGuiApplication.
void setSaveLocationPicker(SaveLocationPicker picker);
void setClipboardImageWriter(ClipboardImageWriter writer);

// The installed save dialog's answer for a suggested name; none when cancelled or when no dialog
// is installed.
QCoro::Task<std::optional<QString>> askSaveLocation(QString suggestedName);
// Asks where to save and writes the bytes there: false when cancelled or on any failure.
QCoro::Task<bool> saveBytesNative(QByteArray bytes, QString fileName);
// Fetches `url` and saves the body as saveBytesNative does; the suggested name defaults to the
// URL's text after its last "/", cut at the first "?".
QCoro::Task<bool> downloadNative(QString url, std::optional<QString> fileName = std::nullopt);
// Fetches an image and puts it on the clipboard.
QCoro::Task<bool> copyImageNative(QString url);
QCoro::Task<bool> copyImageBytesNative(QByteArray bytes);

// The name downloadNative suggests for `url`.
QString downloadFileName(const QString &url);

// Where a file picker opens: the user's pictures folder, else the home folder (never the folder
// the program was started in).
QString pickerStartFolder();

} // namespace media
