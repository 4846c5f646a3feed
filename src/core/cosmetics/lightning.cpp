/*
 * Builds a jagged line by repeatedly splitting segments and then measures along it. lightningPath
 * and lightningEnd share one walk over the points, so the drawn path and its reported tip agree
 * for the same progress.
 */
#include "core/cosmetics/lightning.h"

#include <QRandomGenerator>

#include <cmath>

namespace cosmetics {

QList<QPointF> lightningJag(QRandomGenerator &generator, QPointF from, QPointF to, int depth, double roughness)
{
    QList<QPointF> points{from, to};
    for (int pass = 0; pass < depth; ++pass) {
        QList<QPointF> next;
        next.reserve(points.size() * 2 - 1);
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const QPointF a = points[i];
            const QPointF b = points[i + 1];
            // The sideways shift scales with the segment's length, so later passes add finer
            // detail. From (0, 0) to (8, 0) with roughness 1 and a draw of 0.75, e is 0.25 and the
            // new point is (4, 2). One number is drawn per segment, in order, so the same
            // generator state repeats the bolt.
            const double e = (2 * generator.generateDouble() - 1) * roughness * 0.5;
            next.append(a);
            next.append((a + b) / 2 + e * QPointF(-(b.y() - a.y()), b.x() - a.x()));
        }
        next.append(points.last());
        points = std::move(next);
    }
    return points;
}

namespace {

double lengthOf(const QList<QPointF> &points)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    return total;
}

// Walks the polyline for `progress` of its length, handing every point reached to `visit` and
// answering where the walk stops.
template <typename Visit> QPointF walk(const QList<QPointF> &points, double progress, Visit &&visit)
{
    // Full progress visits the points directly, so rounding in the summed length cannot cut the
    // end short. The list must not be empty; both callers check that.
    if (progress >= 1) {
        for (const QPointF &p : points)
            visit(p);
        return points.last();
    }
    double left = lengthOf(points) * progress;
    visit(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (segment >= left) {
            // For (0, 0), (3, 4), (3, 14) at progress 0.5, 7.5 of 15 is walked: 5 on the first
            // segment and 2.5 on the second, ending at (3, 6.5). A segment of zero length ends at
            // its start instead of dividing by zero.
            const QPointF end = segment > 0 ? a + (b - a) * (left / segment) : a;
            visit(end);
            return end;
        }
        left -= segment;
        visit(b);
    }
    // Reached when rounding leaves a tiny remainder after the last segment.
    return points.last();
}

} // namespace

QPainterPath lightningPath(const QList<QPointF> &points, double progress)
{
    QPainterPath path;
    if (progress <= 0 || points.size() < 2)
        return path;
    walk(points, progress, [&path](QPointF p) {
        if (path.elementCount() == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    });
    return path;
}

QPointF lightningEnd(const QList<QPointF> &points, double progress)
{
    if (points.isEmpty())
        return {};
    if (progress <= 0 || points.size() < 2)
        return points.first();
    return walk(points, progress, [](QPointF) {});
}

} // namespace cosmetics
