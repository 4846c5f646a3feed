/*
 * Paints one message row from a finished layout: nothing is measured or placed afresh, boxes and
 * texts go where the pieces and blocks say. paintBubble walks the pieces in order, picks a drawing
 * by kind, then draws the text block the piece names in the colour textColorFor gives, and at the
 * end the blocks no piece claimed. Pictures, posters, sprites and custom emoji come from the
 * callbacks in PaintSources; an unset one leads to a blur, a glyph, a plain box or nothing. A
 * piece's key, text, count and flags mean different things per kind, so each helper reads them its
 * own way. Between calls only the emoji pictures are kept.
 */
#include "features/bubbles/bubble_painter.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>

#include <cmath>

#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/layout_kit.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/text/text_cut.h"
#include "features/bubbles/media_gate_card.h"
#include "features/bubbles/pet_pieces_painter.h"
#include "features/chat/welcome_name_on_image.h"
#include "features/stickers/sticker_image.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/brand_glyph.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/tips/loaders.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "kit/cosmetics/winter_cap.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_glyphs.h"
#include "core/pets/pet_egg.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/decoration_painter.h"

namespace bubbles {
namespace {

constexpr Glyph kLock{0xe897};
constexpr Glyph kBrokenImage{0xe3ad};
constexpr Glyph kFile{0xe24d};
constexpr Glyph kMusic{0xe405};
constexpr Glyph kError{0xe001};
constexpr Glyph kTrophy{0xea23};
constexpr Glyph kCheck{0xe86c};
constexpr Glyph kCopy{0xe14d};
constexpr Glyph kDice{0xf00e};
constexpr Glyph kUpload{0xe2c6};
constexpr Glyph kDownload{0xf090};
constexpr Glyph kBlock{0xe14b};
constexpr Glyph kLinkOff{0xe16f};
constexpr Glyph kMoreVert{0xe5d4};
constexpr QRgb kPetHeartDark = 0xFFFF6F91;
constexpr QRgb kPetHeartLight = 0xFFC2255C;
constexpr qreal kRadius = 8;
constexpr int kPendingAlpha = 138; // of 255: a message waiting for the server looks faded
constexpr QRgb kTippedBorder = 0xFF8445EE;
// The border's colour at alpha 0x29, 41 of 255 or about 16 percent. It has to go through
// QColor::fromRgba: the QColor(QRgb) constructor ignores the alpha and would fill the button
// solid.
constexpr QRgb kTippedFill = 0x298445EE;

// The dark theme's colour is the first argument of pick, the light theme's the second, here and in
// the other calls.
QColor bodyText()
{
    return AppColors::pick(Qt::white, QColor(0xFF1E1F22));
}

// A reaction's emoji drawn once into a picture and then reused: shaping a colour emoji decodes
// its glyph's bitmap again on every draw. Kept per text, font, colour and pixel ratio.
const QImage &emojiPicture(const QString &text, const QFont &font, const QColor &pen, QSizeF size, qreal ratio)
{
    // A full cache is emptied whole rather than trimmed: the 257th new picture clears the other
    // 256, and those still on screen are drawn again when next asked for.
    constexpr qsizetype kMaxPictures = 256;
    // One cache for every row, without a lock, so painting has to stay on one thread.
    static QHash<QString, QImage> pictures;
    // Everything that changes the pixels belongs in the key; a new input to the drawing below must
    // be added here or stale pictures are reused. The separator keeps neighbouring numbers apart,
    // so a size of 1 by 82 cannot read like 18 by 2.
    const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) + QString::number(pen.rgba()) + QChar(0x1f) +
                        QString::number(ratio) + QChar(0x1f) + QString::number(size.width()) + QChar(0x1f) +
                        QString::number(size.height());
    // The caller gets a reference into the hash. It holds only until the next call, which may
    // insert or clear, so it should be drawn at once and not kept.
    if (const auto it = pictures.constFind(key); it != pictures.constEnd())
        return *it;
    if (pictures.size() >= kMaxPictures)
        pictures.clear();
    // The image is sized in device pixels but painted in logical ones: a box of 18 by 28 at ratio
    // 2 becomes 36 by 56 pixels and still draws 18 by 28 large.
    QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so without this fill noise would show around the
    // emoji.
    picture.fill(Qt::transparent);
    QPainter q(&picture);
    q.setFont(font);
    q.setPen(pen);
    q.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    // The painter ends before the image goes into the hash: copying a QImage that is still being
    // painted on makes a deep copy instead of sharing its data.
    q.end();
    return *pictures.insert(key, picture);
}

// Links in cards, as the markup draws links in text.
QColor linkText()
{
    return AppColors::pick(QColor(0xFF58A6FF), QColor(0xFF0550AE));
}

// Link cards: the box behind every site's card, and each site's own colour.
constexpr QRgb kDarkLinkCard = 0xFF1A1A2E;
constexpr QRgb kVideoRed = 0xFFFF0000;
constexpr QRgb kXBlue = 0xFF1DA1F2;
constexpr QRgb kInstagramPink = 0xFFE1306C;
constexpr QRgb kFacebookBlue = 0xFF1877F2;
constexpr QRgb kInstagramStripe[] = {0xFFF58529, 0xFFDD2A7B, 0xFF8134AF, 0xFF515BD4}; // top to bottom
constexpr Glyph kAlternateEmail{0xe0e6};
constexpr Glyph kPhotoCamera{0xe412};
constexpr Glyph kPlayCircle{0xe038};

// Takes the raw number from the piece's count. The switch has no default, so a compiler can warn
// when a style is added; the generic style and any number outside the enum end at the link colour.
QColor siteColor(qint64 style)
{
    switch (LinkCardStyle(style)) {
    case LinkCardStyle::video:
        return QColor::fromRgba(kVideoRed);
    case LinkCardStyle::x:
        return QColor::fromRgba(kXBlue);
    case LinkCardStyle::instagram:
        return QColor::fromRgba(kInstagramPink);
    case LinkCardStyle::facebook:
        return QColor::fromRgba(kFacebookBlue);
    case LinkCardStyle::generic:
        break;
    }
    return linkText();
}

// The stripe along a link card's start edge, rounded where the card's corners are.
void drawCardStripe(QPainter *p, const Piece &piece)
{
    // The piece's rect is the narrow stripe alone, so a card 16 wider is built and cut back to it.
    // For a stripe 4 wide the path is 20 wide and its right corners start curving at 12, outside
    // the stripe: only the left corners stay round.
    QPainterPath card;
    card.addRoundedRect(QRectF(piece.rect.topLeft(), QSizeF(piece.rect.width() + 2 * kRadius, piece.rect.height())),
                        kRadius, kRadius);
    QPainterPath edge;
    edge.addRect(piece.rect);
    const QPainterPath stripe = card.intersected(edge);
    if (LinkCardStyle(piece.count) == LinkCardStyle::instagram) {
        QLinearGradient gradient(piece.rect.topLeft(), piece.rect.bottomLeft());
        // The four colours land at 0, 1/3, 2/3 and 1. The division must be done in double, and the
        // array needs at least two colours or it divides by zero.
        const int stops = int(std::size(kInstagramStripe));
        for (int i = 0; i < stops; ++i)
            gradient.setColorAt(double(i) / (stops - 1), QColor::fromRgba(kInstagramStripe[i]));
        p->fillPath(stripe, gradient);
    } else {
        p->fillPath(stripe, siteColor(piece.count));
    }
}

// The key picks the shape and the count the colour. Any key other than "facebook" and "camera"
// gets the at-sign glyph, so a new icon needs its own test here.
void drawCardIcon(QPainter *p, const Piece &piece)
{
    const QColor color = siteColor(piece.count);
    const qreal size = piece.rect.height();
    if (piece.key == QLatin1String("facebook"))
        glyph::paintBrand(p, piece.rect, glyph::brands::facebook, size, color);
    else
        glyph::paint(p, piece.rect, piece.key == QLatin1String("camera") ? kPhotoCamera : kAlternateEmail, size, color);
}

// A still progress ring: the list repaints only what changes, so the ring does not turn.
void drawCardSpinner(QPainter *p, const Piece &piece)
{
    // Only the Instagram and Facebook cards spin in their site's colour; the other styles take the
    // app's primary colour.
    const LinkCardStyle style = LinkCardStyle(piece.count);
    const QColor color = style == LinkCardStyle::instagram || style == LinkCardStyle::facebook ? siteColor(piece.count)
                                                                                               : AppColors::primary();
    p->save();
    p->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise: from
    // twelve o'clock over 270 degrees to nine. Pulling the rect in by 1, half the pen's width,
    // keeps the stroke inside the piece.
    p->drawArc(piece.rect.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    p->restore();
}

// The video card's thumbnail: black, the picture over it when there is one (a play-circle in
// place of one that is not there), and the round play button in the middle.
void drawVideoThumb(QPainter *p, const Piece &piece, const PaintSources &sources)
{
    constexpr qreal kThumbRadius = 6;
    constexpr qreal kButton = 48;
    QPainterPath clip;
    clip.addRoundedRect(piece.rect, kThumbRadius, kThumbRadius);
    p->save();
    p->setClipPath(clip);
    p->fillRect(piece.rect, Qt::black);
    // An empty key or an unset source both give a null image. Only a key whose picture is absent
    // gets the play-circle below; without a key the box stays plain black.
    const QImage picture = piece.key.isEmpty() || !sources.picture ? QImage() : sources.picture(piece.key);
    if (!picture.isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled until both sides cover the box, then centred: a 320 by 240 picture in a 320 by
        // 180 box keeps its size and loses 30 at the top and 30 at the bottom to the clip.
        const QSizeF scaled = QSizeF(picture.size()).scaled(piece.rect.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(piece.rect.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled), picture);
    } else if (!piece.key.isEmpty()) {
        const qreal size = std::min(piece.rect.width(), piece.rect.height()) * 0.6;
        glyph::paint(p, piece.rect, kPlayCircle, size, QColor(255, 255, 255, 60));
    }
    // Ends the clip and the smooth scaling, so the button below is drawn whole even on a thumbnail
    // smaller than its 48.
    p->restore();
    const QRectF button(piece.rect.center() - QPointF(kButton, kButton) / 2, QSizeF(kButton, kButton));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 170));
    p->drawEllipse(button);
    glyph::paint(p, button, glyphs::playArrow, 30, Qt::white);
}

QFont fontPx(qreal px, int weight = 400)
{
    QFont f;
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws a block's text, its selection and the inline objects set into it. `index` is the block's
// place in the layout's list and is what the selection is matched against; passing -1 with an
// empty selection, as the reply quote does, draws it with no highlight.
void drawBlock(QPainter *p, const TextBlock &block, const QColor &color, const TextSelection &selection, int index,
               const PaintSources &sources)
{
    if (!block.layout)
        return;
    p->setPen(color);
    QList<QTextLayout::FormatRange> selections;
    // A selection dragged backwards has `from` after `to`, while Qt wants a start and a positive
    // length: from 9 to 4 becomes start 4, length 5. Equal ends are a bare caret position and
    // highlight nothing.
    if (selection.block == index && selection.from != selection.to) {
        QTextCharFormat format;
        format.setBackground(colors::withAlpha8(AppColors::primary(), 90));
        selections.append({std::min(selection.from, selection.to), std::abs(selection.to - selection.from), format});
    }
    block.layout->draw(p, block.origin, selections);
    // The objects' rects are relative to the block, so they move by the same origin as the text.
    // They are painted after it, into their places in the lines.
    for (const InlineObject &object : block.objects) {
        const QRectF r = object.rect.translated(block.origin);
        if (const auto *e = std::get_if<markup::CustomEmojiRun>(&object.run)) {
            if (sources.customEmoji) {
                sources.customEmoji(*p, r, *e);
            } else {
                // Without a source for custom emoji the name stands in, cut to 6 units and set
                // between colons. The font follows the box, 10 px for a height of 24, but never
                // drops below 8.
                p->setPen(AppColors::textSecondary());
                p->setFont(fontPx(std::max(8.0, r.height() * 0.4)));
                p->drawText(r, Qt::AlignCenter, QLatin1Char(':') + text::cutToUnits(e->name, 6) + QLatin1Char(':'));
            }
        } else if (const auto *d = std::get_if<markup::DiceChipRun>(&object.run)) {
            decoration::paintBox(p, r, 6, d->background.resolve(), BorderSide{d->border.resolve()});
            QRectF icon(r.left() + 8, r.center().y() - markup::DiceChipRun::kIconSize / 2,
                        markup::DiceChipRun::kIconSize, markup::DiceChipRun::kIconSize);
            glyph::paint(p, icon, kDice, markup::DiceChipRun::kIconSize, d->iconColor.resolve());
            p->setPen(d->notationColor.resolve());
            p->setFont(fontPx(markup::DiceChipRun::kNotationSize));
            // Notation and total share this one box, the first flush left and the second flush
            // right. Nothing here stops them from meeting, so the room between them has to come
            // from the chip's width as laid out.
            const QRectF rest = r.adjusted(8 + markup::DiceChipRun::kIconSize + 4, 0, -8, 0);
            p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, d->notation);
            p->setPen(d->iconColor.resolve());
            p->setFont(fontPx(markup::DiceChipRun::kTotalSize, markup::DiceChipRun::kTotalWeight));
            p->drawText(rest, Qt::AlignRight | Qt::AlignVCenter, d->total);
        } else if (std::holds_alternative<markup::CodeCopyRun>(object.run)) {
            glyph::paint(p, r, kCopy, 16, AppColors::textSecondary());
        }
    }
    // The objects above leave their own pens behind; this puts the block's colour back for
    // whatever is painted next.
    p->setPen(color);
}

// `picture` covering the piece's box, else its ThumbHash blur or a neutral box.
void drawPictureOf(QPainter *p, const Piece &piece, const QImage &picture)
{
    // The clip rounds the corners of the picture, the blur and the neutral box alike; save and
    // restore keep it from reaching the pieces that follow.
    QPainterPath clip;
    clip.addRoundedRect(piece.rect, kRadius, kRadius);
    p->save();
    p->setClipPath(clip);
    if (!picture.isNull()) {
        // Cover: fill the box, cut what overflows.
        const QSizeF scaled = QSizeF(picture.size()).scaled(piece.rect.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(piece.rect.topLeft(), scaled), picture);
    } else {
        // Decoded only while the picture is absent. A missing hash, or one that yields a null
        // image, falls through to the neutral box, so the space is never left blank.
        const QImage blur = piece.thumbhash.isEmpty() ? QImage() : ThumbHashBlur::decode(piece.thumbhash);
        if (!blur.isNull()) {
            // A ThumbHash decodes to an image of only some 32 pixels on its long side; stretched
            // without smoothing it would show as blocks.
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(piece.rect, blur);
        } else {
            p->fillRect(piece.rect, AppColors::onSurfaceAlpha(0.06));
        }
    }
    p->restore();
}

// A card's picture: a link's picture or favicon, an invite's server icon (round, its initial
// while the icon is missing).
void drawCardPicture(QPainter *p, const Piece &piece, const PaintSources &sources)
{
    const QImage picture = piece.key.isEmpty() || !sources.picture ? QImage() : sources.picture(piece.key);
    p->save();
    // A picture under 20 wide, such as a favicon, gets a corner radius of 2: at 16 wide the usual
    // 6 would turn it nearly into a circle.
    QPainterPath clip;
    if (piece.flags & kRound)
        clip.addEllipse(piece.rect);
    else
        clip.addRoundedRect(piece.rect, piece.rect.width() < 20 ? 2 : 6, piece.rect.width() < 20 ? 2 : 6);
    p->setClipPath(clip);
    if (!picture.isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF scaled = QSizeF(picture.size()).scaled(piece.rect.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(piece.rect.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled), picture);
    } else if (piece.flags & kRound) {
        // Fills the same round clip the icon would have had. The text is drawn as it stands, so
        // the layout must already have cut it down to the initial.
        p->fillPath(clip, AppColors::primary());
        p->setPen(Qt::white);
        p->setFont(fontPx(piece.rect.height() * 0.42, 600));
        p->drawText(piece.rect, Qt::AlignCenter, piece.text);
    } else {
        p->fillPath(clip, AppColors::onSurfaceAlpha(0.06));
    }
    p->restore();
}

// An unset source counts as a picture that is not there, so the blur or the neutral box is drawn.
void drawPicture(QPainter *p, const Piece &piece, const PaintSources &sources)
{
    drawPictureOf(p, piece, sources.picture ? sources.picture(piece.key) : QImage());
}

// Tries the pet's sprites first and otherwise draws a coloured circle with an initial, and a hat
// over it if one is worn. A pet without sprites at hand gets the circle too.
void drawAvatar(QPainter *p, const Piece &piece, const PaintSources &sources)
{
    // A pet's avatar: the coat and pose its "pet://" address names, from the pet's sprites.
    if (!piece.petArt.isEmpty()) {
        if (PetPictures *pets = sources.pets ? sources.pets() : nullptr) {
            // An address that cannot be parsed still shows a cat, the sitting ginger one. The
            // return after it means a pet never gets the circle or a hat.
            const PetAvatarRef ref =
                parsePetAvatar(piece.petArt).value_or(PetAvatarRef{PetCell::sit(), PetCoat::ginger});
            paintPetAvatar(p, piece.rect, *pets, std::nullopt, ref.coat, ref.cell, false);
            return;
        }
    }
    const bool deleted = piece.flags & kDeletedUser;
    const QString initial = deleted ? QStringLiteral("?") : text::initialOf(piece.text);
    p->save();
    // setOpacity replaces the painter's opacity instead of multiplying it; the restore at the end
    // brings back the value the row was using.
    if (deleted)
        p->setOpacity(0.5);
    p->setPen(Qt::NoPen);
    p->setBrush(avatar::colorForUser(piece.key));
    p->drawEllipse(piece.rect);
    p->setPen(avatar::initialColor());
    p->setFont(fontPx(piece.rect.height() * 0.42, 600));
    p->drawText(piece.rect, Qt::AlignCenter, initial);
    // An empty id skips the lookup, and an id the hat list does not know gives none, so in both
    // cases the avatar simply stays bare.
    if (const std::optional<hat_art::Hat> hat =
            piece.hat.isEmpty() ? std::nullopt : hat_art::hatById(std::optional<QString>(piece.hat))) {
        // Undoes the fading of a deleted user's circle, so that the hat is not see-through.
        p->setOpacity(1);
        hat_art::paintHat(p, piece.rect, *hat, hat_art::effectiveTint(piece.hatTint));
    }
    p->restore();
}

// The season's snow cap: a heap of snow on the avatar's crown, its lumps placed by the seed. The
// heap is drawn as plain ellipses, its rim first and the snow over it.
void drawWinterCap(QPainter *p, const Piece &piece)
{
    // The author's own cap: its shape from the seed the layout gave it.
    cosmetics::paintSnowCap(*p, piece.rect, int(piece.count), AppColors::isLight());
}

// The piece's count says which mark to draw. The trick and the large paw also read the key, the
// text and the coat in petArt; without sprites both fall back to the paw glyph.
void drawPetMark(QPainter *p, const Piece &piece, const PaintSources &sources)
{
    PetPictures *pets = sources.pets ? sources.pets() : nullptr;
    const QColor quiet = AppColors::textTertiary();
    switch (PetMark(piece.count)) {
    case PetMark::heart:
        paintPetGlyph(p, piece.rect, PetGlyphKind::heart,
                      AppColors::pick(QColor::fromRgba(kPetHeartDark), QColor::fromRgba(kPetHeartLight)));
        break;
    case PetMark::bowl:
        paintPetGlyph(p, piece.rect, PetGlyphKind::bowl, quiet);
        break;
    case PetMark::moon:
        paintPetGlyph(p, piece.rect, PetGlyphKind::moon, quiet);
        break;
    case PetMark::shield:
        paintPetGlyph(p, piece.rect, PetGlyphKind::shield, quiet);
        break;
    case PetMark::trick:
        // The trick's still; a trick without one keeps the small paw.
        if (pets && petFreeTrickRow(piece.key) >= 0)
            paintPetCell(p, piece.rect, *pets, petCoatOr(piece.petArt), PetCell::trick(piece.key, 3));
        else
            paintPetGlyph(p, piece.rect, PetGlyphKind::paw, quiet);
        break;
    case PetMark::paw:
        // The same mark serves two places and only its width tells them apart: up to 20 it is a
        // small quiet paw beside a line. On a card, any text other than "hatched" shows the egg.
        if (piece.rect.width() > 20) { // a news card's picture: the egg, or the hatched kitten
            if (pets) {
                const bool egg = piece.text != QLatin1String("hatched"); // the row's kind
                paintPetAvatar(p, piece.rect, *pets, egg ? std::optional(PetEggStage::egg) : std::nullopt,
                               petCoatOr(piece.petArt), PetCell::sit(), false);
                // Leaves the switch, not just the if, so the disc and paw below are drawn only
                // when there are no sprites.
                break;
            }
            p->save();
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::primary());
            p->drawEllipse(piece.rect);
            p->restore();
            // Taking 22 percent off each side leaves the paw 56 percent of the disc: on a 40 wide
            // disc it is 22.4 wide with 8.8 around it.
            const qreal inset = piece.rect.width() * 0.22;
            paintPetGlyph(p, piece.rect.adjusted(inset, inset, -inset, -inset), PetGlyphKind::paw, Qt::white);
        } else {
            paintPetGlyph(p, piece.rect, PetGlyphKind::paw, quiet);
        }
        break;
    case PetMark::none:
        break;
    }
}

// Gives the colour of a piece's own text block; paintBubble calls it right after the piece's box
// is drawn. The colours for pills, chips and buttons have to suit the fills chosen there, so
// change the two together.
QColor textColorFor(const Piece &piece)
{
    switch (piece.kind) {
    case PieceKind::authorName:
        return piece.flags & kDeletedUser ? AppColors::textTertiary() : bodyText();
    case PieceKind::time:
        return piece.flags & kOwn ? AppColors::onSurface70() : AppColors::textSecondary();
    case PieceKind::editedMark:
    case PieceKind::pendingMark:
        return AppColors::textSecondary();
    case PieceKind::failedLabel:
        return AppColors::danger();
    case PieceKind::deletedLabel:
        return AppColors::textTertiary();
    case PieceKind::forwardedLabel:
    case PieceKind::invokedLabel:
        return AppColors::textSecondary();
    case PieceKind::tipText:
        return AppColors::hatTipText();
    case PieceKind::cardHeading:
        return AppColors::textSecondary();
    case PieceKind::cardTitle:
        return linkText();
    case PieceKind::cardName:
        // For this kind the key is no picture address but a colour in a form QColor can read;
        // empty means the normal text colour.
        return piece.key.isEmpty() ? bodyText() : QColor(piece.key);
    case PieceKind::cardSiteText:
        return siteColor(piece.count);
    case PieceKind::cardBody:
        return AppColors::textSecondaryHigh();
    case PieceKind::joinButton:
        return Qt::white;
    case PieceKind::revealButton:
        return AppColors::primary();
    case PieceKind::gateNotice:
        return AppColors::textSecondary();
    case PieceKind::petLine:
        return AppColors::textTertiary();
    case PieceKind::clanChip:
        // Must test the same flag as the chip's box in paintBubble: light text goes with the clan
        // tag's box, white with the solid primary one.
        return piece.flags & kClanTag ? AppColors::primaryLight() : QColor(Qt::white);
    case PieceKind::petPill:
        return piece.flags & kSelected ? AppColors::petVisitingInk() : AppColors::petLilac();
    // Kinds not listed ask the pet pieces for a colour first and take the body text colour when
    // those have none.
    default:
        return petTextColor(piece).value_or(bodyText());
    }
}

// The fill is nearly transparent, so something painted beforehand shows through; the ask-to-load
// piece relies on this to keep its blur visible.
void drawBoxWithIcon(QPainter *p, const QRectF &rect, Glyph icon, qreal iconSize, const QString &label)
{
    p->fillRect(rect, AppColors::onSurfaceAlpha(0.06));
    const QColor ink = AppColors::onSurface38();
    const qreal textH = label.isEmpty() ? 0 : 32;
    // Icon, gap and label are centred as one stack. In a 200 high box a 28 icon with a label makes
    // 28 + 8 + 32 = 68, so the icon runs from 66 to 94 and the label from 102 to 134.
    const QRectF iconBox(rect.center().x() - iconSize / 2, rect.center().y() - (iconSize + textH + 8) / 2, iconSize,
                         iconSize);
    glyph::paint(p, iconBox, icon, iconSize, ink);
    if (!label.isEmpty()) {
        p->setPen(ink);
        p->setFont(fontPx(12));
        p->drawText(QRectF(rect.left() + 8, iconBox.bottom() + 8, rect.width() - 16, textH),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    }
}

void drawRow(QPainter *p, const Piece &piece, Glyph icon)
{
    decoration::paintBox(p, piece.rect, kRadius, AppColors::onSurfaceAlpha(0.05),
                         BorderSide{AppColors::onSurfaceAlpha(0.10)});
    const QRectF iconBox(piece.rect.left() + 12, piece.rect.center().y() - 14, 28, 28);
    glyph::paint(p, iconBox, icon, 28, AppColors::primary());
    p->setPen(bodyText());
    p->setFont(fontPx(14, 600));
    // The text starts at 52: 12 of margin, the 28 wide icon and 12 of gap. Changing the icon's
    // size means changing this as well.
    const QRectF textBox = piece.rect.adjusted(52, 0, -12, 0);
    // Cut in the middle so that both the start of a file name and its extension stay readable. The
    // metrics come from the painter, so the font must be set before this line.
    p->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(piece.text, Qt::ElideMiddle, int(textBox.width())));
}

// Draws the bar behind a poll option, its frame and its marks; the labels are text blocks drawn by
// paintBubble. When an option is both winner and selected, gold decides the fill and the frame,
// but both marks show.
void drawPollBar(QPainter *p, const Piece &piece)
{
    const bool winner = piece.flags & kWinner;
    const bool selected = piece.flags & kSelected;
    const QColor gold(0xFFC9A66B);
    QColor fill = winner     ? colors::withAlpha8(gold, int(0.28 * 255))
                  : selected ? colors::withAlpha8(AppColors::primary(), int(0.3 * 255))
                             : AppColors::onSurfaceAlpha(0.08);
    p->save();
    QPainterPath clip;
    clip.addRoundedRect(piece.rect, 6, 6);
    p->setClipPath(clip);
    p->fillRect(piece.rect, AppColors::onSurfaceAlpha(0.03));
    // The value is the option's share from 0 to 1: 0.25 on a bar 200 wide fills 50. Clamping keeps
    // a value out of range from giving a negative width or one past the bar.
    p->fillRect(QRectF(piece.rect.topLeft(),
                       QSizeF(piece.rect.width() * std::clamp(piece.value, 0.0, 1.0), piece.rect.height())),
                fill);
    p->restore();
    if (winner || selected) {
        p->setPen(QPen(winner ? gold : AppColors::primary(), 2));
        // Pieces drawn earlier may have left a solid brush on the painter, which would fill the
        // frame and hide the bar under it.
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(piece.rect.adjusted(1, 1, -1, -1), 6, 6);
    }
    qreal x = piece.rect.left() + 8;
    if (selected) {
        glyph::paint(p, QRectF(x, piece.rect.center().y() - 9, 18, 18), kCheck, 18, AppColors::primary());
        // 18 for the check and 4 of gap, so the trophy moves from 8 to 30 from the bar's left edge
        // when both are shown.
        x += 22;
    }
    if (winner)
        glyph::paint(p, QRectF(x, piece.rect.center().y() - 9, 18, 18), kTrophy, 18, gold);
}

} // namespace

// The layout must be complete and its coordinates start at the row's top left, so the caller moves
// the painter there first. The painter's state is saved and put back, and a hidden layout paints
// nothing at all.
void paintBubble(QPainter *painter, const BubbleLayout &layout, const PaintState &state, const PaintSources &sources)
{
    if (layout.hidden)
        return;
    QPainter *p = painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (state.hovered)
        p->fillRect(QRectF(QPointF(), layout.size), AppColors::onSurfaceAlpha(10.0 / 255.0));
    // Set after the hover fill, so the fill keeps its strength and only the content fades, to 138
    // / 255 or about 0.54. Helpers that change the opacity must restore it, or the rest of the row
    // would lose the fade.
    if (state.pending)
        p->setOpacity(kPendingAlpha / 255.0);

    // The order of the pieces is the order of painting: a card's box has to come before what lies
    // on it, or it would cover it.
    for (const Piece &piece : layout.pieces) {
        switch (piece.kind) {
        case PieceKind::avatar:
            drawAvatar(p, piece, sources);
            break;
        case PieceKind::winterCap:
            drawWinterCap(p, piece);
            break;
        case PieceKind::clanChip:
            if (piece.flags & kClanTag)
                cosmetics::paintClanTagChipBox(*p, piece.rect, layout_kit::kClanChipSize);
            else
                decoration::paintBox(p, piece.rect, 4, AppColors::primary(), {});
            break;
        case PieceKind::petMark:
            drawPetMark(p, piece, sources);
            break;
        case PieceKind::petTile: {
            // Here the key is the tile's colour. The letter turns dark only on fills of HSL
            // lightness above 0.6; pure yellow has 0.5 and so still gets white.
            const QColor fill(piece.key);
            decoration::paintBox(p, piece.rect, 10, fill);
            p->setPen(fill.lightnessF() > 0.6 ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white));
            p->setFont(fontPx(18, 900));
            p->drawText(piece.rect, Qt::AlignCenter, piece.text);
            break;
        }
        case PieceKind::petPill:
            decoration::paintBox(p, piece.rect, piece.rect.height() / 2,
                                 piece.flags & kSelected ? AppColors::petVisitingFill() : AppColors::petPillFill());
            break;
        case PieceKind::petCard:
            decoration::paintBoxPicture(p, piece.rect, 14, AppColors::cardBackground(),
                                        BorderSide{AppColors::divider()});
            break;
        case PieceKind::replyQuote: {
            QPainterPath box;
            box.addRoundedRect(piece.rect, 4, 4);
            p->fillPath(box, AppColors::onSurfaceAlpha(0.05));
            p->fillRect(QRectF(piece.rect.topLeft(), QSizeF(2, piece.rect.height())), AppColors::primary());
            // A quote owns two blocks in a row, the one it names and the next, each in its own
            // colour. If the second is missing neither is drawn here.
            if (piece.block >= 0 && piece.block + 1 < layout.blocks.size()) {
                drawBlock(p, layout.blocks[piece.block], AppColors::primary(), {}, -1, sources);
                drawBlock(p, layout.blocks[piece.block + 1], AppColors::textSecondaryHigh(), {}, -1, sources);
            }
            break;
        }
        case PieceKind::image:
            if (piece.flags & kSealed) {
                // With no source for sealed pictures the piece counts as failed and shows the
                // lock. A null image that has not failed shows the blur or the neutral box
                // instead.
                const SealedPicture sealed =
                    sources.sealedPicture ? sources.sealedPicture(piece.key) : SealedPicture{QImage(), true};
                if (sealed.failed)
                    drawBoxWithIcon(p, piece.rect, kLock, 28, i18n::tr(QStringLiteral("e2ee_file_failed")));
                else
                    drawPictureOf(p, piece, sealed.image);
            } else if (sources.pictureFailed && sources.pictureFailed(piece.key)) {
                // A grid cell shows the icon alone.
                const bool cell = piece.flags & kGridCell;
                drawBoxWithIcon(p, piece.rect, kBrokenImage, cell ? 32 : 48,
                                cell ? QString() : i18n::tr(QStringLiteral("image_load_failed")));
            } else {
                drawPicture(p, piece, sources);
            }
            break;
        case PieceKind::sticker: {
            // As the sticker views draw it: fitted in its square, the placeholder once it failed.
            QImage art = sources.picture ? sources.picture(piece.key) : QImage();
            // A playing frame is asked for only once the still picture is there, and a null frame
            // keeps the still, so the sticker does not vanish between frames.
            if (!art.isNull() && sources.frame)
                if (const QImage playing = sources.frame(piece.key, int(kStickerSize)); !playing.isNull())
                    art = playing; // an animated sticker plays
            // With neither a picture nor a reported failure the square stays empty; the
            // placeholder is for failures only.
            if (!art.isNull())
                StickerImage::paintFrame(*p, piece.rect, art, int(kStickerSize));
            else if (sources.pictureFailed && sources.pictureFailed(piece.key))
                StickerMissing::paintInto(*p, piece.rect, piece.text, int(kStickerSize));
            break;
        }
        case PieceKind::embedImage:
        case PieceKind::embedThumb:
            drawPicture(p, piece, sources);
            break;
        case PieceKind::videoBox: {
            drawPictureOf(p, piece, sources.poster ? sources.poster(piece.key) : QImage());
            const QRectF disc(piece.rect.center() - QPointF(24, 24), QSizeF(48, 48));
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 140));
            p->drawEllipse(disc);
            glyph::paint(p, disc, glyphs::playArrow, 32, Qt::white);
            break;
        }
        case PieceKind::lockedBox:
            drawBoxWithIcon(p, piece.rect, kLock, 28, i18n::tr(QStringLiteral("e2ee_file_failed")));
            break;
        case PieceKind::uploadBox: {
            drawPicture(p, piece, sources);
            glyph::paint(p, piece.rect, kUpload, 28, AppColors::onSurface38());
            break;
        }
        case PieceKind::fileRow:
        case PieceKind::uploadRow:
            drawRow(p, piece, kFile);
            break;
        case PieceKind::audioRow:
            drawRow(p, piece, kMusic);
            break;
        case PieceKind::mediaGate:
            paintMediaGate(p, piece, sources.gateStage ? sources.gateStage(piece.key) : GateStage::idle);
            break;
        case PieceKind::embedBar: {
            // The text carries the colour as a decimal number: "16711680" is 0xFF0000, red. Empty
            // or unreadable text leaves `ok` false and the bar takes the primary colour.
            bool ok = false;
            const uint rgb = piece.text.toUInt(&ok);
            const QColor bar = ok ? QColor::fromRgb(QRgb(0xFF000000u | rgb)) : AppColors::primary();
            p->fillRect(piece.rect, bar);
            break;
        }
        case PieceKind::embedPanel:
            p->fillRect(piece.rect, AppColors::panelBackground());
            break;
        case PieceKind::linkCard:
            decoration::paintBox(p, piece.rect, kRadius,
                                 AppColors::pick(QColor::fromRgba(kDarkLinkCard), AppColors::cardBackground()),
                                 BorderSide{AppColors::onSurface10()});
            break;
        case PieceKind::cardStripe:
            drawCardStripe(p, piece);
            break;
        case PieceKind::cardIcon:
            drawCardIcon(p, piece);
            break;
        case PieceKind::cardSpinner:
            drawCardSpinner(p, piece);
            break;
        case PieceKind::videoThumb:
            drawVideoThumb(p, piece, sources);
            break;
        case PieceKind::inviteCard:
            decoration::paintBox(p, piece.rect, 12, AppColors::panelBackground(), BorderSide{AppColors::divider()});
            break;
        case PieceKind::cardPicture:
            drawCardPicture(p, piece, sources);
            break;
        case PieceKind::joinButton:
            decoration::paintBox(p, piece.rect, 6, AppColors::primary(), BorderSide{AppColors::primary()});
            break;
        case PieceKind::blockedRow:
            glyph::paint(p, piece.rect, kBlock, 16, AppColors::textTertiary());
            break;
        case PieceKind::previewGate:
            decoration::paintBox(p, piece.rect, kRadius, AppColors::onSurfaceAlpha(0.04),
                                 BorderSide{AppColors::onSurface10()});
            break;
        case PieceKind::gateIcon:
            glyph::paint(p, piece.rect, kLinkOff, 16, AppColors::textSecondary());
            break;
        case PieceKind::pollCard:
            decoration::paintBox(p, piece.rect, kRadius, AppColors::cardBackground(),
                                 BorderSide{AppColors::onSurface12()});
            break;
        case PieceKind::pollBar:
            drawPollBar(p, piece);
            break;
        case PieceKind::pollMenu:
            glyph::paint(p, piece.rect, kMoreVert, 20, AppColors::textSecondary());
            break;
        case PieceKind::reactionChip: {
            const bool mine = piece.flags & kReactedByMe;
            // The hovered chip is known by its emoji, not by its position, so chips in a row need
            // distinct emoji or they would light up together.
            const bool hover = state.hoveredChip == piece.text;
            const QColor fill = mine ? colors::withAlpha8(AppColors::primary(), int((hover ? 0.32 : 0.22) * 255))
                                     : AppColors::onSurfaceAlpha(hover ? 0.10 : 0.05);
            const QColor border = mine ? colors::withAlpha8(AppColors::primary(), int((hover ? 0.75 : 0.55) * 255))
                                       : AppColors::onSurfaceAlpha(hover ? 0.22 : 0.10);
            decoration::paintBox(p, piece.rect, 10, fill, BorderSide{border});
            QFont emojiFont = fontPx(14);
            // The colour emoji family goes first, with the default as fallback for what it lacks.
            // The count gets a font of its own below, since emoji fonts may bring their own
            // digits.
            emojiFont.setFamilies({QStringLiteral("Noto Color Emoji"), emojiFont.family()});
            const QRectF emojiBox(piece.rect.left() + 8, piece.rect.top(), 18, piece.rect.height());
            // Follows the screen painted on, so the cached emoji is sharp on a scaled display; it
            // is also part of the cache key. A painter without a device counts as 1.
            const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            p->drawImage(emojiBox.topLeft(), emojiPicture(piece.text, emojiFont, bodyText(), emojiBox.size(), ratio));
            p->setFont(fontPx(13, 600));
            p->setPen(mine ? bodyText() : AppColors::onSurfaceAlpha(0.85));
            // The emoji's box ends 26 from the chip's left edge and the count starts at 8 + 16 + 5
            // = 29, which leaves 3 between them.
            p->drawText(piece.rect.adjusted(8 + 16 + 5, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QString::number(piece.count));
            break;
        }
        case PieceKind::askToLoad:
            // The empty sources are deliberate: drawPicture then asks nobody for the picture and
            // shows only the blur or neutral box, so painting requests nothing the user has not
            // agreed to load.
            drawPicture(p, piece, {});
            drawBoxWithIcon(
                p, piece.rect, kDownload, 28,
                i18n::trArgs(QStringLiteral("attachment_load_from_host"), {{QStringLiteral("host"), piece.text}}));
            break;
        case PieceKind::failedMark:
            glyph::paint(p, piece.rect, kError, 12, AppColors::danger());
            break;

        case PieceKind::systemRule:
            p->fillRect(piece.rect, AppColors::divider());
            break;
        case PieceKind::petEgg:
            // The egg's still at its stage, greyed while it waits; nothing without the sheets.
            if (PetPictures *pets = sources.pets ? sources.pets() : nullptr) {
                // For an egg the ended flag stands for waiting; the look and the opacity both
                // follow it.
                const bool waits = piece.flags & kEnded;
                paintPetCell(p, piece.rect, *pets, PetCoat::ginger, PetCell::egg(petEggStageOf(piece.count), 0),
                             waits ? PetLook::eggDim : PetLook::plain, waits ? PetEggImage::kDimOpacity : 1);
            }
            break;
        // This piece has to come after the picture in the list, or the picture would cover the
        // name. Its key must be the picture's own, as it is used to check that the picture is
        // there.
        case PieceKind::welcomeName:
            // Written on the picture only: a placeholder shows no name.
            if (layout.overlay && sources.picture && !sources.picture(piece.key).isNull())
                WelcomeNameOnImage::paintName(*p, piece.rect, piece.text, *layout.overlay);
            break;
        case PieceKind::tipButton: {
            const bool tipped = piece.flags & kSelected;
            const qreal radius = piece.rect.height() / 2;
            decoration::paintBox(p, piece.rect, radius,
                                 tipped ? QColor::fromRgba(kTippedFill) : QColor(Qt::transparent),
                                 BorderSide{tipped ? QColor::fromRgba(kTippedBorder) : AppColors::onSurface12()});
            break;
        }
        // Pieces that are only text, such as the author's name or the time, pass through here as
        // well and get their text below. A new kind with a box of its own needs a case above.
        default:
            drawPetPiece(p, piece);
            break;
        }
        // The text goes on top of the box just drawn. A negative block means the piece has no
        // text; the reply quote is left out because it has already drawn its two blocks in its own
        // colours.
        if (piece.block >= 0 && piece.kind != PieceKind::replyQuote && piece.block < layout.blocks.size())
            drawBlock(p, layout.blocks[piece.block], textColorFor(piece), state.selection, piece.block, sources);
    }
    // Blocks that belong to no piece (card and embed texts, poll labels) follow their boxes.
    QVector<bool> drawn(layout.blocks.size(), false);
    // Marks what the loop above has drawn. The quote's second block is named by no piece, so
    // without the extra mark it would be painted again in another colour.
    for (const Piece &piece : layout.pieces) {
        if (piece.block >= 0 && piece.block < drawn.size()) {
            drawn[piece.block] = true;
            if (piece.kind == PieceKind::replyQuote && piece.block + 1 < drawn.size())
                drawn[piece.block + 1] = true;
        }
    }
    // Coming after all pieces, these texts cannot be covered by a box. They are passed their real
    // index, so they show a selection like any other block.
    for (int i = 0; i < layout.blocks.size(); ++i)
        if (!drawn[i])
            drawBlock(p, layout.blocks[i], AppColors::onSurface70(), state.selection, i, sources);
    p->restore();
}

} // namespace bubbles
