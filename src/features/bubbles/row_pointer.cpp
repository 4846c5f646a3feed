/*
 * Mouse events of the list's viewport arrive through an event filter and become a hovered row and
 * chip, a cursor shape, a tooltip, a tap or a hold. Anything that may move rows goes through
 * queueFollow instead, which folds a burst of signals into one queued followList; that repeats the
 * hover at the last known pointer position and places the bar again. The hovered id is shared with
 * the painter, so whatever changes it here must also hand it to setHover.
 */
#include "features/bubbles/row_pointer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QToolTip>

#include <cmath>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/bubble_view.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {
namespace {

constexpr int kRowPointerBarEndOffset = 54; // px from the row's end edge, as a single bubble places it

// The bar's top edge for a bubble spanning `top`..`bottom` in a viewport `height` high: above the
// bubble where it fits, else under it, else at the viewport's top.
int barTop(int top, int bottom, int barHeight, int height)
{
    // With a 30 px bar in a 400 px viewport, a bubble at 50..90 puts the bar at 20, one at 10..60
    // puts it at 60, and one at 10..390 has room on neither side and gets 0, over the bubble.
    if (top - barHeight >= 0)
        return top - barHeight;
    if (bottom + barHeight <= height)
        return bottom;
    return 0;
}

} // namespace

RowPointer::RowPointer(RowParts parts, BubbleRowPainter &painter, Calls calls, QObject *parent)
    : QObject(parent), m_parts(parts), m_painter(painter), m_calls(std::move(calls))
{
    // Without tracking, move events come only while a button is held and nothing would hover.
    m_parts.view.viewport()->setMouseTracking(true);
    m_parts.view.viewport()->installEventFilter(this);
    connect(&m_parts.view, &ChatListView::offsetChanged, this, &RowPointer::queueFollow);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_parts.model, signal, this, &RowPointer::queueFollow);
    connect(&m_parts.model, &QAbstractItemModel::dataChanged, this, &RowPointer::queueFollow);
    connect(&m_parts.model, &QAbstractItemModel::modelReset, this, &RowPointer::queueFollow);
    connect(&m_parts.model, &QAbstractItemModel::layoutChanged, this, &RowPointer::queueFollow);
}

void RowPointer::queueFollow()
{
    // With no hovered row and no known pointer position there is nothing to follow.
    if (m_followQueued || (m_hoveredId.isEmpty() && !m_pointerPos))
        return;
    m_followQueued = true;
    QMetaObject::invokeMethod(this, &RowPointer::followList, Qt::QueuedConnection);
}

void RowPointer::followList()
{
    // Cleared before the work, so that a change raised by hovering or placing the bar can queue
    // another pass.
    m_followQueued = false;
    // A pointer resting on the bar keeps its row.
    if (m_pointerPos && !(m_bar && m_bar->isVisible() && m_bar->underMouse()))
        hover(*m_pointerPos);
    placeBar();
}

BubbleActionBar *RowPointer::bar() const
{
    return m_bar;
}

void RowPointer::hideBar()
{
    if (m_bar)
        m_bar->hide();
}

void RowPointer::rename(const QString &from, const QString &to)
{
    // m_barFor keeps the old id, so the next placeBar builds a new bar whose commands carry the
    // new one.
    if (m_hoveredId != from)
        return;
    m_hoveredId = to;
    m_painter.setHover(to, m_hoveredChip);
}

std::optional<RowPointer::Under> RowPointer::underPoint(QPointF pos)
{
    for (const QString &id : m_parts.view.visibleIds()) {
        const QRectF row = m_parts.view.rowRect(id);
        if (!row.contains(pos))
            continue;
        const int r = m_parts.model.rowOfId(id);
        if (r < 0)
            return std::nullopt;
        const ChatRowContent &content = m_parts.model.content(r);
        const auto placed = m_painter.place(content, int(row.width()));
        if (placed.layout->hidden)
            continue;
        // The point is made relative to the bubble: with the row's top at 100 and the bubble 8 px
        // into it, a pointer at y 130 gives 22. The shared layout travels along and stays alive as
        // long as the result that carries the bare hit pointer.
        Under under{id, row, pos - row.topLeft() - QPointF(0, placed.top), nullptr, placed.layout};
        under.hit = placed.layout->hitAt(under.inside);
        return under;
    }
    return std::nullopt;
}

void RowPointer::cancelHold()
{
    if (m_holdTimer)
        m_holdTimer->cancel();
    m_holdTimer.reset();
}

bool RowPointer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_parts.view.viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A press that drifts past the drag distance is no longer a hold.
        if (m_pressed && (e->position() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
            cancelHold();
        m_pointerPos = e->position();
        hover(e->position());
        break;
    }
    case QEvent::Resize:
    case QEvent::Paint:
        // Rows move without the pointer moving; every such move repaints the viewport.
        queueFollow();
        break;
    case QEvent::Leave:
        // A pointer inside the bar's rectangle keeps the hover; otherwise the bar would vanish
        // just as the user reaches for it.
        if (!m_bar || !m_bar->geometry().contains(m_parts.view.viewport()->mapFromGlobal(QCursor::pos())))
            clearHover();
        break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        m_held = false;
        m_pressPos = e->position();
        QPointer<RowPointer> self(this);
        const QPointF at = m_pressPos;
        if (!m_parts.session)
            break;
        m_holdTimer = m_parts.session->app().timers().start(this, kLongPress, [self, at] {
            // The timer may fire after this object is gone, hence the QPointer. m_held is set
            // before the call so that the release that follows does not count as a tap too.
            if (!self)
                return;
            self->m_held = true;
            self->m_calls.hold(at);
        });
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        cancelHold();
        // Distance is the sum of both axes: with a drag distance of 10, a release 6 right and 4
        // down of the press still taps, 7 and 4 does not.
        const bool tap =
            m_pressed && !m_held && (e->position() - m_pressPos).manhattanLength() <= QApplication::startDragDistance();
        m_pressed = false;
        if (!tap)
            break;
        if (const auto under = underPoint(e->position()); under && under->hit) {
            if (const ChatMessage *m = m_parts.messageOf(under->id)) {
                // Both are copied because the tap's handler may change the list while it still
                // uses them.
                const ChatMessage message = *m;
                const HitRegion hit = *under->hit;
                m_calls.tap(message, hit);
            }
        }
        break;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto under = underPoint(help->pos());
        if (under && under->hit && !under->hit->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), under->hit->tooltip, m_parts.view.viewport());
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    // The base filter returns false, so the viewport still handles these events itself; a tooltip
    // request is the one consumed here.
    return QObject::eventFilter(watched, event);
}

void RowPointer::hover(QPointF pos)
{
    const auto under = underPoint(pos);
    const QString id = under ? under->id : QString();
    // Only a reaction counts as a chip. Moving between other hit regions of a row changes the
    // cursor but not the hover state.
    const QString chip = under && under->hit && under->hit->kind == HitKind::reaction ? under->hit->key : QString();
    if (under && under->hit)
        m_parts.view.viewport()->setCursor(under->hit->cursor);
    else
        m_parts.view.viewport()->unsetCursor();
    // This return ends a loop: update() below leads to a paint event, which queues followList,
    // which hovers again.
    if (id == m_hoveredId && chip == m_hoveredChip)
        return;
    const bool rowChanged = id != m_hoveredId;
    m_hoveredId = id;
    m_hoveredChip = chip;
    m_painter.setHover(id, chip);
    if (rowChanged)
        placeBar();
    m_parts.view.viewport()->update();
}

void RowPointer::clearHover()
{
    // Forgotten first, even with no row hovered, so a followList already queued cannot bring the
    // hover back.
    m_pointerPos.reset();
    if (m_hoveredId.isEmpty())
        return;
    m_hoveredId.clear();
    m_hoveredChip.clear();
    m_painter.setHover({}, {});
    if (m_bar)
        m_bar->hide();
    m_parts.view.viewport()->unsetCursor();
    m_parts.view.viewport()->update();
}

void RowPointer::placeBar()
{
    const ChatMessage *m = m_hoveredId.isEmpty() ? nullptr : m_parts.messageOf(m_hoveredId);
    const int row = m ? m_parts.model.rowOfId(m_hoveredId) : -1;
    // The order matters: content() needs a valid row, and the list's own rule is asked last, for a
    // message that passed the other tests.
    const bool offered = m && row >= 0 && !m->deletedAt() && !m->isPending() && !m_parts.model.content(row).system &&
                         m_painter.editingId() != m_hoveredId && m_calls.offersBar(*m);
    if (!offered) {
        if (m_bar)
            m_bar->hide();
        return;
    }
    if (!m_bar || m_barFor != m_hoveredId) {
        delete m_bar;
        m_bar = new BubbleActionBar(m_calls.actionsFor(*m), m->isPinned(), m_calls.pinnedForMe(*m),
                                    m_parts.view.viewport());
        m_bar->setObjectName(QStringLiteral("bubble-action-bar"));
        m_barFor = m_hoveredId;
        // The id is captured by value, so a command goes to the row the bar was built for.
        connect(m_bar, &BubbleActionBar::triggered, this, [this, id = m_hoveredId](Action a) { m_calls.run(id, a); });
    }
    const QRectF rect = m_parts.view.rowRect(m_hoveredId);
    const auto placed = m_painter.place(m_parts.model.content(row), int(rect.width()));
    m_bar->adjustSize();
    // In a row 600 px wide a bar of 120 px starts at 600 - 54 - 120 = 426. The top is rounded down
    // and the bottom up, which keeps the bar off a partly covered pixel.
    const QPoint at(int(rect.width()) - kRowPointerBarEndOffset - m_bar->width(),
                    barTop(int(std::floor(rect.top() + placed.top)), int(std::ceil(rect.bottom())), m_bar->height(),
                           m_parts.view.viewport()->height()));
    if (m_bar->pos() != at)
        m_bar->move(at);
    if (m_bar->isHidden()) {
        m_bar->show();
        m_bar->raise();
    }
}

} // namespace bubbles
