#pragma once
// The server's egg at the top of its channel list: a card (radius 18; a divider border, or a
// dashed outline while the egg waits) 10, 8, 10 and 6 px inside its row, holding the still egg
// (48 px), "Egg · day {day} of 7" (or "paused on day {day}") and the seven day pips. A tap on the
// row opens the egg flow.
#include <QRect>

class PetPictures;
class QPainter;

inline constexpr int kPetEggSideRow = 8 + 64 + 6; // px: the card and its insets

void paintPetEggSideCard(QPainter &p, const QRect &row, qint64 days, bool paused, bool hovered, bool rtl,
                         PetPictures &pictures);
// The line on the card.
QString petEggSideLine(qint64 days, bool paused);
