/*
 * Paints wrapped text by hand so that the number of lines can be limited. lay() does the wrapping
 * and cutting for a given width, and the height, the cut test and the painting all go through it,
 * so the space reserved matches the lines drawn. Nothing is cached: each call lays the text out
 * again with the current font.
 */
#include "features/people/clamped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "core/theme/app_colors.h"
#include "features/people/people_chips.h"

namespace people_ui {

ClampedText::ClampedText(QString text, TextStyleSpec style, std::function<QColor()> color, int maxLines,
                         QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_style(style), m_color(std::move(color)), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth(), because a narrower widget needs more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    m_text = text;
    // A new text can need another number of lines, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

// Wraps the whole text first and limits it afterwards. With m_maxLines 2 and lines starting at 0,
// 10 and 20, the first line is kept, and the second takes everything from 10 on and is elided to
// the width.
ClampedText::Lines ClampedText::lay(int width) const
{
    Lines out;
    const QFont font = fontOf(m_style);
    const QFontMetricsF fm(font);
    QTextLayout layout(m_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width of 0 or less can be asked for before the layout has settled.
        line.setLineWidth(std::max(1, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    out.cut = ranges.size() > m_maxLines;
    for (int i = 0; i < std::min<int>(m_maxLines, int(ranges.size())); ++i) {
        const bool last = i == m_maxLines - 1 && out.cut;
        const QString part = last ? m_text.mid(ranges.at(i).first) : m_text.mid(ranges.at(i).first, ranges.at(i).second);
        out.lines.append(last ? fm.elidedText(part.simplified(), Qt::ElideRight, width) : part.trimmed());
    }
    return out;
}

bool ClampedText::cutAt(int width) const
{
    return lay(width).cut;
}

int ClampedText::heightForWidth(int width) const
{
    const qreal line = QFontMetricsF(fontOf(m_style)).height();
    // Rounded up so the last line is not clipped: two lines of 17.2 px give 35.
    return int(std::ceil(line * std::max<qsizetype>(1, lay(width).lines.size())));
}

QSize ClampedText::sizeHint() const
{
    const QFontMetricsF fm(fontOf(m_style));
    const int w = int(std::ceil(fm.horizontalAdvance(m_text)));
    return QSize(w, int(std::ceil(fm.height())));
}

// Zero width lets a layout squeeze the text far below the one-line width that sizeHint() reports.
QSize ClampedText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(fontOf(m_style)).height())));
}

void ClampedText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The full text as a tooltip only where it does not fit.
    setToolTip(cutAt(width()) ? m_text : QString());
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fontOf(m_style));
    const qreal line = QFontMetricsF(p.font()).height();
    const Lines lines = lay(width());
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeading;
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const QRectF box(0, i * line, width(), line);
        // The halo is the same line drawn four times, one pixel off to each side, before the
        // letters so that they stay on top.
        if (m_halo) {
            QColor halo = AppColors::pick(QColor(0, 0, 0), QColor(255, 255, 255));
            halo.setAlphaF(AppColors::isLight() ? 0.25f : 0.2f);
            p.setPen(halo);
            for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                p.drawText(box.translated(d), align, lines.lines.at(i));
        }
        // The colour function is called at each paint, so a theme change needs only a repaint.
        p.setPen(m_color ? m_color() : AppColors::onSurface());
        p.drawText(box, align, lines.lines.at(i));
    }
}

} // namespace people_ui
