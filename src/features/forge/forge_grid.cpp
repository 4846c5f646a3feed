/*
 * Lays out item cards in equal columns and turns mouse and key input into the picked and infoAsked
 * signals. Painting, hit tests and repaints share the geometry of cardRect, while heightForWidth
 * repeats the same sums for a width the layout proposes. A pointer move names the hovered item and
 * starts the ticker; each tick then moves the tints in m_hover, asks for repaints of the changed
 * cards and stops the ticker once they have settled. Hover is kept by item id, focus by index, so
 * setCards has to fit only the focus to a new list.
 */
#include "features/forge/forge_grid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/base/frame_ticker.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"

namespace {

// Taken off the card's bottom for the price strip; the art and the name are placed above it, so a
// change here moves all three.
constexpr double kStripH = 40;
constexpr double kArtPx = 84;
// The owned green by theme: the darker one is used on a light palette, for both the text and its
// faint strip.
constexpr QRgb kOwnedDark = 0xff10b981;
constexpr QRgb kOwnedLight = 0xff035e44;
constexpr int kCardMargin = 4; // px a card's glow reaches past its box

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

// Mouse tracking brings move events without a pressed button, which the hover needs. Strong focus
// lets both Tab and a click bring in the keys, and the height-for-width policy makes a layout ask
// heightForWidth.
ForgeGrid::ForgeGrid(TimerSource &timers, const Clock &clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forge_grid"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_ticker = new FrameTicker(
        timers, clock, [this](double dt) { step(dt); }, this);
}

void ForgeGrid::setCards(QList<forge::Card> cards)
{
    m_cards = std::move(cards);
    // A shorter list pulls the focus back to its last card: focus 4 with 3 new cards becomes 2. An
    // empty list gives -1, and a focus of -1 stays as it is.
    if (m_focus >= m_cards.size())
        m_focus = m_cards.isEmpty() ? -1 : int(m_cards.size()) - 1;
    // The number of rows may have changed, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

int ForgeGrid::columns() const
{
    const int w = std::max(1, width());
    // Rounding up gives the fewest columns that keep a card within the maximum width. At 600 wide,
    // 614 / 314 is 1.96, so 2 columns of 293; at 300 it is exactly 1.
    return std::max(1, int(std::ceil(double(w + forge::kCardGap) / (forge::kCardMaxWidth + forge::kCardGap))));
}

QRectF ForgeGrid::cardRect(int index) const
{
    const int cols = columns();
    // The gaps lie only between columns, one fewer than the columns, so the cards fill the width
    // edge to edge.
    const double w = (width() - forge::kCardGap * (cols - 1)) / double(cols);
    const double h = w / forge::kCardAspect;
    const int row = index / cols;
    int col = index % cols;
    // Right to left mirrors the column only: with 3 columns, index 0 lands in column 2. The index
    // order itself is unchanged, which is why keyPressEvent swaps Left and Right.
    if (layoutDirection() == Qt::RightToLeft)
        col = cols - 1 - col;
    return QRectF(col * (w + forge::kCardGap), row * (h + forge::kCardGap), w, h);
}

int ForgeGrid::cardAt(QPointF point) const
{
    // A point in a gap or in the unfilled end of the last row matches no card.
    for (int i = 0; i < m_cards.size(); ++i)
        if (cardRect(i).contains(point))
            return i;
    return -1;
}

int ForgeGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    // Must stay the same formula as columns() and cardRect, or the last row would be cut off or
    // leave a blank band. It can't call columns(), which reads the present width instead of the
    // proposed one.
    const int cols =
        std::max(1, int(std::ceil(double(width + forge::kCardGap) / (forge::kCardMaxWidth + forge::kCardGap))));
    const double w = (width - forge::kCardGap * (cols - 1)) / double(cols);
    // Rounds up to whole rows. Three cards at width 600 make 2 rows of 234.4 plus one gap of 14,
    // 482.8, returned as 483.
    const int rows = int((m_cards.size() + cols - 1) / cols);
    return int(std::ceil(rows * (w / forge::kCardAspect) + (rows - 1) * forge::kCardGap));
}

QSize ForgeGrid::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

QString ForgeGrid::stripText(const forge::Card &card)
{
    // Being owned hides the price and the note; worn matters only for an owned card.
    if (card.owned)
        return i18n::tr(card.worn ? QStringLiteral("forge_wearing") : QStringLiteral("forge_owned"));
    QString text = QLocale().toString(card.price);
    if (card.toGo)
        text += QStringLiteral("  ") +
                i18n::trArgs(QStringLiteral("forge_to_go"), {{QStringLiteral("n"), QLocale().toString(*card.toGo)}});
    return text;
}

void ForgeGrid::setHovered(int index)
{
    const QString id = index >= 0 ? m_cards[index].item.id() : QString();
    // Moves within one card end here, so they neither reset the cursor nor wake the ticker.
    if (id == m_hovered)
        return;
    m_hovered = id;
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The ticker runs only while a tint moves; step stops it again.
    if (!m_ticker->running())
        m_ticker->start();
}

void ForgeGrid::step(double dt)
{
    // The share of the full fade covered in this tick, with dt in seconds: 0.016 s gives 16 / 120,
    // about 0.13, so a fade takes about 8 such ticks.
    const double delta = dt * 1000 / forge::kHoverMs;
    bool moving = false;
    // A newly hovered card enters at 0 and eases in; one still fading out keeps its value and
    // turns back from there.
    if (!m_hovered.isEmpty() && !m_hover.contains(m_hovered))
        m_hover.insert(m_hovered, 0);
    QStringList changed;
    for (auto it = m_hover.begin(); it != m_hover.end();) {
        const double target = it.key() == m_hovered ? 1 : 0;
        double &v = it.value();
        const double before = v;
        // The clamp lands exactly on 0 or 1, so the exact comparisons below are certain to end the
        // movement.
        v = target > v ? std::min(target, v + delta) : std::max(target, v - delta);
        if (v != before)
            changed.append(it.key());
        if (v != target)
            moving = true;
        // A card that has faded out is dropped, since a missing id reads as 0 anyway. Erasing
        // returns the next iterator, hence no increment in the loop's head.
        if (v == 0 && target == 0)
            it = m_hover.erase(it);
        else
            ++it;
    }
    if (!moving)
        m_ticker->stop();
    // Only the cards whose tint moved are painted again, not the whole grid in view.
    for (int i = 0; i < m_cards.size() && !changed.isEmpty(); ++i)
        if (changed.removeOne(m_cards[i].item.id()))
            update(cardRect(i).toAlignedRect().adjusted(-kCardMargin, -kCardMargin, kCardMargin, kCardMargin));
}

void ForgeGrid::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(cardAt(event->position()));
}

void ForgeGrid::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void ForgeGrid::mousePressEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position());
    if (index < 0)
        return;
    // Any button moves the focus ring, but only the left one picks.
    m_focus = index;
    if (event->button() == Qt::LeftButton)
        emit picked(m_cards[index].item);
    update();
}

void ForgeGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click asks about the card under the pointer, a keyboard request about the focused
    // one. Either can be -1, which the range check turns away.
    const int index = event->reason() == QContextMenuEvent::Mouse ? cardAt(event->pos()) : m_focus;
    if (index >= 0 && index < m_cards.size())
        emit infoAsked(m_cards[index].item, mapToGlobal(cardRect(index).center().toPoint()));
}

void ForgeGrid::keyPressEvent(QKeyEvent *event)
{
    if (m_cards.isEmpty())
        return QWidget::keyPressEvent(event);
    const int cols = columns();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With no focus yet this starts from 0 so the sums below are valid; the check after the switch
    // then puts the first arrow on card 0.
    int next = m_focus < 0 ? 0 : m_focus;
    switch (event->key()) {
    case Qt::Key_Left:
        next += rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        next += rtl ? -1 : 1;
        break;
    case Qt::Key_Up:
        next -= cols;
        break;
    case Qt::Key_Down:
        next += cols;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focus >= 0)
            emit picked(m_cards[m_focus].item);
        return;
    case Qt::Key_Menu:
        if (m_focus >= 0)
            emit infoAsked(m_cards[m_focus].item, mapToGlobal(cardRect(m_focus).center().toPoint()));
        return;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Left and Right run on across row ends, while Up and Down need a card exactly one row away:
    // with 5 cards in 3 columns, Down from index 2 gives 5 and the focus stays.
    if (m_focus < 0)
        next = 0; // the first arrow lands on the first card
    else if (next < 0 || next >= m_cards.size())
        return; // stays at the edge
    m_focus = next;
    update();
}

void ForgeGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_cards.size(); ++i) {
        const QRectF box = cardRect(i);
        // Skips cards outside the area to repaint, which makes the small updates asked for by step
        // cheap.
        if (!box.intersects(event->rect()))
            continue;
        paintCard(p, m_cards[i], box, m_hover.value(m_cards[i].item.id()), hasFocus() && i == m_focus);
    }
}

void ForgeGrid::paintCard(QPainter &p, const forge::Card &card, const QRectF &box, double hover, bool focused)
{
    const QColor primary = AppColors::primary();
    const QColor cardBg = AppColors::cardBackground();
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(inner, 16, 16);
    // The glow goes first so that the card body covers its inner half. Its pen of 6 is centred on
    // an outline 1 inside the box and so reaches 2 px past it, within kCardMargin.
    if (card.selected) {
        p.setPen(QPen(alpha(primary, 0.35), 6));
        p.drawPath(shape);
    }
    QLinearGradient bg(inner.topLeft(), inner.bottomLeft());
    // The rarity's share of the top colour runs from 0.16 at rest to 0.26 under the pointer. A
    // background channel of 0.2 and a rarity channel of 1 mix to 0.328, then 0.408.
    const double tint = 0.16 + 0.10 * hover;
    QColor top = cardBg;
    const QColor r = card.rarity;
    top.setRgbF(float(cardBg.redF() * (1 - tint) + r.redF() * tint),
                float(cardBg.greenF() * (1 - tint) + r.greenF() * tint),
                float(cardBg.blueF() * (1 - tint) + r.blueF() * tint));
    bg.setColorAt(0, top);
    bg.setColorAt(0.65, cardBg);
    bg.setColorAt(1, cardBg);
    p.setPen(QPen(card.selected ? primary : alpha(r, 0.45 + 0.35 * hover), 2));
    p.setBrush(bg);
    p.drawPath(shape);
    if (focused) {
        p.setPen(QPen(AppColors::primaryLight(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner.adjusted(4, 4, -4, -4), 12, 12);
    }

    // The rarity pill.
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::Bold);
    p.setFont(small);
    const QFontMetricsF fm(small);
    const QRectF pill(inner.left() + 12, inner.top() + 12, fm.horizontalAdvance(card.rarityLabel) + 16, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(r, 0.18));
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(AppColors::statusText(r));
    p.drawText(pill, Qt::AlignCenter, card.rarityLabel);

    // The art, centred in what is left above the name and the strip.
    const double nameH = 22;
    const QRectF artArea(inner.left(), pill.bottom(), inner.width(), inner.bottom() - kStripH - nameH - pill.bottom());
    // The art stays square and shrinks with the card. A card 293 wide leaves 138 px of height, so
    // the full 84 fits; one 143.5 wide leaves about 19.
    const double art = std::min({kArtPx, artArea.width(), artArea.height()});
    forge::paintArt(p, card.item, QRectF(artArea.center().x() - art / 2, artArea.center().y() - art / 2, art, art));

    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(AppColors::textBright());
    const QRectF nameBox(inner.left() + 12, inner.bottom() - kStripH - nameH, inner.width() - 24, nameH);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetricsF(nameFont).elidedText(card.name, Qt::ElideRight, nameBox.width()));

    // The strip: owned in green, else the price (primary when selected).
    QPainterPath strip;
    const QRectF stripBox(inner.left(), inner.bottom() - kStripH, inner.width(), kStripH);
    strip.addRect(stripBox);
    const bool light = AppColors::palette().isLight();
    const QColor green = QColor::fromRgba(light ? kOwnedLight : kOwnedDark);
    QColor stripColor = card.owned ? alpha(green, 0.16) : card.selected ? primary : alpha(r, 0.18);
    p.save();
    // The strip is a plain rectangle; the clip gives it the card's rounded bottom corners. The
    // restore lifts the clip before the text and the next card are drawn.
    p.setClipPath(shape);
    p.fillPath(strip, stripColor);
    p.restore();
    p.setFont(small);
    const QRectF textBox = stripBox.adjusted(12, 0, -12, 0);
    if (card.owned) {
        p.setPen(green);
        p.drawText(textBox, Qt::AlignCenter, stripText(card));
        return;
    }
    const QColor ink = card.selected ? QColor(Qt::white) : AppColors::textBright();
    glyph::paintIconOrSpark(&p, QRectF(textBox.left(), textBox.center().y() - 8, 16, 16), glyphs::autoAwesome, 16,
                            card.selected ? ink : AppColors::statusText(r));
    p.setPen(ink);
    // The text starts 20 in, past the 16 px icon and a gap of 4, and is shortened by the same 20
    // so that it ends inside the strip.
    p.drawText(textBox.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetricsF(small).elidedText(stripText(card), Qt::ElideRight, textBox.width() - 20));
}
