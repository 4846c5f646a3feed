#pragma once
// Unicode emoji in an edited document as inline objects. A colour emoji font holds compressed
// pictures, and drawing or shaping text with it decodes them again on every layout and paint; so
// the composer keeps each emoji cluster as one object character (U+FFFC) whose format carries the
// cluster's text, and draws it from ready glyph pictures. The message text is the document's text
// with every such object spelled out again; positions convert between the two.
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextFormat>

class QTextDocument;

namespace composer {

inline constexpr int kEmojiObjectType = QTextFormat::UserObject + 1;
inline constexpr int kEmojiTextProperty = QTextFormat::UserProperty + 1;

struct EmojiSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const EmojiSpan &) const = default;
};

// Whether `text` holds something an emoji cluster starts with or is marked by (a cheap test
// before the cluster walk).
bool mayHoldEmoji(QStringView text);
// The clusters of `text` drawn as emoji: pictographs from U+1F000 on (flags, skin tones and joined
// sequences included), the BMP ones shown as emoji by default, anything with the emoji variation
// selector and keycaps. Text-style symbols (a plain U+2764, U+00A9) stay text.
QList<EmojiSpan> emojiSpans(QStringView text);

QTextCharFormat emojiObjectFormat(const QString &emoji);
// The emoji an object format stands for, else empty.
QString emojiOf(const QTextFormat &format);

// The document's text (as QTextDocument::toPlainText gives it) with every emoji object spelled
// out, between document positions `from` and `to` (-1: the end).
QString documentText(const QTextDocument &document, int from = 0, int to = -1);
// A document position as a position in documentText, and back; a text position inside an emoji
// goes to the start of its object.
int textPosition(const QTextDocument &document, int documentPosition);
int documentPosition(const QTextDocument &document, int textPosition);

// Turns emoji typed or pasted as text into objects. When the edit before was an edit block, the
// turning joins it, so one undo takes both back; else it is a step of its own. The number of
// emoji turned.
int replaceEmojiText(QTextDocument &document);

} // namespace composer
