/*
 * Draws single sprite cells and steps them through time. A sprite's paint asks the context's
 * picture store for its cell at the drawn device size; the animated widgets let a frame clock pick
 * the cell. The clock computes its frame from the time since start(), emits a signal when it
 * changes, and keeps one timer for the next change. It arms that timer only while the view can be
 * seen, and the view's own show and paint events wake it again. A wrapper widget narrows mouse
 * clicks to the middle of a sprite.
 */
#include "kit/pets/pet_sprite.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "kit/desktop/reduced_motion.h"

void paintPetCell(QPainter *painter, const QRectF &box, PetPictures &pictures, PetCoat coat, const PetCell &cell,
                  PetLook look, qreal opacity)
{
    if (box.isEmpty())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The width alone sets the cell's size, as cells are square: a box 220 wide at a pixel ratio
    // of 1.5 asks for 330.
    const int pixels = std::max(1, int(std::lround(box.width() * dpr)));
    const QImage image = pictures.cell(coat, cell, pixels, look);
    if (image.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(box, image);
    painter->restore();
}

namespace {

// The cell of a trick's frame; an empty cell (drawn as nothing) for a trick without a row.
PetCell trickCell(const QString &trick, int frame)
{
    return petFreeTrickRow(trick) >= 0 ? PetCell::trick(trick, frame) : PetCell{};
}

} // namespace

// PetFrameClock ------------------------------------------------------------------------------

PetFrameClock::PetFrameClock(AppContext &app, QWidget *view, int fps, int frames, bool loop)
    : QObject(view), m_app(app), m_view(view), m_fps(std::max(1, fps)), m_frames(std::max(1, frames)), m_loop(loop)
{
    view->installEventFilter(this);
}

PetFrameClock::~PetFrameClock()
{
    if (m_timer)
        m_timer->cancel();
}

bool PetFrameClock::armed() const
{
    return m_timer && m_timer->isActive();
}

// True while a new timer is worth starting. A window without a native handle yet counts as
// exposed.
bool PetFrameClock::mayRun() const
{
    if (!m_view->isVisible())
        return false;
    const QWidget *window = m_view->window();
    if (window->isMinimized())
        return false;
    if (const QWindow *handle = window->windowHandle(); handle && !handle->isExposed())
        return false;
    return !(m_blocked && m_blocked());
}

// Counts on without wrapping: at 8 fps 124 ms is still frame 0 and 125 ms is frame 1. A clock set
// back gives frame 0.
int PetFrameClock::frameAt(qint64 elapsedMs) const
{
    return int(std::max<qint64>(0, elapsedMs) * m_fps / 1000);
}

void PetFrameClock::start()
{
    m_startMs = m_app.nowMs();
    m_running = true;
    m_done = false;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    if (m_frame != 0) {
        m_frame = 0;
        Q_EMIT frameChanged(0);
    }
    arm();
}

void PetFrameClock::stop()
{
    m_running = false;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    if (m_frame != 0) {
        m_frame = 0;
        Q_EMIT frameChanged(0);
    }
}

// Ticks instead of arming, so a view that comes back jumps to the frame due by now; a one-shot
// clock whose time ran out while hidden finishes here.
void PetFrameClock::resume()
{
    if (m_running && !armed())
        tick();
}

void PetFrameClock::arm()
{
    if (!m_running || armed() || !mayRun())
        return;
    const qint64 elapsed = std::max<qint64>(0, m_app.nowMs() - m_startMs);
    // The first moment the frame number moves on: the least e with e × fps / 1000 > frame.
    const qint64 next = (qint64(frameAt(elapsed)) + 1) * 1000;
    // Rounded up so that the timer does not fire just short of the change: at 12 fps frame 1
    // begins at 83.3 ms, so it is due at 84. Counting from the start keeps late timers from adding
    // up to a drift.
    const qint64 due = (next + m_fps - 1) / m_fps;
    m_timer =
        m_app.timers().start(this, std::chrono::milliseconds(std::max<qint64>(1, due - elapsed)), [this] { tick(); });
}

void PetFrameClock::tick()
{
    // The fired timer is dropped first, else armed() could still report it and arm() would do
    // nothing.
    m_timer.reset();
    if (!m_running)
        return;
    const int raw = frameAt(m_app.nowMs() - m_startMs);
    if (!m_loop && raw >= m_frames) {
        // The state is settled before finished() goes out, so a slot may call start() again. The
        // frame shown last stays on view.
        m_running = false;
        if (!m_done) {
            m_done = true;
            Q_EMIT finished();
        }
        return;
    }
    // A late tick skips frames: with 10 frames a raw count of 23 shows frame 3.
    const int frame = m_loop ? raw % m_frames : raw;
    if (frame != m_frame) {
        m_frame = frame;
        Q_EMIT frameChanged(frame);
    }
    // A slot of frameChanged() may have called stop(); arm() then does nothing.
    arm();
}

bool PetFrameClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        bool placed = false; // an event after which the view may sit in another window
        switch (event->type()) {
        // The resume is queued because the filter runs before the view has handled the event; the
        // tick then comes after the show or paint is done.
        case QEvent::Show:
        case QEvent::Paint:
            // A paint means the window is exposed again.
            QMetaObject::invokeMethod(
                this, [this] { resume(); }, Qt::QueuedConnection);
            placed = true;
            break;
        case QEvent::Hide:
            // Only the timer goes; m_running stays set, so the next show carries on.
            if (m_timer)
                m_timer->cancel();
            m_timer.reset();
            break;
        case QEvent::ParentChange:
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = nullptr;
            placed = true;
            break;
        default:
            break;
        }
        if (placed && m_view->window() != m_window && m_view->window() != m_view) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = m_view->window();
            m_window->installEventFilter(this);
        }
    } else if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        if (m_window->isMinimized()) {
            if (m_timer)
                m_timer->cancel();
            m_timer.reset();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { resume(); }, Qt::QueuedConnection);
        }
    }
    return false;
}

// PetSprite ----------------------------------------------------------------------------------

PetSprite::PetSprite(AppContext &app, PetCoat coat, PetCell cell, int size, const QString &label, QWidget *parent)
    : QWidget(parent), m_app(app), m_coat(coat), m_cell(std::move(cell)), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
    if (!label.isEmpty())
        setAccessibleName(label);
}

void PetSprite::setCell(const PetCell &cell)
{
    if (cell == m_cell)
        return;
    m_cell = cell;
    update();
}

void PetSprite::setCoat(PetCoat coat)
{
    if (coat == m_coat)
        return;
    m_coat = coat;
    update();
}

void PetSprite::setLook(PetLook look, qreal opacity)
{
    m_look = look;
    m_opacity = opacity;
    update();
}

void PetSprite::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetCell(&p, QRectF(rect()), m_app.ui().pets(), m_coat, m_cell, m_look, m_opacity);
}

// PetAnimation -------------------------------------------------------------------------------

PetAnimation::PetAnimation(AppContext &app, PetCoat coat, const QString &trick, int size, std::function<void()> onDone,
                           const QString &label, int fps, QWidget *parent)
    : PetSprite(app, coat, trickCell(trick, 0), size, label, parent), m_trick(trick), m_onDone(std::move(onDone)),
      m_clock(new PetFrameClock(app, this, fps, kFrames, false))
{
    connect(m_clock, &PetFrameClock::frameChanged, this, [this](int frame) { setCell(trickCell(m_trick, frame)); });
    connect(m_clock, &PetFrameClock::finished, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    // A trick without a sheet row draws nothing and never plays.
    if (petFreeTrickRow(trick) >= 0)
        m_clock->start();
}

void PetAnimation::setTrick(const QString &trick)
{
    // An unknown trick, or the one already set, leaves the current play as it is.
    if (trick == m_trick || petFreeTrickRow(trick) < 0)
        return;
    m_trick = trick;
    // Set by hand, since start() sends frameChanged(0) only when another frame was showing.
    setCell(PetCell::trick(trick, 0));
    m_clock->start();
}

void PetAnimation::showEvent(QShowEvent *event)
{
    PetSprite::showEvent(event);
    m_clock->resume();
}

// PetTrickStill ------------------------------------------------------------------------------

PetTrickStill::PetTrickStill(AppContext &app, PetCoat coat, const QString &trick, QWidget *parent)
    : PetSprite(app, coat, trickCell(trick, 3), kSize, {}, parent)
{}

// PetEggImage --------------------------------------------------------------------------------

PetEggImage::PetEggImage(AppContext &app, PetEggStage stage, int size, bool dimmed, bool animate, const QString &label,
                         QWidget *parent)
    : PetSprite(app, PetCoat::ginger, PetCell::egg(stage, 0), size, label, parent), m_stage(stage), m_dimmed(dimmed),
      m_animate(animate), m_clock(new PetFrameClock(app, this, kPetFps, kFrames, true))
{
    m_clock->setBlocked([] { return desktop::reducedMotion(); });
    connect(m_clock, &PetFrameClock::frameChanged, this, [this](int frame) { setCell(PetCell::egg(m_stage, frame)); });
    follow();
}

bool PetEggImage::plays() const
{
    return m_animate && !m_dimmed && !desktop::reducedMotion();
}

void PetEggImage::setState(PetEggStage stage, bool dimmed, bool animate)
{
    m_stage = stage;
    m_dimmed = dimmed;
    m_animate = animate;
    follow();
}

// Brings look, clock and cell in line with the state. A running clock is not restarted, so a
// change of stage keeps its place in the loop; the cell is set here because no frame change
// announces the new stage.
void PetEggImage::follow()
{
    setLook(m_dimmed ? PetLook::eggDim : PetLook::plain, m_dimmed ? kDimOpacity : 1);
    if (plays()) {
        if (!m_clock->running())
            m_clock->start();
        setCell(PetCell::egg(m_stage, m_clock->frame()));
    } else {
        m_clock->stop();
        setCell(PetCell::egg(m_stage, 0));
    }
}

// follow() is queued since it asks for another paint. It stops the clock, so the next paint does
// not queue it again. Motion allowed again is picked up by showEvent() or setState(), not here.
void PetEggImage::paintEvent(QPaintEvent *event)
{
    // The desktop may have asked for reduced motion since the last frame.
    if (m_clock->running() && !plays())
        QMetaObject::invokeMethod(
            this, [this] { follow(); }, Qt::QueuedConnection);
    PetSprite::paintEvent(event);
}

void PetEggImage::showEvent(QShowEvent *event)
{
    PetSprite::showEvent(event);
    follow();
}

// PetSpriteHit -------------------------------------------------------------------------------

QRectF petSpriteHitRect(const QSizeF &size)
{
    // For 100 by 100 this is x from 22 to 78 and y from 18 to 97.
    return QRectF(QPointF(0.22 * size.width(), 0.18 * size.height()),
                  QPointF(0.78 * size.width(), 0.97 * size.height()));
}

PetSpriteHit::PetSpriteHit(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    if (child) {
        child->setParent(this);
        // Mouse events pass through the child and land on this widget, where hits() decides.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Without tracking, moves arrive only with a button held and the cursor would not change on
    // hover.
    setMouseTracking(true);
}

QSize PetSpriteHit::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void PetSpriteHit::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
}

void PetSpriteHit::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && hits(event->position());
    if (!m_pressed) {
        event->ignore(); // the margin: the press goes on to what lies under the kitten
        return;
    }
    event->accept();
}

void PetSpriteHit::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both press and release inside the hit area. The flag is cleared on any
    // release, and the signal goes last so nothing here runs after its slots.
    const bool click = m_pressed && hits(event->position());
    m_pressed = false;
    if (!click) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT clicked();
}

void PetSpriteHit::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(hits(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
