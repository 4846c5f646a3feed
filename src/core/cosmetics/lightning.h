#pragma once
// The shape of a lightning bolt: a jagged polyline between two points and the part of it drawn
// so far. Pure geometry: the drawing lives in kit/cosmetics.
#include <QList>
#include <QPainterPath>
#include <QPointF>

class QRandomGenerator;

namespace cosmetics {

// Starts with the two end points and, `depth` times, puts between every two neighbours a and b
// the point (a + b) / 2 + e * (-(b.y - a.y), b.x - a.x) with e = (2r - 1) * roughness / 2, r the
// generator's next uniform number in [0, 1). The result has 2^depth + 1 points.
QList<QPointF> lightningJag(QRandomGenerator &generator, QPointF from, QPointF to, int depth, double roughness);

// The polyline from its first point: all of it from `progress` 1, else that share of its length,
// ending partway along the last segment reached. Empty for progress <= 0 or under two points.
QPainterPath lightningPath(const QList<QPointF> &points, double progress);

// Where the path of `progress` ends (the first point for 0, the last for 1).
QPointF lightningEnd(const QList<QPointF> &points, double progress);

} // namespace cosmetics
