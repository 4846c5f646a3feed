#pragma once
// The crop window's rules, as plain values: where a time sits on the strip, where each handle
// takes the pointer, what a drag of the window or of one of its ends does (10 ms steps, inside the
// sound, 100 to 5000 ms long as far as the sound's ends allow), what a wheel or pinch asks for,
// where the time scale's ticks go and which bars lie in the window. All times in whole ms.
#include <QList>

#include <optional>

namespace soundboard {

inline constexpr qint64 kMinWindowMs = 100;
inline constexpr qint64 kMaxWindowMs = 5000;
inline constexpr qint64 kSnapMs = 10;
inline constexpr qreal kHandleArea = 20;    // px around a handle that takes the pointer
inline constexpr qreal kHandleMinArea = 10; // px a handle keeps however narrow the window
inline constexpr qreal kHandleReach = 20;   // px outside the strip a handle still shows
inline constexpr qreal kZoomOut = 1.25;
inline constexpr qreal kZoomIn = 0.8;

enum class CropGrip { move, start, end };

struct CropSpan
{
    qint64 total = 0;
    qint64 viewStart = 0;
    qint64 viewEnd = 0;
    // The visible length, at least 1 ms.
    qint64 span() const { return std::max<qint64>(viewEnd - viewStart, 1); }
    qreal xOf(qint64 t, qreal width) const { return qreal(t - viewStart) / span() * width; }
};

struct CropWindowMs
{
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const CropWindowMs &) const = default;
};

// Rounds to the nearest integer, halves away from zero.
qint64 roundAway(qreal v);

// The window after a drag of `grip` by `dx` px since it began on `begun`, on a strip `width` wide.
CropWindowMs dragWindow(CropGrip grip, const CropWindowMs &begun, qreal dx, qreal width, const CropSpan &span);

// The pointer area of a handle at `x`, never past the window's middle `mid`, inside 0..`width`.
struct HandleArea
{
    qreal left = 0;
    qreal right = 0;
};
HandleArea handleArea(CropGrip grip, qreal x, qreal mid, qreal width);
bool handleShown(qreal x, qreal width);

// What a wheel or pinch over the strip asks: a zoom by `factor` around `anchor`, or a pan by
// `panMs`; none leaves it to the enclosing view.
struct CropSignal
{
    std::optional<qreal> zoom;
    qint64 anchor = 0;
    std::optional<qint64> panMs;
};
// `dx`, `dy`: the scroll in px, positive towards the end and downwards (a wheel turned towards the user).
CropSignal wheelSignal(qreal x, qreal width, const CropSpan &span, qreal dx, qreal dy, bool ctrl, bool shift,
                       bool canZoom);
CropSignal pinchSignal(qreal x, qreal width, const CropSpan &span, qreal scale, bool canZoom);

// The times of the scale's ticks in the view: every second up to 60 s of span, else every 10.
QList<qint64> tickTimes(const CropSpan &span);
// Whether bar `index` of `count` lies in the window (`from`..`to` as fractions of the view).
bool barSelected(int index, int count, qreal width, qreal from, qreal to);

} // namespace soundboard
