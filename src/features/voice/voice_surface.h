#pragma once
// What the voice views' painters need to draw a frame straight into the pixels under a QPainter.
#include <QPainter>
#include <QRect>

class QImage;

namespace voice_surface {

// The picture under `p` when its pixels can be written as they are: the raster engine on an
// ARGB32 premultiplied or RGB32 picture, source over at full opacity; else null.
QImage *pictureOf(QPainter &p);
// `pixels` (of that picture) narrowed to the painter's clip and the engine's system clip; false
// when either is more than one rectangle or nothing is left.
bool clipTo(QPainter &p, const QImage &picture, QRect &pixels);

} // namespace voice_surface
