/*
 * Everything here rests on layoutFor, which builds or fetches the text layouts of a row together
 * with their tops, the retry rectangle and the total height, all in row coordinates. heightFor,
 * paint, hitTest and pointOf ask it for the same row and width, so measuring, drawing and hit
 * testing agree. The author line's colours are stored in the layout, while selection, highlight
 * and the body's colours are applied as the row is painted.
 */
#include "features/chat/plain_bubble.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>

#include "kit/theme/app_theme.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {

constexpr double kAuthorGap = 2; // between the author line and the body
constexpr double kFailedGap = 2;
constexpr QColor kUnreadColour{0xFF, 0x4D, 0x6D};

QFont bodyFont()
{
    return TextStyleSpec{14, 400}.font();
}

// Lays `layout` out in lines of `width`; answers its height.
double layOut(QTextLayout &layout, double width)
{
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QString cacheKey(const ChatRowContent &row, int width)
{
    // Light mode and primary colour are in the key because the author line's colours are baked
    // into the layout. Header, separator, pending, failed and the texts are baked in too but are
    // not in the key, so a change to them needs a new revision or a call to invalidate.
    return row.id + QLatin1Char('|') + QString::number(row.revision) + QLatin1Char('|') + QString::number(width) +
           QLatin1Char('|') + QString::number(AppColors::isLight()) + QLatin1Char('|') +
           QString::number(AppColors::primary().rgba());
}

QList<QTextLayout::FormatRange> selectionFormat(const std::optional<std::pair<int, int>> &range)
{
    if (!range)
        return {};
    QTextLayout::FormatRange r;
    r.start = range->first;
    r.length = range->second - range->first;
    QColor fill = AppColors::primary();
    fill.setAlphaF(0.35);
    r.format.setBackground(fill);
    return {r};
}

QColor faded(QColor c, bool pending)
{
    // Scales the colour's own alpha by 138/255: an opaque 255 becomes 138, and 128 becomes 69.
    if (pending)
        c.setAlpha(c.alpha() * PlainBubble::kPendingAlpha / 255);
    return c;
}

// Offset of `point` in `layout`, or none when it lies outside and `nearest` is not set.
std::optional<int> offsetIn(const QTextLayout &layout, QPointF point, bool nearest)
{
    if (layout.lineCount() == 0)
        return std::nullopt;
    const QRectF box = layout.boundingRect();
    if (!nearest && !box.contains(point))
        return std::nullopt;
    // The first line takes the points above it and the last line those below, which is how nearest
    // finds an offset outside the text.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (point.y() < line.y() + line.height() || i == layout.lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<PlainBubble::Layout> PlainBubble::layoutFor(const ChatRowContent &row, int width)
{
    const QString key = cacheKey(row, width);
    if (auto hit = m_cache.get(key))
        return *hit;
    auto l = std::make_shared<Layout>();
    const double textWidth = std::max(width - 2 * kSideMargin, 1.0);
    // y runs down the row. With a separator and the gap above an author block, the author line
    // starts at 2 + 36 + 8 = 46.
    double y = kRowPadding;
    if (row.separator != ChatRowContent::Separator::none) {
        l->separatorHeight = kSeparatorHeight;
        y += kSeparatorHeight;
    }
    if (row.header && row.spaceAbove)
        y += kBlockGap;
    if (row.header) {
        l->author.setFont(bodyFont());
        l->author.setText(row.authorLine());
        QTextLayout::FormatRange name;
        name.start = 0;
        name.length = int(row.author.size());
        name.format.setFontWeight(QFont::Bold);
        name.format.setForeground(
            faded(row.authorColor.isValid() ? row.authorColor : AppColors::onSurface(), row.pending));
        QTextLayout::FormatRange time;
        time.start = int(row.author.size());
        // One more than the time itself, to take in a character between name and time.
        time.length = int(row.time.size()) + 1;
        time.format.setFontPointSize(TextStyleSpec{12, 400}.font().pointSizeF());
        time.format.setForeground(faded(AppColors::textSecondary(), row.pending));
        l->author.setFormats({name, time});
        l->authorTop = y;
        y += layOut(l->author, textWidth) + kAuthorGap;
    }
    l->body.setFont(bodyFont());
    QString body = row.deleted ? i18n::tr(QStringLiteral("message_deleted")) : row.body;
    if (row.edited && !row.deleted)
        body += QLatin1Char(' ') + i18n::tr(QStringLiteral("message_edited_mark"));
    // QTextLayout breaks lines at U+2028, not at a newline. The swap is one character for one, so
    // offsets into the laid-out text still match row.body.
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);
    l->body.setText(body);
    l->bodyTop = y;
    y += layOut(l->body, textWidth);
    if (row.failed) {
        l->failed.setFont(TextStyleSpec{12, 600}.font());
        const QString mark = i18n::tr(QStringLiteral("message_not_sent"));
        const QString retry = row.canRetry ? i18n::tr(QStringLiteral("retry")) : QString();
        l->failed.setText(retry.isEmpty() ? mark : mark + QStringLiteral("  ") + retry);
        y += kFailedGap;
        l->failedTop = y;
        const double h = layOut(l->failed, textWidth);
        if (!retry.isEmpty()) {
            // The rectangle includes the side margin because hitTest compares it with the
            // unshifted point. A text of 15 characters ending in a retry word of 5 gives a start
            // of 10.
            const QTextLine line = l->failed.lineAt(l->failed.lineCount() - 1);
            const int start = int(l->failed.text().size() - retry.size());
            const double x0 = line.cursorToX(start);
            const double x1 = line.cursorToX(int(l->failed.text().size()));
            l->retryRect = QRectF(kSideMargin + x0, y + line.y(), x1 - x0, line.height());
        }
        y += h;
    }
    // Rounded up, so that a row needing 42.2 px gets 43 and its lower edge is not cut.
    l->height = std::ceil(y + kRowPadding);
    // Cache and caller share ownership, so a layout dropped from the cache stays alive while it is
    // in use.
    m_cache.put(key, l);
    return l;
}

void PlainBubble::paintSeparator(QPainter &p, const ChatRowContent &row, double width)
{
    if (row.separator == ChatRowContent::Separator::none)
        return;
    const QRectF rect(0, 0, width, kSeparatorHeight);
    const bool unread = row.separator == ChatRowContent::Separator::unread;
    const QFont font = TextStyleSpec{12, unread ? 700 : 600}.font();
    const QFontMetricsF fm(font);
    // The centre lies at 2 + 18 = 20, which puts the 22 px pill between 9 and 31.
    const double cy = kRowPadding + kSeparatorHeight / 2;
    const double pillW = fm.horizontalAdvance(row.separatorText) + 20;
    const QRectF pill(rect.width() / 2 - pillW / 2, cy - 11, pillW, 22);
    QColor line = unread ? kUnreadColour : AppColors::divider();
    if (unread)
        line.setAlphaF(0.5);
    p.setPen(QPen(line, 1));
    p.drawLine(QPointF(kSideMargin, cy), QPointF(pill.left() - 8, cy));
    p.drawLine(QPointF(pill.right() + 8, cy), QPointF(rect.width() - kSideMargin, cy));
    p.setPen(Qt::NoPen);
    p.setBrush(unread ? kUnreadColour : AppColors::cardBackground());
    p.drawRoundedRect(pill, 11, 11);
    p.setFont(font);
    p.setPen(unread ? QColor(Qt::white) : AppColors::textSecondary());
    p.drawText(pill, Qt::AlignCenter, row.separatorText);
}

double PlainBubble::heightFor(const ChatRowContent &row, int width)
{
    return layoutFor(row, width)->height;
}

void PlainBubble::paint(QPainter &p, const ChatRowContent &row, const QRectF &rect, const ChatRowSelection &selection)
{
    // This has to be the width given to heightFor; another one builds a second layout, whose
    // height may differ.
    const auto l = layoutFor(row, int(rect.width()));
    p.save();
    p.translate(rect.topLeft());
    if (row.highlighted) {
        QColor wash = AppColors::primary();
        wash.setAlphaF(0.15 * row.highlightLevel);
        // The wash starts below the separator's height; a level of 0.5 gives an alpha of 0.075.
        p.fillRect(QRectF(0, l->separatorHeight, rect.width(), l->height - l->separatorHeight), wash);
    }
    paintSeparator(p, row, rect.width());
    p.setPen(faded(AppColors::onSurface(), row.pending));
    if (row.header)
        l->author.draw(&p, QPointF(kSideMargin, l->authorTop), selectionFormat(selection.author));
    if (row.deleted)
        p.setPen(AppColors::textSecondary());
    QList<QTextLayout::FormatRange> bodyFormats = selectionFormat(selection.body);
    if (row.pending) {
        // Covers the whole body and goes first in the list. It sets just the foreground and the
        // selection just the background, so both show on the same characters.
        QTextLayout::FormatRange fade;
        fade.start = 0;
        fade.length = int(l->body.text().size());
        fade.format.setForeground(faded(AppColors::onSurface(), true));
        bodyFormats.prepend(fade);
    }
    l->body.draw(&p, QPointF(kSideMargin, l->bodyTop), bodyFormats);
    if (row.failed) {
        p.setPen(AppColors::danger());
        l->failed.draw(&p, QPointF(kSideMargin, l->failedTop));
        if (!l->retryRect.isEmpty()) {
            p.setPen(QPen(AppColors::danger(), 1));
            p.drawLine(l->retryRect.bottomLeft() - QPointF(0, 2), l->retryRect.bottomRight() - QPointF(0, 2));
        }
    }
    p.restore();
}

ChatRowHit PlainBubble::hitTest(const ChatRowContent &row, int width, QPointF point, bool nearest)
{
    const auto l = layoutFor(row, width);
    // Tested before the system check and the text, so the link wins even in nearest mode.
    if (l->retryRect.contains(point))
        return {ChatRowHit::Kind::retry};
    if (row.system)
        return {};
    using chat_selection::Part;
    const QPointF inText = point - QPointF(kSideMargin, 0);
    if (row.header && point.y() < l->bodyTop) {
        // Nearest mode turns a point in the separator or the gap above into the start of the text
        // instead of a miss.
        if (nearest && point.y() < l->authorTop)
            return {ChatRowHit::Kind::text, Part::author, 0};
        if (const auto offset = offsetIn(l->author, inText - QPointF(0, l->authorTop), nearest))
            return {ChatRowHit::Kind::text, Part::author, *offset};
        return {};
    }
    if (nearest && point.y() < l->bodyTop)
        return {ChatRowHit::Kind::text, Part::body, 0};
    // A deleted row shows a placeholder in place of its text, so its end offset is 0.
    if (nearest && point.y() >= l->bodyTop + l->body.boundingRect().height())
        return {ChatRowHit::Kind::text, Part::body, int(row.deleted ? 0 : row.body.size())};
    // The edited mark is laid out after the body but is no part of row.body, so offsets inside it
    // are cut: with a body of 5 characters, a hit at 9 answers 5.
    if (const auto offset = offsetIn(l->body, inText - QPointF(0, l->bodyTop), nearest))
        return {ChatRowHit::Kind::text, Part::body, std::min(*offset, int(row.body.size()))};
    return {};
}

std::optional<QPointF> PlainBubble::pointOf(const ChatRowContent &row, int width, chat_selection::Part part, int offset)
{
    const auto l = layoutFor(row, width);
    const bool author = part == chat_selection::Part::author;
    if (author && !row.header)
        return std::nullopt;
    const QTextLayout &layout = author ? l->author : l->body;
    const QTextLine line = layout.lineForTextPosition(offset);
    if (!line.isValid())
        return std::nullopt;
    // Half way down the line, so the point falls inside that line and not on the border to the
    // next.
    return QPointF(kSideMargin + line.cursorToX(offset),
                   (author ? l->authorTop : l->bodyTop) + line.y() + line.height() / 2);
}
