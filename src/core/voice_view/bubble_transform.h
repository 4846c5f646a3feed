#pragma once
// How a bubble is drawn while swings move it: turned by its spin, squashed along the blow while it
// flinches, stretched during its own lunge and pushed along its facing during a bump. The transform
// is about the bubble's centre; `shift` is a move applied outside it (the bump's).
#include <QPointF>
#include <QTransform>

#include <optional>

namespace voice_view {

class BubbleChart;

struct BubbleTransform
{
    QTransform local; // about the bubble's centre at the origin
    QPointF shift;
    // The whole placement for a bubble centred at `center`.
    QTransform at(QPointF center) const;
};

// None when the bubble is drawn as it is (and always under reduced motion).
std::optional<BubbleTransform> bubbleTransform(const BubbleChart &chart, const QString &identity);
// How far a bump moves the bubble along its facing, in radii, at progress q (0..1).
double bubbleBumpOffset(double q);

} // namespace voice_view
