#pragma once
// The steps every picture of the server settings takes before its upload: choosing a file (the
// shell's picture chooser, else the system's), telling its type, and the preview the user
// confirms.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "kit/controls/dropzone/dropped_file.h"

class AppContext;
class QWidget;

namespace server_settings {

inline constexpr qint64 kPictureReadLimit = 8 * 1024 * 1024; // bytes of one picked picture at most

// One picture file, read whole; none when nothing (or an empty file) was picked.
QCoro::Task<std::optional<DroppedFile>> pickPicture(AppContext &app, QWidget *parent);
// The file's own type, else the one its extension names, else none.
std::optional<QString> pictureMime(const DroppedFile &file);
// The upload preview ("upload_preview"): true only when the user pressed "upload_confirm".
QCoro::Task<bool> confirmUpload(QWidget *parent, QByteArray bytes);

} // namespace server_settings
