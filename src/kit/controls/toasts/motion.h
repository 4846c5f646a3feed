#pragma once
// Whether the kit's controls animate their transitions. Off when the desktop's style asks for no
// widget animations, or when switched off for the whole process (tests, reduced motion).
namespace motion {

bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

} // namespace motion
