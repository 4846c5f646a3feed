#pragma once
// The view side of a painted list: one QListView whose rows a RowDelegate paints, with no widget
// per row. The view keeps the pointer state every such list needs (the hovered row, a press and
// its click, a vertical drag out, a sideways swipe, the secondary-click menu, tooltips of hit
// zones) and a keyboard row (arrows, Home, End, Page Up/Down move it; Enter or Space activates
// it; the menu key opens its menu), and asks its RowHost what each of these means for a row.
//
// Buttons on a row are hit zones: boxes the host names per row (zonesOf); a click answers the
// zone under it (0: the row itself), a tooltip shows the zone's tip.
#include <QList>
#include <QListView>
#include <QRect>
#include <QString>

#include <optional>

class HeldPress;
class QMimeData;
class TimerSource;

namespace painted_list {

struct HitZone
{
    int id = 0; // never 0: 0 is the row itself
    QRect box;  // in the viewport
    QString tip;
    bool hand = false; // takes taps: the pointing hand over it
};

// The band of a row's box that lies `from` to `from + width` px from its end (its left edge in
// right-to-left rows); a negative `from` reaches past the box into the list's margin.
QRect bandFromEnd(const QRect &box, int from, int width, bool rtl);

class RowHost
{
public:
    virtual ~RowHost() = default;

    // The row's accessible id ("channel-row-<id>" and the like): tests and screen readers.
    virtual QString accessibleIdOfRow(int row) const = 0;
    // The row's buttons, first match wins; `rowBox` is the row's box in the viewport.
    virtual QList<HitZone> zonesOf(int, const QRect &) const { return {}; }
    // A primary click released on the row it was pressed on, over `zone` (0: the row itself).
    virtual void rowClicked(int row, int zone, const QPoint &globalPos) = 0;
    // Enter or Space on the keyboard's row: as a click on the row itself unless told otherwise.
    virtual void rowActivated(int row, const QPoint &globalPos) { rowClicked(row, 0, globalPos); }
    // Whether the keyboard stops on the row.
    virtual bool rowFocusable(int) const { return true; }
    virtual void rowMenuRequested(int, const QPoint &) {}
    // A press held still on the row (after RowView::holdOpensMenu): its menu, under the row's start.
    virtual void rowHeld(int row, const QPoint &rowBottomGlobal) { rowMenuRequested(row, rowBottomGlobal); }

    // A press on the row moved vertically past the drag distance: the data to drag, none for no drag.
    virtual QMimeData *dragDataOfRow(int) const { return nullptr; }
    // The drag started here has ended, dropped or not.
    virtual void dragFinished() {}
    // Drops onto the list: whether a drag of this data may come in, may land on `row` (-1: none)
    // at `pos` (the host shows where), and whether it was taken.
    virtual bool dropEnters(const QMimeData *) const { return false; }
    virtual bool dropMoves(int, const QPoint &, const QMimeData *) { return false; }
    virtual void dropLeaves() {}
    virtual bool dropLands(int, const QPoint &, const QMimeData *) { return false; }

    // Whether a press on the row may swipe it towards the row's start, and towards its end.
    virtual bool rowSwipes(int) const { return false; }
    virtual bool rowSwipesToEnd(int) const { return false; }
    // The swipe let go after `distance` px, negative towards the row's end (the view has already
    // sprung the row back).
    virtual void swipeFinished(int, int) {}
};

class RowView : public QListView
{
public:
    // The swipe starts once a press has moved this far towards the row's start.
    static constexpr int kSwipeStart = 8; // px

    RowView(RowHost &host, const QString &objectName, QWidget *parent);

    void setModel(QAbstractItemModel *model) override;
    // A left press held still for HeldPress::kHoldDelay (timed on `timers`, which outlive the view)
    // asks the host's rowHeld; its release is not a click.
    void holdOpensMenu(TimerSource &timers);
    // The list takes drops (the host's dropEnters and the rest decide which).
    void takeDrops();

    int hoveredRow() const { return m_hovered; }
    // The keyboard's row while the list has focus; -1 when the keyboard has not moved or the
    // pointer took over.
    int keyRow() const;
    int swipeRow() const { return m_swipeRow; }
    int swipeDistance() const { return m_swipeDistance; }

    // The zone under `pos` on `row` (0: the row itself or no row).
    int zoneAt(int row, const QPoint &pos) const;
    const HitZone *hitZoneAt(int row, const QPoint &pos, QList<HitZone> &zones) const;
    // The row with that accessible id, -1 when none; its box in the viewport.
    int rowOf(const QString &accessibleId) const;
    std::optional<QRect> boxOf(const QString &accessibleId) const;
    QStringList accessibleIds() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool startRowDrag(const QPoint &moved);
    bool moveSwipe(const QPoint &moved);
    void moveKeyRow(int step, bool toEnd);
    void setKeyRow(int row);
    void showHand(bool hand);

    RowHost &m_host;
    HeldPress *m_hold = nullptr;
    int m_holdRow = -1;
    int m_hovered = -1;
    bool m_hand = false; // the pointing hand over a zone that takes taps
    int m_keyRow = -1;
    QString m_keyRowId; // kept across a reset of the model
    QPoint m_pressAt;
    int m_pressRow = -1;
    bool m_dragging = false;
    bool m_swiping = false;
    bool m_menuFromPress = false;
    int m_swipeRow = -1;
    int m_swipeDistance = 0; // px towards the row's start (negative: towards its end)
};

} // namespace painted_list
