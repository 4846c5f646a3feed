#pragma once
// Where a dialog, sheet or popup opened from a widget hangs: the nearest ancestor marked as an
// overlay host (a session's root, SessionRoot), else the widget's window. Everything opened for an
// account thus goes with that account's root.
class QWidget;

namespace overlay {

// The dynamic property that marks a host (true).
inline constexpr const char *kHostProperty = "vebrinOverlayHost";

// Null for a null context.
QWidget *hostFor(QWidget *context);

} // namespace overlay
