/*
 * Draws message-list rows as bubbles and answers geometry questions about them. Painting,
 * measuring, hit testing, caret lookup and editor placement each go through place(), which builds
 * a key from the row, width, style and window size and then takes the layout from the cache or
 * builds it. Its result also says how far the separator pushes the bubble down, so vertical
 * positions are converted between row and bubble by that offset. Hover, focus and editing are kept
 * here by message id, outside the cached layouts, and apply only to the row whose id matches.
 */
#include "features/bubbles/bubble_row_painter.h"

#include <QApplication>
#include <QPainter>
#include <QTextLine>

#include <cmath>

#include "core/bubbles/bubble_rules.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/chat/plain_bubble.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/kit_paint.h"

namespace bubbles {
namespace {

// These two stand in when no window-size function was given or it returns an invalid size; a
// default QSize counts as invalid.
constexpr double kFallbackWindowWidth = 1200; // px, when no window size is known
constexpr double kFallbackWindowHeight = 800;
constexpr int kSelectionAlpha = 90; // of 255
constexpr double kFocusRadius = 10; // px, of the ring round a choice the keyboard stepped to

// The space above the bubble. place() stores it as the row's top offset, so painting, height and
// hit testing agree on where the bubble begins.
double separatorHeight(const ChatRowContent &row)
{
    return row.separator == ChatRowContent::Separator::none ? 0
                                                            : PlainBubble::kRowPadding + PlainBubble::kSeparatorHeight;
}

// Folds the light or dark mode and two colours into one number for the layout key. When one of
// them changes, lookups miss and the rows are laid out again with the new colours.
quint64 paletteGeneration()
{
    return qHashMulti(0, AppColors::isLight(), AppColors::primary().rgba(), AppColors::onSurface().rgba());
}

// The position in `layout` of a point, or the nearest line's when `nearest` is set.
std::optional<int> positionIn(const TextBlock &block, QPointF point, bool nearest)
{
    if (!block.layout || block.layout->lineCount() == 0)
        return std::nullopt;
    // The layout's rectangle starts at its own origin; moving it by the block's origin puts it in
    // bubble coordinates, like the point.
    const QRectF box = block.layout->boundingRect().translated(block.origin);
    if (!nearest && !box.contains(point))
        return std::nullopt;
    const QPointF local = point - block.origin;
    for (int i = 0; i < block.layout->lineCount(); ++i) {
        const QTextLine line = block.layout->lineAt(i);
        if (local.y() < line.y() + line.height() || i == block.layout->lineCount() - 1)
            return line.xToCursor(local.x());
    }
    return std::nullopt;
}

// A block index of -1 or a block without a layout counts as length 0, so callers can pass what
// blocksOf() found without checking first.
int textLength(const BubbleLayout &layout, int block)
{
    return block >= 0 && layout.blocks[block].layout ? int(layout.blocks[block].layout->text().size()) : 0;
}

} // namespace

// Without a cache from the caller the painter makes its own, so m_cache can be used without a null
// check.
BubbleRowPainter::BubbleRowPainter(InputSource inputs, RevisionSource revisions,
                                   std::shared_ptr<BubbleLayoutCache> cache, std::function<QSize()> windowSize)
    : m_inputs(std::move(inputs)), m_revisions(std::move(revisions)),
      m_cache(cache ? std::move(cache) : std::make_shared<BubbleLayoutCache>()), m_windowSize(std::move(windowSize))
{}

// Only stores the state, without asking for a repaint; the caller has to repaint the rows that
// gained or lost the hover.
void BubbleRowPainter::setHover(const QString &messageId, const QString &chip)
{
    m_hoveredId = messageId;
    m_hoveredChip = chip;
}

// The four values together name one hit region. paint() compares them all, since a kind or an
// index alone could fit several regions of a bubble.
void BubbleRowPainter::setFocusedChoice(const QString &messageId, HitKind kind, int index, const QString &key)
{
    m_focusId = messageId;
    m_focusKind = kind;
    m_focusIndex = index;
    m_focusKey = key;
}

// A height of zero or less leaves the row's layout as it is. The height is also part of
// revision(), so resizing the editor changes the row's revision.
void BubbleRowPainter::setEditing(const QString &messageId, double editorHeight)
{
    m_editingId = messageId;
    m_editorHeight = editorHeight;
}

namespace {

// The text piece of `layout`'s body, or null.
const Piece *bodyPiece(const BubbleLayout &layout)
{
    for (const Piece &piece : layout.pieces)
        if (piece.kind == PieceKind::text && piece.block >= 0)
            return &piece;
    return nullptr;
}

// `layout` with its body text taken out and everything below it moved down so that a box
// `height` high fits where the text was.
BubbleLayout withRoomForEditor(const BubbleLayout &layout, double height)
{
    // Works on a copy, because the layout passed in may be the one held by the cache. The body
    // pointer refers to the source layout, so it stays valid while the copy's pieces are removed
    // and moved.
    BubbleLayout out = layout;
    const Piece *body = bodyPiece(layout);
    if (!body)
        return out;
    const double top = body->rect.top();
    // Text 40 high at top 30 replaced by an editor 100 high gives 60: a piece at 80 moves to 140,
    // while pieces starting at 30 or above stay. An editor lower than the text gives a negative
    // value and pulls the rest up.
    const double delta = height - body->rect.height();
    const int block = body->block;
    out.pieces.removeIf([block](const Piece &p) { return p.kind == PieceKind::text && p.block == block; });
    for (Piece &p : out.pieces)
        if (p.rect.top() > top)
            p.rect.translate(0, delta);
    // Drops the regions centred in the old text, such as its links. This has to come before the
    // shift below, as the comparison uses the old coordinates.
    out.hits.removeIf([&](const HitRegion &h) { return body->rect.contains(h.rect.center()); });
    for (HitRegion &h : out.hits)
        if (h.rect.top() > top)
            h.rect.translate(0, delta);
    for (qsizetype i = 0; i < out.blocks.size(); ++i)
        if (out.blocks[i].origin.y() > top)
            out.blocks[i].origin.ry() += delta;
    // The block is kept and only made unselectable, since removing it would shift the indices by
    // which other pieces refer to their blocks.
    out.blocks[block].selectable = false;
    out.size.rheight() += delta;
    return out;
}

} // namespace

// Gives an empty rectangle for a row that is not being edited. The result is in row coordinates,
// so the separator's height is added to the position found in the bubble.
QRectF BubbleRowPainter::editorRect(const ChatRowContent &row, int width)
{
    if (row.id != m_editingId)
        return {};
    const Placed placed = place(row, width);
    const QRectF content = placed.layout->content;
    // The body sat at the top of what the editor now takes: find it in the untouched layout.
    m_editingId.clear();
    // With the id cleared, place() skips the editor's room and returns the layout that still has
    // its text piece. Editing is not part of the cache key, so this can reuse the layout the first
    // call obtained. The id must be put back before returning.
    const Placed plain = place(row, width);
    m_editingId = row.id;
    const Piece *body = bodyPiece(*plain.layout);
    // A message without text has no body piece; its editor goes to the top of the content area.
    const double top = body ? body->rect.top() : content.top();
    return QRectF(content.left(), placed.top + top, content.width(), m_editorHeight);
}

// Changes the key of every later lookup and drops the stored layouts. The cache may be shared, so
// its other users lose their layouts too.
void BubbleRowPainter::invalidate()
{
    ++m_fontGeneration;
    m_cache->clear();
}

// The one source of a row's layout and offset. The result shares ownership of the layout, so it
// stays usable even if the cache drops its entry meanwhile.
BubbleRowPainter::Placed BubbleRowPainter::place(const ChatRowContent &row, int width)
{
    const QSize window = m_windowSize ? m_windowSize() : QSize();
    LayoutContext ctx;
    ctx.width = width;
    ctx.windowWidth = window.isValid() ? window.width() : kFallbackWindowWidth;
    ctx.windowHeight = window.isValid() ? window.height() : kFallbackWindowHeight;
    ctx.baseFont = QApplication::font();
    const quint64 palette = paletteGeneration();
    // Whatever changes the layout has to be in this key, or a stale layout would be returned. The
    // window size is included because the layout context receives it.
    LayoutKey key{row.id, row.revision, QString(), width,
                  qHashMulti(m_fontGeneration, palette, int(ctx.windowWidth), int(ctx.windowHeight))};
    Placed placed{nullptr, separatorHeight(row)};
    if (row.system) {
        // Hat-tip lines and welcome messages are system rows drawn from what the list knows.
        key.revision = qHashMulti(row.revision, m_revisions ? m_revisions(row) : 0);
        // The prefixes "system|" and "bubble|" keep the two kinds of layout apart. The body is
        // added because it is laid out directly here, with or without an input.
        key.parseKey = QStringLiteral("system|") + row.body;
        placed.layout = m_cache->obtain(key, [&] {
            const std::optional<BubbleInput> input = m_inputs ? m_inputs(row) : std::nullopt;
            return layoutSystemMessage(input ? &*input : nullptr, row.body, row.time, ctx);
        });
        return placed;
    }
    // The row's revision covers its text; the parse key adds what else the text is parsed with
    // (the bubbles of a list parse with the same options, so the palette is all that varies).
    key.revision = qHashMulti(row.revision, m_revisions ? m_revisions(row) : 0);
    key.parseKey = QStringLiteral("bubble|") + QString::number(palette);
    placed.layout = m_cache->get(key);
    if (!placed.layout) {
        const std::optional<BubbleInput> input = m_inputs ? m_inputs(row) : std::nullopt;
        // When the source no longer has the message, an empty layout is stored under the key, so
        // callers get a valid pointer and later lookups need not ask again.
        placed.layout = m_cache->put(key, input ? layoutBubble(*input, ctx) : BubbleLayout{});
    }
    // The editor's room is added after the cache step, so the stored layout keeps its text and is
    // ready when editing ends.
    if (row.id == m_editingId && m_editorHeight > 0)
        placed.layout = std::make_shared<const BubbleLayout>(withRoomForEditor(*placed.layout, m_editorHeight));
    return placed;
}

quint64 BubbleRowPainter::revision(const ChatRowContent &row)
{
    // The editor's room is not in the cached layout but changes the row's height.
    const double editor = row.id == m_editingId ? m_editorHeight : 0;
    return qHashMulti(row.revision, m_revisions ? m_revisions(row) : 0, editor);
}

// Rounds up so the last fraction of a pixel is not cut off: an offset of 30 and a bubble 41.2 high
// give 72.
double BubbleRowPainter::heightFor(const ChatRowContent &row, int width)
{
    const Placed placed = place(row, width);
    return std::ceil(placed.top + placed.layout->size.height());
}

// Measures how far avatar hats reach outside the row. The margins start at zero and only grow: in
// a row 400 wide, a hat drawn from y -5 to x 406 gives 5 at the top and 6 at the right.
QMarginsF BubbleRowPainter::overhang(const ChatRowContent &row, int width)
{
    const Placed placed = place(row, width);
    // Rounded as in heightFor(), so the bottom margin is measured from the row's real lower edge.
    const double height = std::ceil(placed.top + placed.layout->size.height());
    QMarginsF out;
    for (const Piece &piece : placed.layout->pieces) {
        if (piece.kind != PieceKind::avatar || piece.hat.isEmpty())
            continue;
        const hat_art::Reach room =
            hat_art::hatRoom(hat_art::hatById(std::optional<QString>(piece.hat)), piece.rect.width());
        const QRectF drawn = piece.rect.translated(0, placed.top).marginsAdded(room);
        out.setLeft(std::max(out.left(), -drawn.left()));
        out.setTop(std::max(out.top(), -drawn.top()));
        out.setRight(std::max(out.right(), drawn.right() - width));
        out.setBottom(std::max(out.bottom(), drawn.bottom() - height));
    }
    return out;
}

// Finds which text blocks serve as name, time and body; the first piece of each kind wins and -1
// means there is none.
BubbleRowPainter::Blocks BubbleRowPainter::blocksOf(const BubbleLayout &layout)
{
    Blocks out;
    bool collapsed = false;
    int notice = -1;
    for (const Piece &piece : layout.pieces) {
        // Checked before pieces without a block are skipped, so the collapsed state is noticed
        // even if the piece marking it has no text.
        collapsed = collapsed || piece.kind == PieceKind::blockedRow;
        if (piece.block < 0)
            continue;
        if (piece.kind == PieceKind::authorName && out.name < 0)
            out.name = piece.block;
        else if (piece.kind == PieceKind::time && out.time < 0)
            out.time = piece.block;
        else if (piece.kind == PieceKind::text && out.body < 0)
            out.body = piece.block;
        else if (piece.kind == PieceKind::deletedLabel && notice < 0)
            notice = piece.block;
    }
    // A collapsed row selects its notice.
    if (collapsed && out.body < 0)
        out.body = notice;
    return out;
}

chat_selection::RowTexts BubbleRowPainter::texts(const ChatRowContent &row) const
{
    // System rows, and rows for which the source returns nothing, fall back to the base class's
    // texts.
    if (m_texts && !row.system)
        if (std::optional<chat_selection::RowTexts> shown = m_texts(row))
            return *shown;
    return ChatRowPainter::texts(row);
}

void BubbleRowPainter::paint(QPainter &p, const ChatRowContent &row, const QRectF &rect,
                             const ChatRowSelection &selection)
{
    const Placed placed = place(row, int(rect.width()));
    const BubbleLayout &layout = *placed.layout;
    p.save();
    p.translate(rect.topLeft());
    PlainBubble::paintSeparator(p, row, rect.width());
    p.translate(0, placed.top);
    // The alpha follows the highlight level: 1 gives 38 and 0.5 gives 19.
    if (row.highlighted)
        p.fillRect(QRectF(QPointF(), layout.size),
                   colors::withAlpha8(AppColors::primary(), int(std::lround(38 * row.highlightLevel))));
    // The selection goes under the text: the bubble paints its own texts unselected on top.
    const Blocks blocks = blocksOf(layout);
    const QColor fill = colors::withAlpha8(AppColors::primary(), kSelectionAlpha);
    const auto fillRange = [&](int block, int from, int to) {
        for (const QRectF &r : layout.selectionRects(block, from, to))
            p.fillRect(r, fill);
    };
    // Author offsets count the name, one space, then the time. With a name of 5 characters, the
    // range 2 to 9 fills 2 to 5 of the name and 0 to 3 of the time. A range ending at 6 covers
    // just the space and leaves the time unfilled.
    if (selection.author && blocks.name >= 0) {
        const int nameLength = textLength(layout, blocks.name);
        fillRange(blocks.name, selection.author->first, std::min(selection.author->second, nameLength));
        if (blocks.time >= 0 && selection.author->second > nameLength + 1)
            fillRange(blocks.time, std::max(0, selection.author->first - nameLength - 1),
                      selection.author->second - nameLength - 1);
    }
    if (selection.body && blocks.body >= 0)
        fillRange(blocks.body, selection.body->first, selection.body->second);
    PaintState state;
    state.hovered = row.id == m_hoveredId;
    state.hoveredChip = state.hovered ? m_hoveredChip : QString();
    state.pending = row.pending;
    paintBubble(&p, layout, state, m_sources);
    // Drawn after the bubble so the ring lies on top of it.
    if (!m_focusId.isEmpty() && row.id == m_focusId) {
        for (const HitRegion &hit : layout.hits) {
            if (hit.kind == m_focusKind && hit.index == m_focusIndex && hit.key == m_focusKey) {
                kit::paintFocusRing(&p, hit.rect.adjusted(-2, -2, 2, 2), kFocusRadius);
                break;
            }
        }
    }
    p.restore();
}

ChatRowHit BubbleRowPainter::hitTest(const ChatRowContent &row, int width, QPointF point, bool nearest)
{
    const Placed placed = place(row, width);
    const BubbleLayout &layout = *placed.layout;
    const QPointF at = point - QPointF(0, placed.top);
    // Retry is tested before text, and before system rows return, so it wins over any text at the
    // same point.
    if (const HitRegion *hit = layout.hitAt(at); hit && hit->kind == HitKind::retry)
        return {ChatRowHit::Kind::retry};
    if (row.system)
        return {};
    using chat_selection::Part;
    const Blocks blocks = blocksOf(layout);
    const int nameLength = textLength(layout, blocks.name);
    if (blocks.name >= 0) {
        // Name and time need an exact hit even when the nearest position is wanted; the body
        // handles the points in between.
        if (const auto pos = positionIn(layout.blocks[blocks.name], at, false))
            return {ChatRowHit::Kind::text, Part::author, *pos};
        // A hit at position 2 of the time after a name of 5 characters returns offset 8, matching
        // the "name time" text.
        if (blocks.time >= 0)
            if (const auto pos = positionIn(layout.blocks[blocks.time], at, false))
                return {ChatRowHit::Kind::text, Part::author, nameLength + 1 + *pos};
    }
    // Offsets must fit both the drawn text and the text that is copied, which can differ, so the
    // shorter length is the limit.
    const int bodyLength = std::min(textLength(layout, blocks.body), int(texts(row).body.size()));
    if (blocks.body < 0) {
        if (!nearest)
            return {};
        return {ChatRowHit::Kind::text, Part::body, 0};
    }
    const TextBlock &body = layout.blocks[blocks.body];
    const QRectF box = body.layout->boundingRect().translated(body.origin);
    // Above the body the answer is the start of the author line, below it the end of the body, so
    // a drag past either end takes in the whole text on that side.
    if (nearest && at.y() < box.top())
        return {ChatRowHit::Kind::text, blocks.name >= 0 ? Part::author : Part::body, 0};
    if (nearest && at.y() >= box.bottom())
        return {ChatRowHit::Kind::text, Part::body, bodyLength};
    if (const auto pos = positionIn(body, at, nearest))
        return {ChatRowHit::Kind::text, Part::body, std::min(*pos, bodyLength)};
    return {};
}

// The reverse of hitTest(): turns a text offset into a point in row coordinates, or nothing if
// that part is not shown.
std::optional<QPointF> BubbleRowPainter::pointOf(const ChatRowContent &row, int width, chat_selection::Part part,
                                                 int offset)
{
    const Placed placed = place(row, width);
    const BubbleLayout &layout = *placed.layout;
    const Blocks blocks = blocksOf(layout);
    int block = blocks.body;
    if (part == chat_selection::Part::author) {
        const int nameLength = textLength(layout, blocks.name);
        block = blocks.name;
        // With a name of 5 characters, offset 5 is still the end of the name, while 6 becomes 0 in
        // the time and 8 becomes 2.
        if (offset > nameLength && blocks.time >= 0) {
            block = blocks.time;
            offset -= nameLength + 1;
        }
    }
    if (block < 0 || !layout.blocks[block].layout)
        return std::nullopt;
    const TextBlock &b = layout.blocks[block];
    offset = std::clamp(offset, 0, int(b.layout->text().size()));
    const QTextLine line = b.layout->lineForTextPosition(offset);
    if (!line.isValid())
        return std::nullopt;
    // Uses the middle of the line's height, so the point falls clearly inside that line and not on
    // the border with its neighbour.
    return b.origin + QPointF(line.cursorToX(offset), placed.top + line.y() + line.height() / 2);
}

} // namespace bubbles
