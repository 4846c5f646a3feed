/*
 * Lays pictures down and strokes thin shapes in pieces small enough for one pass. A tall picture
 * is drawn whole once per band while the clip moves down the surface, and a wide stroke becomes
 * parallel hairlines whose alpha makes up for their overlap. The functions share only the painter
 * they are given, and `dpr` turns points into device pixels. The picture functions restore the
 * painter's state, while the line functions leave their pen set.
 */
#include "features/voice/voice_paint_bands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voice_paint {

void layBanded(QPainter &p, const QRectF &target, const QImage &image, qreal dpr)
{
    const double rows = target.height() * dpr;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (rows <= kPaintBand) {
        p.drawImage(target, image);
        p.restore();
        return;
    }
    // A target 200 points high at a `dpr` of 2 covers 400 rows, so a band is 44 points and five
    // are drawn, the last one 24 points high.
    const double band = kPaintBand / dpr;
    for (double top = target.top(); top < target.bottom(); top += band) {
        p.save();
        p.setClipRect(QRectF(target.left(), top, target.width(), std::min(band, target.bottom() - top)),
                      Qt::IntersectClip);
        p.drawImage(target, image);
        p.restore();
    }
    p.restore();
}

void thinRing(QPainter &p, QPointF c, double r, double width, const QColor &ink, qreal dpr)
{
    const double pixel = 1 / dpr;
    // At a `dpr` of 1, a width of 1.25 still gets one ring, while 1.3 gets two, 0.65 apart and
    // each at 0.65 of the ink's alpha.
    const int rings = std::max(1, int(std::ceil(width / pixel - 0.25)));
    const double apart = width / rings;
    QColor each = ink;
    each.setAlphaF(float(std::min(1.0, ink.alphaF() * std::min(1.0, width / (rings * pixel)))));
    // Width 0 makes a cosmetic pen, one device pixel wide whatever the painter's scale.
    p.setPen(QPen(each, 0));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < rings; ++i) {
        const double at = r + (i - (rings - 1) / 2.0) * apart;
        if (at > 0)
            p.drawEllipse(c, at, at);
    }
}

void thinPolyline(QPainter &p, const std::vector<QPointF> &points, double width, const QColor &ink, qreal dpr,
                  std::vector<QPointF> &scratch, double shift)
{
    const double pixel = 1 / dpr;
    const int lines = std::max(1, int(std::ceil(width / pixel - 0.25)));
    const double apart = width / lines;
    QColor each = ink;
    each.setAlphaF(float(std::min(1.0, ink.alphaF() * std::min(1.0, width / (lines * pixel)))));
    p.setPen(QPen(each, 0));
    const std::size_t n = points.size();
    for (int k = 0; k < lines; ++k) {
        const double offset = shift + (k - (lines - 1) / 2.0) * apart;
        // `scratch` is emptied before `points` is read, so the two must be different vectors.
        scratch.clear();
        for (std::size_t i = 0; i < n; ++i) {
            // The direction runs between both neighbours, or to the only one at an end. Where they
            // coincide there is no normal, and the point stays unmoved.
            const QPointF d = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
            const double length = std::hypot(d.x(), d.y());
            scratch.push_back(length > 0 ? points[i] + QPointF(-d.y(), d.x()) * (offset / length) : points[i]);
        }
        p.drawPolyline(scratch.data(), int(scratch.size()));
    }
}

void layPlaced(QPainter &p, const QTransform &placement, const QRectF &target, const QImage &image, qreal dpr)
{
    const QRectF covers = placement.mapRect(target);
    const double band = kPaintBand / dpr;
    for (double top = covers.top(); top < covers.bottom(); top += band) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        // The clip is set before `placement` is applied, so the bands stay level instead of
        // turning with the picture.
        p.setClipRect(QRectF(covers.left() - 1, top, covers.width() + 2, std::min(band, covers.bottom() - top)),
                      Qt::IntersectClip);
        p.setTransform(placement, true);
        p.drawImage(target, image);
        p.restore();
    }
}

void star4(QPainter &p, QPointF c, double r)
{
    const QPointF pts[8] = {
        c + QPointF(0, -r), c + QPointF(0.25 * r, -0.25 * r), c + QPointF(r, 0),  c + QPointF(0.25 * r, 0.25 * r),
        c + QPointF(0, r),  c + QPointF(-0.25 * r, 0.25 * r), c + QPointF(-r, 0), c + QPointF(-0.25 * r, -0.25 * r)};
    p.drawPolygon(pts, 8);
}

void star5(QPainter &p, QPointF c, double r, double turn)
{
    QPointF pts[10];
    for (int i = 0; i < 10; ++i) {
        // Points are 36 degrees apart, tips and notches in turn; the quarter turn back puts the
        // first tip at the top when `turn` is 0.
        const double a = turn - std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double d = i % 2 == 0 ? r : 0.45 * r;
        pts[i] = c + QPointF(std::cos(a), std::sin(a)) * d;
    }
    p.drawPolygon(pts, 10);
}

} // namespace voice_paint
