/*
 * Lays out what pets add to the chat: the card or chips under a pet message, the egg card under
 * found-egg news, and the button and chips they are built from. Text goes to `blocks`, shapes to
 * `pieces`, which name their text by block index, and tap areas to `hits`, so an index is taken
 * right after its append. A card's own piece goes in first with zero height and is sized once its
 * contents have been measured. Message cards move the column's `y` past themselves, while the
 * other helpers take a position and return a rectangle or a height for the caller to apply.
 */
#include "core/bubbles/layout_kit.h"

#include "core/l10n/translations.h"

namespace bubbles::layout_kit {

namespace {

constexpr double kPetWide = 992;            // px: narrower windows get the compact cards
constexpr double kPetGameChipHeight = 32;   // px
constexpr double kPetGameChipPadX = 12;     // px
constexpr double kPetGameChipGap = 8;       // px, 6 when compact
constexpr double kPetButtonHeight = 36;     // px
constexpr double kPetButtonPadX = 16;       // px
constexpr double kPetFeedButtonHeight = 40; // px
constexpr double kPetFeedButtonPadX = 18;   // px
constexpr double kPetFeedGlyph = 16;        // px, the bowl before the feed button's label
constexpr double kPetCardGap = 10;          // px between the bubble's text and a card, 8 when compact
constexpr double kPetCardInset = 14;        // px inside a pet card
constexpr double kPetLimitMax = 440;        // px wide
constexpr double kPetStatsMin = 250;        // px wide when compact
constexpr double kPetStatsMax = 380;        // px wide
constexpr double kPetStatsAvatar = 30;      // px, 28 when compact
constexpr double kPetStatsBar = 6;          // px high
constexpr int kPetStatsShown = 3;
constexpr double kPetEggCardMax = 440; // px wide
constexpr double kPetEggPicture = 72;  // px, 60 when compact

// Judged by the window and not by the column, so a narrow column in a wide window keeps the full
// sizes. Exactly 992 px counts as wide.
bool compactCards(const LayoutContext &ctx)
{
    return ctx.windowWidth < kPetWide;
}

// A caption line (13 px semi-bold, tertiary) as a card heading.
double addPetCaption(BubbleLayout &out, const QString &text, const LayoutContext &ctx, double width, QPointF at)
{
    BlockBuilder builder(ctx.baseFont, 13, 1.45);
    markup::TextStyle style;
    style.weight = 600;
    builder.addText(text, style);
    double h = 0;
    // finish() wants a list for tap regions; dropping it means a caption adds nothing to
    // `out.hits`.
    QList<HitRegion> ignored;
    TextBlock block = builder.finish(width, at, &ignored, &h);
    block.selectable = false;
    out.blocks.append(std::move(block));
    out.pieces.append(Piece{PieceKind::cardHeading, QRectF(at, QSizeF(width, h)), text});
    out.pieces.last().block = int(out.blocks.size() - 1);
    return h;
}

} // namespace

// The width follows the measured label plus padding and glyph room, while the height is fixed
// whatever the label measures. One block, one piece and one hit are appended; a caller that moves
// the button afterwards has to shift all three, or the text, the shape and the tap area drift
// apart.
QRectF addPetButton(BubbleLayout &out, const PetButton &button, QPointF at, double maxWidth, const LayoutContext &ctx)
{
    // Zero or less in the button means the default size.
    const double padX = button.padX > 0 ? button.padX : kPetButtonPadX;
    const double height = button.height > 0 ? button.height : kPetButtonHeight;
    const double lead = button.glyph ? kPetFeedGlyph + 8 : 0;
    double w = 0;
    double h = 0;
    // The label gets what padding and glyph leave: 200 px with 16 px of padding and no glyph gives
    // 168. The floor of 10 keeps the text width positive, so in a very tight place the box can end
    // up wider than `maxWidth`.
    TextBlock label = labelBlock(button.label, fontOf(ctx.baseFont, 14, 600),
                                 std::max(10.0, maxWidth - 2 * padX - lead), QPointF(), &w, &h);
    const QRectF box(at, QSizeF(w + 2 * padX + lead, height));
    // The label was measured at (0, 0) because the box depends on its size; only now can it be
    // placed.
    label.origin = QPointF(box.x() + padX + lead, box.y() + (height - h) / 2);
    label.selectable = false;
    out.blocks.append(std::move(label));
    Piece piece{PieceKind::petButton, box, button.label, button.key};
    piece.block = int(out.blocks.size() - 1);
    piece.flags = button.outlined ? kRound : 0;
    piece.count = button.glyph ? 1 : 0;
    out.pieces.append(piece);
    out.hits.append({button.hit, box, button.key, button.index});
    return box;
}

// Flows the chips into rows and returns the height of all rows together, 0 for an empty list. Two
// rows with the 8 px gap give 32 + 8 + 32 = 72.
double addPetChips(BubbleLayout &out, const QList<PetChip> &chips, HitKind hit, QPointF at, double width,
                   const LayoutContext &ctx)
{
    const double gap = compactCards(ctx) ? kPetGameChipGap - 2 : kPetGameChipGap;
    const QFont font = fontOf(ctx.baseFont, 13, 600);
    double x = at.x();
    double y = at.y();
    for (const PetChip &chip : chips) {
        double w = 0;
        double h = 0;
        TextBlock label = labelBlock(chip.label, font, std::max(10.0, width - 2 * kPetGameChipPadX), QPointF(), &w, &h);
        const double cw = w + 2 * kPetGameChipPadX;
        // A row's first chip stays even when it is too wide, since wrapping it would only leave an
        // empty row. With width 200 and gap 8, chips of 90, 90 and 50 px put the second's end at
        // 188, which fits, and the third's at 246, so it starts a new row 40 px lower.
        if (x > at.x() && x + cw > at.x() + width) {
            x = at.x();
            y += kPetGameChipHeight + gap;
        }
        const QRectF box(x, y, cw, kPetGameChipHeight);
        label.origin = QPointF(box.x() + kPetGameChipPadX, box.y() + (kPetGameChipHeight - h) / 2);
        label.selectable = false;
        out.blocks.append(std::move(label));
        Piece piece{PieceKind::petChip, box, chip.label};
        piece.block = int(out.blocks.size() - 1);
        // The two flags are independent: a member's own "rather" option is both selected and
        // disabled.
        piece.flags = (chip.selected ? kSelected : 0) | (chip.enabled ? 0 : kEnded);
        out.pieces.append(piece);
        // A disabled chip is drawn but gets no tap area. Chips of one set share the hit kind and
        // an empty key, so the index alone tells them apart.
        if (chip.enabled)
            out.hits.append({hit, box, QString(), chip.index});
        x += cw + gap;
    }
    return chips.isEmpty() ? 0 : y + kPetGameChipHeight - at.y();
}

// The egg under a found egg's news: its picture, what it waits for, seven day pips.
double addPetEggCard(BubbleLayout &out, const PetRow &row, QPointF at, double width, const LayoutContext &ctx)
{
    const bool compact = compactCards(ctx);
    // Clamped once for the picture, the pips and their text: 9 days show as 7, a negative number
    // as 0.
    const qint64 days = std::clamp<qint64>(row.eggDays, 0, 7);
    const double boxWidth = std::min(width, kPetEggCardMax);
    const double picture = compact ? kPetEggPicture - 12 : kPetEggPicture;
    // Kept as an index, because later appends may move the list's storage and leave a reference
    // dangling.
    const qsizetype boxIndex = out.pieces.size();
    Piece box{PieceKind::petCard, QRectF(at, QSizeF(boxWidth, 0)), QStringLiteral("egg")};
    box.flags = row.eggPaused ? kEnded : 0;
    out.pieces.append(box);
    Piece egg{PieceKind::petEgg, QRectF(at.x() + 12, at.y() + 12, picture, picture)};
    egg.count = days;
    egg.flags = row.eggPaused ? kEnded : 0;
    out.pieces.append(egg);
    const double textX = egg.rect.right() + 14;
    // In a 440 px card with the 72 px picture, text starts 12 + 72 + 14 = 98 px in and has 440 -
    // 12 - 98 = 330 px.
    const double inner = std::max(10.0, at.x() + boxWidth - 12 - textX);
    double y = at.y() + 12;
    y += addTextPiece(out, PieceKind::cardName,
                      i18n::tr(row.eggPaused ? QStringLiteral("pet_egg_paused") : QStringLiteral("pet_egg_hatches")),
                      fontOf(ctx.baseFont, 14, 600), inner, QPointF(textX, y))
             .rect.height() +
         6;
    // The pips: one piece, `count` of them on.
    const double pipHeight = compact ? 8 : 10;
    Piece pips{PieceKind::petBar, QRectF(textX, y, std::min(inner, 7 * 22.0), pipHeight),
               i18n::trArgs(QStringLiteral("pet_egg_day"), {{QStringLiteral("day"), QString::number(days)}})};
    // Stats bars of the same piece kind hold 0 to 1 in `value`, so a negative one can't be taken
    // for a share.
    pips.count = days;
    pips.value = -1; // pips, not a share
    pips.flags = row.eggPaused ? kEnded : 0;
    out.pieces.append(pips);
    y += pipHeight + 6;
    if (row.eggPaused)
        y += addPetCaption(out, i18n::tr(QStringLiteral("pet_egg_paused_line")), ctx, inner, QPointF(textX, y));
    const double bottom = std::max(y, egg.rect.bottom()) + 12;
    out.pieces[boxIndex].rect.setHeight(bottom - at.y());
    // The hit copies the card's rectangle, so it has to come after the height is set; earlier it
    // would be zero high.
    if (row.eggOpens)
        out.hits.append({HitKind::petEgg, out.pieces[boxIndex].rect, QString()});
    return bottom - at.y();
}

// The card under a pet message, by its event's kind; nothing for kinds without one.
void addPetMessageCard(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    const ChatMessage &m = in.message;
    if (!m.isPetMessage() || !m.petEvent())
        return;
    const PetEvent &e = *m.petEvent();
    const QString &kind = e.kind();
    const bool compact = compactCards(ctx);
    const PetCardState live = in.petCard.value_or(PetCardState{});
    // Added inside the branches, so an event that draws nothing leaves no empty space under the
    // message.
    const double gap = compact ? kPetCardGap - 2 : kPetCardGap;
    if (kind == QLatin1String("hungry")) {
        if (!live.canFeed)
            return;
        c.y += gap;
        PetButton feed{i18n::trArgs(QStringLiteral("pet_feed_button"), {{QStringLiteral("name"), petRowName(e.pet())}}),
                       HitKind::petFeed};
        feed.height = kPetFeedButtonHeight;
        feed.padX = kPetFeedButtonPadX;
        feed.outlined = true;
        feed.glyph = true;
        c.y = addPetButton(c.out, feed, QPointF(c.x, c.y), c.width, ctx).bottom();
    } else if (kind == QLatin1String("limit") && e.count()) {
        c.y += gap;
        const double width = compact ? c.width : std::min(c.width, kPetLimitMax);
        const double top = c.y;
        const qsizetype boxIndex = c.out.pieces.size();
        c.out.pieces.append(Piece{PieceKind::petCard, QRectF(c.x, top, width, 0), kind});
        const QString count = QString::number(*e.count());
        double y = top + kPetCardInset;
        y += addTextPiece(c.out, PieceKind::cardName,
                          i18n::trArgs(QStringLiteral("pet_limit_title"), {{QStringLiteral("count"), count}}),
                          fontOf(ctx.baseFont, 14, 600), width - 2 * kPetCardInset, QPointF(c.x + kPetCardInset, y))
                 .rect.height() +
             4;
        y += addPetCaption(c.out, i18n::tr(QStringLiteral("pet_limit_body")), ctx, width - 2 * kPetCardInset,
                           QPointF(c.x + kPetCardInset, y));
        // `y` already contains the top inset, so only the bottom one is added: 60 px of content
        // make a card of 14 + 60 + 14 = 88.
        c.out.pieces[boxIndex].rect.setHeight(y + kPetCardInset - top);
        c.y = y + kPetCardInset;
    } else if ((kind == QLatin1String("visit_intro") || kind == QLatin1String("visit_bye")) && e.place()) {
        // The home card adds its own gap and dereferences the place unchecked, so it relies on the
        // test in this condition.
        addPetHomeCard(c, e, ctx);
    } else if (kind == QLatin1String("guess")) {
        c.y += gap;
        QList<PetChip> chips;
        // The number itself is the chip's index, not its position in the range. The numbers share
        // one enabled state, so they all stop taking taps together.
        for (const qint64 n : petGuessNumbers(e.range()))
            chips.append({QString::number(n), int(n), live.picked == n, live.guessLive && !live.busy});
        c.y += addPetChips(c.out, chips, HitKind::petGuess, QPointF(c.x, c.y), c.width, ctx);
    } else if (kind == QLatin1String("rather") && e.options().size() == 2) {
        c.y += gap;
        QList<PetChip> chips;
        for (int i = 0; i < 2; ++i) {
            QString label = e.options()[i];
            if (live.rather.counts)
                label += QStringLiteral(" · ") + QString::number((*live.rather.counts)[i]);
            // The member's own option takes no tap: voting for it again changes nothing.
            chips.append({label, i, live.rather.mine == i, !live.busy && live.rather.mine != i});
        }
        c.y += addPetChips(c.out, chips, HitKind::petRather, QPointF(c.x, c.y), c.width, ctx);
    } else if (kind == QLatin1String("server_stats") && !e.top().isEmpty()) {
        c.y += gap;
        // When compact, the card keeps at least 250 px even if the column is narrower: 200 becomes
        // 250, and 500 becomes 380.
        const double width = std::clamp(c.width, compact ? kPetStatsMin : 0.0, kPetStatsMax);
        const double top = c.y;
        const qsizetype boxIndex = c.out.pieces.size();
        c.out.pieces.append(Piece{PieceKind::petCard, QRectF(c.x, top, width, 0), kind});
        // Starting at 1 avoids dividing by zero when the counts are all 0. The whole list is
        // searched, not just the rows shown, so the bars don't depend on its order.
        qint64 most = 1;
        for (const PetTopCount &t : e.top())
            most = std::max(most, t.count);
        const double avatar = compact ? kPetStatsAvatar - 2 : kPetStatsAvatar;
        const double inner = width - 2 * kPetCardInset;
        double y = top + kPetCardInset;
        for (qsizetype i = 0; i < std::min<qsizetype>(kPetStatsShown, e.top().size()); ++i) {
            const PetTopCount &t = e.top()[i];
            // The lookup may be unset or find no name; both end in the generic label.
            const QString name = (live.nameOf ? live.nameOf(t.userId) : std::nullopt)
                                     .value_or(i18n::tr(QStringLiteral("pet_stats_someone")));
            Piece face{PieceKind::avatar, QRectF(c.x + kPetCardInset, y, avatar, avatar), name, t.userId};
            c.out.pieces.append(face);
            const double textX = face.rect.right() + 10;
            const double textWidth = c.x + kPetCardInset + inner - textX;
            const QString figure =
                i18n::trArgs(QStringLiteral("pet_stats_count"), {{QStringLiteral("count"), QString::number(t.count)}});
            // The reference is into the piece list and is last read for the name's width, before
            // that call appends and may move the storage.
            Piece &count = addTextPiece(c.out, PieceKind::time, figure, fontOf(ctx.baseFont, 12, 600), textWidth / 2,
                                        QPointF(textX, y));
            // The figure is measured at the left and then pushed to the right edge; its block
            // keeps its own origin and has to follow.
            count.rect.moveLeft(textX + textWidth - count.rect.width());
            c.out.blocks[count.block].origin.setX(count.rect.left());
            addTextPiece(c.out, PieceKind::cardName, name, fontOf(ctx.baseFont, 13, 600),
                         std::max(10.0, textWidth - count.rect.width() - 8), QPointF(textX, y));
            Piece bar{PieceKind::petBar, QRectF(textX, y + avatar - kPetStatsBar - 2, textWidth, kPetStatsBar)};
            // Shares are relative to the largest count: 12, 6 and 3 give 1, 0.5 and 0.25.
            bar.value = std::clamp(double(t.count) / double(most), 0.0, 1.0);
            c.out.pieces.append(bar);
            y += avatar + 10;
        }
        y += addPetCaption(c.out, i18n::tr(QStringLiteral("pet_stats_footer")), ctx, inner,
                           QPointF(c.x + kPetCardInset, y));
        c.out.pieces[boxIndex].rect.setHeight(y + kPetCardInset - top);
        c.y = y + kPetCardInset;
    }
}

} // namespace bubbles::layout_kit
