/*
 * Lets the keyboard walk through the poll and pet choices of the visible rows and pick one. An
 * event filter on the list view turns Tab, Backtab, Space, Enter and Escape into step(), choose()
 * and clear(). The focus is stored as message id, kind, index and key, not as a position, and is
 * matched against a newly built list of stops each time. show() passes it to the painter and
 * updates the rows concerned.
 */
#include "features/bubbles/row_keys.h"

#include <QKeyEvent>

#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {

RowKeys::RowKeys(RowParts parts, BubbleRowPainter &painter, Tap tap, QObject *parent)
    : QObject(parent), m_parts(parts), m_painter(painter), m_tap(std::move(tap))
{
    m_parts.view.installEventFilter(this);
}

bool RowKeys::takesKeys(HitKind kind)
{
    return kind == HitKind::pollOption || kind == HitKind::petRather || kind == HitKind::petGuess;
}

// Lists the choices in the order of the visible rows and of the hits within them, which is also
// the order of Tab. Hidden rows and choices wholly outside the viewport are left out.
QList<RowKeys::Stop> RowKeys::stops()
{
    QList<Stop> out;
    const QRectF viewport(m_parts.view.viewport()->rect());
    for (const QString &id : m_parts.view.visibleIds()) {
        const int r = m_parts.model.rowOfId(id);
        if (r < 0)
            continue;
        const QRectF row = m_parts.view.rowRect(id);
        const auto placed = m_painter.place(m_parts.model.content(r), int(row.width()));
        if (placed.layout->hidden)
            continue;
        for (const HitRegion &hit : placed.layout->hits) {
            if (!takesKeys(hit.kind))
                continue;
            // Hit rectangles are relative to the bubble: a hit at y 10 in a bubble placed 4 below
            // the top of a row at y 200 lies at y 214.
            const QRectF rect = hit.rect.translated(row.topLeft() + QPointF(0, placed.top));
            if (!rect.intersects(viewport))
                continue;
            out.append({{id, hit.kind, hit.index, hit.key}, hit, rect});
        }
    }
    return out;
}

void RowKeys::show(const std::optional<Stop> &stop)
{
    // Kept so that the row losing the mark is updated too; a move within one row updates it once.
    const QString before = m_focus ? m_focus->id : QString();
    m_focus = stop ? std::optional<Focus>(stop->focus) : std::nullopt;
    if (m_focus)
        m_painter.setFocusedChoice(m_focus->id, m_focus->kind, m_focus->index, m_focus->key);
    else
        m_painter.setFocusedChoice({}, HitKind::pollOption, -1, {});
    if (!before.isEmpty())
        m_parts.view.updateRow(before);
    if (m_focus && m_focus->id != before)
        m_parts.view.updateRow(m_focus->id);
}

bool RowKeys::step(bool forward)
{
    const QList<Stop> all = stops();
    qsizetype at = -1;
    for (qsizetype i = 0; m_focus && i < all.size(); ++i) {
        if (all[i].focus == *m_focus) {
            at = i;
            break;
        }
    }
    // Without a current stop, or when it is no longer listed, the walk starts at the first or last
    // one. With three stops, forward from index 2 gives 3, which clears the focus and returns
    // false, so Tab goes on to the view. An empty list ends the same way in both directions.
    const qsizetype next = at < 0 ? (forward ? 0 : all.size() - 1) : at + (forward ? 1 : -1);
    if (next < 0 || next >= all.size()) {
        clear();
        return false;
    }
    show(all[next]);
    return true;
}

bool RowKeys::choose()
{
    if (!m_focus)
        return false;
    // The focused choice is looked up again to get its current hit region. If it has scrolled out
    // of view nothing is chosen, and the key is not consumed.
    for (const Stop &stop : stops()) {
        if (stop.focus != *m_focus)
            continue;
        const ChatMessage *m = m_parts.messageOf(stop.focus.id);
        if (!m)
            return false;
        // The callback gets a copy, which stays valid even if the tap changes the list that the
        // pointer leads into.
        const ChatMessage message = *m;
        m_tap(message, stop.hit);
        return true;
    }
    return false;
}

void RowKeys::clear()
{
    if (m_focus)
        show(std::nullopt);
}

// Keeps the focus on its choice when the message's id changes; otherwise the next lookup by the
// old id would find nothing.
void RowKeys::rename(const QString &from, const QString &to)
{
    if (m_focus && m_focus->id == from) {
        m_focus->id = to;
        m_painter.setFocusedChoice(to, m_focus->kind, m_focus->index, m_focus->key);
    }
}

bool RowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_parts.view)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // The mark goes when the view loses focus, and false lets the view handle the event as
        // well.
        clear();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Shift is not in this mask because Shift+Tab has to reach the switch below.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
        return !(key->modifiers() & Qt::ShiftModifier) ? step(true) : step(false);
    case Qt::Key_Backtab:
        return step(false);
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return choose();
    case Qt::Key_Escape:
        // Escape is consumed only while a choice is marked; otherwise it passes through to the
        // view.
        if (!m_focus)
            return false;
        clear();
        return true;
    default:
        return false;
    }
}

} // namespace bubbles
