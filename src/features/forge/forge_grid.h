#pragma once
// The forge's grid of item cards, painted in one widget: cards at most 300 wide, width to height
// 1.25, 14 apart. The hover tint eases over 120 ms on a FrameTicker; arrows move the focus ring,
// Enter or Space picks the focused card, and the Menu key (or a right click) asks for its
// information popup.
#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

#include "core/models/rewards.h"

class Clock;
class FrameTicker;
class TimerSource;

namespace forge {

struct Card
{
    RewardItem item;
    QString name;
    QColor rarity;
    QString rarityLabel; // upper case
    bool owned = false;
    bool worn = false;
    bool selected = false;
    qint64 price = 0;
    std::optional<qint64> toGo; // the "to go" note after the price
};

inline constexpr int kCardMaxWidth = 300;
inline constexpr int kCardGap = 14;
inline constexpr double kCardAspect = 1.25;
inline constexpr double kHoverMs = 120;

} // namespace forge

class ForgeGrid : public QWidget
{
    Q_OBJECT

public:
    ForgeGrid(TimerSource &timers, const Clock &clock, QWidget *parent = nullptr);

    void setCards(QList<forge::Card> cards);
    const QList<forge::Card> &cards() const { return m_cards; }
    int columns() const;
    QRectF cardRect(int index) const;
    // The card under a point of the widget; -1 for none.
    int cardAt(QPointF point) const;
    // How far the hover tint of the item's card has come (0 .. 1).
    double hover(const QString &itemId) const { return m_hover.value(itemId); }
    int focusIndex() const { return m_focus; }
    // The text a card would show in its strip (tests read it without pixels).
    static QString stripText(const forge::Card &card);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void picked(const RewardItem &item);
    void infoAsked(const RewardItem &item, QPoint global);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovered(int index);
    void step(double dt);
    void paintCard(QPainter &p, const forge::Card &card, const QRectF &box, double hover, bool focused);

    QList<forge::Card> m_cards;
    QHash<QString, double> m_hover; // by item id
    QString m_hovered;
    int m_focus = -1;
    FrameTicker *m_ticker = nullptr;
};
