/*
 * Turns pointer, keyboard and drag events on a list into calls on a RowHost, with the row index,
 * hit zone or screen position that goes with them. A press stores m_pressRow, and later moves
 * decide whether it becomes a drag, a swipe or a hold; a left press that becomes none of these can
 * end as a click. Setting m_pressRow to -1 is how a press is called off early. The keyboard has
 * its own row, m_keyRow, which a pointer press clears and a model reset finds again by id.
 */
#include "kit/controls/painted_list/painted_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

#include "kit/controls/gestures/held_press.h"

namespace painted_list {

// `from` counts pixels inward from the trailing edge. For a box with left 0 and width 100, from 10
// and width 20 give x 70 to 89 left to right (99 - 10 - 20 + 1 = 70) and x 10 to 29 right to left.
// The + 1 is there because QRect::right() is left + width - 1.
QRect bandFromEnd(const QRect &box, int from, int width, bool rtl)
{
    if (rtl)
        return {box.left() + from, box.top(), width, box.height()};
    return {box.right() - from - width + 1, box.top(), width, box.height()};
}

RowView::RowView(RowHost &host, const QString &objectName, QWidget *parent) : QListView(parent), m_host(host)
{
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void RowView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // The keyboard's row stays on its row through a reset (a fold, a new order), by id.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The id must be read now, while the host can still name the old row.
        m_keyRowId = m_keyRow >= 0 ? m_host.accessibleIdOfRow(m_keyRow) : QString();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // An id that is gone gives -1. Hover is cleared too, since another row may lie under the
        // pointer until it next moves.
        m_keyRow = m_keyRowId.isEmpty() ? -1 : rowOf(m_keyRowId);
        m_hovered = -1;
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_keyRow >= QListView::model()->rowCount())
            m_keyRow = -1;
        if (m_hovered >= QListView::model()->rowCount())
            m_hovered = -1;
    });
}

void RowView::takeDrops()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

int RowView::keyRow() const
{
    // m_keyRow survives a loss of focus, so the same row is reported again when the focus returns.
    return hasFocus() ? m_keyRow : -1;
}

// The result points into `zones`, so the caller's list must outlive it. The first zone containing
// the point wins, which makes the host's order decide overlaps. A row of -1, as indexAt() gives
// off the rows, returns null.
const HitZone *RowView::hitZoneAt(int row, const QPoint &pos, QList<HitZone> &zones) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return nullptr;
    zones = m_host.zonesOf(row, visualRect(model()->index(row, 0)));
    const auto hit = std::find_if(zones.cbegin(), zones.cend(), [&](const HitZone &z) { return z.box.contains(pos); });
    return hit == zones.cend() ? nullptr : &*hit;
}

int RowView::zoneAt(int row, const QPoint &pos) const
{
    QList<HitZone> zones;
    const HitZone *zone = hitZoneAt(row, pos, zones);
    return zone ? zone->id : 0;
}

int RowView::rowOf(const QString &accessibleId) const
{
    const int n = model() ? model()->rowCount() : 0;
    for (int i = 0; i < n; ++i)
        if (m_host.accessibleIdOfRow(i) == accessibleId)
            return i;
    return -1;
}

std::optional<QRect> RowView::boxOf(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0)
        return std::nullopt;
    return visualRect(model()->index(row, 0));
}

QStringList RowView::accessibleIds() const
{
    QStringList out;
    const int n = model() ? model()->rowCount() : 0;
    for (int i = 0; i < n; ++i)
        out << m_host.accessibleIdOfRow(i);
    return out;
}

// ---- pointer ------------------------------------------------------------------------------------

void RowView::holdOpensMenu(TimerSource &timers)
{
    if (m_hold)
        return;
    m_hold = new HeldPress(
        timers,
        [this] {
            // Rows can go during the hold, so the stored index is checked against the model again.
            const int row = m_holdRow;
            if (row < 0 || !model() || row >= model()->rowCount())
                return;
            // The held press is no longer a click, a drag or a swipe.
            m_pressRow = -1;
            const QRect box = visualRect(model()->index(row, 0));
            const QPoint anchor = layoutDirection() == Qt::RightToLeft ? box.bottomRight() : box.bottomLeft();
            m_host.rowHeld(row, viewport()->mapToGlobal(anchor));
        },
        this);
}

void RowView::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_pressRow = indexAt(m_pressAt).row();
    m_holdRow = m_pressRow;
    if (m_hold) {
        if (m_pressRow >= 0)
            m_hold->press(*event);
        else
            m_hold->cancel();
    }
    m_dragging = false;
    m_swiping = false;
    m_menuFromPress = false;
    if (m_keyRow >= 0) { // the pointer takes over from the keyboard
        m_keyRow = -1;
        viewport()->update();
    }
    if (event->button() == Qt::RightButton && m_pressRow >= 0) {
        // Lets contextMenuEvent() skip the event that the same press produces, so the menu is not
        // requested twice.
        m_menuFromPress = true;
        m_host.rowMenuRequested(m_pressRow, event->globalPosition().toPoint());
        m_pressRow = -1;
    }
    event->accept();
}

void RowView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_hold)
        m_hold->move(*event);
    const QPoint pos = event->position().toPoint();
    const int row = indexAt(pos).row();
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    QList<HitZone> zones;
    const HitZone *zone = hitZoneAt(row, pos, zones);
    showHand(zone && zone->hand);
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_dragging)
        return;
    const QPoint moved = pos - m_pressAt;
    // The drag gets the first chance; once a swipe has begun, vertical movement no longer starts
    // one.
    if (!m_swiping && startRowDrag(moved))
        return;
    moveSwipe(moved);
}

bool RowView::startRowDrag(const QPoint &moved)
{
    // A drag starts on vertical movement only.
    if (std::abs(moved.y()) < QApplication::startDragDistance() || std::abs(moved.y()) < std::abs(moved.x()))
        return false;
    // Null data means the row cannot be dragged, and the movement may still become a swipe.
    QMimeData *data = m_host.dragDataOfRow(m_pressRow);
    if (!data)
        return false;
    m_dragging = true;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // exec() returns when the drag is over, so dragFinished() follows any drop on this view.
    // m_dragging stays set until the next press or release, which keeps the gesture from clicking.
    drag->exec(Qt::MoveAction);
    m_host.dragFinished();
    return true;
}

bool RowView::moveSwipe(const QPoint &moved)
{
    const bool toStart = m_host.rowSwipes(m_pressRow);
    const bool toEnd = m_host.rowSwipesToEnd(m_pressRow);
    if (!toStart && !toEnd)
        return false;
    // Mostly sideways, in a direction the row allows.
    const int towardsStart = layoutDirection() == Qt::RightToLeft ? moved.x() : -moved.x();
    // The threshold and the sideways test apply to the start only; later the row follows the
    // pointer back to 0.
    if (!m_swiping) {
        const bool starts = (toStart && towardsStart >= kSwipeStart) || (toEnd && -towardsStart >= kSwipeStart);
        if (!starts || std::abs(moved.y()) > std::abs(moved.x()))
            return false;
    }
    m_swiping = true;
    m_swipeRow = m_pressRow;
    const int half = viewport()->width() / 2;
    // Positive distances run towards the start. With a 400 px viewport and both directions
    // allowed, 260 becomes 200 and -260 becomes -200; with the start direction alone, -260 becomes
    // 0.
    m_swipeDistance = std::clamp(towardsStart, toEnd ? -half : 0, toStart ? half : 0);
    viewport()->update();
    return true;
}

void RowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_hold && m_hold->release(*event)) {
        m_pressRow = -1;
        m_holdRow = -1;
        m_dragging = false;
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int row = m_pressRow;
    m_pressRow = -1;
    if (m_swiping) {
        // The swipe state is cleared before the host is called, so swipeFinished() finds the view
        // at rest.
        const int distance = m_swipeDistance;
        m_swiping = false;
        m_swipeRow = -1;
        m_swipeDistance = 0;
        viewport()->update();
        m_host.swipeFinished(row, distance);
        event->accept();
        return;
    }
    // A click needs the release on the pressed row; zone 0 tells the host that no zone was hit.
    if (event->button() == Qt::LeftButton && !m_dragging && row >= 0 && indexAt(pos).row() == row)
        m_host.rowClicked(row, zoneAt(row, pos), viewport()->mapToGlobal(pos));
    m_dragging = false;
    event->accept();
}

void RowView::showHand(bool hand)
{
    // Only the hand is the view's own: a cursor a host set stays.
    if (hand == m_hand)
        return;
    m_hand = hand;
    if (hand)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void RowView::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    showHand(false);
    viewport()->update();
    QListView::leaveEvent(event);
}

void RowView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // A secondary press has opened the menu already.
    if (event->reason() == QContextMenuEvent::Mouse && std::exchange(m_menuFromPress, false))
        return;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (m_keyRow < 0)
            return;
        const QRect box = visualRect(model()->index(m_keyRow, 0));
        m_host.rowMenuRequested(m_keyRow, viewport()->mapToGlobal(box.center()));
        return;
    }
    const int row = indexAt(event->pos()).row();
    if (row >= 0)
        m_host.rowMenuRequested(row, event->globalPos());
}

bool RowView::viewportEvent(QEvent *event)
{
    // Tooltips are those of hit zones; rows have none of their own.
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QList<HitZone> zones;
    const HitZone *zone = hitZoneAt(indexAt(help->pos()).row(), help->pos(), zones);
    if (zone && !zone->tip.isEmpty())
        QToolTip::showText(help->globalPos(), zone->tip, viewport());
    else
        QToolTip::hideText();
    return true;
}

// ---- keyboard -----------------------------------------------------------------------------------

void RowView::setKeyRow(int row)
{
    m_keyRow = row;
    if (row >= 0)
        scrollTo(model()->index(row, 0));
    viewport()->update();
}

// Walks from the current row over focusable rows until |step| of them are passed. From row 4 with
// row 6 not focusable, step 3 visits 5, 7 and 8 and lands on 8. If the list runs out, the last
// focusable row reached is taken; if there is none, the key row stays.
void RowView::moveKeyRow(int step, bool toEnd)
{
    const int n = model() ? model()->rowCount() : 0;
    if (n == 0)
        return;
    int at = m_keyRow;
    // Home passes step 1 and starts from -1, so it finds the first focusable row; End passes -1
    // and starts from n.
    if (toEnd)
        at = step < 0 ? n : -1;
    else if (at < 0)
        at = step < 0 ? n : -1; // the first press lands on the first (or last) row
    int landed = -1;
    for (int moved = 0, i = at + (step < 0 ? -1 : 1); i >= 0 && i < n; i += (step < 0 ? -1 : 1)) {
        if (!m_host.rowFocusable(i))
            continue;
        landed = i;
        if (++moved >= std::abs(step))
            break;
    }
    if (landed >= 0)
        setKeyRow(landed);
}

void RowView::keyPressEvent(QKeyEvent *event)
{
    // A 400 px viewport with 48 px rows gives pages of 8. The inner max guards the division, as
    // sizeHintForRow() is -1 for an empty model.
    const int page = std::max(1, viewport()->height() / std::max(1, sizeHintForRow(0)));
    switch (event->key()) {
    case Qt::Key_Down:
        moveKeyRow(1, false);
        break;
    case Qt::Key_Up:
        moveKeyRow(-1, false);
        break;
    case Qt::Key_PageDown:
        moveKeyRow(page, false);
        break;
    case Qt::Key_PageUp:
        moveKeyRow(-page, false);
        break;
    case Qt::Key_Home:
        moveKeyRow(1, true);
        break;
    case Qt::Key_End:
        moveKeyRow(-1, true);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_keyRow < 0) {
            event->ignore();
            return;
        }
        m_host.rowActivated(m_keyRow, viewport()->mapToGlobal(visualRect(model()->index(m_keyRow, 0)).center()));
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RowView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // keyRow() depends on focus, so what is painted from it has to be refreshed.
    viewport()->update();
}

void RowView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

// ---- drops --------------------------------------------------------------------------------------

void RowView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_host.dropEnters(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RowView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The row is -1 when the pointer is over no row; the host decides whether that place takes the
    // drop.
    if (m_host.dropMoves(indexAt(pos).row(), pos, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RowView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_host.dropLeaves();
    event->accept();
}

void RowView::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_host.dropLands(indexAt(pos).row(), pos, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace painted_list
