#pragma once
// Paints the card before a sealed audio or video attachment (PieceKind::mediaGate) as its stage
// shows it: the square (a still ring while loading, else a tinted tile with a lock, a play
// triangle or a circled play), the title and the dimmed line under it.
#include <QPainter>

#include "core/bubbles/media_gate.h"

namespace bubbles {

void paintMediaGate(QPainter *painter, const Piece &piece, GateStage stage);

} // namespace bubbles
