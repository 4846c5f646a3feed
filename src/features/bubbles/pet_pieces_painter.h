#pragma once
// The pet's pieces of a bubble: the game chips, card buttons, ranking bars and day pips
// and the highlight of a tappable line. The pet's pictures (a trick's still, the egg, the
// sitting kitten) come from the sprite sheets, drawn by the bubble painter.
#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

#include "core/bubbles/bubble_layout.h"

class QPainter;

namespace bubbles {

// Paints `piece` when it is one of the pet's kinds (its text is drawn after it); false otherwise.
bool drawPetPiece(QPainter *p, const Piece &piece);
// The ink of the text of a pet piece; none for other kinds.
std::optional<QColor> petTextColor(const Piece &piece);

// The fill of a coat ("ginger", "cream", "snow", "grey", "void"; ginger for any other).
QColor petCoatColor(const QString &coat);

} // namespace bubbles
