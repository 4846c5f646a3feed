#pragma once
// Framing a picture in a square (a server icon, an avatar): which square of the picture is kept
// for a zoom and a centre the user chose by dragging. Pure geometry for the placement editor.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace server_settings::square_placement {

inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 4;
inline constexpr int kOutputSide = 512; // px of the framed picture

// The kept square in picture pixels: its side is the picture's shorter side / zoom, its centre
// `centre` moved just enough to keep the square inside the picture.
QRectF cropFor(const QSizeF &picture, double zoom, const QPointF &centre);
// The centre after the shown picture was dragged by `deltaPx` in a view `viewSide` px square
// (dragging right shows more of the left), kept so the square stays inside.
QPointF draggedCentre(const QSizeF &picture, double zoom, const QPointF &centre, const QPointF &deltaPx,
                      double viewSide);

} // namespace server_settings::square_placement
