/*
 * Lays out the pet rows between messages, and the diary and home server cards under pet messages.
 * A row gets a layout of its own that starts at y = 0 and is either a news card or a centred line
 * with an optional mark and feed button; the message cards append to a shared column and move its
 * `y` to their bottom. Card pieces go in first with zero height and are sized last. A button whose
 * place depends on its own size is laid out first and shifted later, with its piece, block and hit
 * moved together.
 */
#include "core/bubbles/layout_kit.h"

#include <QTextBoundaryFinder>

#include "core/l10n/translations.h"

namespace bubbles::layout_kit {

namespace {

constexpr double kPetDiaryMax = 560;     // px wide, unless the window is narrow
constexpr double kPetCardPad = 14;       // px inside a pet card
constexpr double kPetNarrowWindow = 992; // px: below it pet cards are compact
constexpr double kPetLineSize = 13;      // px
constexpr double kPetLineHeight = 1.35;
constexpr double kPetMarkSize = 15;   // px
constexpr double kPetTrickStill = 54; // px, a trick's still in place of the mark
constexpr double kPetMarkGap = 8;     // px between the mark and the line
constexpr double kPetRowPadX = 24;    // px, 14 when compact
constexpr double kPetRowPadY = 6;     // px
constexpr double kPetNewsAvatar = 42; // px
constexpr double kPetNewsGap = 20;    // px between the news card's picture and its text

// The limit has to match the one behind compactCards(), because a news row sized here holds an egg
// card and a button sized there.
bool compactPets(const LayoutContext &ctx)
{
    return ctx.windowWidth < kPetNarrowWindow;
}

} // namespace

// A pet's diary post in a card: the title, the text and the footer.
void addPetDiary(Column &c, const PetEvent &e, const QString &content, const LayoutContext &ctx)
{
    const bool compact = compactPets(ctx);
    const double width = compact ? c.width : std::min(c.width, kPetDiaryMax);
    const double inner = std::max(10.0, width - 2 * kPetCardPad);
    const double top = c.y;
    const qsizetype boxIndex = c.out.pieces.size();
    c.out.pieces.append(Piece{PieceKind::petCard, QRectF(c.x, top, width, 0), e.kind()});
    double y = top + kPetCardPad;
    // Upper case is applied after the name is filled in, so the pet's name is capitalised too.
    const QString title =
        i18n::trArgs(QStringLiteral("pet_diary_title"), {{QStringLiteral("name"), petRowName(e.pet())}}).toUpper();
    QFont titleFont = fontOf(ctx.baseFont, 11, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    y += addTextPiece(c.out, PieceKind::cardHeading, title, titleFont, inner, QPointF(c.x + kPetCardPad, y))
             .rect.height() +
         6;
    BlockBuilder builder(ctx.baseFont, compact ? 14 : 15, kBodyLineHeight);
    markup::TextStyle style;
    style.weight = 500;
    // Collapsing and trimming can leave no text at all; the body is then skipped and the footer
    // follows the title directly.
    builder.addText(text::collapseBlankLines(content).trimmed(), style);
    if (!builder.isEmpty()) {
        double h = 0;
        // The tap regions of the post's text go into the column's hits here, unlike in captions
        // and news, where they are dropped. The block has to be added before its piece, which
        // takes the last block's index.
        c.addBlock(builder.finish(inner, QPointF(c.x + kPetCardPad, y), &c.out.hits, &h));
        c.out.pieces.append(Piece{PieceKind::cardBody, QRectF(c.x + kPetCardPad, y, inner, h), content});
        c.out.pieces.last().block = int(c.out.blocks.size() - 1);
        y += h + 6;
    }
    y += addTextPiece(c.out, PieceKind::cardHeading, i18n::tr(QStringLiteral("pet_diary_footer")),
                      fontOf(ctx.baseFont, 12, 400, true), inner, QPointF(c.x + kPetCardPad, y))
             .rect.height();
    c.out.pieces[boxIndex].rect.setHeight(y + kPetCardPad - top);
    c.y = y + kPetCardPad;
}

constexpr double kPetHomeMax = 420;      // px wide
constexpr double kVisitSmallHeight = 38; // px, Visit on a small home card
constexpr double kVisitSmallPadX = 14;   // px
// The lookup in addPetHomeCard() takes the sum modulo a written-out 10, so the list's length and
// that number have to change together; a shorter list would be read past its end.
constexpr QRgb kPetHomeTiles[] = {0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                  0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};

// The card of a visiting pet's home server under its intro or farewell: a tile with the server's
// first letter, its name and how many are online there.
void addPetHomeCard(Column &c, const PetEvent &e, const LayoutContext &ctx)
{
    // A farewell uses the small sizes even in a wide window, though the gap above the card follows
    // the window alone.
    const bool bye = e.kind() == QLatin1String("visit_bye");
    const bool small = compactPets(ctx) || bye;
    // Needs an event that has a place; addPetMessageCard() checks this before it calls.
    const QString home = *e.place();
    c.y += compactPets(ctx) ? 8 : 10;
    const double width = std::min(c.width, kPetHomeMax);
    const double tile = small ? 40 : 44;
    const double top = c.y;
    const qsizetype boxIndex = c.out.pieces.size();
    c.out.pieces.append(Piece{PieceKind::petCard, QRectF(c.x, top, width, 0), e.kind()});
    // The colour comes from the sum of the name's UTF-16 units, so a name gets the same tile each
    // time. "Cat" is 67 + 97 + 116 = 280, and 280 % 10 = 0 picks the first colour. Names with the
    // same letters in another order share a tile.
    uint sum = 0;
    for (const QChar ch : home)
        sum += ch.unicode();
    Piece square{PieceKind::petTile, QRectF(c.x + kPetCardPad, top + 12, tile, tile)};
    // A whole grapheme is taken, so an emoji or a letter with a combining mark isn't cut in half.
    // For an empty name no boundary lies ahead, and left(1) simply gives an empty string.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, home);
    const qsizetype firstEnd = graphemes.toNextBoundary();
    square.text = home.left(firstEnd > 0 ? firstEnd : 1).toUpper();
    // The colour travels as `#rrggbb` text; name() leaves out the alpha, which is full for all the
    // tiles.
    square.key = QColor::fromRgba(kPetHomeTiles[sum % 10]).name();
    c.out.pieces.append(square);
    const double textX = square.rect.right() + 12;
    // Visit, at the end, for an invite code the join screen may take.
    const QString invite = e.invite().value_or(QString());
    std::optional<QRectF> visit;
    if (isPetInviteCode(invite)) {
        PetButton button{i18n::tr(QStringLiteral("pet_visit_button")), HitKind::petVisit, invite};
        if (small) {
            button.height = kVisitSmallHeight;
            button.padX = kVisitSmallPadX;
        }
        // Laid out before the texts, because its width decides how much room they get, and at (0,
        // 0), because its place depends on the finished card's height. Its limit is half the
        // card's width.
        visit = addPetButton(c.out, button, QPointF(), width / 2, ctx);
    }
    const double room = visit ? visit->width() + 10 : 0;
    // In a 420 px card with the 44 px tile and a 100 px button, text starts 14 + 44 + 12 = 70 px
    // in and gets 420 - 14 - 70 - 110 = 226 px.
    const double inner = std::max(10.0, c.x + width - kPetCardPad - textX - room);
    double y = top + 12;
    y += addTextPiece(c.out, PieceKind::cardName, home, fontOf(ctx.baseFont, 15, 600), inner, QPointF(textX, y))
             .rect.height();
    const QString homeLine =
        i18n::trArgs(QStringLiteral("pet_visit_home_of"), {{QStringLiteral("name"), petRowName(e.pet())}});
    QString caption;
    // With a known online count, the large card adds whose home it is and the small one shows the
    // count alone. Without it, an intro shows just the home line and a farewell has no caption.
    if (e.online()) {
        caption =
            i18n::trArgs(QStringLiteral("pet_visit_online"), {{QStringLiteral("count"), QString::number(*e.online())}});
        if (!small)
            caption += QStringLiteral(" · ") + homeLine;
    } else if (!bye) {
        caption = homeLine;
    }
    if (!caption.isEmpty())
        y += 2 + addTextPiece(c.out, PieceKind::cardHeading, caption, fontOf(ctx.baseFont, 12), inner,
                              QPointF(textX, y + 2))
                     .rect.height();
    double bottom = std::max(y, square.rect.bottom()) + 12;
    if (visit) {
        // The 24 is 12 px above and 12 px below the button, so a 38 px button needs a card of at
        // least 62 px.
        bottom = std::max(bottom, top + visit->height() + 24);
        const QPointF at(c.x + width - kPetCardPad - visit->width(), top + (bottom - top - visit->height()) / 2);
        const QPointF shift = at - visit->topLeft();
        // Texts were appended after the button, so its piece is no longer the last one. It is
        // found by kind, invite and the rectangle it was given at (0, 0).
        for (Piece &piece : c.out.pieces)
            if (piece.kind == PieceKind::petButton && piece.key == invite && piece.rect == *visit) {
                piece.rect.translate(shift);
                c.out.blocks[piece.block].origin += shift;
            }
        // Taking the last hit holds only while nothing laid out after the button adds a hit of its
        // own.
        c.out.hits.last().rect.translate(shift);
    }
    c.out.pieces[boxIndex].rect.setHeight(bottom - top);
    c.y = bottom;
}

} // namespace bubbles::layout_kit

namespace bubbles {

using namespace layout_kit;

// Returns a layout as wide as the context, with no position in the chat. News wins: when it is
// set, the function returns early, and the row's runs, its own mark, the naming highlight and the
// feed button are not used.
BubbleLayout layoutPetRow(const PetRow &row, const LayoutContext &ctx)
{
    BubbleLayout out;
    const bool compact = compactPets(ctx);
    if (row.news) {
        // A card: the picture at the start, then the server's name with the badge and the time,
        // and the news under them.
        const double left = kRowInset + 16;
        const double width = std::max(60.0, std::min(ctx.width - 2 * left, kPetDiaryMax));
        const double avatar = compact ? 38 : kPetNewsAvatar;
        const double top = 12;
        out.pieces.append(Piece{PieceKind::petCard, QRectF(left, top, width, 0), row.kind});
        Piece mark{PieceKind::petMark, QRectF(left + kPetCardPad, top + kPetCardPad, avatar, avatar), row.kind};
        mark.count = int(PetMark::paw);
        mark.petArt = row.coat; // the news picture: the egg, or the hatched kitten in its coat
        mark.value = double(row.eggDays);
        out.pieces.append(mark);
        const double textX = left + kPetCardPad + avatar + kPetNewsGap;
        const double inner = std::max(10.0, left + width - kPetCardPad - textX);
        // `x` walks over name, badge and time while `lineHeight` keeps the tallest of them.
        // Without a server name the badge starts at the text's left edge.
        double x = textX;
        double y = top + kPetCardPad;
        double lineHeight = 0;
        if (!row.serverName.isEmpty()) {
            // Refers into the piece list, so its size is read before the next append, which may
            // move the storage.
            const Piece &name = addTextPiece(out, PieceKind::cardName, row.serverName, fontOf(ctx.baseFont, 15, 600),
                                             inner, QPointF(x, y));
            x += name.rect.width() + 8;
            lineHeight = name.rect.height();
        }
        double bw = 0;
        double bh = 0;
        // The label sits 6 px in and 2 px down, so the pill's extra 12 and 4 px leave even margins
        // around it.
        TextBlock badge =
            labelBlock(row.badge, fontOf(ctx.baseFont, kClanChipSize + 1, 700), inner, QPointF(x + 6, y + 2), &bw, &bh);
        badge.selectable = false;
        out.blocks.append(std::move(badge));
        Piece pill{PieceKind::clanChip, QRectF(x, y, bw + 12, bh + 4), row.badge};
        pill.block = int(out.blocks.size() - 1);
        out.pieces.append(pill);
        x += pill.rect.width() + 8;
        lineHeight = std::max(lineHeight, pill.rect.height());
        if (!row.timeLabel.isEmpty()) {
            const Piece &time = addTextPiece(out, PieceKind::time, row.timeLabel, fontOf(ctx.baseFont, 12, 700), inner,
                                             QPointF(x, y + 2));
            lineHeight = std::max(lineHeight, time.rect.height());
        }
        y += lineHeight + 6;
        BlockBuilder builder(ctx.baseFont, 15, 1.45);
        markup::TextStyle style;
        style.weight = 500;
        builder.addText(row.body, style);
        double h = 0;
        QList<HitRegion> ignored;
        TextBlock body = builder.finish(inner, QPointF(textX, y), &ignored, &h);
        body.selectable = false;
        out.blocks.append(std::move(body));
        out.pieces.append(Piece{PieceKind::cardBody, QRectF(textX, y, inner, h), row.body});
        out.pieces.last().block = int(out.blocks.size() - 1);
        y += h;
        // Under the news: the egg's card, or the hatched kitten's name vote.
        const double extrasTop = y + (compact ? 8 : 10);
        // The egg card returns a height, which is added to its top, while the button returns a
        // rectangle whose bottom is already in row coordinates. For a found egg the vote button
        // isn't considered.
        if (row.kind == QLatin1String("egg_found"))
            y = extrasTop + addPetEggCard(out, row, QPointF(textX, extrasTop), inner, ctx);
        else if (row.voteButton)
            y = addPetButton(out, PetButton{i18n::tr(QStringLiteral("pet_vote_name")), HitKind::petNameVote},
                             QPointF(textX, extrasTop), inner, ctx)
                    .bottom();
        // Short news must not end above the picture's bottom, so the taller of the two sets the
        // card's height.
        y = std::max(y, top + kPetCardPad + avatar) + kPetCardPad;
        // Index 0 is still the card, as this branch inserts nothing in front of it.
        out.pieces[0].rect.setHeight(y - top);
        out.size = QSizeF(ctx.width, y + 4);
        out.content = QRectF(0, 0, ctx.width, out.size.height());
        return out;
    }
    const double padX = compact ? 14 : kPetRowPadX;
    const bool marked = row.mark != PetMark::none;
    const double markSize = row.mark == PetMark::trick ? kPetTrickStill : kPetMarkSize;
    const double markRoom = marked ? markSize + kPetMarkGap : 0;
    const double textMax = std::max(40.0, ctx.width - 2 * padX - markRoom);
    BlockBuilder builder(ctx.baseFont, kPetLineSize, kPetLineHeight);
    for (const PetRun &run : row.runs) {
        markup::TextStyle style;
        style.weight = run.bold ? 600 : 700;
        if (run.bold)
            style.color = markup::RunColor::role(markup::ColorRole::textSecondary);
        builder.addText(run.text, style);
    }
    auto [block, h, textWidth] = finishCentredLine(builder, textMax);
    // The mark's size counts even when there is no mark, so short lines get the same height with
    // or without the small one. An 18 px line gives 18 + 12 = 30 px, and a trick's still gives 54
    // + 12 = 66.
    const double height = std::max(h, markSize) + 2 * kPetRowPadY;
    // Mark and text are centred as one group. In a 600 px row with a 15 px mark and 200 px of
    // text, the mark starts at (600 - 23 - 200) / 2 = 188.5 and the text 23 px later, at 211.5. A
    // long line stops at the side padding.
    const double x = std::max(padX, (ctx.width - markRoom - textWidth) / 2);
    if (marked) {
        Piece mark{PieceKind::petMark, QRectF(x, (height - markSize) / 2, markSize, markSize), row.kind};
        mark.count = int(row.mark);
        mark.key = row.trick; // a trick mark shows the trick's still
        mark.petArt = row.coat;
        out.pieces.append(mark);
    }
    block.origin = QPointF(x + markRoom, (height - h) / 2);
    QString plain;
    for (const PetRun &run : row.runs)
        plain += run.text;
    const QRectF lineBox(block.origin, QSizeF(textWidth, h));
    if (row.namedOpens) {
        // The current name's row opens the naming's reveal: a rounded highlight marks it.
        const QRectF area = QRectF(x, 0, markRoom + textWidth, height).adjusted(-8, 2, 8, -2);
        // Goes in front of the mark's piece. Pieces hold block indexes, not piece indexes, so
        // moving them along the list breaks no link.
        out.pieces.insert(0, Piece{PieceKind::petHighlight, area, row.kind});
        out.hits.append({HitKind::petNamed, area, row.kind});
    }
    out.pieces.append({PieceKind::petLine, lineBox, plain});
    // Taken before the block is appended, so the index is the current size and not the size less
    // one.
    out.pieces.last().block = int(out.blocks.size());
    out.blocks.append(std::move(block));
    double bottom = height;
    if (row.feedButton) {
        // The feed button, centred 8 px under the line.
        const QString label =
            i18n::trArgs(QStringLiteral("pet_feed_button"), {{QStringLiteral("name"), petRowName(row.petName)}});
        PetButton feed{label, HitKind::petFeed};
        feed.height = 40;
        feed.padX = 18;
        feed.outlined = true;
        feed.glyph = true;
        // `height` includes 6 px of padding at the bottom, so subtracting it leaves 8 px above the
        // button instead of 14. The button starts at x = 0 because its width is known only after
        // the label has been measured.
        const QRectF box = addPetButton(out, feed, QPointF(0, height - kPetRowPadY + 8), ctx.width - 2 * padX, ctx);
        const QPointF shift((ctx.width - box.width()) / 2, 0);
        // Nothing has been appended since the button, so the last piece and hit are its own. `box`
        // keeps its old x, which does no harm: the shift is sideways and only its bottom is read
        // afterwards.
        out.pieces.last().rect.translate(shift);
        out.blocks[out.pieces.last().block].origin += shift;
        out.hits.last().rect.translate(shift);
        bottom = box.bottom() + kPetRowPadY;
    }
    out.size = QSizeF(ctx.width, bottom);
    out.content = QRectF(0, 0, ctx.width, bottom);
    return out;
}

} // namespace bubbles
