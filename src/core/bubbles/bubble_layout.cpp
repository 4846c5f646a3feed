/*
 * Chooses the function that lays out a message or system row, answers pointer and selection
 * questions on the result, and keeps results for reuse. Block lines are relative to the block's
 * origin, so the text queries subtract it from incoming points and add it to outgoing rectangles.
 * The cache pairs a list in order of use with a hash of iterators into it; both must change
 * together, or the hash would point at erased nodes.
 */
#include "core/bubbles/bubble_layout.h"

#include "core/bubbles/layout_kit.h"
#include "core/utils/media/attachment_kinds.h"

namespace bubbles {

const HitRegion *BubbleLayout::hitAt(QPointF point) const
{
    // Searched from the back, so where regions overlap the one appended last wins. The pointer
    // refers into `hits` and holds only while that list is unchanged.
    for (qsizetype i = hits.size() - 1; i >= 0; --i)
        if (hits[i].rect.contains(point))
            return &hits[i];
    return nullptr;
}

std::optional<BubbleLayout::TextPosition> BubbleLayout::textPositionAt(QPointF point) const
{
    for (int b = 0; b < blocks.size(); ++b) {
        const TextBlock &block = blocks[b];
        if (!block.selectable || !block.layout)
            continue;
        const QRectF bounds = block.layout->boundingRect().translated(block.origin);
        // No limit on the right: a point past a line's end still gives a cursor position there. On
        // the left, 16 px (kContentInset) of margin count as text.
        if (point.y() < bounds.top() || point.y() > bounds.bottom() || point.x() < bounds.left() - kContentInset)
            continue;
        const QPointF local = point - block.origin;
        for (int i = 0; i < block.layout->lineCount(); ++i) {
            const QTextLine line = block.layout->lineAt(i);
            // Only the lower edge is tested, so a point in a gap between lines falls to the line
            // below, and the last line takes what remains.
            if (local.y() <= line.y() + line.height() || i == block.layout->lineCount() - 1)
                return TextPosition{b, line.xToCursor(local.x())};
        }
    }
    return std::nullopt;
}

QList<QRectF> BubbleLayout::selectionRects(int block, int from, int to) const
{
    QList<QRectF> out;
    if (block < 0 || block >= blocks.size() || !blocks[block].layout)
        return out;
    const TextBlock &b = blocks[block];
    if (from > to)
        std::swap(from, to);
    for (int i = 0; i < b.layout->lineCount(); ++i) {
        const QTextLine line = b.layout->lineAt(i);
        // Clips the selection to this line: with 12 to 20 selected, a line holding 10 to 15 covers
        // 12 to 15. Lines outside the range, and an empty range, give no rectangle.
        const int s = std::max(from, line.textStart());
        const int e = std::min(to, line.textStart() + line.textLength());
        if (s >= e)
            continue;
        const double x1 = line.cursorToX(s);
        const double x2 = line.cursorToX(e);
        // In right-to-left text the later cursor position can lie further left, hence the minimum
        // and the absolute width.
        out.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(b.origin));
    }
    return out;
}

QString BubbleLayout::selectedText(int block, int from, int to) const
{
    if (block < 0 || block >= blocks.size() || !blocks[block].layout)
        return {};
    if (from > to)
        std::swap(from, to);
    const TextBlock &b = blocks[block];
    QString out;
    const QString text = b.layout->text();
    for (int i = std::max(0, from); i < std::min(to, int(text.size())); ++i) {
        // An inline object occupies one placeholder character. A custom emoji is copied as its
        // name between colons; other objects add nothing to the text.
        const auto object =
            std::find_if(b.objects.begin(), b.objects.end(), [i](const InlineObject &o) { return o.position == i; });
        if (object == b.objects.end()) {
            out += text[i] == QChar(QChar::LineSeparator) ? QChar(QLatin1Char('\n')) : text[i];
        } else if (const auto *e = std::get_if<markup::CustomEmojiRun>(&object->run)) {
            out += QLatin1Char(':') + e->name + QLatin1Char(':');
        }
    }
    return out;
}

BubbleLayout layoutBubble(const BubbleInput &in, const LayoutContext &ctx)
{
    BubbleLayout out;
    // Tested before `blocked`, so a hidden message of a blocked author takes no height instead of
    // showing a collapsed row.
    if (in.hidden) {
        out.hidden = true;
        out.size = QSizeF(ctx.width, 0);
        return out;
    }
    if (in.blocked)
        return layoutBlockedRow(in, ctx);
    return layout_kit::layoutMessageRow(in, ctx);
}

BubbleLayout layoutSystemMessage(const BubbleInput *input, const QString &text, const QString &timeLabel,
                                 const LayoutContext &ctx)
{
    // The first one set wins: tip line, then pet row, then welcome.
    if (input && input->tipLine)
        return layoutTipLine(*input->tipLine, ctx);
    if (input && input->petRow)
        return layoutPetRow(*input->petRow, ctx);
    if (input && input->welcome)
        return layoutWelcomeRow(*input->welcome, *input, ctx);
    return layoutSystemRow(text, timeLabel, ctx);
}

// The result points into `input`, so it must not outlive it.
const AttachmentRef *sealedPictureOf(const BubbleInput &input)
{
    if (!input.sealedFile || !input.sealedFile->fk() || input.sealedFile->fk()->isEmpty())
        return nullptr;
    const AttachmentKind kind = media::attachmentKindFor(&*input.sealedFile, QString());
    // Sealed audio and video open behind their card (media_gate.h); other files stay locked.
    return kind == AttachmentKind::image || kind == AttachmentKind::gif ? &*input.sealedFile : nullptr;
}

QString sealedPictureKey(const AttachmentRef &ref, const QString &address)
{
    if (ref.k() && !ref.k()->isEmpty())
        return *ref.k();
    return ref.url() && !ref.url()->isEmpty() ? *ref.url() : address;
}

QString parseKeyFor(const BubbleInput &input, double baseFontSize, quint64 paletteGeneration)
{
    // The mention tables count by address, not by content: an equal table in a new object lays the
    // text out again, while one altered in place would go unnoticed.
    return QStringList{input.message.content(),
                       input.spoilersRevealed ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(baseFontSize),
                       input.maskProfanity ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(quintptr(input.mentionColors.get()), 16),
                       QString::number(quintptr(input.knownMentionNames.get()), 16),
                       QString::number(paletteGeneration)}
        .join(QLatin1Char('|'));
}

std::shared_ptr<const BubbleLayout> BubbleLayoutCache::get(const LayoutKey &key)
{
    const auto found = m_byMessage.constFind(key.messageId);
    // A layout under an outdated key counts as a miss but stays stored until put() replaces it.
    if (found == m_byMessage.constEnd() || !((*found)->first == key))
        return nullptr;
    // Moves the node to the front without invalidating iterators, so the hash needs no update.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().second;
}

std::shared_ptr<const BubbleLayout> BubbleLayoutCache::put(const LayoutKey &key, BubbleLayout layout)
{
    // One layout per message: another width or revision replaces the old one.
    if (const auto found = m_byMessage.find(key.messageId); found != m_byMessage.end()) {
        // The list node goes first because `found` holds the iterator to it.
        m_entries.erase(*found);
        m_byMessage.erase(found);
    }
    auto shared = std::make_shared<const BubbleLayout>(std::move(layout));
    m_entries.emplace_front(key, shared);
    m_byMessage.insert(key.messageId, m_entries.begin());
    while (int(m_entries.size()) > m_capacity) {
        // The hash entry goes first, as its id is read from the node about to be dropped. Callers
        // still holding the shared pointer keep their layout.
        m_byMessage.remove(m_entries.back().first.messageId);
        m_entries.pop_back();
    }
    return shared;
}

std::shared_ptr<const BubbleLayout> BubbleLayoutCache::obtain(const LayoutKey &key,
                                                              const std::function<BubbleLayout()> &make)
{
    if (auto hit = get(key))
        return hit;
    ++m_misses;
    // `make` runs before put() touches the cache, so if it throws, the stored entries stay as they
    // were.
    return put(key, make());
}

void BubbleLayoutCache::clear()
{
    m_entries.clear();
    m_byMessage.clear();
}

void BubbleLayoutCache::release(const std::function<bool(const QString &messageId)> &far)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!far(it->first.messageId)) {
            ++it;
            continue;
        }
        m_byMessage.remove(it->first.messageId);
        // erase() returns the next node; advancing the erased iterator would be invalid.
        it = m_entries.erase(it);
    }
}

} // namespace bubbles
