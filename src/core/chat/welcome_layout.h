#pragma once
// Writing a new member's name into the box a server placed on its welcome image: the box in
// pixels, its eight handles, and the line breaking and scale that make the name fit the box.
// Pure functions over a measuring callback, so the widgets and the overlay editor share them.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class WelcomeOverlay;

namespace welcome {

struct TextLayout
{
    QStringList lines;  // top to bottom
    double scale = 1.0; // factor on the base font size: 1 when it fits as it is, else in (0, 1)
    friend bool operator==(const TextLayout &, const TextLayout &) = default;
};

// The size of one string laid out on a single line at the base font size.
using Measure = std::function<QSizeF(const QString &)>;

// Keeps words whole unless that would shrink the name below half its size, and breaks them only
// when breaking gives a larger size. Each distinct string is measured once per call.
TextLayout textLayout(const Measure &measure, const QString &text, double maxHeight, double maxWidth);

enum class BoxHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
inline constexpr BoxHandle kBoxHandles[] = {BoxHandle::topLeft,    BoxHandle::top,         BoxHandle::topRight,
                                            BoxHandle::right,      BoxHandle::bottomRight, BoxHandle::bottom,
                                            BoxHandle::bottomLeft, BoxHandle::left};
// "WelcomeBoxHandle." followed by the handle's name.
QString toString(BoxHandle handle);

// The overlay's box in pixels for an image of `size`.
QRectF boxRect(const WelcomeOverlay &overlay, const QSizeF &size);
QPointF handleCenter(const QRectF &rect, BoxHandle handle);

} // namespace welcome
