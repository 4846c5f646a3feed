#pragma once
// Shared parts of the sticker views. A grid that lays its cells out in as many columns as fit cells at most `maxCell`
// wide, with `gap` between them and cells `aspect` times as wide as high; it answers heightForWidth so a scrolling
// column gives it the height it needs.
#include <QColor>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

namespace stickers {
// A label that shows its text as plain text (names come from servers).
QLabel *plain(const QString &text, QWidget *parent = nullptr);

// A label whose text is painted in a colour read at paint time.
class ColoredLabel : public QLabel
{
public:
    ColoredLabel(std::function<QColor()> color, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_color;
};
} // namespace stickers

class StickerGrid : public QWidget
{
    Q_OBJECT
public:
    StickerGrid(int maxCell, qreal aspect, int gap, QWidget *parent = nullptr);

    void addCell(QWidget *cell);
    const QList<QWidget *> &cells() const { return m_cells; }
    int columnsFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int m_maxCell;
    qreal m_aspect;
    int m_gap;
    QList<QWidget *> m_cells;
};
