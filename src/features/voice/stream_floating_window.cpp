/*
 * Shows one watched share as a child widget over its host and turns pointer input into placing,
 * resizing and stream commands. What is shown is not stored: shownIdentity works it out from the
 * watch, the room's names and the room view's flags, and refresh applies it as geometry and
 * visibility. Changes in the watch, the room view, the host's size or a drag therefore all pass
 * through refresh. A press picks a grab, moves update the drag position or the width, and the
 * release settles the place and writes the record, or runs a control if nothing was grabbed.
 */
#include "features/voice/stream_floating_window.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "core/l10n/translations.h"
#include "core/voice_view/room_screen.h"
#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_watch.h"
#include "features/voice/voice_room_paint.h"

using namespace voice_view;
namespace sw = voice_view::stream_window;

namespace {

constexpr int kControl = 30;
constexpr int kStripInset = 6;
constexpr int kHandle = 22;
constexpr Glyph kOpenInFullGlyph{0xf1ce}; // open_in_full

// Left to right as laid out: controlRect takes the index from this order, and paintEvent spans the
// strip from expand to close, so those two must stay at the ends.
constexpr StreamFloatingWindow::Control kControls[] = {StreamFloatingWindow::Control::expand,
                                                        StreamFloatingWindow::Control::mute,
                                                        StreamFloatingWindow::Control::close};

// Returns a translation key; event() translates it when the tip is shown.
QString controlTip(StreamFloatingWindow::Control c)
{
    switch (c) {
    case StreamFloatingWindow::Control::expand: return QStringLiteral("stream_back_to_call");
    case StreamFloatingWindow::Control::mute: return QStringLiteral("stream_mute");
    case StreamFloatingWindow::Control::close: return QStringLiteral("stream_close_window");
    }
    return {};
}

} // namespace

StreamFloatingWindow::StreamFloatingWindow(StreamWatch &watch, ShareFrames *frames, Inputs inputs, QWidget *host)
    : QWidget(host), m_watch(&watch), m_frames(frames), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("stream-floating-window"));
    setMouseTracking(true);
    // Without a reader, or when the record cannot be restored, the default place stays. This comes
    // before the refresh below, which already uses the place.
    if (m_in.readRecord)
        if (auto restored = sw::restore(m_in.readRecord()))
            m_place = *restored;
    connect(&watch, &StreamWatch::changed, this, [this] { refresh(); });
    // Frames of other shares are ignored, so only the share on screen costs a repaint.
    if (m_frames)
        connect(m_frames, &ShareFrames::frameChanged, this, [this](const QString &identity) {
            if (shownIdentity() == identity)
                update();
        });
    if (host)
        host->installEventFilter(this);
    refresh();
}

// Both flags feed streamsOnScreen, so they are stored together before the one refresh.
void StreamFloatingWindow::setRoomView(bool callViewShown, bool listModeOrNone)
{
    m_callViewShown = callViewShown;
    m_listMode = listModeOrNone;
    refresh();
}

bool StreamFloatingWindow::touch() const
{
    if (m_touchForTesting)
        return *m_touchForTesting;
    // Judged by the top-level window's width, not by this small widget's own.
    return voice_view::isTouch(window()->width());
}

bool StreamFloatingWindow::streamsOnScreen() const
{
    return sw::streamsOnScreen(m_callViewShown, m_listMode);
}

QSizeF StreamFloatingWindow::area() const
{
    return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size());
}

// The one test of whether there is anything to show; painting, hit testing and commands ask it
// again instead of keeping a copy. A missing nameOf counts as a name not found, while an empty
// name it returns still counts as found.
std::optional<QString> StreamFloatingWindow::shownIdentity() const
{
    if (!m_watch)
        return std::nullopt;
    const std::optional<QString> id = m_watch->windowed();
    const bool found = id && m_in.nameOf && m_in.nameOf(*id);
    if (!sw::windowShown(*m_watch, found, streamsOnScreen()))
        return std::nullopt;
    return id;
}

void StreamFloatingWindow::refresh()
{
    const bool shown = shownIdentity().has_value();
    if (shown) {
        // While m_drag is set it overrides the resting corner, so a refresh in the middle of a
        // drag keeps the window under the pointer.
        setGeometry(sw::windowBox(m_place, area(), m_drag).toRect());
        raise();
    }
    setVisible(shown);
    update();
}

bool StreamFloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

// Gives an empty rectangle while the controls are hidden, and since that contains no point, hidden
// controls cannot be hit. At a width of 320 the strip starts at 320 - 6 - 90 = 224, so expand is
// at 224, mute at 254 and close at 284.
QRect StreamFloatingWindow::controlRect(Control control) const
{
    if (!(m_hovering || touch()) || !shownIdentity())
        return {};
    const int index = int(std::find(std::begin(kControls), std::end(kControls), control) - std::begin(kControls));
    const int stripWidth = int(std::size(kControls)) * kControl;
    return {width() - kStripInset - stripWidth + index * kControl, kStripInset, kControl, kControl};
}

QRect StreamFloatingWindow::handleRect() const
{
    return {width() - kHandle, height() - kHandle, kHandle, kHandle};
}

// Called when a grab ends, not on each move, so a drag writes the record once.
void StreamFloatingWindow::save()
{
    if (m_in.writeRecord)
        m_in.writeRecord(sw::record(m_place));
}

void StreamFloatingWindow::expand()
{
    // The identity and the streams' visibility are both read before popIn, so the choice below
    // rests on the state the user acted on.
    const std::optional<QString> id = shownIdentity();
    if (!id || !m_watch)
        return;
    const bool onScreen = streamsOnScreen();
    m_watch->popIn();
    // With the room view up but its streams not on it, going back to the call would not reveal the
    // share, so it opens fullscreen instead.
    if (m_callViewShown && !onScreen) {
        if (m_in.onOpenFullscreen)
            m_in.onOpenFullscreen(*id);
    } else if (m_in.onBackToCall) {
        m_in.onBackToCall();
    }
}

bool StreamFloatingWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (Control c : kControls)
            if (controlRect(c).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), i18n::tr(controlTip(c)), this, controlRect(c));
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void StreamFloatingWindow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void StreamFloatingWindow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void StreamFloatingWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Leaves m_grab at none, which is how the release knows to look for a control.
    for (Control c : kControls)
        if (controlRect(c).contains(at))
            return; // a control acts on release
    // Kept in the host's coordinates because the window itself moves during a drag; its own
    // coordinates would shift along with it.
    m_lastPointer = mapToParent(event->position());
    if (handleRect().contains(at)) {
        m_grab = Grab::resize;
    } else {
        m_grab = Grab::move;
        // Starts from where the window rests, so the first move does not jump. A move grab implies
        // that m_drag is set, and mouseMoveEvent dereferences it on that ground.
        m_drag = m_drag.value_or(sw::restingTopLeft(m_place, area()));
    }
    event->accept();
}

void StreamFloatingWindow::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(handleRect().contains(event->position().toPoint()) || m_grab == Grab::resize ? Qt::SizeFDiagCursor
                                                                                            : Qt::ArrowCursor);
    if (m_grab == Grab::none)
        return;
    const QPointF pointer = mapToParent(event->position());
    const QPointF delta = pointer - m_lastPointer;
    m_lastPointer = pointer;
    // Moving adds the whole step, so a pointer going from (100, 50) to (110, 45) shifts the window
    // by (10, -5). Resizing uses the horizontal part alone.
    if (m_grab == Grab::move)
        *m_drag += delta;
    else
        m_place.width = sw::resized(m_place, delta.x());
    refresh();
}

void StreamFloatingWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Grab grab = std::exchange(m_grab, Grab::none);
    if (grab == Grab::move && m_drag) {
        // Only the size of this resting box is used, together with the dropped top-left, to choose
        // the corner. m_drag is cleared before the refresh, or the window would stay where it was
        // dropped.
        const QRectF box = sw::windowBox(m_place, area(), std::nullopt);
        m_place.corner = sw::snapCorner(*m_drag, box.size(), area());
        m_drag.reset();
        refresh();
        save();
        return;
    }
    if (grab == Grab::resize) {
        save();
        return;
    }
    // The control under the release decides, not the one pressed: sliding off the strip cancels,
    // and sliding to a neighbour runs that one.
    const QPoint at = event->position().toPoint();
    const std::optional<QString> id = shownIdentity();
    if (!id || !m_watch)
        return;
    if (controlRect(Control::expand).contains(at)) {
        expand();
    } else if (controlRect(Control::mute).contains(at)) {
        m_watch->toggleMuted(*id);
    } else if (controlRect(Control::close).contains(at)) {
        // If the room's streams are on screen, closing just returns the share to them; otherwise
        // it ends the watching.
        if (streamsOnScreen())
            m_watch->popIn();
        else
            m_watch->stopWatching(*id);
    }
}

void StreamFloatingWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || handleRect().contains(at))
        return;
    for (Control c : kControls)
        if (controlRect(c).contains(at))
            return;
    // With no grab left, the release after a double click neither snaps nor saves.
    m_grab = Grab::none;
    m_drag.reset();
    expand();
}

void StreamFloatingWindow::paintEvent(QPaintEvent *)
{
    const std::optional<QString> id = shownIdentity();
    if (!id)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    p.setClipPath(clip);
    p.fillRect(box, Qt::black);
    const QImage frame = m_frames ? m_frames->frameOf(*id) : QImage();
    // A track without a frame yet leaves the black background; the share glyph stands for no track
    // at all.
    if (m_frames && m_frames->hasTrack(*id)) {
        if (!frame.isNull()) {
            // Fits the whole frame and leaves black bars: 640x480 in a 320x180 window becomes
            // 240x180 with 40 px at each side. The size passed to showAt is in device pixels,
            // 480x360 at a ratio of 2.
            const QSizeF fitted = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
            m_frames->showAt(*id, this, (fitted * devicePixelRatioF()).toSize());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height()),
                        frame);
        }
    } else {
        glyph::paint(&p, QRectF(box.center().x() - 18, box.center().y() - 18, 36, 36), voice_paint::kShareGlyph, 36,
                     QColor(0xFF9E9E9E));
    }

    // The chip: mute state and name.
    const bool muted = m_watch && m_watch->isMuted(*id);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // The 60 px keep the chip off the resize handle: at a width of 220 the name gets up to 160, so
    // the chip ends at 8 + 160 + 30 = 198, where the 22 px handle begins.
    const QString name =
        p.fontMetrics().elidedText(m_in.nameOf ? m_in.nameOf(*id).value_or(*id) : *id, Qt::ElideRight, width() - 60);
    const QRectF chip(8, height() - 8 - 24, p.fontMetrics().horizontalAdvance(name) + 30, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(voice_paint::alpha(Qt::black, 0.6));
    p.drawRoundedRect(chip, 8, 8);
    glyph::paint(&p, QRectF(chip.left() + 6, chip.center().y() - 7, 14, 14),
                 muted ? voice_paint::kSpeakerOffGlyph : voice_paint::kShareGlyph, 14,
                 muted ? voice_paint::danger() : QColor(0xFF81D4FA));
    p.setPen(Qt::white);
    p.drawText(chip.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);

    // The controls appear and vanish together, so testing one rectangle covers the whole strip.
    if (!controlRect(Control::expand).isEmpty()) {
        const QRectF strip = QRectF(controlRect(Control::expand).united(controlRect(Control::close)));
        p.setPen(Qt::NoPen);
        p.setBrush(voice_paint::alpha(Qt::black, 0.6));
        p.drawRoundedRect(strip, 8, 8);
        for (Control c : kControls) {
            Glyph g = kOpenInFullGlyph;
            QColor ink = Qt::white;
            if (c == Control::mute) {
                g = muted ? voice_paint::kSpeakerOffGlyph : voice_paint::kSpeakerGlyph;
                ink = muted ? voice_paint::danger() : QColor(Qt::white);
            } else if (c == Control::close) {
                g = voice_paint::kCloseGlyph;
            }
            glyph::paint(&p, QRectF(controlRect(c)).adjusted(6, 6, -6, -6), g, 18, ink);
        }
    }
    // The resize grip: three short diagonals in the corner.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
    // Each line starts 4 px further out than the last, with both ends at least 4 px inside the
    // corner.
    const QRectF h(handleRect());
    for (int i = 1; i <= 3; ++i)
        p.drawLine(QPointF(h.right() - 4 - i * 4, h.bottom() - 4), QPointF(h.right() - 4, h.bottom() - 4 - i * 4));
}
