#include "core/voice_view/bubble_curves.h"

#include <algorithm>
#include <cmath>

namespace voice_view {

namespace {
// One coordinate of the curve at parameter t, with control values a and b (ends at 0 and 1).
double bubbleBezier(double a, double b, double t)
{
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}
double bubbleBezierSlope(double a, double b, double t)
{
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}
} // namespace

double BubbleCurve::operator()(double x) const
{
    x = std::clamp(x, 0.0, 1.0);
    if (x <= 0 || x >= 1)
        return x;
    // Newton from t = x, then bisection when it does not settle; x(t) rises monotonically.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bubbleBezier(x1, x2, t) - x;
        if (std::abs(err) < 1e-7)
            return bubbleBezier(y1, y2, t);
        const double slope = bubbleBezierSlope(x1, x2, t);
        if (std::abs(slope) < 1e-6)
            break;
        t = std::clamp(t - err / slope, 0.0, 1.0);
    }
    double lo = 0;
    double hi = 1;
    t = x;
    for (int i = 0; i < 40; ++i) {
        const double v = bubbleBezier(x1, x2, t);
        if (std::abs(v - x) < 1e-7)
            break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bubbleBezier(y1, y2, t);
}

} // namespace voice_view
