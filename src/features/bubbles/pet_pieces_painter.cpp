/*
 * Paints the shapes of the pet pieces and picks the ink for their text, each by a switch on the
 * piece's kind. The flags change the look: kSelected and kEnded for chips, kRound for buttons,
 * kEnded again for paused pips. The two switches must agree, since the ink from petTextColor is
 * meant to be read on the fill that drawPetPiece lays down.
 */
#include "features/bubbles/pet_pieces_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/decoration_painter.h"

namespace bubbles {

namespace {

constexpr Glyph kPetPaw{0xe91d};
constexpr Glyph kPetFoodBowl{0xe56c};
constexpr qreal kPetChipRadius = 16;
constexpr qreal kPetButtonRadius = 10;
constexpr qreal kPetPipGap = 4; // px between two day pips
constexpr int kPetEggDaysFull = 7;
constexpr QRgb kPetDarkInk = 0xFF1E1F22;

// Finds the theme by asking pick to choose between two known colours: it returns its first
// argument for the dark theme.
bool darkTheme()
{
    return AppColors::pick(Qt::black, Qt::white) == QColor(Qt::black);
}

// Splits the width into seven equal pips with six gaps. A piece 164 wide gives (164 - 24) / 7 = 20
// per pip, with starts 24 apart. A count of 3 lights the first three; 7 or more lights the whole
// row and 0 none.
void drawPips(QPainter *p, const Piece &piece)
{
    const qreal h = piece.rect.height();
    const qreal w = (piece.rect.width() - kPetPipGap * (kPetEggDaysFull - 1)) / kPetEggDaysFull;
    const bool paused = piece.flags & kEnded;
    const QColor off = darkTheme() ? QColor(255, 255, 255, 26) : colors::withAlpha8(QColor::fromRgba(kPetDarkInk), 23);
    // While paused, the lit pips lose the accent colour but stay stronger than the unlit ones, so
    // the count can still be read.
    const QColor on =
        paused ? (darkTheme() ? QColor(255, 255, 255, 97) : colors::withAlpha8(QColor::fromRgba(kPetDarkInk), 143))
               : AppColors::primaryLight();
    for (int i = 0; i < kPetEggDaysFull; ++i) {
        const QRectF pip(piece.rect.left() + i * (w + kPetPipGap), piece.rect.top(), w, h);
        decoration::paintBox(p, pip, h / 2, i < piece.count ? on : off);
    }
}

} // namespace

QColor petCoatColor(const QString &coat)
{
    if (coat == QLatin1String("cream"))
        return QColor(0xF3, 0xE3, 0xC3);
    if (coat == QLatin1String("snow"))
        return QColor(0xF5, 0xF7, 0xFA);
    if (coat == QLatin1String("grey"))
        return QColor(0x9A, 0xA3, 0xAD);
    if (coat == QLatin1String("void"))
        return QColor(0x2B, 0x2B, 0x33);
    // "ginger" has no test of its own and ends here together with unknown names.
    return QColor(0xF0, 0xA0, 0x4B);
}

bool drawPetPiece(QPainter *p, const Piece &piece)
{
    switch (piece.kind) {
    case PieceKind::petChip: {
        const bool selected = piece.flags & kSelected;
        const bool off = piece.flags & kEnded;
        // Selection outranks kEnded: a chip with both flags gets the selected fill and border, and
        // petTextColor likewise dims only an ended chip that is not selected.
        const QColor fill = selected ? colors::withAlpha8(AppColors::primary(), 56) : AppColors::onSurfaceAlpha(0.05);
        const QColor border = selected ? AppColors::primary() : AppColors::onSurfaceAlpha(off ? 0.08 : 0.16);
        // Laid on from pictures: a card holds many chips, and the list repaints them as it scrolls.
        decoration::paintBoxPicture(p, piece.rect, kPetChipRadius, fill, BorderSide{border});
        return true;
    }
    case PieceKind::petButton:
        // kRound chooses the outlined style and not another corner, as both styles use the same
        // radius. Only the outlined one can carry the bowl, when count is not 0.
        if (piece.flags & kRound) {
            decoration::paintBoxPicture(p, piece.rect, kPetButtonRadius, Qt::transparent,
                                        BorderSide{AppColors::onSurfaceAlpha(0.22)});
            if (piece.count) {
                const QRectF bowl(piece.rect.left() + 18, piece.rect.top(), 16, piece.rect.height());
                glyph::paint(p, bowl, kPetFoodBowl, 16, darkTheme() ? Qt::white : QColor::fromRgba(kPetDarkInk));
            }
        } else {
            decoration::paintBox(p, piece.rect, kPetButtonRadius, AppColors::primary());
        }
        return true;
    case PieceKind::petBar:
        // A negative value marks a row of day pips, drawn from count; otherwise the value is the
        // filled share of a bar.
        if (piece.value < 0) {
            drawPips(p, piece);
        } else {
            const qreal r = piece.rect.height() / 2;
            decoration::paintBox(p, piece.rect, r, AppColors::onSurfaceAlpha(0.08));
            if (piece.value > 0) {
                QRectF filled = piece.rect;
                // The fill is never narrower than the bar is high, which leaves room for its two
                // round ends. On a bar of 100 by 6, a value of 0.02 gives 6 instead of 2, and 0.5
                // gives 50. A value of 0 skips this and shows the bare track.
                filled.setWidth(std::max(piece.rect.height(), piece.rect.width() * piece.value));
                decoration::paintBox(p, filled, r, AppColors::primary());
            }
        }
        return true;
    case PieceKind::petHighlight:
        decoration::paintBoxPicture(p, piece.rect, piece.rect.height() / 2, AppColors::onSurfaceAlpha(0.06),
                                    BorderSide{AppColors::onSurfaceAlpha(0.10)});
        return true;
    default:
        return false;
    }
}

std::optional<QColor> petTextColor(const Piece &piece)
{
    switch (piece.kind) {
    case PieceKind::petChip:
        return piece.flags & kEnded && !(piece.flags & kSelected) ? AppColors::textTertiary()
                                                                  : AppColors::textSecondaryHigh();
    case PieceKind::petButton:
        // The outlined button is see-through, so its ink follows the theme; the filled one has
        // white text in both themes.
        return piece.flags & kRound ? (darkTheme() ? QColor(Qt::white) : QColor::fromRgba(kPetDarkInk))
                                    : QColor(Qt::white);
    default:
        return std::nullopt;
    }
}

} // namespace bubbles
