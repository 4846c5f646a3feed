#include "core/voice_view/bubble_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_curves.h"

namespace voice_view {

QTransform BubbleTransform::at(QPointF center) const
{
    QTransform t;
    t.translate(center.x() + shift.x(), center.y() + shift.y());
    return local * t;
}

double bubbleBumpOffset(double q)
{
    if (q < 0.4)
        return -0.4 * curves::easeOut(q / 0.4);
    if (q < 0.5)
        return 0.75 * curves::easeIn((q - 0.4) / 0.1) - 0.4;
    return 0.35 * (1 - curves::easeInOut((q - 0.5) / 0.5));
}

std::optional<BubbleTransform> bubbleTransform(const BubbleChart &chart, const QString &identity)
{
    if (chart.reducedMotion())
        return std::nullopt;
    constexpr double kDeg = 180 / std::numbers::pi;
    QTransform spin;
    bool changed = false;
    if (const auto s = chart.spins().constFind(identity); s != chart.spins().cend()) {
        spin.rotate(s->angle * kDeg);
        changed = true;
    }
    double along = 1;
    double across = 1;
    double dir = 0;
    if (const auto f = chart.flinches().constFind(identity); f != chart.flinches().cend()) {
        const double w = std::cos(28 * f->age) * (1 - f->age / 0.32);
        along = 1 - 0.3 * w;
        across = 1 + 0.18 * w;
        dir = f->dir;
    }
    QPointF shift;
    if (const BubbleAttack *a = chart.attackOf(identity)) {
        const double facing = std::atan2(a->dir.y(), a->dir.x());
        if (a->origin && a->lungeTime > 0) {
            const double p = std::clamp(a->elapsed / a->lungeTime, 0.0, 1.0);
            const double s = p < 0.25 ? -0.12 * std::sin(p / 0.25 * std::numbers::pi)
                                       : 0.28 * std::sin((p - 0.25) / 0.75 * std::numbers::pi);
            dir = facing;
            along = 1 + s;
            across = 1 - s / 2;
        } else if (a->style == BubbleSwingStyle::bump) {
            const double q = a->progress();
            if (q > 0 && q < 1) {
                shift = a->dir * (bubbleBumpOffset(q) * chart.radiusFor(identity));
                if (q < 0.4) {
                    dir = facing;
                    along = 1 - 0.15 * q / 0.4;
                    across = 1 + 0.1 * q / 0.4;
                }
                changed = true;
            }
        }
    }
    BubbleTransform out;
    out.shift = shift;
    if (along != 1 || across != 1) {
        QTransform squash;
        squash.rotate(dir * kDeg);
        squash.scale(along, across);
        squash.rotate(-dir * kDeg);
        // Qt composes left to right: the squash applies first, then the spin.
        out.local = squash * spin;
        return out;
    }
    if (!changed)
        return std::nullopt;
    out.local = spin;
    return out;
}

} // namespace voice_view
