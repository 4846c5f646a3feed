#pragma once
// The pet peeking out from under a small cloth (a server card's corner): the kitten's "peek" cell
// over a two-colour cloth face that hangs from its top edge and waves with the time. The cloth is a
// grid of 4 × 7 vertices; the painter has no triangle meshes, so each of its 36 triangles lays the
// face image through the affine map of that triangle (QTransform::quadToQuad) inside a clip of the
// triangle, and its vertices' grey is multiplied in. Nothing here animates: the caller passes the
// time (kPetPeekStillTime keeps the cloth still) and keeps the picture.
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

#include "core/pets/pet_cells.h"

class PetPictures;
class QPainter;

inline constexpr double kPetPeekStillTime = 0.35;

// height / 120 with a cloth, height / 84 without.
double petPeekScale(bool withCloth, double height);
// (210 − 16) × scale wide with a cloth, (136 − 16) × scale without, `height` high.
QSizeF petPeekSize(bool withCloth, double height);

struct PetPeekMesh
{
    static constexpr int kColumns = 7;
    static constexpr int kRows = 4;
    static constexpr int kVertices = kColumns * kRows;
    static constexpr int kTriangles = (kColumns - 1) * (kRows - 1) * 2;
    std::array<QPointF, kVertices> positions; // logical px of the peek's box
    std::array<QPointF, kVertices> texture;   // pixels of the face image
    std::array<int, kVertices> grey;          // 0..255
};
// The triangles' vertex indices, made once.
const std::array<std::array<int, 3>, PetPeekMesh::kTriangles> &petPeekTriangles();
// The cloth's drawn size at `scale` (none when a side is below 1 px).
std::optional<QSizeF> petPeekClothSize(double scale);
// The mesh at `time` (seconds) for a face of `facePixels`; none when the cloth is under 1 px.
std::optional<PetPeekMesh> petPeekMesh(double scale, double time, bool mirrored, QSizeF facePixels);
// The cloth's face: the two colours from the top start corner to the bottom end corner.
QImage petPeekClothFace(const std::array<QColor, 2> &colors, QSize pixels);

// Draws the cloth (its face through the mesh) into the peek's box at the painter's origin.
void paintPetPeekCloth(QPainter &p, const QImage &face, double scale, double time, bool mirrored);
// The whole peek with its box's top-left corner at the painter's origin: the cloth (when given
// its colours) under the kitten, clipped to the box and mirrored right-to-left.
void paintPetPeek(QPainter &p, PetPictures &pictures, PetCoat coat, const std::optional<std::array<QColor, 2>> &cloth,
                  double height, bool rtl, double time = kPetPeekStillTime);
