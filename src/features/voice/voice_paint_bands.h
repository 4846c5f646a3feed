#pragma once
// Drawing the voice views' pictures and thin lines with QPainter so that its raster engine does
// the work on the painting thread: it hands a blend of 96 or more pieces (rows of a picture, edge
// pieces of an outline) to its thread pool and waits for it, so tall pictures are laid on in
// bands of rows, and lines wider than a pixel are drawn as a few lines a pixel wide side by side
// (such a line it draws in one pass, where a wider pen's outline is rasterized in many pieces).
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

class QPainter;

namespace voice_paint {

// Rows of the surface a picture is laid on at a time: laid without antialiasing, a picture is a
// piece a row, and a band of this many (and the rows it cuts at either end) stays under 96.
inline constexpr int kPaintBand = 88;

// `image` laid on `target` (points, under the painter's transform: moves and scales only), in
// bands of rows when it is tall.
void layBanded(QPainter &p, const QRectF &target, const QImage &image, qreal dpr);
// `image` laid on `target` under `placement` (turned, squashed: on top of the painter's own
// transform), sampled bilinearly, in bands of rows, its box's edges not antialiased (the pictures
// are clear at their edges).
void layPlaced(QPainter &p, const QTransform &placement, const QRectF &target, const QImage &image, qreal dpr);
// A circle's outline `width` wide about radius `r`, as outlines a pixel wide side by side.
void thinRing(QPainter &p, QPointF c, double r, double width, const QColor &ink, qreal dpr);
// A line `width` wide through `points` (moved `shift` across it), as copies a pixel wide moved
// across it; `scratch` holds a copy's points.
void thinPolyline(QPainter &p, const std::vector<QPointF> &points, double width, const QColor &ink, qreal dpr,
                  std::vector<QPointF> &scratch, double shift = 0);

// A four-pointed star of radius `r` about `c`, and a five-pointed one turned by `turn` (radians),
// filled with the painter's brush.
void star4(QPainter &p, QPointF c, double r);
void star5(QPainter &p, QPointF c, double r, double turn);

} // namespace voice_paint
