#pragma once
// The server's pet as a member of its own in the member list: a row of the painted list under its
// "PET" heading (member_rows builds both), 64 high: the pet's round avatar (faded while away),
// its name and, while away, where it is, else the food it has left as a bar. A click opens the
// pet card. Drawn here for the list's delegate.
#include <QColor>
#include <QRect>

#include "core/members/member_rows.h"

class PetPictures;
class QPainter;

inline constexpr int kPetMemberRowHeight = 64;
inline constexpr int kPetMemberAvatar = 40;

// Red while hungry (food below 1), else the palette's light primary.
QColor petMemberFoodColor(qint64 food);
// The food bar's box in a row of `rect` (left to right; mirrored right to left).
QRectF petMemberFoodBar(const QRect &rect, bool rtl);
void paintPetMemberRow(QPainter &p, const QRect &rect, const member_rows::PetRow &pet, PetPictures &pictures, bool rtl,
                       bool hovered);
