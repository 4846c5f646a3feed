/*
 * Lays sticker cells out in equal columns that fill the width, and provides the labels used around
 * them. The column count follows from the width alone, and heightForWidth and place share the same
 * cell arithmetic, so a change to one must be made in the other or the last row is cut off or
 * leaves a gap.
 */
#include "features/stickers/sticker_grid.h"

#include <QLabel>

#include <cmath>

QLabel *stickers::plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

stickers::ColoredLabel::ColoredLabel(std::function<QColor()> color, QWidget *parent)
    : QLabel(parent), m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void stickers::ColoredLabel::paintEvent(QPaintEvent *event)
{
    QPalette p = palette();
    // The colour goes into the palette just before QLabel paints with it, so a theme change needs
    // only a repaint.
    p.setColor(QPalette::WindowText, m_color());
    setPalette(p);
    QLabel::paintEvent(event);
}

StickerGrid::StickerGrid(int maxCell, qreal aspect, int gap, QWidget *parent)
    : QWidget(parent), m_maxCell(maxCell), m_aspect(aspect), m_gap(gap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StickerGrid::addCell(QWidget *cell)
{
    cell->setParent(this);
    m_cells.append(cell);
    cell->show();
    // A new cell causes no resize of the grid, so it is placed here; updateGeometry then makes the
    // parent layout ask for the height again.
    place();
    updateGeometry();
}

int StickerGrid::columnsFor(int width) const
{
    // Rounding up gives the fewest columns that keep cells within the maximum: width 500, maximum
    // 120 and gap 8 give 508 / 128, so 4 columns of 119 px.
    return qMax(1, int(std::ceil(double(width + m_gap) / double(m_maxCell + m_gap))));
}

int StickerGrid::heightForWidth(int width) const
{
    if (m_cells.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a part-filled row counts: 9 cells in 4 columns take (9 + 3) / 4 = 3 rows.
    const int rows = int((m_cells.size() + columns - 1) / columns);
    const qreal cellWidth = qreal(width - m_gap * (columns - 1)) / columns;
    const int cellHeight = qRound(cellWidth / m_aspect);
    return rows * cellHeight + (rows - 1) * m_gap;
}

QSize StickerGrid::sizeHint() const
{
    const int width = m_maxCell * 4 + m_gap * 3;
    return {width, heightForWidth(width)};
}

void StickerGrid::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void StickerGrid::place()
{
    const int columns = columnsFor(width());
    const qreal cellWidth = qreal(width() - m_gap * (columns - 1)) / columns;
    const int cellHeight = qRound(cellWidth / m_aspect);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const int row = int(i / columns);
        int column = int(i % columns);
        if (layoutDirection() == Qt::RightToLeft)
            column = columns - 1 - column;
        const int x = qRound(column * (cellWidth + m_gap));
        m_cells[i]->setGeometry(x, row * (cellHeight + m_gap), qRound(cellWidth), cellHeight);
    }
}
