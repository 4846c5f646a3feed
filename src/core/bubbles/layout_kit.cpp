/*
 * Supplies the shared building blocks of the bubble layouts: fonts, tolerant Json reads, one-line
 * and wrapped texts, and pieces placed in a BubbleLayout. A text becomes a TextBlock first; a
 * Piece then points to it by its index in the blocks list. Position matters in the pieces list, as
 * it decides what lies under what, so insertUnder and centreLines work on runs of pieces at its
 * end.
 */
#include "core/bubbles/layout_kit.h"

#include <QTextBoundaryFinder>

namespace bubbles::layout_kit {

QFont fontOf(const QFont &base, double px, int weight, bool italic)
{
    QFont f(base);
    // Rounded to whole pixels, so 12.5 becomes 13, and kept at 1 or more because Qt rejects a
    // pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    return f;
}

QString jsonText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void addRuns(BlockBuilder &builder, const markup::Runs &runs, const QFont &base)
{
    // A run of a kind not listed here is skipped without a trace.
    for (const markup::Run &run : runs) {
        if (const auto *t = std::get_if<markup::TextRun>(&run)) {
            builder.addText(t->text, t->style, t->tap);
        } else if (const auto *e = std::get_if<markup::CustomEmojiRun>(&run)) {
            builder.addObject(run, QSizeF(e->size, e->size), QLatin1Char(':') + e->name + QLatin1Char(':'));
        } else if (const auto *d = std::get_if<markup::DiceChipRun>(&run)) {
            const QFontMetricsF notation(fontOf(base, markup::DiceChipRun::kNotationSize));
            const QFontMetricsF total(fontOf(base, markup::DiceChipRun::kTotalSize, markup::DiceChipRun::kTotalWeight));
            // The chip's width is its parts plus the gaps: 8 px at either end, 4 after the icon
            // and 6 between notation and total. Both texts are measured in the fonts of their own
            // size.
            const double w = 8 + markup::DiceChipRun::kIconSize + 4 + notation.horizontalAdvance(d->notation) + 6 +
                             total.horizontalAdvance(d->total) + 8;
            builder.addObject(run, QSizeF(w, kDiceChipHeight), d->notation + QLatin1Char(' ') + d->total);
        } else if (std::holds_alternative<markup::CodeCopyRun>(run)) {
            builder.addObject(run, QSizeF(kCodeCopySize, kCodeCopySize), QString());
        }
    }
}

// Lays out a single-style text (labels, names) on one line, cut with an ellipsis to `maxWidth`.
TextBlock labelBlock(const QString &text, const QFont &font, double maxWidth, QPointF origin, double *width,
                     double *height)
{
    const QFontMetricsF metrics(font);
    // A negative maxWidth, which a narrow card can produce, counts as zero.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
    TextBlock block;
    block.origin = origin;
    block.plain = shown;
    auto layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // Gives the line every character, as the text was already cut to fit and must not break
        // again.
        line.setNumColumns(int(shown.size()));
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    *width = line.isValid() ? line.naturalTextWidth() : 0;
    *height = line.isValid() ? line.height() : metrics.height();
    block.layout = std::move(layout);
    return block;
}

// Wraps a single-style text to `maxLines` lines of `width`, the last one elided.
TextBlock wrappedBlock(const QString &text, const QFont &font, double width, int maxLines, QPointF origin,
                       double *height)
{
    BlockBuilder builder(font, QFontInfo(font).pixelSize(), 1.3);
    markup::TextStyle style;
    style.weight = font.weight();
    style.italic = font.italic();
    QString shown = text;
    // Cut long texts before laying out: only maxLines lines are shown.
    const QFontMetricsF metrics(font);
    // Estimates the characters needed from the average width, with one line to spare: 200 px at 8
    // px a character and two lines give 25 * 3 = 75. The spare line normally keeps a cut text too
    // long, which is what brings the ellipsis below.
    const int budget = int(std::max(1.0, width / std::max(1.0, metrics.averageCharWidth())) * (maxLines + 1));
    if (shown.size() > budget)
        shown = shown.left(budget);
    builder.addText(shown, style);
    QList<HitRegion> ignored;
    TextBlock block = builder.finish(width, origin, &ignored, height);
    if (block.layout->lineCount() > maxLines) {
        const QTextLine last = block.layout->lineAt(maxLines - 1);
        // The lines before the last shown one stay as they were. The rest is joined into a single
        // line, as simplified() turns line breaks into spaces, then elided and laid out again.
        // maxLines must be at least 1.
        const QString head = shown.left(last.textStart());
        const QString tail = metrics.elidedText(shown.mid(last.textStart()).simplified(), Qt::ElideRight, width);
        double h = 0;
        BlockBuilder again(font, QFontInfo(font).pixelSize(), 1.3);
        again.addText(head + tail, style);
        block = again.finish(width, origin, &ignored, &h);
        *height = h;
    }
    return block;
}

void addLabel(Column &c, PieceKind kind, const QString &text, const QFont &font)
{
    double w = 0;
    double h = 0;
    TextBlock block = labelBlock(text, font, c.width, QPointF(c.x, c.y), &w, &h);
    block.selectable = false;
    // The block is added before the piece so that its index is known.
    const int index = c.addBlock(std::move(block));
    Piece &p = c.add(kind, h, w);
    p.text = text;
    p.block = index;
}

// A piece whose text is one line of `font`, cut to `maxWidth`, at (x, y).
Piece &addTextPiece(BubbleLayout &out, PieceKind kind, const QString &text, const QFont &font, double maxWidth,
                    QPointF at)
{
    double w = 0;
    double h = 0;
    TextBlock block = labelBlock(text, font, maxWidth, at, &w, &h);
    block.selectable = false;
    out.blocks.append(std::move(block));
    Piece piece{kind, QRectF(at, QSizeF(w, h)), text};
    piece.block = int(out.blocks.size() - 1);
    out.pieces.append(piece);
    // The reference holds until the next change to out.pieces; callers adjust the piece at once.
    return out.pieces.last();
}

// Inserts `piece` before the pieces that lie at or below `top`, so that a card's box is drawn
// under its own texts and pictures.
void insertUnder(BubbleLayout &out, const Piece &piece, double top)
{
    qsizetype first = out.pieces.size();
    // Walks back from the end and stops at the first piece above top, so the card's pieces must be
    // the last ones added. With tops 0, 40 and 48 and a top of 40, the piece goes in at index 1.
    while (first > 0 && out.pieces[first - 1].rect.top() >= top)
        --first;
    out.pieces.insert(first, piece);
}

// Moves the pieces and regions from `firstPiece` / `firstHit` on so that each line of them (same
// top) is centred in [left, left + width).
void centreLines(BubbleLayout &out, qsizetype firstPiece, qsizetype firstHit, double left, double width)
{
    // Whole pixels serve as the key, so tops of 10.2 and 10.8 belong to one line.
    QHash<int, std::pair<double, double>> extents; // top -> (min x, max x)
    for (qsizetype i = firstPiece; i < out.pieces.size(); ++i) {
        const QRectF r = out.pieces[i].rect;
        auto it = extents.find(int(r.top()));
        if (it == extents.end())
            extents.insert(int(r.top()), {r.left(), r.right()});
        else
            *it = {std::min(it->first, r.left()), std::max(it->second, r.right())};
    }
    // Reads the extents gathered beforehand, so moving one rectangle does not change the shift of
    // the next. A line from 0 to 60 in a width of 100 moves by 20. A region whose top matches no
    // line is centred by itself.
    const auto shiftOf = [&](const QRectF &r) {
        const auto e = extents.value(int(r.top()), {r.left(), r.right()});
        return left + (width - (e.second - e.first)) / 2 - e.first;
    };
    for (qsizetype i = firstHit; i < out.hits.size(); ++i)
        out.hits[i].rect.translate(shiftOf(out.hits[i].rect), 0);
    for (qsizetype i = firstPiece; i < out.pieces.size(); ++i)
        out.pieces[i].rect.translate(shiftOf(out.pieces[i].rect), 0);
}

CentredLine finishCentredLine(BlockBuilder &builder, double textMax)
{
    CentredLine line;
    QList<HitRegion> ignored;
    line.block = builder.finish(textMax, QPointF(), &ignored, &line.height);
    line.block.selectable = false;
    // The block was laid out against textMax; the widest line tells how much of it is really used.
    for (int i = 0; i < line.block.layout->lineCount(); ++i)
        line.width = std::max(line.width, line.block.layout->lineAt(i).naturalTextWidth());
    return line;
}

} // namespace bubbles::layout_kit
