#pragma once
// The building blocks every row layout shares: fonts, paragraphs, the content column, and the
// pieces of a message (attachments, embeds, cards, polls, reactions, pet cards) each row kind
// puts together. Only the layout files include this; everything else reads bubble_layout.h.
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "core/bubbles/bubble_layout.h"
#include "core/utils/text/message_markup.h"

namespace bubbles::layout_kit {

inline constexpr double kNameSize = 15;        // px, the author's name, own or another's
inline constexpr double kTimeSize = 12;        // px
inline constexpr double kLabelSize = 11;       // px, forwarded / reply author
inline constexpr double kQuoteTextSize = 12;   // px
inline constexpr double kDeletedSize = 13;     // px
inline constexpr double kQuoteBar = 2;         // px
inline constexpr double kPieceGap = 6;         // px between the text and what follows
inline constexpr double kChipHeight = 24;      // px
inline constexpr double kChipPadX = 8;         // px
inline constexpr double kChipEmoji = 16;       // px
inline constexpr double kChipGap = 5;          // px between emoji and count
inline constexpr double kPollPad = 16;         // px
inline constexpr double kPollRow = 36;         // px
inline constexpr double kPollRowGap = 8;       // px
inline constexpr double kPollMenuSize = 28;    // px, the "more" button's square
inline constexpr double kEmbedPadX = 12;       // px
inline constexpr double kEmbedPadY = 10;       // px
inline constexpr double kEmbedGap = 6;         // px
inline constexpr double kCodeCopySize = 20;    // px
inline constexpr double kDiceChipHeight = 22;  // px
inline constexpr double kSystemTextSize = 12;  // px
inline constexpr double kSystemTimeSize = 10;  // px
inline constexpr double kCardGap = 8;          // px above a link card
inline constexpr double kClanChipSize = 10;    // px, the clan tag's text
inline constexpr double kClanChipPadX = 4;     // px inside the clan chip
inline constexpr double kWinterCapWidth = 30;  // px
inline constexpr double kWinterCapHeight = 16; // px
inline constexpr double kWinterCapInset = 5;   // px from the avatar's start edge
inline constexpr double kWinterCapRaise = 4;   // px above the avatar's top
inline constexpr double kPetPillHeight = 22;   // px, the badge after a pet's name

QFont fontOf(const QFont &base, double px, int weight = 400, bool italic = false);
QString jsonText(const Json &object, const char *key);

// Builds a paragraph from styled runs. Inline objects take a no-break space whose advance is
// stretched (letter spacing) to the object's width, so lines break around them like around a
// word and the painter finds them by their character position.
class BlockBuilder
{
public:
    BlockBuilder(const QFont &base, double fontSize, double lineHeight)
        : m_base(base), m_fontSize(fontSize), m_lineHeight(lineHeight)
    {}

    void addText(const QString &text, const markup::TextStyle &style, const markup::TapHandlerPtr &tap = {})
    {
        if (text.isEmpty())
            return;
        const int start = int(m_text.size());
        // A line break inside a paragraph: QTextLayout breaks lines at U+2028 only.
        m_text += QString(text).replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        QTextCharFormat format;
        format.setFont(fontOf(m_base, style.fontSize.value_or(m_fontSize), style.weight.value_or(400),
                              style.italic.value_or(false)));
        if (style.decoration == markup::TextDecoration::underline)
            format.setFontUnderline(true);
        else if (style.decoration == markup::TextDecoration::lineThrough)
            format.setFontStrikeOut(true);
        if (style.color)
            format.setForeground(style.color->resolve());
        if (style.background)
            format.setBackground(style.background->resolve());
        m_formats.append({start, int(text.size()), format});
        if (tap)
            m_taps.append({start, int(text.size()), tap});
        m_plain += text;
    }

    void addObject(const markup::Run &run, QSizeF size, const QString &plain)
    {
        const int start = int(m_text.size());
        m_text += QChar(0x00A0);
        QFont f = fontOf(m_base, std::max(size.height(), 1.0));
        const double advance = QFontMetricsF(f).horizontalAdvance(QChar(0x00A0));
        f.setLetterSpacing(QFont::AbsoluteSpacing, size.width() - advance);
        QTextCharFormat format;
        format.setFont(f);
        m_formats.append({start, 1, format});
        m_objects.append({start, QRectF(QPointF(), size), run});
        m_plain += plain;
    }

    // Lays the lines out `width` wide at `origin`; returns the block and its height.
    TextBlock finish(double width, QPointF origin, QList<HitRegion> *hits, double *height)
    {
        TextBlock block;
        block.origin = origin;
        block.formats = m_formats;
        block.plain = m_plain;
        auto layout = std::make_shared<QTextLayout>(m_text, fontOf(m_base, m_fontSize));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setFormats(m_formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0;
        const double minLine = m_fontSize * m_lineHeight;
        while (true) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1.0, width));
            const double lineHeight = std::max(neededHeight(line), minLine);
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout->endLayout();
        *height = m_text.isEmpty() ? 0 : y;
        for (InlineObject &object : m_objects) {
            const QTextLine line = layout->lineForTextPosition(object.position);
            if (!line.isValid())
                continue;
            const double x = line.cursorToX(object.position);
            const QSizeF size = object.rect.size();
            object.rect = QRectF(x, line.y() + (line.height() - size.height()) / 2, size.width(), size.height());
            if (const auto *copy = std::get_if<markup::CodeCopyRun>(&object.run))
                hits->append({HitKind::codeCopy, object.rect.translated(origin), copy->code});
        }
        block.objects = m_objects;
        for (const auto &[start, length, tap] : m_taps) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(start + length, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const double x1 = line.cursorToX(from);
                const double x2 = line.cursorToX(to);
                hits->append({HitKind::link,
                              QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin),
                              {},
                              -1,
                              tap});
            }
        }
        block.layout = std::move(layout);
        return block;
    }

    bool isEmpty() const { return m_text.isEmpty(); }

private:
    struct Tap
    {
        int start;
        int length;
        markup::TapHandlerPtr tap;
    };

    // The height the fonts of the runs on `line` need. A character drawn from a fallback font (a
    // colour emoji among text) would make the line taller than its text, and one message taller
    // than the next: it does not count.
    double neededHeight(const QTextLine &line) const
    {
        const int from = line.textStart();
        const int to = from + line.textLength();
        double needed = 0;
        for (const QTextLayout::FormatRange &range : m_formats)
            if (range.start < to && range.start + range.length > from)
                needed = std::max(needed, QFontMetricsF(range.format.font()).height());
        return needed;
    }

    QFont m_base;
    double m_fontSize;
    double m_lineHeight;
    QString m_text;
    QString m_plain;
    QList<QTextLayout::FormatRange> m_formats;
    QList<InlineObject> m_objects;
    QList<Tap> m_taps;
};

void addRuns(BlockBuilder &builder, const markup::Runs &runs, const QFont &base);
// Lays out a single-style text (labels, names) on one line, cut with an ellipsis to `maxWidth`.
TextBlock labelBlock(const QString &text, const QFont &font, double maxWidth, QPointF origin, double *width,
                     double *height);
// Wraps a single-style text to `maxLines` lines of `width`, the last one elided.
TextBlock wrappedBlock(const QString &text, const QFont &font, double width, int maxLines, QPointF origin,
                       double *height);

struct Column
{
    BubbleLayout &out;
    double x;
    double width;
    double y;

    void gap(double px)
    {
        if (y > out.content.top())
            y += px;
    }
    Piece &add(PieceKind kind, double height, double width = -1)
    {
        out.pieces.append(Piece{kind, QRectF(x, y, width < 0 ? this->width : width, height)});
        y += height;
        return out.pieces.last();
    }
    int addBlock(TextBlock block)
    {
        out.blocks.append(std::move(block));
        return int(out.blocks.size() - 1);
    }
};

void addLabel(Column &c, PieceKind kind, const QString &text, const QFont &font);
// A piece whose text is one line of `font`, cut to `maxWidth`, at (x, y).
Piece &addTextPiece(BubbleLayout &out, PieceKind kind, const QString &text, const QFont &font, double maxWidth,
                    QPointF at);
// Inserts `piece` before the pieces that lie at or below `top`, so that a card's box is drawn
// under its own texts and pictures.
void insertUnder(BubbleLayout &out, const Piece &piece, double top);

// Moves the pieces and regions from `firstPiece` / `firstHit` on so that each line of them (same
// top) is centred in [left, left + width).
void centreLines(BubbleLayout &out, qsizetype firstPiece, qsizetype firstHit, double left, double width);
// The text of a row centred on its widest line: laid out `textMax` wide, not selectable, with its
// height and the natural width of that line.
struct CentredLine
{
    TextBlock block;
    double height = 0;
    double width = 0;
};
CentredLine finishCentredLine(BlockBuilder &builder, double textMax);

// The parts of a message, each filling the column from `c.y` down.
void addAttachments(Column &c, const BubbleInput &in, const LayoutContext &ctx, double mediaWidth);
void addEmbed(Column &c, const MessageEmbed &embed, const LayoutContext &ctx, double maxWidth);
// The card of the message's first link in its site's style.
void addLinkCard(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth);
// The invite card: heading, the server's icon (or initial), name and member count, and a join
// button that opens the invite link.
void addInviteCard(Column &c, const InviteCard &invite, const LayoutContext &ctx, double maxWidth);
// The notice that holds a sealed message's link preview back until the user lets it through: the
// crossed-out link and the notice side by side, the button beside them or, when the box is too
// narrow for both, on a line of its own under the notice.
void addPreviewGate(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth);
void addPoll(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth);
void addReactions(Column &c, const BubbleInput &in, const LayoutContext &ctx);
// A pet's diary post in a card: the title, the text and the footer.
void addPetDiary(Column &c, const PetEvent &e, const QString &content, const LayoutContext &ctx);
// The card of a visiting pet's home server under its intro or farewell: a tile with the server's
// first letter, its name and how many are online there.
void addPetHomeCard(Column &c, const PetEvent &e, const LayoutContext &ctx);
// A pet card's button: the label (after the bowl when `glyph`), its hit over it.
struct PetButton
{
    QString label;
    HitKind hit;
    QString key;
    int index = -1;
    double height = 0; // 0: the compact button's
    double padX = 0;
    bool outlined = false;
    bool glyph = false;
};
QRectF addPetButton(BubbleLayout &out, const PetButton &button, QPointF at, double maxWidth, const LayoutContext &ctx);
// A game's choices wrapped into lines `width` wide from `at`: their height. Only enabled chips
// take taps (`index` on the hit).
struct PetChip
{
    QString label;
    int index = 0;
    bool selected = false;
    bool enabled = true;
};
double addPetChips(BubbleLayout &out, const QList<PetChip> &chips, HitKind hit, QPointF at, double width,
                   const LayoutContext &ctx);
// The egg card under a found egg's news: its height.
double addPetEggCard(BubbleLayout &out, const PetRow &row, QPointF at, double width, const LayoutContext &ctx);
// The card under a pet message by its event's kind (feed button, answer limit, home card, the
// games, the ranking); nothing for the other kinds.
void addPetMessageCard(Column &c, const BubbleInput &in, const LayoutContext &ctx);

// A message drawn as a bubble (neither hidden in a burst nor collapsed for a blocked author).
BubbleLayout layoutMessageRow(const BubbleInput &input, const LayoutContext &context);

} // namespace bubbles::layout_kit
