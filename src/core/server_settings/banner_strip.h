#pragma once
// The banner strip of a server's settings: a wide crop of the banner picture whose vertical band
// the user picks by dragging the picture up or down. The band is one number, 0 (the picture's
// top) to 1 (its bottom). Pure geometry, shared by the strip widget and its tests.
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace server_settings::banner_strip {

inline constexpr double kMinHeight = 96;
inline constexpr double kMaxHeight = 160;
inline constexpr double kStep = 0.1;         // one key press or accessibility step
inline constexpr double kMinOverflow = 0.5;  // px; a picture that overflows less stays put

// The strip's height for a width: width / 4 within 96..160.
double heightFor(double width);
// How many px the picture, covering the strip's width, is taller than the strip; 0 when its size
// is unknown (empty) or either width is not above 0.
double overflow(const QSizeF &picture, const QSizeF &strip);
// Whether the position can change: enabled and the picture overflows by more than half a px.
bool draggable(bool enabled, double overflow);
// The position after the pointer moved `dy` px down from `shown` (down shows more of the top).
double dragged(double shown, double dy, double overflow);
// The position a step gives, within 0..1.
double stepped(double position, double step);
// The accessibility value of a position: its percentage, rounded, followed by "%".
QString percentText(double position);
// The part of the picture (in its pixels) that covers the strip at `position`: the full width
// or height, the other cut to the strip's shape, centred horizontally.
QRectF sourceRect(const QSizeF &picture, const QSizeF &strip, double position);

} // namespace server_settings::banner_strip
