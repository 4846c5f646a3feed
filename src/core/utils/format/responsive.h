#pragma once
// Layout sizes shared by screens, from the logical width of the window a view shows in.
namespace display {

inline constexpr double kNarrowBelow = 992; // logical pixels
inline constexpr double kTouchBelow = 700;  // logical pixels

bool isNarrowScreen(double windowWidth);
bool isTouchLayout(double windowWidth);
// The smaller of `width` and the window width less 32.
double clampDialogWidth(double windowWidth, double width);
// Wide windows: 45 % of the width; else the width less 48, within 0..360.
double messageMediaMaxWidth(double windowWidth);
// Wide windows: 60 % of the width; else the width less 48.
double messageBubbleMaxWidth(double windowWidth);

} // namespace display
