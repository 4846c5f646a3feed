#include "core/bubbles/bubble_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/media_safety.h"
#include "core/l10n/translations.h"
#include "core/models/dm_message.h"
#include "core/models/server.h"
#include "core/utils/format/responsive.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/text/emoji_tokens.h"
#include "core/utils/text/message_whitespace.h"

namespace bubbles {
namespace {

constexpr double kNameSize = 15;        // px, another user's name
constexpr double kOwnNameSize = 13;     // px
constexpr double kTimeSize = 12;        // px
constexpr double kLabelSize = 11;       // px, forwarded / reply author
constexpr double kQuoteTextSize = 12;   // px
constexpr double kDeletedSize = 13;     // px
constexpr double kQuoteBar = 2;         // px
constexpr double kPieceGap = 6;         // px between the text and what follows
constexpr double kChipHeight = 24;      // px
constexpr double kChipPadX = 8;         // px
constexpr double kChipEmoji = 16;       // px
constexpr double kChipGap = 5;          // px between emoji and count
constexpr double kPollPad = 16;         // px
constexpr double kPollRow = 36;         // px
constexpr double kPollRowGap = 8;       // px
constexpr double kEmbedPadX = 12;       // px
constexpr double kEmbedPadY = 10;       // px
constexpr double kEmbedGap = 6;         // px
constexpr double kCodeCopySize = 20;    // px
constexpr double kDiceChipHeight = 22;  // px
constexpr double kSystemTextSize = 12;  // px
constexpr double kSystemTimeSize = 10;  // px
constexpr double kCardGap = 8;          // px above a link card
constexpr double kClanChipSize = 10;    // px, the clan tag's text
constexpr double kClanChipPadX = 4;     // px inside the clan chip
constexpr double kWinterCapWidth = 30;  // px
constexpr double kWinterCapHeight = 16; // px
constexpr double kWinterCapInset = 5;   // px from the avatar's start edge
constexpr double kWinterCapRaise = 4;   // px above the avatar's top
constexpr double kPetPillHeight = 22;   // px, the badge after a pet's name

QFont fontOf(const QFont &base, double px, int weight = 400, bool italic = false)
{
    QFont f(base);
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
            const double lineHeight = std::max(line.height(), minLine);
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
    QFont m_base;
    double m_fontSize;
    double m_lineHeight;
    QString m_text;
    QString m_plain;
    QList<QTextLayout::FormatRange> m_formats;
    QList<InlineObject> m_objects;
    QList<Tap> m_taps;
};

void addRuns(BlockBuilder &builder, const markup::Runs &runs, const QFont &base)
{
    for (const markup::Run &run : runs) {
        if (const auto *t = std::get_if<markup::TextRun>(&run)) {
            builder.addText(t->text, t->style, t->tap);
        } else if (const auto *e = std::get_if<markup::CustomEmojiRun>(&run)) {
            builder.addObject(run, QSizeF(e->size, e->size), QLatin1Char(':') + e->name + QLatin1Char(':'));
        } else if (const auto *d = std::get_if<markup::DiceChipRun>(&run)) {
            const QFontMetricsF notation(fontOf(base, markup::DiceChipRun::kNotationSize));
            const QFontMetricsF total(fontOf(base, markup::DiceChipRun::kTotalSize, markup::DiceChipRun::kTotalWeight));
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
    const int budget = int(std::max(1.0, width / std::max(1.0, metrics.averageCharWidth())) * (maxLines + 1));
    if (shown.size() > budget)
        shown = shown.left(budget);
    builder.addText(shown, style);
    QList<HitRegion> ignored;
    TextBlock block = builder.finish(width, origin, &ignored, height);
    if (block.layout->lineCount() > maxLines) {
        const QTextLine last = block.layout->lineAt(maxLines - 1);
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

void addLabel(Column &c, PieceKind kind, const QString &text, const QFont &font)
{
    double w = 0;
    double h = 0;
    TextBlock block = labelBlock(text, font, c.width, QPointF(c.x, c.y), &w, &h);
    block.selectable = false;
    const int index = c.addBlock(std::move(block));
    Piece &p = c.add(kind, h, w);
    p.text = text;
    p.block = index;
}

void addAuthorLine(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    const ChatMessage &m = in.message;
    const bool deletedUser = !in.isOwn && m.isDeletedUser();
    const double nameSize = in.isOwn ? kOwnNameSize : kNameSize;
    const QFont nameFont = fontOf(ctx.baseFont, nameSize, 600, deletedUser);
    const double maxName = display::messageBubbleMaxWidth(ctx.windowWidth) / 2;
    double x = c.x;
    double w = 0;
    double h = 0;
    TextBlock name = labelBlock(in.authorName, nameFont, std::min(maxName, c.width), QPointF(x, c.y), &w, &h);
    const double lineHeight = h;
    const int nameBlock = c.addBlock(std::move(name));
    Piece namePiece{PieceKind::authorName, QRectF(x, c.y, w, h), in.authorName};
    namePiece.block = nameBlock;
    namePiece.flags = (in.isOwn ? kOwn : 0) | (deletedUser ? kDeletedUser : 0);
    c.out.pieces.append(namePiece);
    if (!deletedUser && !m.isPetMessage())
        c.out.hits.append({HitKind::authorName, namePiece.rect, m.authorId()});
    x += w;
    if (m.isPetMessage() && !in.isOwn) {
        // A visit's pet is a visitor; without the server's pet state every other line is its own pet's.
        const bool visiting = m.petVisitId().has_value();
        const QString label = i18n::tr(visiting ? QStringLiteral("pet_visiting_badge") : QStringLiteral("pet_badge"));
        x += 8;
        double pw = 0;
        double ph = 0;
        TextBlock text = labelBlock(label, fontOf(ctx.baseFont, 11, 600), c.width, QPointF(x + 9, c.y), &pw, &ph);
        const double pillTop = c.y + (lineHeight - kPetPillHeight) / 2;
        text.origin.setY(pillTop + (kPetPillHeight - ph) / 2);
        text.selectable = false;
        const int index = c.addBlock(std::move(text));
        Piece pill{PieceKind::petPill, QRectF(x, pillTop, pw + 18, kPetPillHeight), label};
        pill.block = index;
        pill.flags = visiting ? kSelected : 0;
        c.out.pieces.append(pill);
        x += pill.rect.width();
    }
    if (in.authorClan && !deletedUser) {
        x += 6;
        double cw = 0;
        double ch = 0;
        TextBlock tag = labelBlock(in.authorClan->tag, fontOf(ctx.baseFont, kClanChipSize, 700), c.width,
                                   QPointF(x + kClanChipPadX, c.y), &cw, &ch);
        tag.origin.setY(c.y + (lineHeight - ch) / 2);
        tag.selectable = false;
        const int index = c.addBlock(std::move(tag));
        Piece chip{PieceKind::clanChip, QRectF(x, c.y + (lineHeight - ch) / 2 - 1, cw + 2 * kClanChipPadX, ch + 2),
                   in.authorClan->tag};
        chip.block = index;
        c.out.pieces.append(chip);
        c.out.hits.append({HitKind::clanChip,
                           chip.rect,
                           in.authorClan->tag,
                           -1,
                           {},
                           Qt::ArrowCursor,
                           in.authorClan->serverName.isEmpty() ? in.authorClan->tag : in.authorClan->serverName});
        x += chip.rect.width();
    }
    x += 8;
    if (!in.timeLabel.isEmpty()) {
        double tw = 0;
        double th = 0;
        TextBlock time = labelBlock(in.timeLabel, fontOf(ctx.baseFont, kTimeSize), c.width, QPointF(x, c.y), &tw, &th);
        time.origin.setY(c.y + (lineHeight - th) / 2);
        const int index = c.addBlock(std::move(time));
        Piece p{PieceKind::time, QRectF(x, c.y + (lineHeight - th) / 2, tw, th), in.timeLabel};
        p.block = index;
        p.flags = in.isOwn ? kOwn : 0;
        c.out.pieces.append(p);
        x += tw;
    }
    if (m.isFailed()) {
        x += 4;
        Piece p{PieceKind::failedMark, QRectF(x, c.y + (lineHeight - 14) / 2, 14, 14)};
        c.out.pieces.append(p);
        c.out.hits.append({HitKind::retry,
                           p.rect,
                           m.id(),
                           -1,
                           {},
                           Qt::PointingHandCursor,
                           i18n::tr(QStringLiteral("failed_send_retry"))});
        x += 14;
    }
    if (m.editedAt()) {
        x += 6;
        const QString label = QLatin1Char('(') + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
        double ew = 0;
        double eh = 0;
        TextBlock edited =
            labelBlock(label, fontOf(ctx.baseFont, kTimeSize, 400, true), c.width, QPointF(x, c.y), &ew, &eh);
        edited.origin.setY(c.y + (lineHeight - eh) / 2);
        const int index = c.addBlock(std::move(edited));
        Piece p{PieceKind::editedMark, QRectF(x, c.y + (lineHeight - eh) / 2, ew, eh), label};
        p.block = index;
        c.out.pieces.append(p);
        c.out.hits.append({HitKind::editedMark, p.rect, m.id()});
    }
    c.y += lineHeight + 2;
}

void addReplyQuote(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    const ChatMessage &target = *in.replyTo;
    QString text;
    if (target.deletedAt())
        text = i18n::tr(QStringLiteral("message_deleted"));
    else if (target.isSticker() && target.content().trimmed().isEmpty())
        text = i18n::trArgs(QStringLiteral("sticker_preview"), {{QStringLiteral("name"), target.sticker()->name()}});
    else
        text = target.content();
    if (media::isMediaOnlyContent(text))
        text = QLatin1Char('[') + i18n::tr(QStringLiteral("attachment")) + QLatin1Char(']');
    else
        text = text::collapseBlankLines(text);
    const QString author =
        in.replyToAuthorName.isEmpty() ? i18n::tr(QStringLiteral("reply_unknown_author")) : in.replyToAuthorName;
    const double top = c.y;
    const double inner = c.width - kQuoteBar - 16;
    double aw = 0;
    double ah = 0;
    TextBlock name = labelBlock(author, fontOf(ctx.baseFont, kLabelSize, 700), inner,
                                QPointF(c.x + kQuoteBar + 8, top + 4), &aw, &ah);
    name.selectable = false;
    double th = 0;
    TextBlock body = wrappedBlock(text.simplified().isEmpty() ? text : text, fontOf(ctx.baseFont, kQuoteTextSize),
                                  inner, 2, QPointF(c.x + kQuoteBar + 8, top + 4 + ah), &th);
    body.selectable = false;
    const double height = 4 + ah + th + 4;
    Piece quote{PieceKind::replyQuote, QRectF(c.x, top, c.width, height), author, target.id()};
    quote.block = c.addBlock(std::move(name));
    c.addBlock(std::move(body));
    c.out.pieces.append(quote);
    c.out.hits.append({HitKind::replyQuote, quote.rect, target.id()});
    c.y = top + height + 4;
}

// The picture or video of one attachment at (x, y) in a box of `size`.
bool waitsForRequest(const BubbleInput &in, const QString &url)
{
    return !in.trustedBases.isEmpty() && !in.loadRequested.contains(url) && !loadsWithoutAsking(url, in.trustedBases);
}

// A sealed picture this device can open is drawn from its opened bytes (flag kSealed); a sealed
// object without a key stays a locked box.
void addAttachmentBox(BubbleLayout &out, const BubbleInput &in, const QString &url, const QString &content,
                      const Json &preview, QRectF rect, int index, bool sealed = false)
{
    if (sealed) {
        Piece p{PieceKind::image, rect, QString(), url, jsonText(preview, "thumbhash")};
        p.flags |= kSealed;
        out.pieces.append(p);
        out.hits.append({HitKind::image, rect, url, index});
        return;
    }
    if (waitsForRequest(in, url)) {
        Piece ask{PieceKind::askToLoad, rect, QUrl(url).host(), url, jsonText(preview, "thumbhash")};
        out.pieces.append(ask);
        out.hits.append({HitKind::loadRequest, rect, url, index});
        return;
    }
    PieceKind kind = PieceKind::image;
    HitKind hit = HitKind::image;
    if (media::isEncryptedObjectUrl(url)) {
        kind = PieceKind::lockedBox;
    } else {
        const AttachmentKind k = media::attachmentKindFor(nullptr, url, content);
        if (k == AttachmentKind::video) {
            kind = PieceKind::videoBox;
            hit = HitKind::video;
        }
    }
    Piece p{kind, rect, QString(), url, jsonText(preview, "thumbhash")};
    if (media::isGifUrl(url))
        p.flags |= kGif;
    out.pieces.append(p);
    if (kind != PieceKind::lockedBox)
        out.hits.append({hit, rect, url, index});
}

void addAttachments(Column &c, const BubbleInput &in, const LayoutContext &ctx, double mediaWidth)
{
    struct Entry
    {
        QString url;
        QString content;
        Json preview;
        const AttachmentRef *sealed = nullptr; // an openable sealed picture
    };
    QList<Entry> entries;
    const QString address = in.message.attachmentUrl().value_or(QString());
    if (const AttachmentRef *sealed = sealedPictureOf(in))
        entries.append(
            {sealedPictureKey(*sealed, address), in.message.content(), in.message.attachmentPreview(), sealed});
    else
        entries.append({address, in.message.content(), in.message.attachmentPreview()});
    for (const GroupedAttachment &grouped : in.groupedAttachments)
        entries.append({grouped.url, grouped.content, grouped.preview});
    const double maxHeight = mediaMaxHeight(ctx.windowHeight);

    const auto kindOf = [](const Entry &e) {
        if (e.sealed || media::isEncryptedObjectUrl(e.url))
            return AttachmentKind::image;
        return media::attachmentKindFor(nullptr, e.url, e.content);
    };
    const auto listed = [&](const Entry &e, int index) {
        const AttachmentKind k = kindOf(e);
        const bool audio = k == AttachmentKind::audio;
        const double h = audio ? kAudioRowHeight : kFileRowHeight;
        Piece &p = c.add(audio ? PieceKind::audioRow : PieceKind::fileRow, h, mediaWidth);
        p.key = e.url;
        p.text = QUrl(e.url).fileName();
        c.out.hits.append({HitKind::file, p.rect, e.url, index});
    };
    const auto single = [&](const Entry &e, int index) {
        const AttachmentKind k = kindOf(e);
        if (k == AttachmentKind::audio || k == AttachmentKind::file) {
            listed(e, index);
            return;
        }
        auto w = e.preview.is_object() && e.preview.contains("width") && e.preview["width"].is_number()
                     ? std::optional<double>(e.preview["width"].get<double>())
                     : std::nullopt;
        auto h = e.preview.is_object() && e.preview.contains("height") && e.preview["height"].is_number()
                     ? std::optional<double>(e.preview["height"].get<double>())
                     : std::nullopt;
        // A sealed file's own dimensions come first.
        if (e.sealed && e.sealed->w())
            w = double(*e.sealed->w());
        if (e.sealed && e.sealed->h())
            h = double(*e.sealed->h());
        QSizeF size = placeholderBox(w, h, mediaWidth, maxHeight).value_or(QSizeF(mediaWidth, kPlaceholderHeight));
        if (k == AttachmentKind::video && !w)
            size = QSizeF(mediaWidth, std::min(maxHeight, mediaWidth * 9 / 16));
        addAttachmentBox(c.out, in, e.url, e.content, e.preview, QRectF(QPointF(c.x, c.y), size), index,
                         e.sealed != nullptr);
        c.y += size.height();
    };

    if (entries.size() == 1) {
        single(entries.first(), 0);
        return;
    }
    QList<int> visual;
    QList<int> rows;
    for (int i = 0; i < entries.size(); ++i) {
        const AttachmentKind k = kindOf(entries[i]);
        (k == AttachmentKind::audio || k == AttachmentKind::file ? rows : visual).append(i);
    }
    bool first = true;
    if (visual.size() == 1) {
        single(entries[visual.first()], visual.first());
        first = false;
    } else if (visual.size() > 1) {
        const int n = int(visual.size());
        const QSizeF cell = gridCellSize(mediaWidth, n);
        for (int i = 0; i < n; ++i) {
            const QPointF at = QPointF(c.x, c.y) + gridCellOrigin(mediaWidth, n, i);
            const Entry &e = entries[visual[i]];
            addAttachmentBox(c.out, in, e.url, e.content, e.preview, QRectF(at, cell), visual[i], e.sealed != nullptr);
            c.out.pieces.last().flags |= kGridCell;
        }
        c.y += gridSize(mediaWidth, n).height();
        first = false;
    }
    for (const int i : rows) {
        if (!first)
            c.y += kGridGap;
        listed(entries[i], i);
        first = false;
    }
}

void addEmbed(Column &c, const MessageEmbed &embed, const LayoutContext &ctx, double maxWidth)
{
    if (embed.isEmpty())
        return;
    if (embedIsImageOnly(embed)) {
        c.y += 4;
        Piece &p =
            c.add(PieceKind::embedImage, std::min(kEmbedImageMax * 0.75, 300.0), std::min(kEmbedImageMax, maxWidth));
        p.key = *embed.imageUrl();
        c.out.hits.append({HitKind::image, p.rect, p.key, -1, {}, Qt::PointingHandCursor});
        return;
    }
    const double top = c.y;
    const double innerX = c.x + kEmbedBar + kEmbedPadX;
    const double thumb = embed.thumbnailUrl() ? kEmbedThumb + 8 : 0;
    const double innerW = std::max(10.0, maxWidth - kEmbedBar - 2 * kEmbedPadX);
    Column inner{c.out, innerX, innerW - thumb, top + kEmbedPadY};
    const double startY = inner.y;
    const auto gap = [&] {
        if (inner.y > startY)
            inner.y += kEmbedGap;
    };
    if (embed.author() && !embed.author()->name().isEmpty()) {
        addLabel(inner, PieceKind::forwardedLabel, embed.author()->name(), fontOf(ctx.baseFont, 12, 600));
    }
    if (embed.title()) {
        gap();
        double h = 0;
        TextBlock t =
            wrappedBlock(*embed.title(), fontOf(ctx.baseFont, 15, 600), inner.width, 3, QPointF(inner.x, inner.y), &h);
        if (embed.url() && QUrl(*embed.url()).isValid())
            c.out.hits.append({HitKind::embedLink, QRectF(inner.x, inner.y, inner.width, h), *embed.url()});
        inner.addBlock(std::move(t));
        inner.y += h;
    }
    if (embed.description()) {
        gap();
        BlockBuilder builder(ctx.baseFont, 14, 1.35);
        addRuns(builder, markup::parseMentionsAndLinks(*embed.description(), {14.0}), ctx.baseFont);
        double h = 0;
        inner.addBlock(builder.finish(inner.width, QPointF(inner.x, inner.y), &c.out.hits, &h));
        inner.y += h;
    }
    if (!embed.fields().isEmpty()) {
        const QList<FieldRow> rows = embedFieldRows(embed.fields());
        for (int r = 0; r < rows.size(); ++r) {
            gap();
            const FieldRow &row = rows[r];
            const int n = int(row.fields.size());
            const double share = inner.width / n;
            double rowHeight = 0;
            for (int i = 0; i < n; ++i) {
                const double fx = inner.x + i * share;
                const double fw = std::max(1.0, share - (row.inlineRow ? 12 : 0));
                double nh = 0;
                TextBlock name =
                    wrappedBlock(row.fields[i].name, fontOf(ctx.baseFont, 12, 700), fw, 2, QPointF(fx, inner.y), &nh);
                inner.addBlock(std::move(name));
                BlockBuilder value(ctx.baseFont, 13, 1.3);
                addRuns(value, markup::parseMentionsAndLinks(row.fields[i].value, {13.0}), ctx.baseFont);
                double vh = 0;
                inner.addBlock(value.finish(fw, QPointF(fx, inner.y + nh), &c.out.hits, &vh));
                rowHeight = std::max(rowHeight, nh + vh);
            }
            inner.y += rowHeight;
        }
    }
    if (embed.imageUrl()) {
        gap();
        Piece &p = inner.add(PieceKind::embedImage, std::min(300.0, std::min(kEmbedImageMax, inner.width) * 0.6),
                             std::min(kEmbedImageMax, inner.width));
        p.key = *embed.imageUrl();
        c.out.hits.append({HitKind::image, p.rect, p.key});
    }
    const QString footer = embed.footerText().value_or(QString());
    if (!footer.isEmpty() || embed.timestamp()) {
        gap();
        QString text = footer;
        if (embed.timestamp())
            text += (text.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) +
                    embedShortTime(*embed.timestamp(), QDateTime::currentDateTime());
        addLabel(inner, PieceKind::time, text, fontOf(ctx.baseFont, 11));
    }
    double bottom = inner.y;
    if (embed.thumbnailUrl()) {
        Piece p{PieceKind::embedThumb,
                QRectF(innerX + inner.width + 8, startY, kEmbedThumb, kEmbedThumb),
                {},
                *embed.thumbnailUrl()};
        c.out.pieces.append(p);
        bottom = std::max(bottom, startY + kEmbedThumb);
    }
    const double height = bottom - top + kEmbedPadY;
    const QString color = embed.color() ? QString::number(*embed.color() & 0xFFFFFF) : QString();
    // Bar and panel go under the text: insert them before the embed's own pieces.
    Piece bar{PieceKind::embedBar, QRectF(c.x, top, kEmbedBar, height), color};
    Piece panel{PieceKind::embedPanel, QRectF(c.x + kEmbedBar, top, maxWidth - kEmbedBar, height)};
    qsizetype firstOwn = c.out.pieces.size();
    while (firstOwn > 0 && c.out.pieces[firstOwn - 1].rect.top() >= top)
        --firstOwn;
    c.out.pieces.insert(firstOwn, panel);
    c.out.pieces.insert(firstOwn, bar);
    c.y = top + height;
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
    return out.pieces.last();
}

// Inserts `piece` before the pieces that lie at or below `top`, so that a card's box is drawn
// under its own texts and pictures.
void insertUnder(BubbleLayout &out, const Piece &piece, double top)
{
    qsizetype first = out.pieces.size();
    while (first > 0 && out.pieces[first - 1].rect.top() >= top)
        --first;
    out.pieces.insert(first, piece);
}

// ---- link cards

constexpr double kSiteIcon = 24;    // px, the social cards' icon without a preview
constexpr double kSmallIcon = 14;   // px, beside an author's name
constexpr double kTinyIcon = 12;    // px, in a footer
constexpr double kSpinner = 16;     // px, a card's progress ring
constexpr double kXSpinner = 20;    // px, the X card's ring while it loads
constexpr double kXLoadingPad = 16; // px around that ring

// A link card being laid out: its content column beside the stripe, closed by `finish`, which
// puts the box and the stripe under the card's own pieces.
struct LinkCardFrame
{
    Column &outer;
    LinkCardStyle style;
    double top;
    double width;
    double pad;
    bool stripe;
    Column inner;

    LinkCardFrame(Column &c, LinkCardStyle s, double cardWidth, double padding = kCardPad, bool withStripe = true)
        : outer(c), style(s), top(c.y), width(cardWidth), pad(padding),
          stripe(withStripe), inner{c.out, c.x + (withStripe ? kCardStripe : 0) + padding,
                                    cardWidth - (withStripe ? kCardStripe : 0) - 2 * padding, c.y + padding}
    {}

    Piece &text(PieceKind kind, const QString &shown, const QFont &font, double x, double maxWidth)
    {
        Piece &piece = addTextPiece(inner.out, kind, shown, font, maxWidth, QPointF(x, inner.y));
        piece.count = int(style);
        return piece;
    }
    void wrapped(PieceKind kind, const QString &shown, const QFont &font, int maxLines)
    {
        double h = 0;
        TextBlock block = wrappedBlock(shown, font, inner.width, maxLines, QPointF(inner.x, inner.y), &h);
        block.selectable = false;
        Piece &piece = inner.add(kind, h);
        piece.text = shown;
        piece.count = int(style);
        piece.block = inner.addBlock(std::move(block));
    }
    void icon(const char *name, double size, double x, double y)
    {
        Piece piece{PieceKind::cardIcon, QRectF(x, y, size, size), QString(), QLatin1String(name)};
        piece.count = int(style);
        inner.out.pieces.append(piece);
    }
    void spinner(double size, double x)
    {
        Piece piece{PieceKind::cardSpinner, QRectF(x, inner.y, size, size)};
        piece.count = int(style);
        inner.out.pieces.append(piece);
        inner.y += size;
    }
    // Closes the card; `tapUrl` makes the whole card open that link.
    void finish(const QString &link, const QString &tapUrl)
    {
        const double height = inner.y + pad - top;
        const QRectF box(outer.x, top, width, height);
        if (stripe) {
            Piece edge{PieceKind::cardStripe, QRectF(outer.x, top, kCardStripe, height)};
            edge.count = int(style);
            insertUnder(outer.out, edge, top);
        }
        Piece card{PieceKind::linkCard, box, QString(), link};
        card.count = int(style);
        insertUnder(outer.out, card, top);
        if (!tapUrl.isEmpty())
            outer.out.hits.append({HitKind::embedLink, box, tapUrl});
        outer.y = top + height;
    }
};

// The video card: the site's label, the author and title once known (a ring while they load),
// the thumbnail with its play button (the only place that opens the video), and a note that
// playing it leaves the app.
void addVideoCard(Column &c, const LinkCardKind &kind, const Json &preview, bool loading, const QString &link,
                  const LayoutContext &ctx, double maxWidth)
{
    LinkCardFrame card(c, kind.style, std::min(maxWidth, kind.shorts ? kShortsCardMax : kVideoCardMax));
    Column &in = card.inner;
    in.y += card.text(PieceKind::cardHeading, linkSiteName(kind.style), fontOf(ctx.baseFont, 11), in.x, in.width)
                .rect.height();
    if (loading) {
        in.y += 4;
        card.spinner(kSpinner, in.x);
    } else {
        const QString author = jsonText(preview, "author_name").trimmed();
        const QString title = jsonText(preview, "title").trimmed();
        if (!author.isEmpty()) {
            in.y += 4;
            in.y += card.text(PieceKind::cardName, author, fontOf(ctx.baseFont, 13, 700), in.x, in.width).rect.height();
        }
        if (!title.isEmpty()) {
            in.y += 2;
            card.wrapped(PieceKind::cardTitle, title, fontOf(ctx.baseFont, 13, 600), 2);
        }
    }
    in.y += 8;
    const double thumbHeight = kind.shorts ? in.width * 16 / 9 : in.width * 9 / 16;
    Piece &thumb = in.add(PieceKind::videoThumb, thumbHeight);
    thumb.key = jsonText(preview, "image").trimmed();
    thumb.count = int(kind.style);
    c.out.hits.append({HitKind::embedLink, thumb.rect, youTubeWatchUrl(kind.videoId, kind.shorts, kind.startSeconds)});
    in.y += 6;
    card.wrapped(PieceKind::cardHeading, i18n::tr(QStringLiteral("youtube_play_note")), fontOf(ctx.baseFont, 11), 2);
    card.finish(link, QString());
}

// The X card: nothing once the lookup found nothing; a ring in a plain box while it runs; then
// the author, the post's text and the way out to the site.
void addXCard(Column &c, const std::optional<Json> &preview, bool loading, const QString &link,
              const LayoutContext &ctx, double maxWidth)
{
    if (!loading && !preview)
        return;
    const double width = std::min(maxWidth, ctx.windowWidth * kXCardShare);
    if (loading) {
        LinkCardFrame card(c, LinkCardStyle::x, width, kXLoadingPad, false);
        card.spinner(kXSpinner, card.inner.x + (card.inner.width - kXSpinner) / 2);
        card.finish(link, QString());
        return;
    }
    LinkCardFrame card(c, LinkCardStyle::x, width);
    Column &in = card.inner;
    const QFont nameFont = fontOf(ctx.baseFont, 14, 700);
    const double row = QFontMetricsF(nameFont).height();
    card.icon("at", kSmallIcon + 2, in.x, in.y + (row - kSmallIcon - 2) / 2);
    const double nameX = in.x + kSmallIcon + 2 + 6;
    card.text(PieceKind::cardSiteText, jsonText(*preview, "author_name").trimmed(), nameFont, nameX,
              in.x + in.width - nameX);
    in.y += row;
    QString body;
    for (const char *key : {"text", "description", "title"}) {
        body = jsonText(*preview, key).trimmed();
        if (!body.isEmpty())
            break;
    }
    if (!body.isEmpty()) {
        in.y += 6;
        card.wrapped(PieceKind::cardBody, body, fontOf(ctx.baseFont, 13), 4);
    }
    in.y += 8;
    in.y += card.text(PieceKind::cardHeading,
                      i18n::trArgs(QStringLiteral("link_card_open_on"),
                                   {{QStringLiteral("site"), linkSiteName(LinkCardStyle::x)}}),
                      fontOf(ctx.baseFont, 11), in.x, in.width)
                .rect.height();
    card.finish(link, link);
}

// The Instagram and Facebook cards: with an author or a title, the author, the text (and
// Instagram's picture) over a footer naming the site and the kind; without, the site's icon with
// its name, the kind and the address, and a ring while the lookup runs.
void addSocialCard(Column &c, const LinkCardKind &kind, const std::optional<Json> &preview, bool loading,
                   const QString &link, const LayoutContext &ctx, double maxWidth)
{
    const bool instagram = kind.style == LinkCardStyle::instagram;
    const Json data = preview.value_or(Json::object());
    const QString author = jsonText(data, "author_name").trimmed();
    const QString title = jsonText(data, "title").trimmed();
    const bool rich = !loading && preview && (!author.isEmpty() || !title.isEmpty());
    const QString site = linkSiteName(kind.style);
    const QString kindLabel = linkKindLabel(kind.kind);
    LinkCardFrame card(c, kind.style, std::min(maxWidth, rich ? kSocialCardMax : kSocialPlainMax));
    Column &in = card.inner;
    const char *icon = instagram ? "camera" : "facebook";
    if (!rich) {
        const QFont titleFont = fontOf(ctx.baseFont, 14, 700);
        const QFont urlFont = fontOf(ctx.baseFont, 11);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double urlHeight = QFontMetricsF(urlFont).height();
        const double rowHeight = std::max(kSiteIcon, titleHeight + urlHeight);
        card.icon(icon, kSiteIcon, in.x, in.y + (rowHeight - kSiteIcon) / 2);
        const double textX = in.x + kSiteIcon + 10;
        const double textWidth = in.x + in.width - textX;
        const double textTop = in.y + (rowHeight - titleHeight - urlHeight) / 2;
        addTextPiece(c.out, PieceKind::cardSiteText, site + QLatin1Char(' ') + kindLabel, titleFont, textWidth,
                     QPointF(textX, textTop))
            .count = int(kind.style);
        addTextPiece(c.out, PieceKind::cardHeading, linkDisplayUrl(link), urlFont, textWidth,
                     QPointF(textX, textTop + titleHeight));
        in.y += rowHeight + 8;
        if (loading)
            card.spinner(kSpinner, in.x);
        else
            in.y += card.text(PieceKind::cardHeading,
                              i18n::trArgs(QStringLiteral("link_card_open_on"), {{QStringLiteral("site"), site}}),
                              fontOf(ctx.baseFont, 11), in.x, in.width)
                        .rect.height();
        card.finish(link, link);
        return;
    }
    if (!author.isEmpty()) {
        const QFont nameFont = fontOf(ctx.baseFont, 13, 700);
        const double row = QFontMetricsF(nameFont).height();
        card.icon(icon, kSmallIcon, in.x, in.y + (row - kSmallIcon) / 2);
        const double nameX = in.x + kSmallIcon + 6;
        card.text(PieceKind::cardName, author, nameFont, nameX, in.x + in.width - nameX);
        in.y += row;
    }
    QString body = title;
    if (!instagram && body.isEmpty())
        body = !jsonText(data, "text").trimmed().isEmpty() ? jsonText(data, "text").trimmed()
                                                           : jsonText(data, "description").trimmed();
    if (!body.isEmpty()) {
        in.y += instagram ? 6 : 0;
        card.wrapped(PieceKind::cardBody, body, fontOf(ctx.baseFont, 13), 3);
        in.y += instagram ? 0 : 4;
    }
    const QString image = jsonText(data, "image").trimmed();
    if (instagram && !image.isEmpty()) {
        in.y += 8;
        in.add(PieceKind::cardPicture, kCardImageHeight).key = image;
    }
    in.y += instagram ? 8 : 4;
    const QFont footFont = fontOf(ctx.baseFont, 11);
    const double footRow = QFontMetricsF(footFont).height();
    card.icon(icon, kTinyIcon, in.x, in.y + (footRow - kTinyIcon) / 2);
    const double footX = in.x + kTinyIcon + 6;
    card.text(PieceKind::cardHeading, site + QStringLiteral(" \u00B7 ") + kindLabel, footFont, footX,
              in.x + in.width - footX);
    in.y += footRow;
    card.finish(link, link);
}

// The generic link card: site name (with its icon), title, description and picture; nothing while
// the lookup runs, when it found nothing, or when the preview has neither title, description nor
// picture.
void addGenericCard(Column &c, const Json &preview, const LayoutContext &ctx, double maxWidth, const QString &url)
{
    const QString title = jsonText(preview, "title").trimmed();
    const QString description = jsonText(preview, "description").trimmed();
    const QString image = jsonText(preview, "image").trimmed();
    if (title.isEmpty() && description.isEmpty() && image.isEmpty())
        return;
    QString site = jsonText(preview, "site_name").trimmed();
    if (site.isEmpty()) {
        site = QUrl(url).host();
        if (site.startsWith(QLatin1String("www.")))
            site = site.mid(4);
    }
    const QString favicon = jsonText(preview, "favicon").trimmed();
    LinkCardFrame card(c, LinkCardStyle::generic, std::min(maxWidth, kLinkCardMax));
    Column &inner = card.inner;
    if (!site.isEmpty()) {
        double x = inner.x;
        if (!favicon.isEmpty()) {
            Piece icon{PieceKind::cardPicture, QRectF(x, inner.y + 1, 14, 14), QString(), favicon};
            c.out.pieces.append(icon);
            x += 14 + 6;
        }
        const Piece &name =
            card.text(PieceKind::cardHeading, site, fontOf(ctx.baseFont, 12), x, inner.x + inner.width - x);
        inner.y += std::max(16.0, name.rect.height());
    }
    if (!title.isEmpty()) {
        if (!site.isEmpty())
            inner.y += 4;
        card.wrapped(PieceKind::cardTitle, title, fontOf(ctx.baseFont, 14, 600), 2);
    }
    if (!description.isEmpty()) {
        inner.y += 4;
        card.wrapped(PieceKind::cardBody, description, fontOf(ctx.baseFont, 12), 3);
    }
    if (!image.isEmpty()) {
        inner.y += 8;
        Piece &picture = inner.add(PieceKind::cardPicture, inner.width / 1.91);
        picture.key = image;
    }
    card.finish(url, url);
}

// The card of the message's first link in its site's style.
void addLinkCard(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    const QString link = in.linkPreview ? jsonText(*in.linkPreview, "url") : in.linkUrl;
    if (link.isEmpty())
        return;
    const bool loading = !in.linkPreview && in.linkLoading;
    const LinkCardKind kind = linkCardKind(link);
    if (kind.style == LinkCardStyle::generic && !in.linkPreview)
        return;
    const double before = c.y;
    const qsizetype pieces = c.out.pieces.size();
    c.gap(kCardGap);
    switch (kind.style) {
    case LinkCardStyle::video:
        addVideoCard(c, kind, in.linkPreview.value_or(Json::object()), loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::x:
        addXCard(c, in.linkPreview, loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::instagram:
    case LinkCardStyle::facebook:
        addSocialCard(c, kind, in.linkPreview, loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::generic:
        addGenericCard(c, *in.linkPreview, ctx, maxWidth, link);
        break;
    }
    if (c.out.pieces.size() == pieces)
        c.y = before; // no card: no gap either
}

// The invite card: heading, the server's icon (or initial), name and member count, and a join
// button that opens the invite link.
void addInviteCard(Column &c, const InviteCard &invite, const LayoutContext &ctx, double maxWidth)
{
    const Json preview = invite.preview.value_or(Json::object());
    c.gap(kPieceGap);
    const double width = std::min(maxWidth, kInviteCardMax);
    const double top = c.y;
    const double x = c.x + 12;
    const double inner = width - 24;
    const QString heading = i18n::tr(invite.channelName ? QStringLiteral("invite_preview_voice_label")
                                                        : QStringLiteral("invite_preview_label"));
    const Piece &head = addTextPiece(c.out, PieceKind::cardHeading, heading.toUpper(), fontOf(ctx.baseFont, 11, 700),
                                     inner, QPointF(x, top + 10));
    const double rowTop = head.rect.bottom() + 8;

    QString name = jsonText(preview, "name");
    if (name.isEmpty())
        name = invite.slug;
    const QString trimmed = name.trimmed();
    const qsizetype first = !trimmed.isEmpty() && trimmed.at(0).isHighSurrogate() ? 2 : 1;
    Piece avatar{PieceKind::cardPicture, QRectF(x, rowTop, kInviteAvatar, kInviteAvatar),
                 trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(first).toUpper(),
                 jsonText(preview, "icon_url")};
    avatar.flags = kRound;
    c.out.pieces.append(avatar);

    const QString joinLabel = i18n::tr(QStringLiteral("invite_preview_join"));
    const QFont joinFont = fontOf(ctx.baseFont, 13, 600);
    const double buttonWidth = QFontMetricsF(joinFont).horizontalAdvance(joinLabel) + 32;
    const QRectF button(x + inner - buttonWidth, rowTop + (kInviteAvatar - 32) / 2, buttonWidth, 32);

    QStringList subtitle;
    if (invite.channelName)
        subtitle << *invite.channelName;
    const Json *members = preview.is_object() ? json::member(preview, "member_count") : nullptr;
    if (invite.loading)
        subtitle << i18n::tr(QStringLiteral("loading"));
    else if (!members || !members->is_number_integer())
        subtitle << i18n::tr(QStringLiteral("invite_preview_unresolved"));
    else
        subtitle << i18n::trArgs(QStringLiteral("members_count"),
                                 {{QStringLiteral("count"), QString::number(members->get<qint64>())}});
    const double textX = avatar.rect.right() + 12;
    const double textWidth = std::max(10.0, button.left() - 12 - textX);
    const QFont nameFont = fontOf(ctx.baseFont, 15, 700);
    const QFont subFont = fontOf(ctx.baseFont, 12);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double subHeight = QFontMetricsF(subFont).height();
    const double textTop = rowTop + (kInviteAvatar - nameHeight - 2 - subHeight) / 2;
    Piece &namePiece = addTextPiece(c.out, PieceKind::cardName, name, nameFont, textWidth, QPointF(textX, textTop));
    // The server's own colour for its name; the default text colour without a valid one.
    if (const std::optional<QColor> color = parseServerNameColor(jsonText(preview, "name_color")))
        namePiece.key = color->name(QColor::HexRgb);
    addTextPiece(c.out, PieceKind::cardHeading, subtitle.join(QStringLiteral("  \u00B7  ")), subFont, textWidth,
                 QPointF(textX, textTop + nameHeight + 2));

    double lw = 0;
    double lh = 0;
    TextBlock label = labelBlock(joinLabel, joinFont, buttonWidth, QPointF(), &lw, &lh);
    label.origin = QPointF(button.center().x() - lw / 2, button.center().y() - lh / 2);
    label.selectable = false;
    c.out.blocks.append(std::move(label));
    Piece join{PieceKind::joinButton, button, joinLabel, invite.url};
    join.block = int(c.out.blocks.size() - 1);
    c.out.pieces.append(join);
    c.out.hits.append({HitKind::invite, button, invite.url});

    const double height = rowTop + kInviteAvatar + 12 - top;
    insertUnder(c.out, Piece{PieceKind::inviteCard, QRectF(c.x, top, width, height), name, invite.url}, top);
    c.y = top + height;
}

void addPoll(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    const double top = c.y;
    const double width = maxWidth;
    if (!in.poll) {
        Piece &p = c.add(PieceKind::pollCard, 60, width);
        p.key = in.message.id();
        return;
    }
    const Poll &poll = *in.poll;
    const bool ended = pollIsEnded(poll, in.now);
    const QSet<QString> winners = ended ? pollWinners(poll.options()) : QSet<QString>();
    const qint64 total = poll.totalVotes();
    Piece card{PieceKind::pollCard, QRectF(), poll.question(), poll.id()};
    card.flags = ended ? kEnded : 0;
    const qsizetype cardIndex = c.out.pieces.size();
    c.out.pieces.append(card);
    Column inner{c.out, c.x + kPollPad, width - 2 * kPollPad, top + kPollPad};
    double qh = 0;
    inner.addBlock(
        wrappedBlock(poll.question(), fontOf(ctx.baseFont, 15, 700), inner.width, 3, QPointF(inner.x, inner.y), &qh));
    inner.y += qh;
    if (poll.multiple())
        addLabel(inner, PieceKind::time, i18n::tr(QStringLiteral("poll_multiple_choice")), fontOf(ctx.baseFont, 12));
    inner.y += 12;
    const QFont optionFont = fontOf(ctx.baseFont, 14);
    for (int i = 0; i < poll.options().size(); ++i) {
        const PollOption &o = poll.options()[i];
        if (i > 0)
            inner.y += kPollRowGap;
        const bool selected = (in.myVotes.isEmpty() ? poll.myVotes() : in.myVotes).contains(o.id());
        Piece bar{PieceKind::pollBar, QRectF(inner.x, inner.y, inner.width, kPollRow), o.text(), o.id()};
        bar.value = total < 1 ? 0 : double(o.count()) / double(total);
        bar.flags = (winners.contains(o.id()) ? kWinner : 0) | (selected ? kSelected : 0) | (ended ? kEnded : 0);
        c.out.pieces.append(bar);
        const QString right = pollVotesText(o.count()) + QStringLiteral("  ") +
                              QString::number(pollPercent(o.count(), total)) + QLatin1Char('%');
        double rw = 0;
        double rh = 0;
        TextBlock figures = labelBlock(right, fontOf(ctx.baseFont, 13, 600), inner.width / 2, QPointF(), &rw, &rh);
        figures.origin = QPointF(inner.x + inner.width - 10 - rw, inner.y + (kPollRow - rh) / 2);
        const double textX = inner.x + 10 + (selected ? 22 : 0) + (bar.flags & kWinner ? 22 : 0);
        double tw = 0;
        double th = 0;
        TextBlock label = labelBlock(o.text(), selected ? fontOf(ctx.baseFont, 14, 600) : optionFont,
                                     std::max(10.0, inner.x + inner.width - 20 - rw - textX), QPointF(), &tw, &th);
        label.origin = QPointF(textX, inner.y + (kPollRow - th) / 2);
        inner.addBlock(std::move(label));
        inner.addBlock(std::move(figures));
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
    const double footerTop = inner.y;
    addLabel(inner, PieceKind::time, footer, fontOf(ctx.baseFont, 12, 600));
    c.out.hits.append({HitKind::pollTotal, QRectF(inner.x, footerTop, inner.width, inner.y - footerTop), poll.id()});
    c.out.pieces[cardIndex].rect = QRectF(c.x, top, width, inner.y + kPollPad - top);
    c.y = inner.y + kPollPad;
}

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
        const qint64 count =
            r.is_object() && r.contains("count") && r["count"].is_number_integer() ? r["count"].get<qint64>() : 0;
        bool mine = false;
        QStringList names;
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
    c.y = y + kChipHeight;
}

// The notice that holds a sealed message's link preview back until the user lets it through: the
// crossed-out link and the notice side by side, the button beside them or, when the box is too
// narrow for both, on a line of its own under the notice.
void addPreviewGate(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    constexpr double kPad = 10;        // px inside the box
    constexpr double kIcon = 16;       // px
    constexpr double kIconGap = 8;     // px between the icon and the notice
    constexpr double kButtonGap = 8;   // px between the notice and the button
    constexpr double kMinNotice = 160; // px: a narrower notice puts the button under it
    c.gap(kPieceGap);
    const double width = std::min(maxWidth, kLinkCardMax);
    const double top = c.y;
    const double x = c.x + kPad;
    const double inner = std::max(1.0, width - 2 * kPad);
    const QString label = i18n::tr(QStringLiteral("e2ee_preview_show"));
    const QFont buttonFont = fontOf(ctx.baseFont, 13, 600);
    const QFontMetricsF buttonMetrics(buttonFont);
    const double buttonWidth = std::min(inner, buttonMetrics.horizontalAdvance(label) + 16);
    const double buttonHeight = buttonMetrics.height() + 8;
    const double textX = x + kIcon + kIconGap;
    double textWidth = inner - kIcon - kIconGap - kButtonGap - buttonWidth;
    const bool buttonBelow = textWidth < kMinNotice;
    if (buttonBelow)
        textWidth = std::max(1.0, inner - kIcon - kIconGap);

    c.out.pieces.append(Piece{PieceKind::gateIcon, QRectF(x, top + kPad + 1, kIcon, kIcon)});
    const QString notice = i18n::tr(QStringLiteral("e2ee_preview_hidden"));
    double noticeHeight = 0;
    TextBlock block =
        wrappedBlock(notice, fontOf(ctx.baseFont, 12), textWidth, 6, QPointF(textX, top + kPad), &noticeHeight);
    block.selectable = false;
    Piece text{PieceKind::gateNotice, QRectF(textX, top + kPad, textWidth, noticeHeight), notice};
    text.block = c.addBlock(std::move(block));
    c.out.pieces.append(text);

    double bottom = top + kPad + std::max(noticeHeight, kIcon);
    QRectF button;
    if (buttonBelow) {
        button = QRectF(textX - 8, bottom + 4, buttonWidth, buttonHeight);
        bottom = button.bottom();
    } else {
        const double row = std::max({noticeHeight, kIcon, buttonHeight});
        button = QRectF(x + inner - buttonWidth, top + kPad + (row - buttonHeight) / 2, buttonWidth, buttonHeight);
        bottom = top + kPad + row;
    }
    Piece &show = addTextPiece(c.out, PieceKind::revealButton, label, buttonFont, buttonWidth - 16,
                               QPointF(button.left() + 8, button.center().y() - buttonMetrics.height() / 2));
    show.rect = button;
    c.out.hits.append({HitKind::showPreview, button, in.message.id()});
    const double height = bottom + kPad - top;
    insertUnder(c.out, Piece{PieceKind::previewGate, QRectF(c.x, top, width, height), QString(), in.message.id()}, top);
    c.y = top + height;
}

} // namespace

const HitRegion *BubbleLayout::hitAt(QPointF point) const
{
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
        if (point.y() < bounds.top() || point.y() > bounds.bottom() || point.x() < bounds.left() - kContentInset)
            continue;
        const QPointF local = point - block.origin;
        for (int i = 0; i < block.layout->lineCount(); ++i) {
            const QTextLine line = block.layout->lineAt(i);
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
        const int s = std::max(from, line.textStart());
        const int e = std::min(to, line.textStart() + line.textLength());
        if (s >= e)
            continue;
        const double x1 = line.cursorToX(s);
        const double x2 = line.cursorToX(e);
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

namespace {

constexpr double kPetDiaryMax = 560;     // px wide, unless the window is narrow
constexpr double kPetCardPad = 14;       // px inside a pet card
constexpr double kPetNarrowWindow = 992; // px: below it pet cards are compact
constexpr double kPetLineSize = 13;      // px
constexpr double kPetLineHeight = 1.35;
constexpr double kPetMarkSize = 15;   // px
constexpr double kPetMarkGap = 8;     // px between the mark and the line
constexpr double kPetRowPadX = 24;    // px, 14 when compact
constexpr double kPetRowPadY = 6;     // px
constexpr double kPetNewsAvatar = 42; // px
constexpr double kPetNewsGap = 20;    // px between the news card's picture and its text

bool compactPets(const LayoutContext &ctx)
{
    return ctx.windowWidth < kPetNarrowWindow;
}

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
    builder.addText(text::collapseBlankLines(content).trimmed(), style);
    if (!builder.isEmpty()) {
        double h = 0;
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

constexpr double kPetHomeMax = 420; // px wide
constexpr QRgb kPetHomeTiles[] = {0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                  0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};

// The card of a visiting pet's home server under its intro or farewell: a tile with the server's
// first letter, its name and how many are online there.
void addPetHomeCard(Column &c, const PetEvent &e, const LayoutContext &ctx)
{
    const bool bye = e.kind() == QLatin1String("visit_bye");
    const bool small = compactPets(ctx) || bye;
    const QString home = *e.place();
    c.y += compactPets(ctx) ? 8 : 10;
    const double width = std::min(c.width, kPetHomeMax);
    const double tile = small ? 40 : 44;
    const double top = c.y;
    const qsizetype boxIndex = c.out.pieces.size();
    c.out.pieces.append(Piece{PieceKind::petCard, QRectF(c.x, top, width, 0), e.kind()});
    uint sum = 0;
    for (const QChar ch : home)
        sum += ch.unicode();
    Piece square{PieceKind::petTile, QRectF(c.x + kPetCardPad, top + 12, tile, tile)};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, home);
    const qsizetype firstEnd = graphemes.toNextBoundary();
    square.text = home.left(firstEnd > 0 ? firstEnd : 1).toUpper();
    square.key = QColor::fromRgba(kPetHomeTiles[sum % 10]).name();
    c.out.pieces.append(square);
    const double textX = square.rect.right() + 12;
    const double inner = std::max(10.0, c.x + width - kPetCardPad - textX);
    double y = top + 12;
    y += addTextPiece(c.out, PieceKind::cardName, home, fontOf(ctx.baseFont, 15, 600), inner, QPointF(textX, y))
             .rect.height();
    const QString homeLine =
        i18n::trArgs(QStringLiteral("pet_visit_home_of"), {{QStringLiteral("name"), petRowName(e.pet())}});
    QString caption;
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
    const double bottom = std::max(y, square.rect.bottom()) + 12;
    c.out.pieces[boxIndex].rect.setHeight(bottom - top);
    c.y = bottom;
}

} // namespace

BubbleLayout layoutBubble(const BubbleInput &in, const LayoutContext &ctx)
{
    BubbleLayout out;
    if (in.hidden) {
        out.hidden = true;
        out.size = QSizeF(ctx.width, 0);
        return out;
    }
    if (in.blocked)
        return layoutBlockedRow(in, ctx);
    const ChatMessage &m = in.message;
    const double top = in.spaceAbove ? kSpaceAbove : 0;
    const double contentX = kRowInset + kAvatarColumn + kAvatarGap + kContentInset;
    const double contentW = std::max(40.0, ctx.width - contentX - kContentInset - kRowInset);
    const double mediaWidth = std::min(contentW, display::messageMediaMaxWidth(ctx.windowWidth));
    out.content = QRectF(contentX, top, contentW, 0);
    Column c{out, contentX, contentW, top};

    if (in.showHeader) {
        Piece avatar{PieceKind::avatar,
                     QRectF(kRowInset + (kAvatarColumn - kAvatarSize) / 2, top + 4, kAvatarSize, kAvatarSize),
                     in.authorName, m.authorId()};
        avatar.flags = m.isDeletedUser() ? kDeletedUser : 0;
        if (!m.isDeletedUser() && !m.isPetMessage()) {
            avatar.hat = in.authorHat.value_or(QString());
            avatar.hatTint = in.authorHatTint;
        }
        out.pieces.append(avatar);
        if (!m.isDeletedUser() && !m.isPetMessage())
            out.hits.append({HitKind::avatar, avatar.rect, m.authorId()});
        if (in.winterCap && avatar.hat.isEmpty() && !m.isDeletedUser() && !m.isPetMessage()) {
            Piece cap{PieceKind::winterCap,
                      QRectF(avatar.rect.left() + kWinterCapInset, avatar.rect.top() - kWinterCapRaise, kWinterCapWidth,
                             kWinterCapHeight)};
            cap.count = qint64(qHash(m.authorId()) & 0x7fffffff);
            out.pieces.append(cap);
        }
    }

    if (m.deletedAt()) {
        addLabel(c, PieceKind::deletedLabel, i18n::tr(QStringLiteral("message_deleted")),
                 fontOf(ctx.baseFont, kDeletedSize, 400, true));
    } else {
        if (in.replyTo)
            addReplyQuote(c, in, ctx);
        if (m.forwarded()) {
            addLabel(c, PieceKind::forwardedLabel, i18n::tr(QStringLiteral("forwarded")),
                     fontOf(ctx.baseFont, kLabelSize, 400, true));
            c.y += 2;
        }
        if (m.invokedBy()) {
            const QString name =
                in.invokerName.isEmpty() ? i18n::tr(QStringLiteral("message_invoked_somebody")) : in.invokerName;
            const QString command = m.invokedCommand().value_or(QString());
            const QString label =
                command.isEmpty()
                    ? i18n::trArgs(QStringLiteral("message_invoked_control"),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("bot"), in.authorName}})
                    : i18n::trArgs(QStringLiteral("message_invoked_command"),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("command"), command}});
            addLabel(c, PieceKind::invokedLabel, label, fontOf(ctx.baseFont, kLabelSize));
            c.y += 2;
        }
        if (in.showHeader)
            addAuthorLine(c, in, ctx);
        const bool bareSticker = m.isSticker() && m.content().trimmed().isEmpty();
        if (m.isSticker()) {
            c.y += 2;
            Piece &p = c.add(PieceKind::sticker, kStickerSize, kStickerSize);
            p.key = m.sticker()->url(); // the picture's address
            p.text = m.sticker()->name();
            c.y += 2;
        }
        // A sealed picture may come with its storage key alone (no address).
        const bool hasFile = m.hasAttachment() || sealedPictureOf(in);
        const bool bareFile = m.content().trimmed().isEmpty() && (hasFile || m.pendingUpload());
        const bool mediaOnly = media::isMediaOnlyContent(m.content());
        if (m.content() == QLatin1String(media::kPollPlaceholder)) {
            addPoll(c, in, ctx, mediaWidth);
        } else if (m.isPetMessage() && m.petEvent() && m.petEvent()->kind() == QLatin1String("diary")) {
            addPetDiary(c, *m.petEvent(), m.content(), ctx);
        } else if (!bareSticker && !mediaOnly && !bareFile) {
            const QString shown = text::collapseBlankLines(m.content());
            const BodyTextSize size = bodyTextSize(shown);
            markup::MarkupOptions options;
            options.baseFontSize = kBodyFontSize;
            options.customEmojiSize = size.customEmojiSize;
            options.mentionColors = in.mentionColors;
            options.knownMentionNames = in.knownMentionNames;
            options.spoilersRevealed = in.spoilersRevealed;
            options.maskProfanity = in.maskProfanity;
            options.onUrlTap = in.onUrlTap;
            options.onSpoilerTap = in.onSpoilerTap;
            const markup::Runs runs =
                shown.trimmed().isEmpty() ? markup::Runs{} : markup::parseMentionsAndLinks(shown, options);
            BlockBuilder builder(ctx.baseFont, size.fontSize, size.jumbo ? 1.2 : kBodyLineHeight);
            addRuns(builder, runs, ctx.baseFont);
            if (!builder.isEmpty()) {
                double h = 0;
                c.addBlock(builder.finish(contentW, QPointF(c.x, c.y), &out.hits, &h));
                Piece &p = c.add(PieceKind::text, h);
                p.block = int(out.blocks.size() - 1);
            }
        }
        if (in.invite)
            addInviteCard(c, *in.invite, ctx, mediaWidth);
        if (in.previewGated)
            addPreviewGate(c, in, ctx, mediaWidth);
        else
            addLinkCard(c, in, ctx, mediaWidth);
        if (const auto upload = m.pendingUpload()) {
            if (!m.content().trimmed().isEmpty())
                c.y += kPieceGap;
            if (bridgedUploadIsMedia(*upload)) {
                Piece &p = c.add(PieceKind::uploadBox, bridgedUploadBox(*upload, mediaWidth).height(),
                                 bridgedUploadBox(*upload, mediaWidth).width());
                p.thumbhash = jsonText(*upload, "thumbhash");
            } else {
                Piece &p = c.add(PieceKind::uploadRow, kFileRowHeight, mediaWidth);
                p.text = jsonText(*upload, "name");
            }
        }
        if (hasFile) {
            if (!mediaOnly && !bareFile)
                c.gap(kPieceGap);
            addAttachments(c, in, ctx, mediaWidth);
        }
        const QList<MessageEmbed> &embeds = m.embeds();
        for (int i = 0; i < embeds.size(); ++i) {
            c.gap(kPieceGap);
            addEmbed(c, embeds[i], ctx, mediaWidth);
        }
        if (m.isPetMessage() && m.petEvent() && m.petEvent()->place() &&
            (m.petEvent()->kind() == QLatin1String("visit_intro") ||
             m.petEvent()->kind() == QLatin1String("visit_bye")))
            addPetHomeCard(c, *m.petEvent(), ctx);
        if (!in.showHeader && m.editedAt()) {
            c.y += 2;
            const QString label = QLatin1Char('(') + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
            addLabel(c, PieceKind::editedMark, label, fontOf(ctx.baseFont, 10, 400, true));
            out.hits.append({HitKind::editedMark, out.pieces.last().rect, m.id()});
        }
        if (in.reactions.is_array() && !in.reactions.empty()) {
            c.y += 4;
            addReactions(c, in, ctx);
        }
    }
    const double avatarBottom = in.showHeader ? top + 4 + kAvatarSize : top;
    const double bottom = std::max(c.y, avatarBottom) + (in.isDm ? 0 : 4);
    out.content.setHeight(c.y - top);
    out.size = QSizeF(ctx.width, bottom);
    return out;
}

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
    const double textWidth = std::max(10.0, width - 16 - 8 - 8 - buttonWidth);
    const QFont noticeFont = fontOf(ctx.baseFont, 13, 400, true);
    const double noticeHeight = QFontMetricsF(noticeFont).height();
    addTextPiece(out, PieceKind::deletedLabel, i18n::tr(QStringLiteral("blocked_message")), noticeFont, textWidth,
                 QPointF(textX, middle - noticeHeight / 2));
    const double buttonX = std::min(out.pieces.last().rect.right() + 8, x + width - buttonWidth);
    const double buttonHeight = QFontMetricsF(buttonFont).height() + 8;
    Piece &button = addTextPiece(out, PieceKind::revealButton, showLabel, buttonFont, buttonWidth,
                                 QPointF(buttonX + 8, middle - (buttonHeight - 8) / 2));
    const QRectF area(buttonX, middle - buttonHeight / 2, buttonWidth, buttonHeight);
    button.rect = area;
    out.hits.append({HitKind::reveal, area, in.message.id()});
    out.size = QSizeF(ctx.width, top + kBlockedRowHeight + (in.isDm ? 0 : 4));
    return out;
}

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
    QList<HitRegion> ignored;
    double h = 0;
    TextBlock block = builder.finish(ctx.width, QPointF(), &ignored, &h);
    const double textWidth = block.layout->lineCount() > 0 ? block.layout->lineAt(0).naturalTextWidth() : 0;
    double tw = 0;
    double th = 0;
    TextBlock time;
    if (!timeLabel.isEmpty())
        time = labelBlock(timeLabel, fontOf(ctx.baseFont, kSystemTimeSize), ctx.width, QPointF(), &tw, &th);
    const double centre = textWidth + (timeLabel.isEmpty() ? 0 : 6 + tw);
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
            out.hits.append({HitKind::threadLink, QRectF(x1, line.y(), x2 - x1, line.height()).translated(block.origin),
                             piece.threadId});
        }
        position += int(piece.text.size());
    }
    out.pieces.append({PieceKind::systemRule, QRectF(kRowInset, height / 2, std::max(0.0, x - 8 - kRowInset), 1)});
    out.pieces.append({PieceKind::text, QRectF(block.origin, QSizeF(textWidth, h)), text});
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
constexpr double kTipperStep = 15;         // px between tippers' avatars
constexpr int kMaxTippersShown = 6;
constexpr double kWelcomeTimeSize = 10; // px

// Moves the pieces and regions from `firstPiece` / `firstHit` on so that each line of them (same
// top) is centred in [left, left + width).
void centreLines(BubbleLayout &out, qsizetype firstPiece, qsizetype firstHit, double left, double width)
{
    QHash<int, std::pair<double, double>> extents; // top -> (min x, max x)
    for (qsizetype i = firstPiece; i < out.pieces.size(); ++i) {
        const QRectF r = out.pieces[i].rect;
        auto it = extents.find(int(r.top()));
        if (it == extents.end())
            extents.insert(int(r.top()), {r.left(), r.right()});
        else
            *it = {std::min(it->first, r.left()), std::max(it->second, r.right())};
    }
    const auto shiftOf = [&](const QRectF &r) {
        const auto e = extents.value(int(r.top()), {r.left(), r.right()});
        return left + (width - (e.second - e.first)) / 2 - e.first;
    };
    for (qsizetype i = firstHit; i < out.hits.size(); ++i)
        out.hits[i].rect.translate(shiftOf(out.hits[i].rect), 0);
    for (qsizetype i = firstPiece; i < out.pieces.size(); ++i)
        out.pieces[i].rect.translate(shiftOf(out.pieces[i].rect), 0);
}

// The text of a row centred on its widest line: laid out `textMax` wide, not selectable, with its
// height and the natural width of that line.
struct CentredLine
{
    TextBlock block;
    double height = 0;
    double width = 0;
};

CentredLine finishCentredLine(BlockBuilder &builder, double textMax)
{
    CentredLine line;
    QList<HitRegion> ignored;
    line.block = builder.finish(textMax, QPointF(), &ignored, &line.height);
    line.block.selectable = false;
    for (int i = 0; i < line.block.layout->lineCount(); ++i)
        line.width = std::max(line.width, line.block.layout->lineAt(i).naturalTextWidth());
    return line;
}

} // namespace

BubbleLayout layoutTipLine(const TipLine &line, const LayoutContext &ctx)
{
    BubbleLayout out;
    const double textMax = std::max(40.0, ctx.width - 2 * kRowInset - kTipAvatar - kTipGap);
    BlockBuilder builder(ctx.baseFont, kTipTextSize, 1.3);
    int at = 0;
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
        const double h = own.width() > 0 && own.height() > 0 ? w * own.height() / own.width() : w * 9 / 16;
        Piece image{PieceKind::image, QRectF(centre - w / 2, y, w, h), QString(), row.imageUrl};
        out.pieces.append(image);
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
        for (int i = 0; i < block.layout->lineCount(); ++i) {
            QTextLine line = block.layout->lineAt(i);
            line.setPosition(QPointF((columnWidth - line.naturalTextWidth()) / 2, line.y()));
        }
        block.origin = QPointF(left, y);
        block.selectable = false;
        out.pieces.append({PieceKind::text, QRectF(block.origin, QSizeF(columnWidth, h)), row.text});
        out.pieces.last().block = int(out.blocks.size());
        out.blocks.append(std::move(block));
        y += h;
    }
    if (row.hasWelcomedUser && row.myHatId) {
        y += 8;
        const QFont labelFont = fontOf(ctx.baseFont, kTipLabelSize, 600);
        double lw = 0;
        double lh = 0;
        TextBlock label = labelBlock(row.tipLabel, labelFont, columnWidth - 3 * kTipButtonPadX - kTipButtonAvatar,
                                     QPointF(), &lw, &lh);
        label.selectable = false;
        const double w = kTipButtonPadX + kTipButtonAvatar + 8 + lw + 2 * kTipButtonPadX;
        const QRectF pill(centre - w / 2, y, w, kTipButtonHeight);
        Piece button{PieceKind::tipButton, pill, row.tipLabel};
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
        time.origin.setX(centre - tw / 2);
        time.selectable = false;
        out.pieces.append({PieceKind::time, QRectF(time.origin, QSizeF(tw, th)), in.timeLabel});
        out.pieces.last().block = int(out.blocks.size());
        out.blocks.append(std::move(time));
        y += th;
    }
    if (in.reactions.is_array() && !in.reactions.empty()) {
        y += 4;
        const qsizetype firstPiece = out.pieces.size();
        const qsizetype firstHit = out.hits.size();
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

const AttachmentRef *sealedPictureOf(const BubbleInput &input)
{
    if (!input.sealedFile || !input.sealedFile->fk() || input.sealedFile->fk()->isEmpty())
        return nullptr;
    const AttachmentKind kind = media::attachmentKindFor(&*input.sealedFile, QString());
    // Other sealed kinds have no opened view in the list yet.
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
    if (found == m_byMessage.constEnd() || !((*found)->first == key))
        return nullptr;
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().second;
}

std::shared_ptr<const BubbleLayout> BubbleLayoutCache::put(const LayoutKey &key, BubbleLayout layout)
{
    // One layout per message: another width or revision replaces the old one.
    if (const auto found = m_byMessage.find(key.messageId); found != m_byMessage.end()) {
        m_entries.erase(*found);
        m_byMessage.erase(found);
    }
    auto shared = std::make_shared<const BubbleLayout>(std::move(layout));
    m_entries.emplace_front(key, shared);
    m_byMessage.insert(key.messageId, m_entries.begin());
    while (int(m_entries.size()) > m_capacity) {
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
    return put(key, make());
}

void BubbleLayoutCache::clear()
{
    m_entries.clear();
    m_byMessage.clear();
}

} // namespace bubbles

namespace bubbles {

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
        out.pieces.append(mark);
        const double textX = left + kPetCardPad + avatar + kPetNewsGap;
        const double inner = std::max(10.0, left + width - kPetCardPad - textX);
        double x = textX;
        double y = top + kPetCardPad;
        double lineHeight = 0;
        if (!row.serverName.isEmpty()) {
            const Piece &name = addTextPiece(out, PieceKind::cardName, row.serverName, fontOf(ctx.baseFont, 15, 600),
                                             inner, QPointF(x, y));
            x += name.rect.width() + 8;
            lineHeight = name.rect.height();
        }
        double bw = 0;
        double bh = 0;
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
        y = std::max(y + h, top + kPetCardPad + avatar) + kPetCardPad;
        out.pieces[0].rect.setHeight(y - top);
        out.size = QSizeF(ctx.width, y + 4);
        out.content = QRectF(0, 0, ctx.width, out.size.height());
        return out;
    }
    const double padX = compact ? 14 : kPetRowPadX;
    const bool marked = row.mark != PetMark::none;
    const double markRoom = marked ? kPetMarkSize + kPetMarkGap : 0;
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
    const double height = std::max(h, kPetMarkSize) + 2 * kPetRowPadY;
    const double x = std::max(padX, (ctx.width - markRoom - textWidth) / 2);
    if (marked) {
        Piece mark{PieceKind::petMark, QRectF(x, (height - kPetMarkSize) / 2, kPetMarkSize, kPetMarkSize), row.kind};
        mark.count = int(row.mark);
        out.pieces.append(mark);
    }
    block.origin = QPointF(x + markRoom, (height - h) / 2);
    QString plain;
    for (const PetRun &run : row.runs)
        plain += run.text;
    out.pieces.append({PieceKind::petLine, QRectF(block.origin, QSizeF(textWidth, h)), plain});
    out.pieces.last().block = 0;
    out.blocks.append(std::move(block));
    out.size = QSizeF(ctx.width, height);
    out.content = QRectF(0, 0, ctx.width, height);
    return out;
}

} // namespace bubbles
