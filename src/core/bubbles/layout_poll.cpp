/*
 * Turns a poll and a row of reactions into pieces, text blocks and hit regions placed in a column.
 * Both functions start at the column's current y, append to its shared output lists and then move
 * y past what they added, so callers stack them in display order. Text is measured before anything
 * that depends on its size is placed. The poll card is appended before its contents and gets its
 * rectangle last, when its height is known.
 */
#include "core/bubbles/layout_kit.h"

#include "core/l10n/translations.h"

namespace bubbles::layout_kit {

void addPoll(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    const double top = c.y;
    const double width = maxWidth;
    // With no poll there is no poll id to use, so the card is keyed by the message id and the
    // function stops here.
    if (!in.poll) {
        Piece &p = c.add(PieceKind::pollCard, 60, width);
        p.key = in.message.id();
        return;
    }
    const Poll &poll = *in.poll;
    const bool ended = pollIsEnded(poll, in.now);
    // Winners are worked out only for an ended poll, so no bar carries kWinner while voting is
    // open.
    const QSet<QString> winners = ended ? pollWinners(poll.options()) : QSet<QString>();
    const qint64 total = poll.totalVotes();
    Piece card{PieceKind::pollCard, QRectF(), poll.question(), poll.id()};
    card.flags = ended ? kEnded : 0;
    // An index is kept, not a reference, because the appends below can move the list's storage.
    // The card's rectangle stays empty until the end.
    const qsizetype cardIndex = c.out.pieces.size();
    c.out.pieces.append(card);
    // The inner column writes to the same output but has its own y; c.y stays at the card's top
    // until the last line.
    Column inner{c.out, c.x + kPollPad, width - 2 * kPollPad, top + kPollPad};
    // The "more" button sits at the end of the question's first line; the question wraps before it.
    const bool menu = pollMenuEntries(poll, in.currentUserId, in.canManageMessages, in.now).any();
    const double questionWidth = menu ? std::max(10.0, inner.width - kPollMenuSize - 4) : inner.width;
    double qh = 0;
    TextBlock question =
        wrappedBlock(poll.question(), fontOf(ctx.baseFont, 15, 700), questionWidth, 3, QPointF(inner.x, inner.y), &qh);
    // An edited poll says so after its question, on the last line when it fits there, else below.
    double lastLineWidth = 0;
    double lastLineTop = 0;
    double lastLineHeight = 0;
    // The last line is measured now because the move below hands the question's layout over.
    if (question.layout && question.layout->lineCount() > 0) {
        const QTextLine last = question.layout->lineAt(question.layout->lineCount() - 1);
        lastLineWidth = last.naturalTextWidth();
        lastLineTop = last.y();
        lastLineHeight = last.height();
    }
    inner.addBlock(std::move(question));
    if (poll.editedAt()) {
        const QString label = QStringLiteral("(") + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
        double ew = 0;
        double eh = 0;
        TextBlock mark = labelBlock(label, fontOf(ctx.baseFont, 12, 400, true), questionWidth, QPointF(), &ew, &eh);
        const double gap = QFontMetricsF(fontOf(ctx.baseFont, 12)).horizontalAdvance(QStringLiteral("  "));
        // With 300 px for the question, a last line of 240, a gap of 8 and a mark of 40 make 288,
        // so the mark stays on that line. A last line of 260 makes 308, so the mark goes below and
        // its height is added to qh.
        if (lastLineWidth + gap + ew <= questionWidth) {
            mark.origin = QPointF(inner.x + lastLineWidth + gap, inner.y + lastLineTop + (lastLineHeight - eh) / 2);
        } else {
            mark.origin = QPointF(inner.x, inner.y + qh);
            qh += eh;
        }
        mark.selectable = false;
        const QRectF box(mark.origin, QSizeF(ew, eh));
        // The piece needs the index of its block, so the block is added first. inner.y still marks
        // the top of the question, as the button below relies on it.
        const int index = inner.addBlock(std::move(mark));
        Piece p{PieceKind::time, box, label};
        p.block = index;
        c.out.pieces.append(p);
    }
    if (menu) {
        const QRectF button(inner.x + inner.width - kPollMenuSize, inner.y - 4, kPollMenuSize, kPollMenuSize);
        c.out.pieces.append(Piece{PieceKind::pollMenu, button, QString(), poll.id()});
        c.out.hits.append({HitKind::pollMenu,
                           button,
                           poll.id(),
                           -1,
                           {},
                           Qt::PointingHandCursor,
                           i18n::tr(QStringLiteral("more_options"))});
        // The button starts 4 px above inner.y, so it ends kPollMenuSize - 4 below it. A question
        // shorter than that must still push the options clear of the button.
        qh = std::max(qh, kPollMenuSize - 4);
    }
    inner.y += qh;
    if (poll.multiple())
        addLabel(inner, PieceKind::time, i18n::tr(QStringLiteral("poll_multiple_choice")), fontOf(ctx.baseFont, 12));
    inner.y += 12;
    const QFont optionFont = fontOf(ctx.baseFont, 14);
    for (int i = 0; i < poll.options().size(); ++i) {
        const PollOption &o = poll.options()[i];
        if (i > 0)
            inner.y += kPollRowGap;
        // Votes in the input win over the poll's own; an empty list there falls back to
        // poll.myVotes().
        const bool selected = (in.myVotes.isEmpty() ? poll.myVotes() : in.myVotes).contains(o.id());
        Piece bar{PieceKind::pollBar, QRectF(inner.x, inner.y, inner.width, kPollRow), o.text(), o.id()};
        // The share of all votes from 0 to 1: 3 of 12 gives 0.25. A poll without votes gives 0 and
        // avoids the division by zero.
        bar.value = total < 1 ? 0 : double(o.count()) / double(total);
        bar.flags = (winners.contains(o.id()) ? kWinner : 0) | (selected ? kSelected : 0) | (ended ? kEnded : 0);
        c.out.pieces.append(bar);
        const QString right = pollVotesText(o.count()) + QStringLiteral("  ") +
                              QString::number(pollPercent(o.count(), total)) + QLatin1Char('%');
        double rw = 0;
        double rh = 0;
        // The figures are measured before the option's text, which gets only the width they leave.
        TextBlock figures = labelBlock(right, fontOf(ctx.baseFont, 13, 600), inner.width / 2, QPointF(), &rw, &rh);
        figures.origin = QPointF(inner.x + inner.width - 10 - rw, inner.y + (kPollRow - rh) / 2);
        // Each mark takes 22 px: a selected winner's text starts 54 px from the bar's left edge, a
        // plain option's 10 px.
        const double textX = inner.x + 10 + (selected ? 22 : 0) + (bar.flags & kWinner ? 22 : 0);
        double tw = 0;
        double th = 0;
        // The 20 px are the 10 px margin right of the figures and a 10 px gap before them. The
        // floor keeps the width positive when the bar is too narrow.
        TextBlock label = labelBlock(o.text(), selected ? fontOf(ctx.baseFont, 14, 600) : optionFont,
                                     std::max(10.0, inner.x + inner.width - 20 - rw - textX), QPointF(), &tw, &th);
        label.origin = QPointF(textX, inner.y + (kPollRow - th) / 2);
        inner.addBlock(std::move(label));
        inner.addBlock(std::move(figures));
        // Bars of an ended poll get no hit region.
        if (!ended)
            c.out.hits.append({HitKind::pollOption, bar.rect, o.id()});
        inner.y += kPollRow;
    }
    inner.y += 6;
    QString footer =
        i18n::trArgs(QStringLiteral("poll_total_votes"), {{QStringLiteral("count"), QString::number(total)}});
    const QString remaining = pollRemainingText(poll, in.now);
    if (!remaining.isEmpty())
        footer += QStringLiteral("  \u00B7  ") + remaining;
    // Kept because addLabel moves inner.y; the difference is the height of the footer's hit
    // region.
    const double footerTop = inner.y;
    addLabel(inner, PieceKind::time, footer, fontOf(ctx.baseFont, 12, 600));
    c.out.hits.append({HitKind::pollTotal, QRectF(inner.x, footerTop, inner.width, inner.y - footerTop), poll.id()});
    c.out.pieces[cardIndex].rect = QRectF(c.x, top, width, inner.y + kPollPad - top);
    c.y = inner.y + kPollPad;
}

// Lays the chips out from left to right and wraps them at the column's edge. Anything but a
// non-empty array adds nothing and leaves c.y as it was.
void addReactions(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    if (!in.reactions.is_array() || in.reactions.empty())
        return;
    const QFont countFont = fontOf(ctx.baseFont, 13, 600);
    const QFontMetricsF metrics(countFont);
    double x = c.x;
    double y = c.y;
    for (const Json &r : in.reactions) {
        const QString emoji = jsonText(r, "emoji");
        // A missing or non-integer count is shown as 0 and does not drop the chip.
        const qint64 count =
            r.is_object() && r.contains("count") && r["count"].is_number_integer() ? r["count"].get<qint64>() : 0;
        bool mine = false;
        QStringList names;
        // Only user_ids decides whether the reaction is the user's own; the entries of people just
        // add lines to the tooltip.
        if (r.is_object() && r.contains("user_ids") && r["user_ids"].is_array())
            for (const Json &id : r["user_ids"])
                if (id.is_string()) {
                    names << QString::fromStdString(id.get<std::string>());
                    mine = mine || names.last() == in.currentUserId;
                }
        if (r.is_object() && r.contains("people") && r["people"].is_array())
            for (const Json &p : r["people"])
                if (p.is_string())
                    names << QString::fromStdString(p.get<std::string>());
        const double w =
            kChipPadX + kChipEmoji + kChipGap + metrics.horizontalAdvance(QString::number(count)) + kChipPadX;
        // In a 200 px column, a 60 px chip at offset 150 would end at 210, so it wraps. The first
        // test keeps a chip wider than the column on its current line, where wrapping would only
        // leave an empty line.
        if (x > c.x && x + w > c.x + c.width) {
            x = c.x;
            y += kChipHeight + kReactionGap;
        }
        Piece chip{PieceKind::reactionChip, QRectF(x, y, w, kChipHeight), emoji};
        chip.count = count;
        chip.flags = mine ? kReactedByMe : 0;
        c.out.pieces.append(chip);
        c.out.hits.append({HitKind::reaction,
                           chip.rect,
                           emoji,
                           -1,
                           {},
                           Qt::PointingHandCursor,
                           emoji + QStringLiteral("  ") + names.join(QLatin1Char('\n'))});
        x += w + kReactionGap;
    }
    // y is the top of the last line of chips, so one chip height is added and no gap after it.
    c.y = y + kChipHeight;
}

} // namespace bubbles::layout_kit
