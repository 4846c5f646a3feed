#pragma once
// Choosing a file without a nested event loop: the file dialog opens window-modal and the
// coroutine resumes when it finishes, so timers, sockets and painting go on meanwhile.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace dialogs {

// A chooser the screens keep (tests put in one that answers at once): the chosen path, or
// nothing when the user cancelled.
using FilePick = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

// An existing file matching `filter` ("Images (*.png *.jpg)"); nothing when cancelled or when
// `parent` went away meanwhile.
QCoro::Task<std::optional<QString>> pickOpenFile(QWidget *parent, QString title, QString filter);
// A path to save `suggestedName` at; nothing when cancelled or when `parent` went away.
QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *parent, QString title, QString suggestedName);

} // namespace dialogs
