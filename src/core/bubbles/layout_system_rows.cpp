/*
 * Builds complete rows for blocked messages, system texts, tips and welcomes. Each function fills
 * a new BubbleLayout: it measures the texts, derives positions from the results, then appends
 * pieces, blocks and hit regions and sets the row's size. A piece refers to its text by index in
 * out.blocks, so blocks must be appended in the order those indices assume. The welcome row also
 * runs addReactions through a temporary column and centres the result afterwards.
 */
#include "core/bubbles/layout_kit.h"

#include "core/bubbles/bubble_rules.h"
#include "core/l10n/translations.h"

namespace bubbles::layout_kit {

namespace {

constexpr double kTipAvatar = 30;          // px, the sender's avatar (radius 15)
constexpr double kTipGap = 10;             // px between the avatar and the sentence
constexpr double kTipTextSize = 13;        // px
constexpr double kTipRowPadY = 6;          // px above and below a tip line
constexpr double kWelcomePadX = 16;        // px
constexpr double kWelcomePadY = 6;         // px
constexpr double kWelcomeImageWidth = 300; // px
constexpr double kWelcomeTextSize = 14;    // px
constexpr double kTipButtonAvatar = 22;    // px (radius 11)
constexpr double kTipButtonHeight = 32;    // px
constexpr double kTipButtonPadX = 6;       // px
constexpr double kTipLabelSize = 12;       // px
constexpr double kTipperAvatar = 24;       // px (radius 12)
// Smaller than the 24 px avatar, so neighbours overlap by 9 px.
constexpr double kTipperStep = 15;         // px between tippers' avatars
constexpr int kMaxTippersShown = 6;
constexpr double kWelcomeTimeSize = 10; // px

} // namespace

} // namespace bubbles::layout_kit

namespace bubbles {

using namespace layout_kit;

// One line with a 16 px square, the notice and a button that reveals the message, all centred on
// the same middle line. The left edge leaves the avatar column free.
BubbleLayout layoutBlockedRow(const BubbleInput &in, const LayoutContext &ctx)
{
    BubbleLayout out;
    const double top = in.spaceAbove ? kSpaceAbove : 0;
    const double x = kRowInset + kAvatarColumn + kAvatarGap + kContentInset;
    const double width = std::max(40.0, ctx.width - x - kContentInset - kRowInset);
    out.content = QRectF(x, top, width, kBlockedRowHeight);
    const double middle = top + kBlockedRowHeight / 2;
    out.pieces.append(Piece{PieceKind::blockedRow, QRectF(x, middle - 8, 16, 16)});
    const QString showLabel = i18n::tr(QStringLiteral("blocked_message_show"));
    const QFont buttonFont = fontOf(ctx.baseFont, 13, 600);
    const double buttonWidth = QFontMetricsF(buttonFont).horizontalAdvance(showLabel) + 16;
    const double textX = x + 16 + 8;
    // The button's width is set aside first so that a long notice cannot push it out: a 400 px row
    // with a 60 px button leaves 400 - 16 - 8 - 8 - 60 = 308 px.
    const double textWidth = std::max(10.0, width - 16 - 8 - 8 - buttonWidth);
    const QFont noticeFont = fontOf(ctx.baseFont, 13, 400, true);
    const double noticeHeight = QFontMetricsF(noticeFont).height();
    addTextPiece(out, PieceKind::deletedLabel, i18n::tr(QStringLiteral("blocked_message")), noticeFont, textWidth,
                 QPointF(textX, middle - noticeHeight / 2));
    // The button follows the notice by 8 px but stops at the row's right edge. This reads the
    // notice as the last piece, so it must run before the button is added.
    const double buttonX = std::min(out.pieces.last().rect.right() + 8, x + width - buttonWidth);
    const double buttonHeight = QFontMetricsF(buttonFont).height() + 8;
    Piece &button = addTextPiece(out, PieceKind::revealButton, showLabel, buttonFont, buttonWidth,
                                 QPointF(buttonX + 8, middle - (buttonHeight - 8) / 2));
    const QRectF area(buttonX, middle - buttonHeight / 2, buttonWidth, buttonHeight);
    // The label was placed 8 px inside the button; the piece is now widened to the whole button so
    // that it matches the hit region. The reference must not be used after another append to the
    // pieces.
    button.rect = area;
    out.hits.append({HitKind::reveal, area, in.message.id()});
    out.size = QSizeF(ctx.width, top + kBlockedRowHeight + (in.isDm ? 0 : 4));
    return out;
}

// Centres the text and the optional time as one group, with a thin rule filling the space on
// either side.
BubbleLayout layoutSystemRow(const QString &text, const QString &timeLabel, const LayoutContext &ctx)
{
    BubbleLayout out;
    BlockBuilder builder(ctx.baseFont, kSystemTextSize, 1.3);
    for (const SystemPiece &piece : systemPieces(text)) {
        markup::TextStyle style;
        if (!piece.threadId.isEmpty()) {
            style.weight = 600;
            style.decoration = markup::TextDecoration::underline;
        }
        builder.addText(piece.text, style);
    }
    // Regions reported by the builder are dropped; the thread links are placed by hand below, once
    // the block's origin is known.
    QList<HitRegion> ignored;
    double h = 0;
    TextBlock block = builder.finish(ctx.width, QPointF(), &ignored, &h);
    const double textWidth = block.layout->lineCount() > 0 ? block.layout->lineAt(0).naturalTextWidth() : 0;
    double tw = 0;
    double th = 0;
    TextBlock time;
    if (!timeLabel.isEmpty())
        time = labelBlock(timeLabel, fontOf(ctx.baseFont, kSystemTimeSize), ctx.width, QPointF(), &tw, &th);
    // A text of 200 px and a time of 30 px make 236 px; in a 600 px row the group starts at x =
    // 182, the left rule ends at 174 and the right one starts at 426.
    const double centre = textWidth + (timeLabel.isEmpty() ? 0 : 6 + tw);
    // The tallest part counts, with at least 16 px, so the row is never lower than 24 px.
    const double height = std::max({h, th, 16.0}) + 8;
    const double x = std::max(0.0, (ctx.width - centre) / 2);
    block.origin = QPointF(x, (height - h) / 2);
    // Thread links: one region per marker, placed over its characters.
    int position = 0;
    for (const SystemPiece &piece : systemPieces(text)) {
        if (!piece.threadId.isEmpty() && block.layout->lineCount() > 0) {
            const QTextLine line = block.layout->lineAt(0);
            const double x1 = line.cursorToX(position);
            const double x2 = line.cursorToX(position + int(piece.text.size()));
            // The line's coordinates are relative to the block, so the region is moved by the
            // block's origin. This has to happen before the block is moved into the output.
            out.hits.append({HitKind::threadLink, QRectF(x1, line.y(), x2 - x1, line.height()).translated(block.origin),
                             piece.threadId});
        }
        position += int(piece.text.size());
    }
    // The width is clamped at 0, so a text that fills the row leaves an empty rule and not a
    // negative one.
    out.pieces.append({PieceKind::systemRule, QRectF(kRowInset, height / 2, std::max(0.0, x - 8 - kRowInset), 1)});
    out.pieces.append({PieceKind::text, QRectF(block.origin, QSizeF(textWidth, h)), text});
    // Index 0 holds because out.blocks is still empty; the time, if there is one, follows as 1.
    out.pieces.last().block = 0;
    out.blocks.append(std::move(block));
    if (!timeLabel.isEmpty()) {
        time.origin = QPointF(x + textWidth + 6, (height - th) / 2);
        time.selectable = false;
        out.pieces.append({PieceKind::time, QRectF(time.origin, QSizeF(tw, th)), timeLabel});
        out.pieces.last().block = 1;
        out.blocks.append(std::move(time));
    }
    const double right = x + centre + 8;
    out.pieces.append(
        {PieceKind::systemRule, QRectF(right, height / 2, std::max(0.0, ctx.width - kRowInset - right), 1)});
    out.size = QSizeF(ctx.width, height);
    out.content = QRectF(0, 0, ctx.width, height);
    return out;
}

// Centres the sender's avatar and the sentence as a pair; only the avatar gets a hit region.
BubbleLayout layoutTipLine(const TipLine &line, const LayoutContext &ctx)
{
    BubbleLayout out;
    const double textMax = std::max(40.0, ctx.width - 2 * kRowInset - kTipAvatar - kTipGap);
    BlockBuilder builder(ctx.baseFont, kTipTextSize, 1.3);
    int at = 0;
    // Bold ranges are expected in ascending order. One that starts before `at` or runs past the
    // end is skipped, and its text still comes out once. With 20 characters and (0,5), (3,4),
    // (12,3), the second is dropped: 0-4 are bold, 5-11 plain, 12-14 bold and 15-19 plain.
    for (const auto &[start, length] : line.bold) {
        if (start < at || start + length > line.text.size())
            continue;
        builder.addText(line.text.mid(at, start - at), {});
        markup::TextStyle bold;
        bold.weight = 700;
        builder.addText(line.text.mid(start, length), bold);
        at = start + length;
    }
    builder.addText(line.text.mid(at), {});
    auto [block, h, textWidth] = finishCentredLine(builder, textMax);
    const double height = std::max(h, kTipAvatar) + 2 * kTipRowPadY;
    // In a 500 px row a 200 px sentence gives (500 - 30 - 10 - 200) / 2 = 130. A long sentence
    // falls back to the row's inset.
    const double x = std::max(kRowInset, (ctx.width - kTipAvatar - kTipGap - textWidth) / 2);
    Piece avatar{PieceKind::avatar, QRectF(x, (height - kTipAvatar) / 2, kTipAvatar, kTipAvatar), line.senderName,
                 line.senderId};
    avatar.hat = line.hatId.value_or(QString());
    avatar.hatTint = line.hatTint;
    out.pieces.append(avatar);
    out.hits.append({HitKind::avatar, avatar.rect, line.senderId});
    block.origin = QPointF(x + kTipAvatar + kTipGap, (height - h) / 2);
    out.pieces.append({PieceKind::tipText, QRectF(block.origin, QSizeF(textWidth, h)), line.text});
    out.pieces.last().block = 0;
    out.blocks.append(std::move(block));
    out.size = QSizeF(ctx.width, height);
    out.content = QRectF(0, 0, ctx.width, height);
    return out;
}

// Stacks image, text, tip button, tippers, time and reactions from top to bottom. Each section is
// optional and moves y only when it is present, so a missing one leaves no gap.
BubbleLayout layoutWelcomeRow(const WelcomeRow &row, const BubbleInput &in, const LayoutContext &ctx)
{
    BubbleLayout out;
    const double columnWidth = std::max(40.0, ctx.width - 2 * (kRowInset + kWelcomePadX));
    const double left = kRowInset + kWelcomePadX;
    const double centre = ctx.width / 2;
    double y = kWelcomePadY;
    if (!row.imageUrl.isEmpty()) {
        const double w = std::min(kWelcomeImageWidth, columnWidth);
        const QSize own = row.imageSize;
        // The image keeps its own proportions: 600 x 400 at 300 px wide becomes 200 px high.
        // Without a usable size it gets 16:9, here 168.75 px, which also avoids dividing by zero.
        const double h = own.width() > 0 && own.height() > 0 ? w * own.height() / own.width() : w * 9 / 16;
        Piece image{PieceKind::image, QRectF(centre - w / 2, y, w, h), QString(), row.imageUrl};
        out.pieces.append(image);
        // The name shares the image's rectangle and needs both an overlay and a name that is not
        // blank.
        if (row.overlay && row.overlayName && !row.overlayName->trimmed().isEmpty()) {
            out.pieces.append({PieceKind::welcomeName, image.rect, *row.overlayName, row.imageUrl});
            out.overlay = row.overlay;
        }
        y += h + kPieceGap;
    }
    if (!row.text.trimmed().isEmpty()) {
        BlockBuilder builder(ctx.baseFont, kWelcomeTextSize, 1.3);
        builder.addText(row.text, {});
        QList<HitRegion> ignored;
        double h = 0;
        TextBlock block = builder.finish(columnWidth, QPointF(), &ignored, &h);
        // Each line is shifted by its own free space, so the block keeps the column's full width
        // and left edge while its lines appear centred.
        for (int i = 0; i < block.layout->lineCount(); ++i) {
            QTextLine line = block.layout->lineAt(i);
            line.setPosition(QPointF((columnWidth - line.naturalTextWidth()) / 2, line.y()));
        }
        block.origin = QPointF(left, y);
        block.selectable = false;
        out.pieces.append({PieceKind::text, QRectF(block.origin, QSizeF(columnWidth, h)), row.text});
        // The size before the append is the index the block will get. Earlier sections may be
        // missing, so a fixed number would not do here.
        out.pieces.last().block = int(out.blocks.size());
        out.blocks.append(std::move(block));
        y += h;
    }
    // Both conditions are needed: the button tips the welcomed user and shows the user's own hat,
    // which is dereferenced below.
    if (row.hasWelcomedUser && row.myHatId) {
        y += 8;
        const QFont labelFont = fontOf(ctx.baseFont, kTipLabelSize, 600);
        double lw = 0;
        double lh = 0;
        TextBlock label = labelBlock(row.tipLabel, labelFont, columnWidth - 3 * kTipButtonPadX - kTipButtonAvatar,
                                     QPointF(), &lw, &lh);
        label.selectable = false;
        // A label of 80 px gives 6 + 22 + 8 + 80 + 12 = 128 px.
        const double w = kTipButtonPadX + kTipButtonAvatar + 8 + lw + 2 * kTipButtonPadX;
        const QRectF pill(centre - w / 2, y, w, kTipButtonHeight);
        Piece button{PieceKind::tipButton, pill, row.tipLabel};
        // A tip already given only sets the flag; the hit region below is added either way.
        button.flags = row.tippedByMe ? kSelected : 0;
        out.pieces.append(button);
        Piece mine{PieceKind::avatar,
                   QRectF(pill.left() + kTipButtonPadX, y + (kTipButtonHeight - kTipButtonAvatar) / 2, kTipButtonAvatar,
                          kTipButtonAvatar),
                   row.myName, row.myId};
        mine.hat = *row.myHatId;
        out.pieces.append(mine);
        label.origin = QPointF(mine.rect.right() + 8, y + (kTipButtonHeight - lh) / 2);
        out.pieces.append({PieceKind::tipText, QRectF(label.origin, QSizeF(lw, lh)), row.tipLabel});
        out.pieces.last().block = int(out.blocks.size());
        out.blocks.append(std::move(label));
        out.hits.append({HitKind::tip, pill, {}, -1, {}, Qt::PointingHandCursor, row.tipLabel});
        y += kTipButtonHeight;
    }
    if (!row.tippers.isEmpty()) {
        y += 8;
        const int n = int(std::min<qsizetype>(row.tippers.size(), kMaxTippersShown));
        // The same as (n - 1) steps plus one full avatar: three tippers take 2 * 15 + 24 = 54 px.
        // At least one tipper is certain here.
        const double boxWidth = n * kTipperStep + 9;
        for (int i = 0; i < n; ++i) {
            const WelcomeRow::Tipper &t = row.tippers.at(i);
            Piece avatar{PieceKind::avatar,
                         QRectF(centre - boxWidth / 2 + i * kTipperStep, y, kTipperAvatar, kTipperAvatar),
                         t.name.isEmpty() ? QStringLiteral("?") : t.name, t.userId};
            avatar.hat = t.hatId.value_or(QString());
            avatar.hatTint = t.hatTint;
            out.pieces.append(avatar);
        }
        y += kTipperAvatar;
    }
    if (!in.timeLabel.isEmpty()) {
        y += 2;
        double tw = 0;
        double th = 0;
        TextBlock time =
            labelBlock(in.timeLabel, fontOf(ctx.baseFont, kWelcomeTimeSize), columnWidth, QPointF(centre, y), &tw, &th);
        // The width is known only after the label is built, so x is corrected from the centre line
        // to the label's left edge.
        time.origin.setX(centre - tw / 2);
        time.selectable = false;
        out.pieces.append({PieceKind::time, QRectF(time.origin, QSizeF(tw, th)), in.timeLabel});
        out.pieces.last().block = int(out.blocks.size());
        out.blocks.append(std::move(time));
        y += th;
    }
    if (in.reactions.is_array() && !in.reactions.empty()) {
        y += 4;
        // These mark where the reactions begin, so that centring leaves the avatars, button and
        // other pieces above in place.
        const qsizetype firstPiece = out.pieces.size();
        const qsizetype firstHit = out.hits.size();
        // The chips are first laid out from the left, since what each line holds is known only
        // after wrapping. The column's y then gives the bottom of the last line.
        Column c{out, left, columnWidth, y};
        addReactions(c, in, ctx);
        centreLines(out, firstPiece, firstHit, left, columnWidth);
        y = c.y;
    }
    y += kWelcomePadY;
    out.size = QSizeF(ctx.width, y);
    out.content = QRectF(left, 0, columnWidth, y);
    return out;
}

} // namespace bubbles
