/*
 * Works out which square of a picture is kept for a zoom and a centre, and how a drag moves that
 * centre. Both go through cropFor, so they share the same limits.
 */
#include "core/server_settings/square_placement.h"

#include <algorithm>

namespace server_settings::square_placement {

QRectF cropFor(const QSizeF &picture, double zoom, const QPointF &centre)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    const double z = std::clamp(zoom, kMinZoom, kMaxZoom);
    // An 800 x 400 picture at zoom 2 keeps a side of 200. A centre of (50, 200) would put the left
    // edge at -50, so x becomes 0 and y stays 100.
    const double side = std::min(picture.width(), picture.height()) / z;
    // The zoom is at least 1, so the side never exceeds either dimension and the upper bound can't
    // fall below 0, as std::clamp requires.
    const double x = std::clamp(centre.x() - side / 2, 0.0, picture.width() - side);
    const double y = std::clamp(centre.y() - side / 2, 0.0, picture.height() - side);
    return QRectF(x, y, side, side);
}

QPointF draggedCentre(const QSizeF &picture, double zoom, const QPointF &centre, const QPointF &deltaPx,
                      double viewSide)
{
    const QRectF crop = cropFor(picture, zoom, centre);
    if (crop.isEmpty() || viewSide <= 0)
        return centre;
    const double scale = crop.width() / viewSide; // picture px per view px
    // The centre moves against the drag: with a crop of 200 in a 100 px view, dragging 10 px right
    // moves it 20 picture px left. It starts from the limited crop, so an out-of-range centre
    // leaves no dead travel.
    return cropFor(picture, zoom, crop.center() - deltaPx * scale).center();
}

} // namespace server_settings::square_placement
