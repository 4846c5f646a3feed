#pragma once
// The easing curves of the bubble chart's swings and effects: cubic Bezier curves from (0, 0) to
// (1, 1), read as y for a given x (x outside 0..1 is clamped).
namespace voice_view {

struct BubbleCurve
{
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;
    double operator()(double x) const;
};

namespace curves {
inline constexpr BubbleCurve easeIn{0.42, 0, 1, 1};
inline constexpr BubbleCurve easeOut{0, 0, 0.58, 1};
inline constexpr BubbleCurve easeInOut{0.42, 0, 0.58, 1};
inline constexpr BubbleCurve easeInCubic{0.55, 0.055, 0.675, 0.19};
inline constexpr BubbleCurve easeOutCubic{0.215, 0.61, 0.355, 1};
inline constexpr BubbleCurve easeOutQuart{0.165, 0.84, 0.44, 1};
inline constexpr BubbleCurve easeInOutSine{0.445, 0.05, 0.55, 0.95};
inline constexpr BubbleCurve easeInOutCubic{0.645, 0.045, 0.355, 1};
inline constexpr BubbleCurve easeOutBack{0.175, 0.885, 0.32, 1.275};
} // namespace curves

} // namespace voice_view
