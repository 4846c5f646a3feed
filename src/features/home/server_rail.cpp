/*
 * Shows the rail as three real buttons around one scrolling widget that paints its tiles itself.
 * HomeController holds the data: its changed signal runs ServerRail::sync(), which restyles the
 * buttons and hands the server order to ServerRailTiles::setOrder(). That drops the cached tile
 * states, which stateOf() then rebuilds one by one on demand. Input goes the other way: the tile
 * list turns presses, holds and drags into controller calls and signals of the rail. The
 * controller is held through a QPointer, so handlers test it before use and the widget can outlive
 * it. Voice chips are the exception to painting: they are child widgets, placed on a later turn of
 * the event loop.
 */
#include "features/home/server_rail.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/home/home_controller.h"
#include "core/home/server_rail_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/home/server_menu.h"
#include "features/home/voice_chip.h"
#include "kit/banners/app_mode_toggle.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/gestures/held_press.h"

namespace {

// With a width of 72 and a tile of 48 the inset is 12 px; with a row of 56 the gap is 4 px. Hit
// testing, painting and repaint areas all build on these two values.
constexpr int kTileInset = (ServerRail::kWidth - ServerRail::kTile) / 2; // px from the rail's start
constexpr int kRowGap = (ServerRail::kRow - ServerRail::kTile) / 2;      // px above and below a tile
constexpr int kPillWidth = 4;                                            // px
constexpr int kBadgeHeight = 18;                                         // px
constexpr int kDotSize = 10;                                             // px
constexpr int kVoiceBadge = 18;                                          // px
constexpr int kSelectedRadius = 16;                                      // px, else a circle
constexpr int kOffgridBorder = 3;                                        // px

constexpr Glyph kHomeGlyph{0xe88a};
constexpr Glyph kExploreGlyph{0xe87a};
constexpr Glyph kServerRailBlockGlyph{0xe14b};
constexpr Glyph kLeaveGlyph{0xe879};
constexpr Glyph kHeadsetOffGlyph{0xe33a};
constexpr Glyph kMicOffGlyph{0xe02b};
constexpr Glyph kMicGlyph{0xe029};
constexpr Glyph kSpeakerGlyph{0xe050};

// The offgrid tint and border colour.
QColor offgridAmber()
{
    return QColor(0xD9, 0x77, 0x06);
}

// "99+" from 100 on.
QString badgeCount(int n)
{
    return n >= 100 ? QStringLiteral("99+") : QString::number(n);
}

// `bottomEnd` is the bottom right corner of the shape being badged. The box grows to the left from
// there, so a longer text never pushes it further out to the right.
void paintCountBadge(QPainter &p, const QPoint &bottomEnd, const QString &text)
{
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    // Short texts get the minimum width of 18, which with a corner radius of 9 gives a circle;
    // longer ones such as "99+" stretch it into a capsule with 4 px of air on each side.
    const int width = std::max(kBadgeHeight, QFontMetrics(font).horizontalAdvance(text) + 8);
    const QRect box(bottomEnd.x() - width + 4, bottomEnd.y() - kBadgeHeight + 4, width, kBadgeHeight);
    // The outline has the panel's colour, so the badge looks cut out of the circle or tile beneath
    // it.
    p.setPen(QPen(AppColors::panelBackground(), 2));
    p.setBrush(AppColors::danger());
    p.drawRoundedRect(box, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

// A round button of the rail: a glyph in a 48 or 40 circle, a pill on its start edge and an
// optional count badge.
class RailButton : public QAbstractButton
{
public:
    RailButton(Glyph glyph, int size, const QString &name, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_glyph(glyph), m_size(size)
    {
        setObjectName(name);
        // The widget spans the whole rail width although the circle is smaller, because the pill
        // is painted at the widget's left edge. The sides of the circle are therefore clickable
        // too.
        setFixedSize(ServerRail::kWidth, size);
        setCursor(Qt::PointingHandCursor);
    }
    // `pill` is the pill's height in px, 0 for none, and an empty `badge` paints no badge.
    void setLook(bool active, int pill, const QString &badge)
    {
        // sync() calls this on every controller change, so equal values return early and save a
        // repaint.
        if (active == m_active && pill == m_pill && badge == m_badge)
            return;
        m_active = active;
        m_pill = pill;
        m_badge = badge;
        update();
    }
    bool isActive() const { return m_active; }
    const QString &badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int x = (width() - m_size) / 2;
        const QRect circle(x, 0, m_size, m_size);
        if (m_pill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::onSurface());
            // The pill starts 2 px outside the widget, which hides its rounded left corners: 4 of
            // its 6 px show, and only the right side looks round.
            p.drawRoundedRect(QRectF(-2, (m_size - m_pill) / 2.0, kPillWidth + 2, m_pill), 2, 2);
        }
        // Only the circle and its glyph are dimmed. The pill is drawn before this line and the
        // badge after the opacity is set back, so both stay at full strength.
        p.setOpacity(m_active || underMouse() ? 1.0 : 0.55);
        p.setPen(Qt::NoPen);
        p.setBrush(m_active ? AppColors::primary() : AppColors::cardBackground());
        p.drawEllipse(circle);
        glyph::paint(&p, circle, m_glyph, m_size * 0.5,
                     m_active ? AppColors::onFill(AppColors::primary()) : AppColors::onSurface());
        p.setOpacity(1.0);
        if (!m_badge.isEmpty())
            paintCountBadge(p, circle.bottomRight(), m_badge);
    }
    // The opacity in paintEvent() depends on underMouse(), so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Glyph m_glyph;
    int m_size;
    bool m_active = false;
    int m_pill = 0;
    QString m_badge;
};

} // namespace

// The scrolling list of painted tiles: rows of 56 px, only the visible ones painted.
class ServerRailTiles : public QAbstractScrollArea
{
public:
    // The constructor only stores the rail reference, because it runs while ServerRail is still
    // initialising its own members.
    ServerRailTiles(ServerRail &rail, TimerSource &timers)
        : QAbstractScrollArea(&rail), m_rail(rail), m_held(new HeldPress(
                                                        timers, [this] { holdCompleted(); }, this))
    {
        setObjectName(QStringLiteral("server-rail-tiles"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // The order to show; what each tile shows is worked out when its row is first painted.
    void setOrder(QList<Server> order)
    {
        m_order = std::move(order);
        // Cached states may describe the situation before the change, so all are dropped, even for
        // servers that stay in the list.
        m_states.clear();
        scheduleChips();
        // An order change can arrive in the middle of a drag; a hint for a server that is gone
        // would have no row to be drawn on.
        if (m_hint && !rowOf(m_hint->serverId))
            m_hint.reset();
        // The scroll range depends on the number of rows, so it is set again before the repaint; a
        // scroll value beyond the new range is pulled back by the scroll bar.
        relayout();
        viewport()->update();
    }

    const QList<Server> &order() const { return m_order; }
    int rowCount() const { return int(m_order.size()); }

    std::optional<int> rowOf(const QString &id) const
    {
        for (int i = 0; i < m_order.size(); ++i)
            if (m_order[i].id() == id)
                return i;
        return std::nullopt;
    }

    // The tile's box in viewport coordinates, when its row is at least partly visible.
    std::optional<QRect> tileBox(int row) const
    {
        // Row 3 at scroll value 100 gets its top at 3 * 56 + 4 - 100 = 72.
        const QRect box(kTileInset, row * ServerRail::kRow + kRowGap - verticalScrollBar()->value(), ServerRail::kTile,
                        ServerRail::kTile);
        // The test is on the tile, not on its 56 px band. At scroll value 51 row 0 still shows one
        // pixel line (bottom 0); at 52 only its gap is left and the result is none.
        if (box.bottom() < 0 || box.top() >= viewport()->height())
            return std::nullopt;
        return box;
    }

    // Scrolls by the least amount that shows the whole band of `row`.
    void showRow(int row)
    {
        QScrollBar *bar = verticalScrollBar();
        const int top = row * ServerRail::kRow;
        const int bottom = top + ServerRail::kRow;
        // Example with a viewport 300 high at scroll value 0: row 6 ends at 392, so the value
        // becomes 92. A row that is already fully in view changes nothing.
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + viewport()->height())
            bar->setValue(bottom - viewport()->height());
    }

    // The row whose 56 px band holds `y` (viewport coordinates).
    std::optional<int> rowAt(int y) const
    {
        const int content = y + verticalScrollBar()->value();
        // Integer division rounds towards zero, so without this test a `y` slightly above the
        // content would count as row 0.
        if (content < 0)
            return std::nullopt;
        const int row = content / ServerRail::kRow;
        return row < m_order.size() ? std::optional<int>(row) : std::nullopt;
    }

    // The row whose tile box holds `pos`.
    std::optional<int> tileAt(const QPoint &pos) const
    {
        const std::optional<int> row = rowAt(pos.y());
        if (!row)
            return std::nullopt;
        const std::optional<QRect> box = tileBox(*row);
        // The band alone is not enough: the gaps between tiles and the strips beside them belong
        // to no tile. Clicks there do nothing, and drops there are placed by the tiles' middles.
        return box && box->contains(pos) ? row : std::nullopt;
    }

    const std::optional<home::ServerDropHint> &hint() const { return m_hint; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The scroll range is the content height minus the viewport height, so it changes with
        // every resize.
        relayout();
        scheduleChips();
    }

    void scrollContentsBy(int, int) override
    {
        // Tiles are painted at positions derived from the scroll value, so a repaint moves them.
        // Chips are widgets and stay where they are until they are placed again.
        viewport()->update();
        scheduleChips();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const int scroll = verticalScrollBar()->value();
        const int first = std::max(0, (event->rect().top() + scroll) / ServerRail::kRow);
        const int last = std::min(rowCount() - 1, (event->rect().bottom() + scroll) / ServerRail::kRow);
        for (int row = first; row <= last; ++row)
            paintTile(p, row);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The row is stored for any button; the release handler sorts out the left one. A press
        // outside a tile stores none, which switches off click, hold and drag for this gesture.
        m_pressRow = tileAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
        m_dragStarted = false;
        if (event->button() == Qt::RightButton && m_pressRow) {
            m_held->cancel();
            // The server is copied because a sync may replace m_order while the menu is being
            // opened, and a reference into the list would then dangle.
            const Server server = m_order[*m_pressRow];
            m_pressRow.reset();
            m_rail.openMenu(server);
            return;
        }
        if (m_pressRow)
            m_held->press(*event);
    }

    // Holding a tile still opens its menu, as a right click does; the release that follows is
    // not a click.
    void holdCompleted()
    {
        // The hold is void when the press began outside a tile, was already used up, or has turned
        // into a drag.
        if (!m_pressRow || m_dragStarted)
            return;
        const Server server = m_order[*m_pressRow];
        // Clearing the row is what turns the coming release into a non-click, since
        // mouseReleaseEvent() needs a pressed row.
        m_pressRow.reset();
        m_rail.openMenu(server);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The hold tracker sees every move, before the checks below can return.
        m_held->move(*event);
        if (!(event->buttons() & Qt::LeftButton) || !m_pressRow || m_dragStarted)
            return;
        // With a drag distance of 10, a move of (3, 12) starts a drag: the sum 15 is enough and 12
        // exceeds 3. A move of (12, 12) does not, as a tie counts as sideways.
        const QPoint delta = event->position().toPoint() - m_pressPos;
        // Only a vertical gesture moves a tile; sideways ones are left to others.
        if (delta.manhattanLength() < QApplication::startDragDistance() || std::abs(delta.y()) <= std::abs(delta.x()))
            return;
        // The flag and the cancelled hold must come before startDrag(), which blocks in a nested
        // event loop; otherwise a hold could complete and open the menu during the drag. The flag
        // stays set until the next press.
        m_dragStarted = true;
        m_held->cancel();
        startDrag(*m_pressRow);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The press is taken out first, so each return below leaves no stale row behind.
        const std::optional<int> pressed = m_pressRow;
        m_pressRow.reset();
        if (m_held->release(*event))
            return;
        // A click needs press and release on the same tile; sliding off it before letting go
        // cancels the click.
        if (event->button() != Qt::LeftButton || m_dragStarted || !pressed ||
            tileAt(event->position().toPoint()) != pressed)
            return;
        const Server server = m_order[*pressed];
        if (m_rail.m_controller)
            async::detach(m_rail.m_controller.data(), m_rail.m_controller->openServer(server), "rail server open");
        // Sent without waiting for openServer() to finish, and also when the controller is gone.
        Q_EMIT m_rail.serverPicked(server.id());
    }

    bool viewportEvent(QEvent *event) override
    {
        // Tiles are not widgets and can't carry tooltips of their own, so the text is looked up by
        // position. Returning true ends the handling here, also when no tile is hit.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            if (const std::optional<int> row = tileAt(help->pos()))
                QToolTip::showText(help->globalPos(), stateOf(*row).tooltip, viewport());
            else
                QToolTip::hideText();
            return true;
        }
        return QAbstractScrollArea::viewportEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(ServerRail::kDragMime))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (!event->mimeData()->hasFormat(ServerRail::kDragMime)) {
            event->ignore();
            return;
        }
        // Accepted over the gaps and the dragged tile as well, because dropEvent() handles those
        // positions too; they merely show no drop line.
        event->acceptProposedAction();
        const QString dragged = QString::fromUtf8(event->mimeData()->data(ServerRail::kDragMime));
        const QPoint pos = event->position().toPoint();
        const std::optional<int> row = tileAt(pos);
        if (!row || m_order[*row].id() == dragged) {
            clearHint();
            return;
        }
        // tileAt() has just found this row through tileBox(), so the box is there.
        const QRect box = *tileBox(*row);
        const home::ServerDropHint next{m_order[*row].id(), home::dropsBelow(pos.y() - box.top(), box.height())};
        // Moves arrive far more often than the target changes; an equal hint needs no repaint.
        if (m_hint == next)
            return;
        const std::optional<home::ServerDropHint> before = m_hint;
        m_hint = next;
        updateHintRows(before);
    }

    void dragLeaveEvent(QDragLeaveEvent *) override { clearHint(); }

    void dropEvent(QDropEvent *event) override
    {
        if (!event->mimeData()->hasFormat(ServerRail::kDragMime)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        const QString dragged = QString::fromUtf8(event->mimeData()->data(ServerRail::kDragMime));
        const std::optional<int> draggedRow = rowOf(dragged);
        // Copied before clearHint() wipes it, as the choice between above and below is read from
        // it further down.
        const std::optional<home::ServerDropHint> hint = m_hint;
        clearHint();
        // The server may have left the list while it was being dragged.
        if (!draggedRow)
            return;
        const QPoint pos = event->position().toPoint();
        std::optional<int> index;
        if (const std::optional<int> row = tileAt(pos); row && m_order[*row].id() != dragged) {
            const QString target = m_order[*row].id();
            // The last drag move decided the half. If the hint names another tile or there is
            // none, the drop counts as above the target.
            const bool below = hint && hint->serverId == target ? hint->after : false;
            index = home::tileDropIndex(m_order, dragged, target, below);
        }
        if (!index) {
            // Taken when no tile other than the dragged one gave an index. Only tiles in view
            // contribute a middle, in the same viewport coordinates as the drop: at scroll value 0
            // row 0 has 27 and row 1 has 83.
            QHash<QString, int> middles;
            for (int i = 0; i < m_order.size(); ++i)
                if (const std::optional<QRect> box = tileBox(i))
                    middles.insert(m_order[i].id(), box->center().y());
            index = home::gapDropIndex(m_order, dragged, middles, pos.y());
        }
        if (m_rail.m_controller)
            async::detach(m_rail.m_controller.data(), m_rail.m_controller->dropServer(m_order[*draggedRow], *index),
                          "rail server drop");
    }

private:
    // The voice activity chips of the visible tiles whose servers have people in voice (and where
    // the user is not in voice there: the own badge takes that corner). Placed after a change, a
    // scroll or a resize, on the next turn of the loop, never while painting.
    void scheduleChips()
    {
        // Several requests in one turn, such as a resize together with a sync, end in a single
        // placement.
        if (m_chipsScheduled)
            return;
        m_chipsScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Reset before placing, so a request made during the placement is queued and not lost.
            m_chipsScheduled = false;
            placeChips();
        });
    }

    void placeChips()
    {
        // The ids that keep their chip in this pass. Without a controller or session the set stays
        // empty and the loop at the end removes all chips.
        QSet<QString> shown;
        HomeController *controller = m_rail.m_controller.data();
        for (int row = 0; controller && controller->session() && row < rowCount(); ++row) {
            const std::optional<QRect> box = tileBox(row);
            const home::RailTileState &tile = stateOf(row);
            if (!box || tile.voiceUsers <= 0 || tile.voiceBadge)
                continue;
            const QString id = m_order[row].id();
            shown.insert(id);
            QPointer<VoiceActivityChip> &chip = m_chips[id];
            // A chip is built from a fixed member list, so a changed presence replaces it.
            // Deleting it nulls the QPointer, which leads into the creation below. With equal
            // presence the chip is kept and just moved.
            if (chip && m_chipPresence.value(id) != tile.presence)
                delete chip.data();
            if (!chip) {
                QList<QPair<QString, QList<Json>>> members;
                for (auto it = tile.presence.cbegin(); it != tile.presence.cend(); ++it)
                    members.append({it.key(), it.value()});
                const QHash<QString, QString> names = controller->state().voiceChannelNamesByServer.value(id);
                // Sorted by channel name, then by id. A channel without a name sorts under its id,
                // and two channels of the same name keep a stable order, which hash iteration
                // would not give.
                std::sort(members.begin(), members.end(), [&names](const auto &a, const auto &b) {
                    return std::pair(names.value(a.first, a.first), a.first) <
                           std::pair(names.value(b.first, b.first), b.first);
                });
                chip = new VoiceActivityChip(members, names, controller->session()->app().timers(), viewport());
                chip->setObjectName(QStringLiteral("voice_chip_") + id);
                m_chipPresence.insert(id, tile.presence);
            }
            // The chip hangs slightly over the tile's lower left corner. It has to be moved on
            // each pass, because scrolling does not carry it along.
            chip->move(box->left() - 2, box->bottom() - VoiceActivityChip::kSize + 3);
            chip->show();
        }
        // Removes chips whose tile went out of view, lost its voice users or gained the own badge,
        // and entries whose chip was destroyed elsewhere; deleting the null pointer of the latter
        // does nothing.
        for (auto it = m_chips.begin(); it != m_chips.end();) {
            if (!shown.contains(it.key()) || !it.value()) {
                delete it.value().data();
                m_chipPresence.remove(it.key());
                it = m_chips.erase(it);
            } else {
                ++it;
            }
        }
    }

public:
    VoiceActivityChip *chip(const QString &serverId) const { return m_chips.value(serverId).data(); }
    // Works for rows out of view too, since the state is computed on request and not taken from
    // the painting.
    std::optional<home::VoiceRailBadge> badge(const QString &serverId)
    {
        const std::optional<int> row = rowOf(serverId);
        return row ? stateOf(*row).voiceBadge : std::nullopt;
    }

private:
    // Asks the controller once per server and keeps the answer until setOrder(). Painting,
    // tooltips, badge() and placeChips() all come through here. The reference points into the
    // hash: don't hold it across a call for another row or a new order, as either can invalidate
    // it.
    const home::RailTileState &stateOf(int row)
    {
        const QString &id = m_order[row].id();
        auto it = m_states.find(id);
        if (it == m_states.end())
            it = m_states.insert(id, m_rail.m_controller ? m_rail.m_controller->railTile(m_order[row])
                                                         : home::RailTileState());
        return *it;
    }

    void relayout()
    {
        const int content = rowCount() * ServerRail::kRow;
        // Ten rows are 560 px high, so a viewport of 400 gives a range of 0 to 160. Content that
        // fits gives 0 and can't scroll.
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(ServerRail::kRow / 2);
    }

    void clearHint()
    {
        if (!m_hint)
            return;
        // The old value is kept so that its row can be repainted once the line is gone.
        const std::optional<home::ServerDropHint> before = m_hint;
        m_hint.reset();
        updateHintRows(before);
    }

    void updateHintRows(const std::optional<home::ServerDropHint> &before)
    {
        // Both the row that loses the line and the one that gains it are repainted; either may be
        // absent.
        for (const auto &h : {before, m_hint}) {
            if (!h)
                continue;
            // The box is widened from the tile to the full rail width and row height, because the
            // drop line is drawn outside the tile. Rows out of view need no update.
            if (const std::optional<int> row = rowOf(h->serverId))
                if (const std::optional<QRect> box = tileBox(*row))
                    viewport()->update(box->adjusted(-kTileInset, -kRowGap, kTileInset, kRowGap));
        }
    }

    void startDrag(int row)
    {
        const Server server = m_order[row];
        // The pixmap is sized in device pixels and told its ratio, so the drag image stays sharp:
        // at a ratio of 1.5 it is 72 pixels wide and still shows as 48. The inner block ends the
        // painter before the pixmap is used.
        QPixmap image(ServerRail::kTile * devicePixelRatioF(), ServerRail::kTile * devicePixelRatioF());
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(ServerRail::kDragImageOpacity);
            paintFace(p, QRect(0, 0, ServerRail::kTile, ServerRail::kTile), stateOf(row));
        }
        auto *mime = new QMimeData;
        mime->setData(ServerRail::kDragMime, server.id().toUtf8());
        QPointer<QDrag> drag = new QDrag(this);
        // QDrag takes ownership of the MIME data.
        drag->setMimeData(mime);
        drag->setPixmap(image);
        // The hot spot is the press position inside the tile, so the image stays under the pointer
        // where the tile was grabbed.
        drag->setHotSpot(m_pressPos - tileBox(row)->topLeft());
        // Stored as an id and not as a row, so the right tile stays dimmed if the order changes
        // during the drag.
        m_draggingId = server.id();
        viewport()->update();
        // exec() returns only after the drag has ended, and events handled meanwhile may destroy
        // this widget. Members may be touched again only after this check.
        QPointer<ServerRailTiles> self(this);
        drag->exec(Qt::MoveAction);
        if (!self)
            return;
        m_draggingId.clear();
        // The drag uses up the mouse release, so the press is ended here by hand.
        m_pressRow.reset();
        clearHint();
        viewport()->update();
    }

    // Paints the tile's picture, or its initial until one has loaded. Used for both the list and
    // the drag image, so the opacity is left to the caller.
    void paintFace(QPainter &p, const QRect &box, const home::RailTileState &tile)
    {
        QPainterPath shape;
        // Half of the tile's 48 px gives a radius of 24, a full circle; a selected tile becomes a
        // square with 16 px corners.
        const qreal radius = tile.selected ? kSelectedRadius : box.width() / 2.0;
        shape.addRoundedRect(box, radius, radius);
        p.setPen(Qt::NoPen);
        const QImage icon = tile.iconUrl.isEmpty() ? QImage() : m_icons.value(tile.iconUrl);
        if (!icon.isNull()) {
            // Save and restore confine the clip to the picture; left in place it would cut off the
            // badges painted over the tile's edge.
            p.save();
            p.setClipPath(shape);
            p.drawImage(box, icon);
            p.restore();
            return;
        }
        if (!tile.iconUrl.isEmpty() && !m_requested.contains(tile.iconUrl)) {
            // Marked before the fetch starts, so repaints while it is running don't ask for the
            // same address again.
            m_requested.insert(tile.iconUrl);
            if (const std::shared_ptr<RemoteImages> images = remoteImages()) {
                QPointer<ServerRailTiles> self(this);
                const QString url = tile.iconUrl;
                images->fetch(QUrl(url), this, [self, url](const QImage &image) {
                    // The answer may come after the widget is gone. A null image leaves the
                    // initial in place; a good one is stored and the repaint then takes the
                    // picture branch above.
                    if (!self || image.isNull())
                        return;
                    self->m_icons.insert(url, image);
                    self->viewport()->update();
                });
            }
        }
        p.setBrush(tile.selected ? AppColors::primary() : AppColors::cardBackground());
        p.drawPath(shape);
        QFont font = p.font();
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.setPen(tile.selected ? AppColors::onFill(AppColors::primary()) : AppColors::onSurface());
        p.drawText(box, Qt::AlignCenter, tile.initial);
    }

    void paintTile(QPainter &p, int row)
    {
        const std::optional<QRect> found = tileBox(row);
        if (!found)
            return;
        const QRect box = *found;
        const home::RailTileState &tile = stateOf(row);
        if (tile.pillHeight > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::onSurface());
            p.drawRoundedRect(QRectF(-2, box.center().y() - tile.pillHeight / 2.0, kPillWidth + 2, tile.pillHeight), 2,
                              2);
        }
        // The dragged tile stays in its place, faded together with its badges. The pill above is
        // drawn at full strength, and the opacity is set back before the drop line.
        const bool dragged = m_order[row].id() == m_draggingId;
        p.setOpacity(dragged ? ServerRail::kDraggedTileOpacity : 1.0);
        paintFace(p, box, tile);
        paintCorner(p, box, tile);
        if (tile.voiceBadge)
            paintVoiceBadge(p, box, *tile.voiceBadge);
        p.setOpacity(1.0);
        if (m_hint && m_hint->serverId == m_order[row].id()) {
            // The 2 px line sits where two rows meet. Before row 2 at scroll value 0 it starts at
            // 116 - 4 - 1 = 111.
            const int y = m_hint->after ? box.bottom() + kRowGap - ServerRail::kDropLine / 2
                                        : box.top() - kRowGap - ServerRail::kDropLine / 2;
            // Before the first row the position would be -1; the clamp keeps both pixels of the
            // line in view.
            p.fillRect(QRect(ServerRail::kDropLineInset, std::max(0, y),
                             ServerRail::kWidth - 2 * ServerRail::kDropLineInset, ServerRail::kDropLine),
                       AppColors::primary());
        }
    }

    void paintCorner(QPainter &p, const QRect &box, const home::RailTileState &tile)
    {
        using Corner = home::RailTileState::Corner;
        switch (tile.corner) {
        case Corner::none:
            return;
        case Corner::mentions:
            paintCountBadge(p, box.bottomRight(), QString::number(tile.mentionCount));
            return;
        case Corner::unreadDot:
            p.setPen(QPen(AppColors::panelBackground(), 2));
            p.setBrush(AppColors::onSurface());
            p.drawEllipse(QRect(box.right() - kDotSize + 2, box.bottom() - kDotSize + 2, kDotSize, kDotSize));
            return;
        case Corner::kicked:
        case Corner::banned: {
            // Kicked and banned share position and disc and differ only in glyph and colour. The
            // disc has the panel's colour, so it reads as a notch in the tile.
            const QRect mark(box.right() - kBadgeHeight + 4, box.bottom() - kBadgeHeight + 4, kBadgeHeight,
                             kBadgeHeight);
            p.setPen(QPen(AppColors::panelBackground(), 2));
            p.setBrush(AppColors::panelBackground());
            p.drawEllipse(mark);
            const bool ban = tile.corner == Corner::banned;
            glyph::paint(&p, mark, ban ? kServerRailBlockGlyph : kLeaveGlyph, 14,
                         ban ? AppColors::danger() : offgridAmber());
            return;
        }
        }
    }

    void paintVoiceBadge(QPainter &p, const QRect &box, const home::VoiceRailBadge &badge)
    {
        using Icon = home::VoiceRailBadge::Icon;
        using Tone = home::VoiceRailBadge::Tone;
        // Lower left corner, the same one the voice chip uses; placeChips() therefore skips tiles
        // that have this badge.
        const QRect mark(box.left() - 4, box.bottom() - kVoiceBadge + 4, kVoiceBadge, kVoiceBadge);
        const QColor fill = badge.tone == Tone::moderator ? AppColors::danger()
                            : badge.tone == Tone::live    ? AppColors::success()
                                                          : AppColors::cardBackground();
        p.setPen(QPen(AppColors::panelBackground(), 2));
        p.setBrush(fill);
        p.drawEllipse(mark);
        const Glyph g = badge.icon == Icon::headsetOff ? kHeadsetOffGlyph
                        : badge.icon == Icon::micOff   ? kMicOffGlyph
                        : badge.icon == Icon::mic      ? kMicGlyph
                                                       : kSpeakerGlyph;
        // The self tone is drawn on the neutral card colour, so its glyph takes the matching text
        // colour; the red and green fills carry white.
        glyph::paint(&p, mark, g, 12, badge.tone == Tone::self ? AppColors::onSurface() : QColor(Qt::white));
    }

    ServerRail &m_rail;
    QList<Server> m_order;
    QHash<QString, home::RailTileState> m_states; // by server id, for the rows painted since the last sync
    std::optional<home::ServerDropHint> m_hint;
    // The pictures of the session's remote images, kept while the rail lives.
    std::shared_ptr<RemoteImages> remoteImages() const
    {
        // Without a session there is no image service, and paintFace() goes on with the initial.
        if (!m_rail.m_controller || !m_rail.m_controller->session())
            return {};
        return m_rail.m_controller->session()->app().ui().imagesPtr();
    }

    // Picture addresses already asked for, whether or not an image came back.
    QSet<QString> m_requested;
    // The chips are children of the viewport, which can delete them; the QPointer notices that.
    QHash<QString, QPointer<VoiceActivityChip>> m_chips;
    // The presence each chip was built from, compared in placeChips() to see whether it is out of
    // date.
    QHash<QString, home::ChannelPresence> m_chipPresence;
    bool m_chipsScheduled = false;
    QHash<QString, QImage> m_icons;
    // Set from the press until the click, hold, menu or drag has used it up.
    std::optional<int> m_pressRow;
    QPoint m_pressPos;
    bool m_dragStarted = false;
    QString m_draggingId;
    // Owned through its QObject parent.
    HeldPress *m_held;
};

// The buttons are created without a parent; adding them to the layout makes the rail their parent
// and owner.
ServerRail::ServerRail(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller),
      m_home(new RailButton(kHomeGlyph, kTile, QStringLiteral("home-button"))),
      m_add(new RailButton(glyphs::add, kButton, QStringLiteral("add-server-button"))),
      m_discover(new RailButton(kExploreGlyph, kButton, QStringLiteral("discover-button"))),
      m_tiles(new ServerRailTiles(*this, controller.app().timers()))
{
    setObjectName(QStringLiteral("server-rail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(new AppModeToggleBar(controller.app().mode()));
    column->addWidget(m_home);
    m_homeDivider = new QWidget;
    // An empty spacer of 32 by 16 px that completes the home block (48 + 16 = 64). The line itself
    // is drawn in paintEvent() from its geometry.
    m_homeDivider->setFixedSize(kTile - 16, kHomeBlock - kTile);
    column->addWidget(m_homeDivider, 0, Qt::AlignHCenter);
    // The stretch factor gives the list all the height left over by the fixed-size buttons.
    column->addWidget(m_tiles, 1);
    column->addSpacing(8);
    column->addWidget(m_add);
    column->addSpacing(8);
    column->addWidget(m_discover);

    // Here and in the two handlers below the controller is told first and the rail's own signal
    // follows, even when the controller is gone.
    connect(m_home, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->onHomePressed();
        Q_EMIT homePicked();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            async::detach(m_controller.data(), m_controller->onAddServerPressed(), "rail add server");
        Q_EMIT addPressed();
    });
    connect(m_discover, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->onDiscoverPressed();
        Q_EMIT discoverPicked();
    });
    connect(&controller, &HomeController::changed, this, &ServerRail::sync);
    // The signal reports later changes only, so the first state is fetched by hand. It comes last
    // because sync() uses all the widgets created above.
    sync();
}

ServerRail::~ServerRail() = default;

void ServerRail::sync()
{
    // With the controller gone the rail keeps showing its last state.
    if (!m_controller)
        return;
    const HomeState &state = m_controller->state();
    m_offgrid = m_controller->isOffgrid();
    const bool homeShown = state.showHome && !state.showDiscover;
    m_home->setVisible(!m_offgrid);
    m_homeDivider->setVisible(!m_offgrid);
    m_discover->setVisible(!m_offgrid);
    // The cast is needed because the header can't name RailButton, which is local to this source
    // file. Example: home not open and 120 unread messages give a pill of 20 and the badge "99+";
    // opening home gives a pill of 40 and no badge.
    static_cast<RailButton *>(m_home)->setLook(
        homeShown,
        homeShown                  ? 40
        : state.dmUnreadCount >= 1 ? 20
                                   : 0,
        state.dmUnreadCount > 0 && !state.showHome ? badgeCount(state.dmUnreadCount) : QString());
    static_cast<RailButton *>(m_discover)->setLook(state.showDiscover, state.showDiscover ? 40 : 0, {});
    // Looked up again on every sync, so the texts follow whatever the translation lookup returns
    // at that time.
    m_home->setToolTip(i18n::tr(QStringLiteral("home")));
    m_add->setToolTip(i18n::tr(QStringLiteral("add_server")));
    m_discover->setToolTip(i18n::tr(QStringLiteral("discover_servers")));
    m_tiles->setOrder(m_controller->railOrder());
    update();
}

void ServerRail::openMenu(const Server &server)
{
    if (!m_controller)
        return;
    // Shared by right click and hold. `server` must stay valid through this call and the signal
    // after it, which is why both callers pass their own copy.
    home_menu::openServerMenu(*m_controller, server, window());
    Q_EMIT menuRequested(server.id());
}

void ServerRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background is always painted; offgrid mode lays a 6 percent amber tint over it and a
    // solid strip on the left edge. The mode is the one stored by the last sync().
    QColor panel = AppColors::deepBackground();
    if (m_offgrid) {
        QColor tint = offgridAmber();
        tint.setAlphaF(0.06);
        p.fillRect(rect(), panel);
        p.fillRect(rect(), tint);
        p.fillRect(QRect(0, 0, kOffgridBorder, height()), offgridAmber());
    } else {
        p.fillRect(rect(), panel);
    }
    // sync() hides the spacer in offgrid mode, and the line goes with it.
    if (m_homeDivider->isVisible()) {
        const QRect d = m_homeDivider->geometry();
        p.fillRect(QRect(d.left(), d.center().y(), d.width(), 2), AppColors::divider());
    }
}

std::optional<QRect> ServerRail::tileRect(const QString &serverId) const
{
    const std::optional<int> row = m_tiles->rowOf(serverId);
    if (!row)
        return std::nullopt;
    const std::optional<QRect> box = m_tiles->tileBox(*row);
    if (!box)
        return std::nullopt;
    // The list works in viewport coordinates, callers in those of the rail; tileNameAt() maps the
    // other way.
    return QRect(m_tiles->viewport()->mapTo(this, box->topLeft()), box->size());
}

bool ServerRail::scrollToTile(const QString &serverId)
{
    const std::optional<int> row = m_tiles->rowOf(serverId);
    if (!row)
        return false;
    m_tiles->showRow(*row);
    // True means that the tile exists, also when no scrolling was needed.
    return true;
}

QString ServerRail::tileNameAt(const QPoint &pos) const
{
    const std::optional<int> row = m_tiles->tileAt(m_tiles->viewport()->mapFrom(this, pos));
    return row ? QStringLiteral("server-tile-") + m_tiles->order()[*row].id() : QString();
}

QStringList ServerRail::shownOrder() const
{
    QStringList ids;
    for (const Server &server : m_tiles->order())
        ids << server.id();
    return ids;
}

VoiceActivityChip *ServerRail::voiceChip(const QString &serverId) const
{
    // Chips are placed one event loop turn after a change, so right after a sync this can still
    // return null or the previous chip.
    return m_tiles->chip(serverId);
}

std::optional<home::VoiceRailBadge> ServerRail::voiceBadge(const QString &serverId) const
{
    return m_tiles->badge(serverId);
}

QAbstractScrollArea *ServerRail::tileList() const
{
    // Handed out as the Qt base class, since ServerRailTiles is only forward declared in the
    // header.
    return m_tiles;
}
