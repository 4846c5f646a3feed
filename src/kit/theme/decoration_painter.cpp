/*
 * Paints rounded boxes, ledges and shadows through the caller's QPainter, restoring its state
 * afterwards. roundedRect supplies the capped outline for ledges and shadows, while paintBox works
 * out its own inset for strokes. paintBoxPicture renders paintBox into an image and reuses it,
 * falling back to direct painting when the transform or the size does not suit. The picture and
 * ledge caches are function-local statics, so all callers share them.
 */
#include "kit/theme/decoration_painter.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace decoration {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    // A box of 40 by 20 asked for radius 16 gets min(16, 10) = 10, which makes it a pill.
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintBox(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
              const std::optional<BorderSide> &border)
{
    // A border of width 0 has to count as absent, because a QPen of width 0 still draws a
    // one-pixel line.
    const bool stroke = border && border->width > 0 && border->color.alpha() > 0;
    if (!stroke && fill.alpha() == 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    if (stroke) {
        // A stroke centred on a path inset by half its width keeps the border inside the box.
        const qreal half = border->width / 2.0;
        const QRectF inset = rect.adjusted(half, half, -half, -half);
        // The radius shrinks with the path: width 2 and radius 16 give a path radius of 15, which
        // puts the stroke's outer edge back at 16. The floor of 0 covers a border wider than twice
        // the radius.
        const qreal r = std::max<qreal>(0, std::min(radius - half, std::min(inset.width(), inset.height()) / 2.0));
        painter->setPen(QPen(border->color, border->width));
        painter->drawRoundedRect(inset, r, r);
    } else {
        const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(rect, r, r);
    }
    painter->restore();
}

void paintBoxPicture(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const std::optional<BorderSide> &border)
{
    if (!(border && border->width > 0 && border->color.alpha() > 0) && fill.alpha() == 0)
        return;
    const QTransform device = painter->deviceTransform();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A stored picture fits only an upright box at one even scale, so rotation, shear, mirroring
    // and unequal axes go to paintBox.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0 || dpr <= 0 ||
        rect.isEmpty()) {
        paintBox(painter, rect, radius, fill, border);
        return;
    }
    const qreal scale = device.m11();
    const QRectF at = device.mapRect(rect);
    // Splits the position into a whole device pixel and a fraction rounded to an eighth. A left
    // edge at 10.3 gives origin 10 and box.x 0.25, and one at 25.27 also gives 0.25, so both can
    // share a picture. Without the rounding, fractional scrolling would keep making new ones.
    const QPointF origin(std::floor(at.x()), std::floor(at.y()));
    const auto eighth = [](qreal v) { return std::round(v * 8) / 8; };
    const QRectF box(eighth(at.x() - origin.x()), eighth(at.y() - origin.y()), eighth(at.width()), eighth(at.height()));
    const QSize side(int(std::ceil(box.right())), int(std::ceil(box.bottom())));
    // Measured in device pixels, before an image is allocated. The largest picture costs 1024 *
    // 1024 = 1,048,576, which still fits the cache's limit.
    if (side.width() > 1024 || side.height() > 1024) {
        paintBox(painter, rect, radius, fill, border);
        return;
    }
    const qreal edge = border ? border->width * scale : 0;
    const QRgb edgeColor = border ? border->color.rgba() : 0;
    // Whatever affects the pixels has to be in the key; a new drawing parameter left out of it
    // would bring back pictures made with other values.
    const QString key = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius * scale)
                            .arg(fill.rgba())
                            .arg(edgeColor)
                            .arg(edge);
    // Few sizes repeat in a list: a bounded set (by pixels, 8 MB), the least recently used going
    // first.
    static QCache<QString, QImage> pictures(2'000'000);
    // A QImage of its own, sharing pixels with the cached one, so drawing does not depend on the
    // entry staying in the cache.
    QImage picture;
    if (const QImage *kept = pictures.object(key)) {
        picture = *kept;
    } else {
        picture = QImage(side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        // The picture's painter has no scale, so the border width and radius are converted to
        // device pixels beforehand.
        std::optional<BorderSide> scaled = border;
        if (scaled)
            scaled->width = edge;
        paintBox(&p, box, radius * scale, fill, scaled);
        p.end();
        // The cache owns the copy made here and may delete it on a later insert.
        pictures.insert(key, new QImage(picture), qMax(1, side.width() * side.height()));
    }
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter->drawImage(origin, picture);
    painter->restore();
}

void paintLedge(QPainter *painter, const QRectF &face, qreal radius, const BoxShadow &shadow)
{
    // The lip's outline depends only on the face's size, radius and offset: few distinct ones
    // exist at a time, so they are kept rather than clipped anew on every paint.
    struct Key
    {
        // The face's position and the shadow's colour are left out: the outline is built at the
        // origin, and both are applied when painting.
        qreal w, h, r, dx, dy;
        bool operator==(const Key &) const = default;
    };
    static std::vector<std::pair<Key, QPainterPath>> cache;
    constexpr std::size_t kMaxShapes = 64;
    const Key key{face.width(), face.height(), radius, shadow.offset.x(), shadow.offset.y()};
    const QPainterPath *lip = nullptr;
    for (const auto &entry : cache)
        if (entry.first == key) {
            lip = &entry.second;
            break;
        }
    if (!lip) {
        const QPainterPath body = roundedRect(QRectF(QPointF(0, 0), face.size()), radius);
        // The entry added first goes, however recently it was used. Erasing and appending can move
        // the elements, so lip is taken after both.
        if (cache.size() >= kMaxShapes)
            cache.erase(cache.begin());
        cache.emplace_back(key, body.translated(shadow.offset).subtracted(body));
        lip = &cache.back().second;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(face.topLeft());
    painter->fillPath(*lip, shadow.color);
    painter->restore();
}

void paintShadow(QPainter *painter, const QRectF &box, qreal radius, const BoxShadow &shadow)
{
    if (shadow.color.alpha() == 0)
        return;
    const QRectF base =
        box.translated(shadow.offset)
            .adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (shadow.blurRadius <= 0) {
        painter->fillPath(roundedRect(base, radius), shadow.color);
    } else {
        // Layers from the outer edge of the blur inwards; their alphas add up to about the
        // shadow's own alpha in the middle and fade out over the blur radius.
        const int layers = std::max(2, int(std::ceil(shadow.blurRadius / 2.0)));
        const qreal reach = shadow.blurRadius / 2.0;
        QColor layer = shadow.color;
        // Overlapping layers blend rather than add, so the middle ends a little under the full
        // alpha: 0.4 split into 4 layers of 0.1 gives 1 - 0.9^4, about 0.34.
        layer.setAlphaF(shadow.color.alphaF() / layers);
        for (int i = layers; i >= 1; --i) {
            // A blur of 8 gives 4 layers and a reach of 4, so grow runs 2, 1, 0, -1. The corner
            // radius widens with the outer layers but is not reduced for the inner ones.
            const qreal grow = reach * (qreal(i) / layers) - reach / 2.0;
            painter->fillPath(roundedRect(base.adjusted(-grow, -grow, grow, grow), radius + std::max<qreal>(0, grow)),
                              layer);
        }
    }
    painter->restore();
}

} // namespace decoration
