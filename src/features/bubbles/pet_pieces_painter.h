#pragma once
// The pet's pieces of a bubble: the game chips, card buttons, ranking bars and day pips, the egg
// and the highlight of a tappable line, and the pet's pictures. Each picture is one small
// function (a trick's still, the egg, the sitting kitten) so that the sprite sheets can take
// them over one by one.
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
// The egg's picture at its stage: whole below 4 days, wobbling at 4 and 5, cracked from 6.
void drawPetEggPicture(QPainter *p, const QRectF &box, qint64 days, bool paused);

} // namespace bubbles
