#pragma once
// Small platform calls: the screen-recording permission, haptic feedback, the origin of a share
// sheet and process exit.
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace media {

enum class ScreenRecordingPermission { granted, needsRestart, asking, denied, undetermined, unsupported };

// "ScreenRecordingPermission." followed by the value's name.
QString toString(ScreenRecordingPermission permission);
// The value of a platform status text; anything unknown (or no status) is `unsupported`.
ScreenRecordingPermission screenRecordingPermissionFromStatus(const std::optional<QString> &status);
// The desktop has no such status: always `unsupported`.
QCoro::Task<ScreenRecordingPermission> screenRecordingPermission();

// Haptic feedback for drag and drop; the desktop has none, and nothing here ever fails.
struct Haptics
{
    static void dropped();
    static void dragStarted();
};

// What the share sheet needs to know about the view it opens from.
struct ShareOriginView
{
    // The view's rectangle in global coordinates when it is laid out and attached.
    std::optional<QRectF> globalRect;
    // The size of its window, when known.
    std::optional<QSize> windowSize;
};

// The view's rectangle when it has a positive size, else a 1 x 1 rectangle at the window's
// centre (of a 2 x 2 window when no size is known).
QRectF sharePositionOrigin(const ShareOriginView &view);

// Ends the process at once with exit code 0.
[[noreturn]] void exitApp();

} // namespace media
