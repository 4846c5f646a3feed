/*
 * Finds emoji clusters in text, swaps them for single object characters in a QTextDocument and
 * spells them out again. replaceEmojiText stores each cluster in its object's format, and
 * documentText, textPosition and documentPosition read it back from there. Text and document
 * positions drift apart by the emoji's length minus one for each object passed, so a position must
 * be converted before it is used on the other side.
 */
#include "core/composer/emoji_objects.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace composer {
namespace {

constexpr char16_t kObject = 0xFFFC;
constexpr char16_t kVariation16 = 0xFE0F;
constexpr char16_t kKeycap = 0x20E3;

// BMP characters shown as emoji without a variation selector (Emoji_Presentation).
bool isBmpEmojiPresentation(char32_t c)
{
    // These limits are the first and last entries of the table, so an entry added outside them
    // needs them widened too.
    if (c < 0x231A || c > 0x2B55)
        return false;
    static constexpr char32_t ranges[][2] = {
        {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
        {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
        {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
        {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
        {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}};
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const auto &r) { return c >= r[0] && c <= r[1]; });
}

bool isEmojiCluster(QStringView cluster)
{
    if (cluster.isEmpty())
        return false;
    // A lone surrogate (text pasted from a broken source) stands for itself, never for the code
    // point that pairing it with the next unit would make.
    const bool pair =
        cluster.size() > 1 && QChar::isHighSurrogate(cluster[0].unicode()) && QChar::isLowSurrogate(cluster[1].unicode());
    const char32_t first = pair ? QChar::surrogateToUcs4(cluster[0], cluster[1]) : cluster[0].unicode();
    const bool variation = cluster.contains(QChar(kVariation16));
    if (first >= 0x1F000 && first <= 0x1FAFF) {
        // Enclosed letters and digits are text unless asked for as emoji (the squared words from
        // U+1F18E on are emoji).
        if (first >= 0x1F100 && first < 0x1F1E6)
            return variation || first == 0x1F18E || (first >= 0x1F191 && first <= 0x1F19A);
        return true;
    }
    if (isBmpEmojiPresentation(first))
        return true;
    // A keycap counts with or without the variation selector, but only on "#", "*" or a digit; any
    // other base stays text.
    if (cluster.contains(QChar(kKeycap)))
        return first == u'#' || first == u'*' || (first >= u'0' && first <= u'9');
    // The lower limit keeps a digit followed by the variation selector, but by no keycap mark, as
    // text.
    return variation && first >= 0xA9;
}

} // namespace

bool mayHoldEmoji(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // The high surrogates 0xD83C to 0xD83E cover U+1F000 to U+1FBFF, a little more than
        // isEmojiCluster accepts. A false yes only costs the cluster walk, while a false no would
        // lose an emoji.
        if ((c >= 0xD83C && c <= 0xD83E) || c == kVariation16 || c == kKeycap || isBmpEmojiPresentation(c))
            return true;
    }
    return false;
}

QList<EmojiSpan> emojiSpans(QStringView text)
{
    QList<EmojiSpan> spans;
    if (!mayHoldEmoji(text))
        return spans;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; taking the rest as one cluster
        // makes sure the loop ends.
        if (end <= start)
            end = text.size();
        if (isEmojiCluster(text.mid(start, end - start)))
            spans.append({start, end - start});
        start = end;
    }
    return spans;
}

QTextCharFormat emojiObjectFormat(const QString &emoji)
{
    QTextCharFormat format;
    format.setObjectType(kEmojiObjectType);
    format.setProperty(kEmojiTextProperty, emoji);
    return format;
}

QString emojiOf(const QTextFormat &format)
{
    return format.objectType() == kEmojiObjectType ? format.stringProperty(kEmojiTextProperty) : QString();
}

QString documentText(const QTextDocument &document, int from, int to)
{
    const int end = document.characterCount() - 1; // the last block's separator is no text
    from = std::clamp(from, 0, end);
    to = to < 0 ? end : std::clamp(to, from, end);
    QString out;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the wanted range: for a fragment at 10 of length 5 and a range
            // of 12 to 14, a is 12, b is 14 and the piece is mid(2, 2).
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a >= b)
                continue;
            const QString piece = fragment.text().mid(a - fragment.position(), b - a);
            const QString emoji = emojiOf(fragment.charFormat());
            if (emoji.isEmpty()) {
                out += piece;
                continue;
            }
            // Equal emoji side by side share one format and so one fragment, which is why each
            // object character is spelled out separately.
            for (const QChar c : piece) {
                if (c.unicode() == kObject)
                    out += emoji;
                else
                    out += c;
            }
        }
        // A block's length includes its separator, which takes the block's last position. The last
        // block adds none, because "to" never exceeds that position.
        const int separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to)
            out += QChar(QChar::ParagraphSeparator);
    }
    // Each replacement is one unit for one unit, so the positions computed by textPosition still
    // fit the result.
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0xFDD0: // frame markers
        case 0xFDD1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

// Calls `visit(documentPosition, emoji)` for each emoji object in order until it returns false.
template <typename Visit> void forEachEmojiObject(const QTextDocument &document, Visit visit)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString emoji = emojiOf(fragment.charFormat());
            if (emoji.isEmpty())
                continue;
            const QString text = fragment.text();
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text[i].unicode() == kObject && !visit(fragment.position() + int(i), emoji))
                    return;
        }
    }
}

} // namespace

int textPosition(const QTextDocument &document, int position)
{
    // With "a", an emoji of two units and "b", document position 2 becomes text position 3. An
    // object at or after the position adds nothing.
    int text = position;
    forEachEmojiObject(document, [&](int at, const QString &emoji) {
        if (at >= position)
            return false;
        text += int(emoji.size()) - 1;
        return true;
    });
    return text;
}

int documentPosition(const QTextDocument &document, int position)
{
    int delta = 0; // text units past document units so far
    int found = -1;
    forEachEmojiObject(document, [&](int at, const QString &emoji) {
        // Subtracting delta puts the text position in document units, given the emoji passed so
        // far. In the same example, text position 3 gives 2, and text position 2 falls inside the
        // emoji and gives 1.
        if (position - delta <= at)
            return false;
        if (position - delta < at + int(emoji.size())) {
            found = at; // inside this emoji
            return false;
        }
        delta += int(emoji.size()) - 1;
        return true;
    });
    if (found >= 0)
        return found;
    // A position past the end lands on the last valid cursor position, and a negative one on 0.
    return std::clamp(position - delta, 0, document.characterCount() - 1);
}

int replaceEmojiText(QTextDocument &document)
{
    int turned = 0;
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QList<EmojiSpan> spans = emojiSpans(text);
        // Goes from last to first, because each replacement may shorten the block and shift what
        // follows; the starts of earlier spans stay valid.
        for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
            // The edit block opens only at the first emoji, so text without any leaves the undo
            // history alone. The end call below is under the matching condition.
            if (turned++ == 0)
                cursor.joinPreviousEditBlock();
            cursor.setPosition(block.position() + int(it->start));
            cursor.setPosition(block.position() + int(it->start + it->length), QTextCursor::KeepAnchor);
            cursor.insertText(QString(QChar(kObject)), emojiObjectFormat(text.mid(it->start, it->length)));
        }
    }
    if (turned > 0)
        cursor.endEditBlock();
    return turned;
}

} // namespace composer
