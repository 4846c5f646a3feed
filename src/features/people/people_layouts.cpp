/*
 * Arranges child widgets by hand-written geometry and fades the ends of a scrolling row. The three
 * layouts measure their items for a given width and use the same measurements in setGeometry, so
 * the height they report matches the one they lay out. Each owns its layout items and deletes them
 * in its destructor. The scroller turns scroll bar changes into two flags, hidden content before
 * and after, and passes them to its mask effect as left and right sides, swapped for right-to-left
 * text. The mask then repaints the viewport through a gradient.
 */
#include "features/people/people_layouts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "core/people/directory_rules.h"

namespace people_ui {

namespace {

constexpr qreal kScrollSlack = 0.5; // px a position must be past an end to count as scrolled

// QLayout leaves the items to the subclass that stores them, so each destructor here calls this.
// Deleting a widget's item doesn't delete the widget, which belongs to its parent.
void deleteItems(QList<QLayoutItem *> &items)
{
    while (!items.isEmpty())
        delete items.takeLast();
}

} // namespace

// With whole-pixel values the slack means that a single pixel past the end counts as hidden (1 >
// 0.5), while resting exactly on it doesn't.
bool hidesBefore(int value, int minimum)
{
    return value - minimum > kScrollSlack;
}

bool hidesAfter(int value, int maximum)
{
    return maximum - value > kScrollSlack;
}

// ---- EqualHeightRow

EqualHeightRow::EqualHeightRow(int gap, int minHeight, QWidget *parent)
    : QLayout(parent), m_gap(gap), m_minHeight(minHeight)
{
    setContentsMargins(0, 0, 0, 0);
}

EqualHeightRow::~EqualHeightRow()
{
    deleteItems(m_items);
}

void EqualHeightRow::setGap(int gap)
{
    if (gap == m_gap)
        return;
    m_gap = gap;
    invalidate();
}

void EqualHeightRow::setMinHeight(int minHeight)
{
    if (minHeight == m_minHeight)
        return;
    m_minHeight = minHeight;
    invalidate();
}

void EqualHeightRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

// value() gives null for an index out of range, which Qt relies on when it walks a layout until
// itemAt returns null.
QLayoutItem *EqualHeightRow::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *EqualHeightRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// An empty item, such as a hidden widget, adds no height, yet it still takes up a column because
// count() includes it.
int EqualHeightRow::naturalHeight(QLayoutItem *item, int width) const
{
    if (item->isEmpty())
        return 0;
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

int EqualHeightRow::heightForWidth(int width) const
{
    QList<int> heights;
    const int column = people::equalRowColumnWidth(width, m_gap, count());
    for (QLayoutItem *item : m_items)
        heights.append(naturalHeight(item, column));
    return people::equalHeightRow(width, m_gap, m_minHeight, heights).height;
}

// The width is the sum of the children's hints plus the gaps between them: three children of 100
// with a gap of 12 give 300 + 24 = 324. The height is then measured for that width.
QSize EqualHeightRow::sizeHint() const
{
    int w = 0;
    for (QLayoutItem *item : m_items)
        w += item->sizeHint().width();
    w += std::max(0, count() - 1) * m_gap;
    return QSize(w, heightForWidth(w));
}

QSize EqualHeightRow::minimumSize() const
{
    // A minimum width of 0 lets the row shrink below its children's hints; the columns are worked
    // out from whatever width is given.
    return QSize(0, m_minHeight);
}

void EqualHeightRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // First pass: every child's height at the column width; second: each gets the row's height.
    const int column = people::equalRowColumnWidth(rect.width(), m_gap, count());
    QList<int> heights;
    for (QLayoutItem *item : m_items)
        heights.append(naturalHeight(item, column));
    const people::EqualRowGeometry g = people::equalHeightRow(rect.width(), m_gap, m_minHeight, heights);
    // Relies on g.x having one entry per item, which is why heights above gets a value even for
    // empty items.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRect(rect.x() + g.x.at(i), rect.y(), g.columnWidth, g.height));
}

// ---- PinnedFooter

PinnedFooter::PinnedFooter(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

PinnedFooter::~PinnedFooter()
{
    deleteItems(m_items);
}

void PinnedFooter::addItem(QLayoutItem *item)
{
    // Position decides the role: item 0 is the body and item 1 the footer. The assertion is gone
    // in release builds, and setGeometry places only these two.
    Q_ASSERT(m_items.size() < 2); // the body, then the footer
    m_items.append(item);
}

QLayoutItem *PinnedFooter::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *PinnedFooter::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

namespace {
int itemHeight(QLayoutItem *item, int width)
{
    // The callers pass m_items.value(0) and value(1), which are null while the body or footer
    // hasn't been added; a missing one counts as height 0.
    if (!item || item->isEmpty())
        return 0;
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
} // namespace

int PinnedFooter::heightForWidth(int width) const
{
    return itemHeight(m_items.value(0), width) + itemHeight(m_items.value(1), width);
}

QSize PinnedFooter::sizeHint() const
{
    int w = 0;
    for (QLayoutItem *item : m_items)
        w = std::max(w, item->sizeHint().width());
    return QSize(w, heightForWidth(w));
}

QSize PinnedFooter::minimumSize() const
{
    int w = 0;
    for (QLayoutItem *item : m_items)
        w = std::max(w, item->minimumSize().width());
    // The minimum height is 0, so the parent may offer less than body and footer need together;
    // setGeometry then clips the body.
    return QSize(w, 0);
}

void PinnedFooter::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QLayoutItem *body = m_items.value(0);
    QLayoutItem *footer = m_items.value(1);
    const int b = itemHeight(body, rect.width());
    const int f = itemHeight(footer, rect.width());
    const people::PinnedFooterGeometry g = people::pinnedFooter(rect.height(), b, f);
    m_footerTop = g.footerTop;
    m_bodyClipped = g.bodyClipped;
    if (body) {
        // The body keeps its full measured height even when it reaches under the footer; only the
        // mask shortens what is seen of it.
        body->setGeometry(QRect(rect.x(), rect.y(), rect.width(), b));
        // The body is cut where the footer starts; the mask is dropped once it fits again.
        if (QWidget *w = body->widget()) {
            // The mask is in the body's own coordinates, so it starts at 0, 0 and not at rect's
            // corner.
            if (m_bodyClipped)
                w->setMask(QRegion(0, 0, rect.width(), std::max(0, g.footerTop)));
            else if (!w->mask().isEmpty())
                w->clearMask();
        }
    }
    if (footer)
        footer->setGeometry(QRect(rect.x(), rect.y() + g.footerTop, rect.width(), f));
}

// ---- WrapLayout

WrapLayout::WrapLayout(int hGap, int vGap, QWidget *parent) : QLayout(parent), m_hGap(hGap), m_vGap(vGap)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    deleteItems(m_items);
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// The preferred size is everything on one line; wrapping only comes in through heightForWidth.
QSize WrapLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width() + (w ? m_hGap : 0);
        h = std::max(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

// As wide as the widest single item's minimum, because in the narrowest case each item has a line
// of its own.
QSize WrapLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            s = s.expandedTo(item->minimumSize());
    return s;
}

int WrapLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

// Runs the line breaking once for both measuring and placing; with apply false nothing moves and
// only the height is returned. With width 200, gaps of 8 and items 90, 90 and 60 wide, each 30
// high, the first two end at 188. The third would start at 196 and end at 256, so it goes to y =
// 38 and the result is 68.
int WrapLayout::place(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the line is measured again at the line's width if its height depends
        // on width, so wrapped text gets the extra height it needs.
        if (item->hasHeightForWidth() && size.width() > rect.width())
            size = QSize(rect.width(), item->heightForWidth(rect.width()));
        size.setWidth(std::min(size.width(), std::max(0, rect.width())));
        // The x > 0 test keeps the first item of a line from wrapping, so an item as wide as the
        // line leaves no blank line above it.
        if (x > 0 && x + size.width() > rect.width()) {
            x = 0;
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        if (apply) {
            // QRect::right() is x + width - 1, hence the + 1. In a rect from 0 with width 200, the
            // first item of width 90 starts at 110 in right-to-left text.
            const int left = rtl ? rect.right() + 1 - x - size.width() : rect.x() + x;
            item->setGeometry(QRect(QPoint(left, rect.y() + y), size));
        }
        x += size.width() + m_hGap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

// ---- EdgeFadeMask

qreal EdgeFadeMask::fadeFraction(qreal width)
{
    if (width <= 0)
        return 0;
    // At a width of 280 each fade takes 28 / 280 = 0.1. At 40 the quotient is 0.7, and the cap of
    // 0.5 makes the two fades meet in the middle instead of overlapping.
    return std::clamp(kFade / width, 0.0, 0.5);
}

void EdgeFadeMask::setSides(bool fadeLeft, bool fadeRight)
{
    // The scroller calls this on every scroll step, so returning early saves a repaint for each
    // step that leaves both sides as they were.
    if (fadeLeft == m_left && fadeRight == m_right)
        return;
    m_left = fadeLeft;
    m_right = fadeRight;
    update();
}

void EdgeFadeMask::draw(QPainter *painter)
{
    if (!m_left && !m_right) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    // NoPad asks for no extra border around the source, so the gradient starts at the content's
    // own edge. The offset says where the result must be drawn.
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // The picture needs an alpha channel, since DestinationIn below multiplies its pixels by the
    // gradient's alpha.
    QImage picture = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Dividing by the pixel ratio gives logical pixels, the unit of kFade and of the painter: 560
    // device pixels at ratio 2 are 280 wide.
    const qreal width = picture.width() / picture.devicePixelRatio();
    const qreal f = fadeFraction(width);
    QPainter mask(&picture);
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, m_left ? Qt::transparent : Qt::black);
    g.setColorAt(f, Qt::black);
    g.setColorAt(1 - f, Qt::black);
    g.setColorAt(1, m_right ? Qt::transparent : Qt::black);
    mask.fillRect(QRectF(0, 0, width, picture.height() / picture.devicePixelRatio()), g);
    // Painting on the picture has to end before the picture itself is drawn.
    mask.end();
    painter->drawImage(offset, picture);
}

// ---- EdgeFadeScroller

EdgeFadeScroller::EdgeFadeScroller(const QList<QWidget *> &children, int spacing, QWidget *parent)
    : QScrollArea(parent), m_mask(new EdgeFadeMask(this))
{
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the value and range that dragging and fading work from.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    // The stretch keeps the children together at the start when the viewport is wider than they
    // are.
    layout->addStretch(1);
    setWidget(row);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    // The effect sits on the viewport and not on the row, so the fades stay at the visible edges
    // while the content moves. The viewport takes ownership of the mask.
    viewport()->setGraphicsEffect(m_mask);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { onMetrics(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onMetrics(); });
}

QSize EdgeFadeScroller::sizeHint() const
{
    return QSize(QScrollArea::sizeHint().width(), widget() ? widget()->sizeHint().height() : 0);
}

void EdgeFadeScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Runs after the base class has handled the resize, so the scroll bar's range already fits the
    // new size.
    onMetrics();
}

void EdgeFadeScroller::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // A change of direction needn't alter the bar's value or range, so no signal may come; the
    // sides still have to be swapped.
    if (event->type() == QEvent::LayoutDirectionChange)
        onMetrics();
}

bool EdgeFadeScroller::viewportEvent(QEvent *event)
{
    // Dragging the row with any pointer scrolls it.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_dragging = true;
        m_dragFrom = e->position().toPoint();
        m_dragStartValue = horizontalScrollBar()->value();
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const int dx = static_cast<QMouseEvent *>(event)->position().toPoint().x() - m_dragFrom.x();
            // Counts from the value at the press and not from the last move, so steps don't add up
            // errors. A move of 30 px to the right from value 100 sets 70, and the bar keeps the
            // result within its range.
            horizontalScrollBar()->setValue(m_dragStartValue - dx);
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

void EdgeFadeScroller::onMetrics()
{
    const QScrollBar *bar = horizontalScrollBar();
    m_back = hidesBefore(bar->value(), bar->minimum());
    m_forward = hidesAfter(bar->value(), bar->maximum());
    // Qt mirrors the scroll bar in right-to-left text: the value still counts from the start.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // For a range of 0 to 300 at value 0, only forward is set: the right side fades in
    // left-to-right text and the left side in right-to-left.
    m_mask->setSides(rtl ? m_forward : m_back, rtl ? m_back : m_forward);
}

} // namespace people_ui
