/*
 * Paints the peeking pet as a function of height, direction and time, with no state kept but the
 * constant triangle table. paintPetPeek() derives a scale from the height, clips and mirrors the
 * painter, renders the cloth's gradient at device resolution, lays it through the waving mesh and
 * draws the pet's cell on top. Geometry is written in design units and multiplied by the scale.
 * The 16 units cut off at the left appear in the box width, the mesh and the cell's position, so
 * the three must change together.
 */
#include "kit/pets/pet_peek.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/context/ui_services.h"
#include "kit/pets/pet_sprite.h"

namespace {

// The cloth's corners in the peek's design space: A, B along the fixed top edge, C, D below.
constexpr QPointF kClothA(127.3, 10.3);
constexpr QPointF kClothB(199.5, 26.5);
constexpr QPointF kClothC(116.5, 55.7);
constexpr QPointF kClothD(187.6, 71.7);

QPointF lerp(const QPointF &a, const QPointF &b, double t)
{
    return a + (b - a) * t;
}

} // namespace

double petPeekScale(bool withCloth, double height)
{
    return height / (withCloth ? 120.0 : 84.0);
}

QSizeF petPeekSize(bool withCloth, double height)
{
    return {(withCloth ? 210.0 - 16 : 136.0 - 16) * petPeekScale(withCloth, height), height};
}

const std::array<std::array<int, 3>, PetPeekMesh::kTriangles> &petPeekTriangles()
{
    static const auto triangles = [] {
        std::array<std::array<int, 3>, PetPeekMesh::kTriangles> out{};
        int n = 0;
        for (int j = 0; j < PetPeekMesh::kRows - 1; ++j)
            for (int k = 0; k < PetPeekMesh::kColumns - 1; ++k) {
                // `a` is the upper left vertex of a grid cell, which is split from its upper right
                // to its lower left vertex: the first cell gives {0, 1, 7} and {1, 8, 7}. Three by
                // six cells fill the 36 entries exactly.
                const int a = j * PetPeekMesh::kColumns + k;
                out[n++] = {a, a + 1, a + PetPeekMesh::kColumns};
                out[n++] = {a + 1, a + PetPeekMesh::kColumns + 1, a + PetPeekMesh::kColumns};
            }
        return out;
    }();
    return triangles;
}

std::optional<QSizeF> petPeekClothSize(double scale)
{
    const QSizeF size(QLineF(kClothA, kClothB).length() * scale, QLineF(kClothA, kClothC).length() * scale);
    // Sides under 1 px end here, so petPeekMesh() can divide by the width and height.
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return size;
}

std::optional<PetPeekMesh> petPeekMesh(double scale, double time, bool mirrored, QSizeF facePixels)
{
    const auto cloth = petPeekClothSize(scale);
    if (!cloth)
        return std::nullopt;
    const double w = cloth->width(), h = cloth->height();
    const double drop = QLineF(kClothA, kClothC).length();
    const QPointF down = (kClothC - kClothA) / drop;
    PetPeekMesh mesh;
    for (int j = 0; j < PetPeekMesh::kRows; ++j)
        for (int k = 0; k < PetPeekMesh::kColumns; ++k) {
            const int i = j * PetPeekMesh::kColumns + k;
            // The grid reaches one pixel past the cloth above, below and at the far side: with h =
            // 50, v runs from -0.02 to 1.02.
            const double v = j / 3.0 * (1 + 2 / h) - 1 / h;
            const double u = k / 6.0 * (1 + 1 / w);
            const QPointF at = lerp(lerp(kClothA, kClothB, u), lerp(kClothC, kClothD, u), v);
            // One wave passes every 1.2 s and travels towards larger u. The swing is scaled by u,
            // so the edge from A to C stays still while the opposite one moves by about 4.2 design
            // units (9 % of 46.7).
            const double phase = (u * 1.1 - time / 1.2) * 2 * std::numbers::pi;
            const double swing = drop * 0.09 * std::sin(phase) * u;
            mesh.positions[i] = QPointF((at.x() + down.x() * swing - 16) * scale, (at.y() + down.y() * swing) * scale);
            // paintPetPeek() also flips the painter when mirrored; the two flips cancel, so the
            // first colour stays at the left on screen.
            mesh.texture[i] = QPointF((mirrored ? 1 - u : u) * facePixels.width(), v * facePixels.height());
            // The shade varies by 0.03 around 0.9 at u = 0 and by 0.1 at u = 1; the clamp catches
            // the column just past 1.
            const double g = std::clamp(std::cos(phase) * 0.1 * (u * 0.7 + 0.3) + 0.9, 0.0, 1.0);
            mesh.grey[i] = int(std::lround(g * 255));
        }
    return mesh;
}

QImage petPeekClothFace(const std::array<QColor, 2> &colors, QSize pixels)
{
    QImage face(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&face);
    QLinearGradient gradient(QPointF(0, 0), QPointF(face.width(), face.height()));
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    p.fillRect(face.rect(), gradient);
    return face;
}

void paintPetPeekCloth(QPainter &p, const QImage &face, double scale, double time, bool mirrored)
{
    const auto mesh = petPeekMesh(scale, time, mirrored, QSizeF(face.size()));
    if (!mesh || face.isNull())
        return;
    for (const auto &t : petPeekTriangles()) {
        const QPointF p0 = mesh->positions[t[0]], p1 = mesh->positions[t[1]], p2 = mesh->positions[t[2]];
        const QPointF t0 = mesh->texture[t[0]], t1 = mesh->texture[t[1]], t2 = mesh->texture[t[2]];
        QTransform map;
        // A triangle and the fourth corner of its parallelogram: the map is affine.
        if (!QTransform::quadToQuad(QPolygonF{t0, t1, t2, t1 + t2 - t0}, QPolygonF{p0, p1, p2, p1 + p2 - p0}, map))
            continue;
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF{p0, p1, p2});
        triangle.closeSubpath();
        // The clip is set before the map because the triangle is in peek coordinates, while the
        // image is drawn in its own pixels; restore() drops both before the next triangle.
        p.save();
        p.setClipPath(triangle, Qt::IntersectClip);
        p.setTransform(map, true);
        p.drawImage(QPointF(0, 0), face);
        p.restore();
        // The vertices' grey, multiplied in (their mean over the triangle).
        const int grey = (mesh->grey[t[0]] + mesh->grey[t[1]] + mesh->grey[t[2]]) / 3;
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(grey, grey, grey));
        p.drawPath(triangle);
        p.restore();
    }
}

void paintPetPeek(QPainter &p, PetPictures &pictures, PetCoat coat, const std::optional<std::array<QColor, 2>> &cloth,
                  double height, bool rtl, double time)
{
    const bool withCloth = cloth.has_value();
    const double scale = petPeekScale(withCloth, height);
    const QSizeF box = petPeekSize(withCloth, height);
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
    if (rtl) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    if (withCloth)
        if (const auto size = petPeekClothSize(scale)) {
            const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
            const QSize pixels(int(std::ceil(size->width() * dpr)), int(std::ceil(size->height() * dpr)));
            paintPetPeekCloth(p, petPeekClothFace(*cloth, pixels), scale, time, rtl);
        }
    // Without a cloth the cell moves up by 36 units, the difference between the two design
    // heights, 120 and 84.
    const double side = 150 * scale;
    paintPetCell(&p, QRectF(-16 * scale, withCloth ? 0 : -36 * scale, side, side), pictures, coat,
                 PetCell{QStringLiteral("peek"), withCloth ? 0 : 1, 0});
    p.restore();
}
