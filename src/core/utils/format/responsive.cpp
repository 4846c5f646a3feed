/*
 * Derives layout flags and maximum widths from the window width alone, keeping no state.
 */
#include "core/utils/format/responsive.h"

#include <algorithm>

namespace display {
namespace {
constexpr double kDialogMargin = 32;
constexpr double kBubbleMargin = 48;
constexpr double kMediaMaxNarrow = 360;
constexpr double kMediaShareWide = 0.45;
constexpr double kBubbleShareWide = 0.6;
} // namespace

bool isNarrowScreen(double windowWidth)
{
    return windowWidth < kNarrowBelow;
}

bool isTouchLayout(double windowWidth)
{
    return windowWidth < kTouchBelow;
}

double clampDialogWidth(double windowWidth, double width)
{
    return std::min(width, windowWidth - kDialogMargin);
}

double messageMediaMaxWidth(double windowWidth)
{
    // A width of exactly 992 already counts as wide and gives 446.4.
    if (windowWidth >= kNarrowBelow)
        return kMediaShareWide * windowWidth;
    // At 400 this gives 352, at 500 the cap of 360, and below 48 it gives 0 instead of a negative
    // width.
    return std::clamp(windowWidth - kBubbleMargin, 0.0, kMediaMaxNarrow);
}

double messageBubbleMaxWidth(double windowWidth)
{
    if (windowWidth >= kNarrowBelow)
        return kBubbleShareWide * windowWidth;
    return windowWidth - kBubbleMargin;
}

} // namespace display
