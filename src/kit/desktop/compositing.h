#pragma once
// Whether the desktop blends top-level windows that have an alpha channel. On X11 that needs a
// compositing manager (the owner of the _NET_WM_CM_S<screen> selection); without one the
// transparent parts of a window are drawn black. Popups with rounded corners or shadows ask here
// and fall back to square, opaque windows.
#include <optional>

namespace desktop {

bool compositingActive();

// Tests: a fixed answer in place of the display's (nullopt asks the display again).
void setCompositingForTesting(std::optional<bool> active);

} // namespace desktop
