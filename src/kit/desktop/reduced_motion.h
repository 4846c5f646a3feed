#pragma once
// Whether the desktop asks programs to reduce motion: GNOME's "enable-animations" switched off
// (org.gnome.desktop.interface, read through the settings portal). False until the portal answers
// and wherever it does not: a desktop that says nothing keeps the motion.
#include <optional>

namespace desktop {

// The first call asks the portal (asynchronously); later calls see its answer.
bool reducedMotion();

// Tests: a fixed answer in place of the desktop's (nullopt asks the desktop again).
void setReducedMotionForTesting(std::optional<bool> reduced);

} // namespace desktop
