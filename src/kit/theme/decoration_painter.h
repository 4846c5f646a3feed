#pragma once
// Painting of the shared decorations: rounded boxes with borders, soft shadows and the solid
// ledge under gamified buttons.
#include <QPainterPath>
#include <QRectF>

#include "core/theme/app_decorations.h"

class QPainter;

namespace decoration {

// A rectangle with all four corners rounded; the radius is capped at half the shorter side.
QPainterPath roundedRect(const QRectF &rect, qreal radius);

// Fills `rect` (corner radius `radius`) and strokes `border` inside its edge.
void paintBox(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
              const std::optional<BorderSide> &border = std::nullopt);

// The same box from a picture made once per size, colours and place within a device pixel (an
// eighth of one), laid on where the painter maps `rect`: for the many small boxes of a list that
// repaints as it scrolls (an antialiased border is costly to stroke each time). Under a rotation
// or an uneven scale the box is painted as paintBox does.
void paintBoxPicture(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const std::optional<BorderSide> &border = std::nullopt);

// The ledge under a button face of `face` and corner radius `radius`: the face moved by the
// shadow's offset, minus the face itself, filled with the shadow's colour and no blur. Nothing
// is drawn under the face, so a translucent face does not show the ledge through it.
void paintLedge(QPainter *painter, const QRectF &face, qreal radius, const BoxShadow &shadow);

// A soft shadow of a rounded box (an approximation of a Gaussian blur with stacked outlines).
void paintShadow(QPainter *painter, const QRectF &box, qreal radius, const BoxShadow &shadow);

} // namespace decoration
