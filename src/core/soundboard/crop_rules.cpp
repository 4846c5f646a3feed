/*
 * Does the arithmetic of the crop strip in functions that keep no state: the caller holds view and
 * window and passes them in. Pixels become time as their share of the strip's width times the
 * visible span. A drag is worked out from the window it began on, while wheel and pinch only yield
 * a request that the caller carries out.
 */
#include "core/soundboard/crop_rules.h"

#include <algorithm>
#include <cmath>

namespace soundboard {

namespace {

// Takes negative times too, which a drag past the left edge gives before clamping: 1235 becomes
// 1240 and -15 becomes -20.
qint64 snapped(qint64 v)
{
    return roundAway(qreal(v) / kSnapMs) * kSnapMs;
}

} // namespace

qint64 roundAway(qreal v)
{
    return qint64(std::round(v)); // std::round rounds halves away from zero
}

CropWindowMs dragWindow(CropGrip grip, const CropWindowMs &begun, qreal dx, qreal width, const CropSpan &span)
{
    // Measured from `begun`, not from the last result, so rounding does not add up during a drag.
    // 50 px on a 500 px strip showing 4000 ms give 400 ms.
    const qint64 delta = roundAway(dx / std::max<qreal>(width, 1) * span.span());
    const qint64 total = span.total;
    switch (grip) {
    case CropGrip::move: {
        const qint64 length = begun.end - begun.start;
        // Clamped after snapping, so the sound's end wins over the 10 ms grid.
        const qint64 start = std::clamp(snapped(begun.start + delta), qint64(0), std::max<qint64>(total - length, 0));
        // The end moves by what the start really moved, which keeps the length when an edge stops
        // the drag.
        return {start, begun.end + (start - begun.start)};
    }
    case CropGrip::start: {
        // An end at 6000 lets the start lie in 1000..5900; an end below 100 leaves only 0.
        const qint64 low = std::max<qint64>(begun.end - kMaxWindowMs, 0);
        const qint64 high = std::max<qint64>(begun.end - kMinWindowMs, 0);
        return {std::clamp(snapped(begun.start + delta), low, std::max(low, high)), begun.end};
    }
    case CropGrip::end: {
        // Near the sound's end both bounds meet: total 10000 and start 9950 give 10000 twice, a
        // window of 50 ms.
        const qint64 low = std::min(total, begun.start + kMinWindowMs);
        const qint64 high = std::min(total, begun.start + kMaxWindowMs);
        return {begun.start, std::clamp(snapped(begun.end + delta), low, std::max(low, high))};
    }
    }
    return begun;
}

HandleArea handleArea(CropGrip grip, qreal x, qreal mid, qreal width)
{
    HandleArea a;
    if (grip == CropGrip::start) {
        a.left = x - kHandleArea / 2;
        a.right = std::min(x + kHandleArea / 2, mid);
    } else {
        a.left = std::max(x - kHandleArea / 2, mid);
        a.right = x + kHandleArea / 2;
    }
    a.left = std::clamp<qreal>(a.left, 0, width);
    a.right = std::clamp<qreal>(a.right, 0, width);
    // An area cut short by the strip's edge grows back, even over `mid`: a start handle at 0 with
    // `mid` at 3 has 0..3 and gets 0..10.
    if (a.right - a.left < kHandleMinArea) {
        if (grip == CropGrip::start) {
            a.right = std::min(a.left + kHandleMinArea, width);
            a.left = std::max<qreal>(a.right - kHandleMinArea, 0);
        } else {
            a.left = std::max<qreal>(a.right - kHandleMinArea, 0);
            a.right = std::min(a.left + kHandleMinArea, width);
        }
    }
    return a;
}

bool handleShown(qreal x, qreal width)
{
    return x >= -kHandleReach && x <= width + kHandleReach;
}

CropSignal wheelSignal(qreal x, qreal width, const CropSpan &span, qreal dx, qreal dy, bool ctrl, bool shift,
                       bool canZoom)
{
    CropSignal signal;
    signal.anchor = span.viewStart + roundAway(x / std::max<qreal>(width, 1) * span.span());
    if (ctrl && dy != 0 && canZoom) {
        // A wheel turned towards the user (a positive delta here) zooms out.
        signal.zoom = dy > 0 ? kZoomOut : kZoomIn;
        return signal;
    }
    qreal horizontal = dx;
    // Shift turns a plain vertical wheel into a pan. Without it, a mostly vertical scroll returns
    // with neither zoom nor pan set.
    if (shift && dx == 0)
        horizontal = dy;
    else if (!shift && std::abs(dx) <= std::abs(dy))
        return signal;
    signal.panMs = roundAway(horizontal / std::max<qreal>(width, 1) * span.span());
    return signal;
}

CropSignal pinchSignal(qreal x, qreal width, const CropSpan &span, qreal scale, bool canZoom)
{
    CropSignal signal;
    signal.anchor = span.viewStart + roundAway(x / std::max<qreal>(width, 1) * span.span());
    // The zoom factor scales the visible span, so spreading the fingers to scale 2 gives 0.5; a
    // scale of 0 must not reach the division.
    if (canZoom && scale > 0)
        signal.zoom = 1 / scale;
    return signal;
}

QList<qint64> tickTimes(const CropSpan &span)
{
    const qint64 stepMs = (span.span() / 1000 <= 60 ? 1 : 10) * 1000;
    QList<qint64> ticks;
    // The first tick lies strictly after the view's start: both 2000 and 2500 lead to 3000. A tick
    // on `viewEnd` is left out.
    for (qint64 t = stepMs * (span.viewStart / stepMs + 1); t < span.viewEnd; t += stepMs)
        ticks.push_back(t);
    return ticks;
}

bool barSelected(int index, int count, qreal width, qreal from, qreal to)
{
    if (count <= 0 || width <= 0)
        return false;
    // 8 px stay free at each end and 2 px between bars. With 100 bars on 416 px the pitch is 4,
    // and bar 10 has its centre at 49 / 416.
    const qreal pitch = (width - 16) / count;
    const qreal barWidth = std::max<qreal>(pitch - 2, 1);
    const qreal centre = (8 + index * pitch + barWidth / 2) / width;
    return from <= centre && centre <= to;
}

} // namespace soundboard
