#pragma once
// The question asked before the camera goes out without the saved background effect: the reason
// (a translation key) and two answers, "turn the camera on" and "cancel". It hangs on the
// context's overlay host, so it goes with the session; closed without an answer it says no.
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace voice_view {

inline constexpr const char *kCameraConfirmName = "voice-camera-confirm";

// True only when the user chose to turn the camera on; false at once for a null context.
QCoro::Task<bool> askCameraWithoutEffect(QWidget *context, QString reasonKey);

} // namespace voice_view
