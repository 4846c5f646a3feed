/*
 * Keeps a set of real widgets lying over the painted rows of the message list. A paint or resize
 * of the viewport schedules one pass, which lays out the visible rows again, creates or moves a
 * widget for each piece that needs one, and then drops those no visible row asked for. Widgets are
 * children of the viewport, and the map holds guarded pointers to them. The player factory sits
 * behind a shared pointer, so that replacing it reaches widgets already made.
 */
#include "features/bubbles/media_overlays.h"

#include <QEvent>
#include <QSet>
#include <QTimer>

#include "core/base/clock.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/media_cards.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {
namespace {

// The message id is part of the key so that the same attachment in two messages gets two widgets.
// Both sync and widgetFor must build keys here.
QString keyOf(const QString &messageId, const QString &address)
{
    return messageId + QLatin1Char('\n') + address;
}

} // namespace

// The factory is moved out of m_services, so m_services.players is not to be used afterwards. This
// relies on m_services being declared before m_players, since members are initialised in that
// order.
MediaOverlays::MediaOverlays(ChatListView &view, ChatListModel &model, BubbleRowPainter &painter, Services services,
                             QObject *parent)
    : QObject(parent), m_view(view), m_model(model), m_painter(painter), m_services(std::move(services)),
      m_players(std::make_shared<MediaPlayerFactory>(std::move(m_services.players)))
{
    // Only the inline video falls back on these timers; a GIF is animated only with the given
    // ones.
    if (!m_services.timers)
        m_ownTimers = makeQtTimerSource();
    view.viewport()->installEventFilter(this);
}

bool MediaOverlays::eventFilter(QObject *watched, QEvent *event)
{
    // Every change that moves rows (scrolling, new rows, a new width, a row measured again)
    // ends in a paint: the widgets follow once it is over.
    if (watched == m_view.viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        scheduleSync();
    return QObject::eventFilter(watched, event);
}

void MediaOverlays::scheduleSync()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a paint caused by moving widgets can schedule another one.
        m_scheduled = false;
        sync();
    });
}

void MediaOverlays::sync()
{
    QSet<QString> wanted;
    QWidget *viewport = m_view.viewport();
    // Captures the shared pointer and not this, so a widget can still ask for a player if it
    // outlives this object. An empty factory yields null.
    const MediaPlayerFactory players = [shared = m_players]() -> std::unique_ptr<MediaPlayer> {
        return *shared ? (*shared)() : nullptr;
    };
    for (const QString &id : m_view.visibleIds()) {
        const int row = m_model.rowOfId(id);
        if (row < 0)
            continue;
        const QRectF rowRect = m_view.rowRect(id);
        const BubbleRowPainter::Placed placed = m_painter.place(m_model.content(row), int(rowRect.width()));
        if (!placed.layout || placed.layout->hidden)
            continue;
        const QPointF origin = rowRect.topLeft() + QPointF(0, placed.top);
        for (const Piece &piece : placed.layout->pieces) {
            // A GIF that is sealed, or that lacks images, timers or a clock, gets no widget and
            // stays as painted.
            const bool gif = piece.kind == PieceKind::image && (piece.flags & kGif) && !(piece.flags & kSealed) &&
                             m_services.images && m_services.timers && m_services.clock;
            if (piece.kind != PieceKind::audioRow && piece.kind != PieceKind::fileRow &&
                piece.kind != PieceKind::videoBox && !gif)
                continue;
            const QString key = keyOf(id, piece.key);
            wanted.insert(key);
            // The guarded pointer reads null both for a new key and for a widget deleted
            // elsewhere, so either case makes a fresh one.
            QPointer<QWidget> &widget = m_widgets[key];
            if (!widget) {
                // Only the widget gets the resolved address. The key keeps the piece's own, which
                // is what widgetFor expects.
                const QString address = m_services.resolve ? m_services.resolve(piece.key) : piece.key;
                if (gif)
                    widget = new AnimatedPictureView(QUrl(address), m_services.images, *m_services.timers,
                                                     *m_services.clock, m_services.backgrounded, {}, viewport);
                else if (piece.kind == PieceKind::videoBox)
                    widget = new InlineVideoView(
                        QUrl(address), m_services.live ? *m_services.live : processLivePlayers(), players,
                        m_services.volume, m_services.timers ? *m_services.timers : *m_ownTimers, viewport);
                else if (piece.kind == PieceKind::audioRow)
                    widget = new AudioCard(QUrl(address), piece.text, players, m_services.volume, m_services.client,
                                           viewport);
                else
                    widget = new FileCard(address, piece.text, std::nullopt, m_services.client, viewport);
                widget->show();
            }
            const QRect at = piece.rect.translated(origin).toRect();
            if (widget->geometry() != at)
                widget->setGeometry(at);
        }
    }
    // Also drops entries whose widget is already gone. Erasing returns the next iterator, so only
    // the other branch advances.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!wanted.contains(it.key()) || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
}

QWidget *MediaOverlays::widgetFor(const QString &messageId, const QString &address) const
{
    return m_widgets.value(keyOf(messageId, address)).data();
}

} // namespace bubbles
