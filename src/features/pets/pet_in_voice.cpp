/*
 * Shows the server's pet inside a voice room and as a pill, both driven by the same kind of watch
 * on PetStates. PetInVoice creates or deletes its PetVoiceKitten as the pet enters or leaves the
 * channel, and passes tricks, names, silence and layout on to it. In the kitten, a trick goes
 * through the queue to start(), and the end of its animation calls finished(), which takes the
 * next one. Taps, tricks and new views change a few fields and then call rebuild(), which alone
 * chooses between the moving and the still sprite.
 */
#include "features/pets/pet_in_voice.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_voice.h"
#include "core/theme/app_colors.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/app_theme.h"

namespace {

constexpr int kVoiceNarrowInset = 6;
constexpr int kVoiceInset = 24;
constexpr int kVoiceNarrowBubble = 180;
constexpr int kVoiceBubble = 240;
constexpr QRgb kHeartOnDark = 0xFFFF6F91;
constexpr QRgb kHeartOnLight = 0xFFC2255C;

// Ginger stands in when there is no view or no pet in it, the same coat the kitten's still sprite
// is constructed with.
PetCoat voiceCoatOf(const std::optional<PetView> &view)
{
    return view && view->pet ? petCoatOr(view->pet->coat) : PetCoat::ginger;
}

} // namespace

// PetVoiceHearts -----------------------------------------------------------------------------

PetVoiceHearts::PetVoiceHearts(AppContext &app, QWidget *parent)
    : QWidget(parent), m_clock(new PetFrameClock(app, this, kFps, kFrames, false))
{
    setObjectName(QStringLiteral("pet-voice-hearts"));
    // This widget covers the whole kitten, so without the attribute it would take the taps meant
    // for the hit area below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_clock, &PetFrameClock::frameChanged, this, [this] { update(); });
    connect(m_clock, &PetFrameClock::finished, this, &QWidget::hide);
    hide();
}

// Shown before the clock starts, because frames are not timed while the widget is hidden.
void PetVoiceHearts::play()
{
    show();
    raise();
    m_clock->start();
    update();
}

void PetVoiceHearts::paintEvent(QPaintEvent *)
{
    if (!m_clock->running() && m_clock->done())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Progress through the rise, from 0 towards 1: frame 21 of 42 gives 0.5, which is 0.7 s in at
    // 30 frames a second.
    const double t = double(m_clock->frame()) / kFrames;
    const pet_voice::RisingHearts hearts = pet_voice::risingHearts(t, width(), layoutDirection() == Qt::RightToLeft);
    if (hearts.opacity <= 0)
        return;
    p.setOpacity(hearts.opacity);
    const QColor pink = AppColors::pick(QColor::fromRgba(kHeartOnDark), QColor::fromRgba(kHeartOnLight));
    for (const QRectF &heart : hearts.hearts)
        paintPetGlyph(&p, heart, PetGlyphKind::heart, pink);
}

// PetVoiceKitten -----------------------------------------------------------------------------

PetVoiceKitten::PetVoiceKitten(AppContext &app, const QString &serverId, bool narrow, QWidget *parent)
    : QWidget(parent), m_app(app), m_serverId(serverId), m_narrow(narrow), m_sounds(app.sounds(), app.focus())
{
    setObjectName(QStringLiteral("pet-voice-kitten"));
    // Common parent of the still sprite and of each trick animation, so the one hit area serves
    // whichever of them is showing.
    m_holder = new QWidget;
    m_still = new PetSprite(app, PetCoat::ginger, PetCell::sit(), spriteSize(), {}, m_holder);
    m_hit = new PetSpriteHit(m_holder, this);
    m_hit->setObjectName(QStringLiteral("pet-voice-hit"));
    m_hit->setFocusPolicy(Qt::StrongFocus);
    connect(m_hit, &PetSpriteHit::clicked, this, &PetVoiceKitten::pet);
    m_hold = new HeldPress(
        app.timers(), [this] { Q_EMIT cardAsked(); }, this);
    // The filter sees the hit area's mouse and key events first, which lets a long press be told
    // from a tap.
    m_hit->installEventFilter(this);
    setFixedSize(spriteSize(), spriteSize());
    m_hit->setGeometry(rect());
    m_hearts = new PetVoiceHearts(app, this);
    m_hearts->setGeometry(rect());
    m_still->setGeometry(m_holder->rect());
    pet_voice::preloadOnce(m_sounds);
    refreshLabel();
}

PetVoiceKitten::~PetVoiceKitten()
{
    stopSound();
    // Both timers' callbacks use this view, so they are cancelled before its members go.
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    if (m_pettedTimer)
        m_pettedTimer->cancel();
    // The bubble is usually a child of the kitten's parent, so Qt would not delete it along with
    // the kitten. If that parent has already destroyed it, the QPointer is null and nothing is
    // deleted twice.
    if (m_bubble)
        delete m_bubble.data();
}

int PetVoiceKitten::spriteSize() const
{
    return m_narrow ? pet_voice::kNarrowSize : pet_voice::kSize;
}

void PetVoiceKitten::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    // The size is fixed first, because the two geometry calls below read rect().
    setFixedSize(spriteSize(), spriteSize());
    m_hit->setGeometry(rect());
    m_hearts->setGeometry(rect());
    rebuild();
}

void PetVoiceKitten::setView(const PetView &view)
{
    // Has to be worked out before m_view is replaced. Only the step from awake to asleep drops the
    // tricks: a first view that is already asleep has nothing before it to compare with, and a
    // repeated sleeping view changes nothing.
    const bool fellAsleep = view.asleep && m_view && !m_view->asleep;
    m_view = view;
    if (fellAsleep) {
        m_queue.clear();
        stopSound();
    }
    rebuild();
    refreshLabel();
}

// Silencing cuts a running sound at once but leaves the moves playing. Lifting it does not bring
// the sound back; the next sound trick is the first one heard.
void PetVoiceKitten::setSilent(bool silent)
{
    m_silent = silent;
    if (silent)
        stopSound();
}

void PetVoiceKitten::trick(const PetTrickEvent &event)
{
    if (!m_view || m_view->asleep || !pet_voice::plays(event))
        return;
    // add() answers whether the trick starts now. Otherwise nothing is done here, and finished()
    // starts whatever the queue hands over.
    if (m_queue.add(event))
        start(event);
}

void PetVoiceKitten::start(const PetTrickEvent &event)
{
    // A trick without a sound, or a silent kitten, still has to end the sound left over from the
    // trick before.
    if (!PetSounds::typeOf(event.trick) || m_silent) {
        stopSound();
    } else {
        m_playing = true;
        m_sounds.play(event.trick);
    }
    rebuild();
    const QString name = petName(m_view ? m_view->pet : std::nullopt);
    // Not every trick has a line. One without leaves an earlier bubble alone until that bubble's
    // own timer ends it.
    if (const auto text = pet_voice::lineOf(event, name, m_names))
        showLine(*text, pet_voice::bubbleTimeOf(event));
}

// Called by the animation when its moves end. With no trick waiting, rebuild() finds the queue
// without a current one and goes back to the still sprite.
void PetVoiceKitten::finished()
{
    if (const auto next = m_queue.done())
        start(*next);
    else
        rebuild();
}

// Stops only what this kitten started; once the flag is down, further calls do nothing.
void PetVoiceKitten::stopSound()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_sounds.stop();
}

// A new tap restarts the petted time instead of adding to it. The queue is emptied so that the
// interrupted trick does not come back when that time is over, and m_petted is set before
// rebuild() because rebuild() reads it.
void PetVoiceKitten::pet()
{
    if (m_pettedTimer)
        m_pettedTimer->cancel();
    m_petted = true;
    m_queue.clear();
    stopSound();
    rebuild();
    m_hearts->play();
    m_pettedTimer = m_app.timers().start(this, pet_voice::kPettedTime, [this] {
        m_pettedTimer.reset();
        m_petted = false;
        rebuild();
    });
    // One request runs at a time. Taps made while it is pending still show the pose and the hearts
    // but ask nothing of the server.
    if (!m_petting && m_petRequest)
        async::detach(this, runPetting(), "petting the voice kitten");
}

QCoro::Task<> PetVoiceKitten::runPetting()
{
    m_petting = true;
    // The kitten can be deleted while the request is awaited, for instance when the pet leaves the
    // channel, so the flag is only reset through this guard.
    QPointer<PetVoiceKitten> self(this);
    // The copy lives in the coroutine's frame. A lambda coroutine reads its captures from the
    // function object, so awaiting the member directly would leave them dangling once the kitten
    // is gone.
    auto request = m_petRequest;
    co_await request();
    if (self)
        self->m_petting = false;
}

QString PetVoiceKitten::line() const
{
    return m_bubble ? m_bubble->text() : QString();
}

void PetVoiceKitten::showLine(const QString &text, std::chrono::milliseconds time)
{
    if (!m_bubble) {
        // Made a sibling where possible, since a child would be clipped to the kitten's fixed
        // square. A kitten without a parent has to hold the bubble itself.
        m_bubble = new PetBubble(text, parentWidget() ? parentWidget() : this);
        m_bubble->setObjectName(QStringLiteral("pet-voice-bubble"));
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_bubble->setText(text);
    }
    placeBubble();
    // A line that arrives while the kitten is hidden must not float alone in the room; showEvent()
    // reveals it later if it is still there.
    m_bubble->setVisible(isVisible() || !parentWidget());
    m_bubble->raise();
    // Without this, the previous line's timer would clear the new line too early.
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    m_bubbleTimer = m_app.timers().start(this, time, [this] {
        m_bubbleTimer.reset();
        clearLine();
    });
}

// deleteLater() leaves the widget alive for a moment, so the pointer is cleared at once: line() is
// empty straight away, and a following showLine() makes a new bubble instead of reusing the one
// about to go.
void PetVoiceKitten::clearLine()
{
    if (m_bubble)
        m_bubble->deleteLater();
    m_bubble = nullptr;
}

void PetVoiceKitten::placeBubble()
{
    if (!m_bubble)
        return;
    const int widest = m_narrow ? kVoiceNarrowBubble : kVoiceBubble;
    const int width = std::min(widest, m_bubble->sizeHint().width());
    m_bubble->resize(width, PetBubble::kHeight);
    // On the kitten's start side, its bottom raised above the kitten's foot.
    const int raised = m_narrow ? 84 : 96;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A sibling bubble is placed in the parent's coordinates, a child bubble in the kitten's own.
    const QRect kitten = m_bubble->parentWidget() == this ? rect() : geometry();
    const int overlap = spriteSize() / 5;
    // The bubble reaches a fifth of the sprite over the kitten. For example, a 120 px sprite at x
    // 600 with a 200 px bubble gives an overlap of 24 and x = 600 + 24 - 200 = 424, so the bubble
    // ends at 624. In a right-to-left layout it starts 24 px inside the kitten's right edge.
    const int x = rtl ? kitten.right() + 1 - overlap : kitten.left() + overlap - width;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The lower bound of 0
    // keeps the bubble from leaving its parent at the left or the top.
    m_bubble->move(std::max(0, x), std::max(0, kitten.bottom() + 1 - raised - PetBubble::kHeight));
}

// Derives what is shown from the queue, the view and m_petted, so it can be called after any
// change to them.
void PetVoiceKitten::rebuild()
{
    const PetCoat coat = voiceCoatOf(m_view);
    const auto &current = m_queue.current();
    // Petting wins over a trick: one that starts during the petted time gets its animation when
    // the petted timer calls rebuild() again.
    const bool playing = current && m_view && !m_view->asleep && !m_petted;
    if (playing) {
        // The name carries the queue's play count. A rebuild in the middle of a trick finds the
        // same name and lets the animation run on, while the same trick asked again gets a new
        // one.
        const QString key = QStringLiteral("voice-trick-") + QString::number(m_queue.plays());
        if (!m_animation || m_animation->objectName() != key) {
            if (m_animation)
                m_animation->deleteLater();
            m_animation = new PetAnimation(
                m_app, coat, current->trick, spriteSize(), [this] { finished(); }, {}, pet_voice::fpsOf(*current),
                m_holder);
            m_animation->setObjectName(key);
            m_animation->setGeometry(QRect(QPoint(0, 0), QSize(spriteSize(), spriteSize())));
            m_animation->show();
        }
        m_still->hide();
    } else {
        // finished() is called from the animation itself, so deleting it directly here would
        // destroy it during its own call.
        if (m_animation)
            m_animation->deleteLater();
        m_animation = nullptr;
        m_still->setCoat(coat);
        m_still->setCell(m_view ? pet_voice::stillOf(*m_view, m_petted) : PetCell::sit());
        // Petted, it grows by 4 % from its feet.
        const int side = m_petted ? int(std::lround(spriteSize() * 1.04)) : spriteSize();
        m_still->setFixedSize(side, side);
        // Keeps the feet in place. With a 150 px sprite the petted side is 156, so it moves to
        // (-3, -6): 3 px wider on either side and 6 px taller at the top.
        m_still->move((spriteSize() - side) / 2, spriteSize() - side);
        m_still->show();
    }
}

void PetVoiceKitten::refreshLabel()
{
    const QString name = petName(m_view ? m_view->pet : std::nullopt);
    const bool asleep = m_view && m_view->asleep;
    m_hit->setAccessibleName(
        i18n::trArgs(asleep ? QStringLiteral("pet_voice_asleep_label") : QStringLiteral("pet_voice_label"),
                     {{QStringLiteral("name"), name}}));
    m_hit->setAccessibleDescription(i18n::tr(QStringLiteral("pet_perch_tap_hint")) + QStringLiteral(". ") +
                                    i18n::tr(QStringLiteral("pet_perch_card_hint")));
}

void PetVoiceKitten::contextMenuEvent(QContextMenuEvent *event)
{
    // The position arrives in this widget's coordinates and hits() is asked in the hit area's. An
    // ignored event goes on to the parent widget, which may offer its own menu.
    if (!m_hit->hits(m_hit->mapFrom(this, event->pos()))) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT cardAsked();
}

bool PetVoiceKitten::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_hit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a press on the sprite arms the long press. The event still travels on to the hit
        // area, which needs it to report a tap.
        if (m_hit->hits(mouse->position()))
            m_hold->press(*mouse);
        break;
    }
    case QEvent::MouseMove:
        m_hold->move(*static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        // A press held long enough opened the card: it is no tap.
        if (m_hold->release(*static_cast<QMouseEvent *>(event)))
            return true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Handled and swallowed here, so the hit area does not react to the same key as well.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            pet();
            return true;
        }
        if (key == Qt::Key_Menu) {
            Q_EMIT cardAsked();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// A sibling bubble does not move with the kitten, so it is placed again after each move.
void PetVoiceKitten::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeBubble();
}

void PetVoiceKitten::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding the kitten does not hide a sibling; a child bubble disappears with it anyway.
    if (m_bubble && m_bubble->parentWidget() != this)
        m_bubble->hide();
}

void PetVoiceKitten::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_bubble)
        m_bubble->show();
}

// PetInVoice ---------------------------------------------------------------------------------

PetInVoice::PetInVoice(AppContext &app, PetStates &states, const QString &serverId, const QString &channelId,
                       QWidget *host)
    : QObject(host), m_app(app), m_states(&states), m_host(host), m_serverId(serverId), m_channelId(channelId)
{
    m_watch = states.watch(serverId);
    m_state = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load.view); });
    // Tricks that arrive while the pet is elsewhere are dropped, not kept for its return.
    m_tricks = m_watch->tricks().listen(this, [this](const PetTrickEvent &event) {
        if (m_kitten)
            m_kitten->trick(event);
    });
}

// The subscriptions end first, so no callback can reach a half-destroyed object. The kitten
// belongs to the host and would outlive this object otherwise; if the host has deleted it already,
// the pointer is null.
PetInVoice::~PetInVoice()
{
    m_state.cancel();
    m_tricks.cancel();
    delete m_kitten.data();
}

void PetInVoice::follow(const std::optional<PetView> &view)
{
    const bool inRoom = petInVoiceRoom(view, m_channelId);
    if (!inRoom) {
        if (m_kitten) {
            // Deleted at once, which also stops its sound and removes its bubble. The signal comes
            // after, so listeners find present() false and room() 0.
            delete m_kitten.data();
            m_kitten = nullptr;
            Q_EMIT presenceChanged(false);
        }
        return;
    }
    // Noted before the kitten is made, because the steps after setView() still need to know that
    // it is new.
    const bool fresh = !m_kitten;
    if (fresh) {
        m_kitten = new PetVoiceKitten(m_app, m_serverId, m_narrow, m_host);
        // The setters below remember their values even without a kitten; a new one is given them
        // here.
        m_kitten->setNames(m_names);
        m_kitten->setSilent(m_silent);
        // The request captures copies and a guarded pointer instead of this object, which may be
        // deleted while the server is answering. The guard is checked again after the wait for the
        // same reason.
        QPointer<PetStates> states = m_states;
        const QString serverId = m_serverId;
        m_kitten->setPetRequest([states, serverId]() -> QCoro::Task<> {
            if (!states)
                co_return;
            try {
                const PetPetResult result = co_await states->service().pet(serverId);
                if (states)
                    states->apply(serverId, [result](PetView &v) {
                        v.myHearts = result.hearts;
                        // The answer can only wake the pet; one that woke nobody leaves the
                        // sleeping state as it is.
                        if (result.woke)
                            v.asleep = false;
                    });
            } catch (const std::exception &) {
                // A refused petting changes nothing.
            }
        });
        connect(m_kitten, &PetVoiceKitten::cardAsked, this,
                [this] { showPetCard(petHooks(m_app), m_kitten, m_serverId); });
    }
    // The view and the place are set before the first show, so the kitten never appears with the
    // default coat or in the wrong corner.
    m_kitten->setView(*view);
    layOut();
    if (fresh) {
        m_kitten->show();
        m_kitten->raise();
        Q_EMIT presenceChanged(true);
    }
}

// The kitten changes size before layOut(), which works from its sprite size.
void PetInVoice::setNarrow(bool narrow)
{
    m_narrow = narrow;
    if (m_kitten)
        m_kitten->setNarrow(narrow);
    layOut();
}

void PetInVoice::setNames(const QHash<QString, QString> &names)
{
    m_names = names;
    if (m_kitten)
        m_kitten->setNames(names);
}

void PetInVoice::setSilent(bool silent)
{
    m_silent = silent;
    if (m_kitten)
        m_kitten->setSilent(silent);
}

void PetInVoice::setLift(int lift)
{
    if (lift == m_lift)
        return;
    m_lift = lift;
    layOut();
}

void PetInVoice::place(const QRect &area)
{
    m_area = area;
    layOut();
}

// The sprite's side alone, without the inset or the lift; 0 tells the owner to keep nothing free.
int PetInVoice::room() const
{
    return m_kitten ? m_kitten->spriteSize() : 0;
}

void PetInVoice::layOut()
{
    if (!m_kitten)
        return;
    // Until place() has given a valid area, the whole host is used.
    const QRect area = m_area.isValid() ? m_area : m_host->rect();
    const int inset = m_narrow ? kVoiceNarrowInset : kVoiceInset;
    const int size = m_kitten->spriteSize();
    const bool rtl = m_host->layoutDirection() == Qt::RightToLeft;
    // Right-aligned in a left-to-right layout: in an area 1000 px wide starting at 0, a 100 px
    // kitten with the 24 px inset lands at x = 876. In a right-to-left layout it stands one inset
    // from the left edge.
    const int x = rtl ? area.left() + inset : area.right() + 1 - inset - size;
    m_kitten->move(x, area.bottom() + 1 - m_lift - size);
    m_kitten->raise();
}

// PetVoicePill -------------------------------------------------------------------------------

PetVoicePill::PetVoicePill(AppContext &app, PetStates &states, const QString &serverId, const QString &channelId,
                           QWidget *parent)
    : QWidget(parent), m_app(app), m_serverId(serverId), m_channelId(channelId)
{
    setObjectName(QStringLiteral("pet-voice-pill"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // Hidden before the watch begins, so that this cannot undo a follow() that shows the pill.
    hide();
    m_watch = states.watch(serverId);
    m_state = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load.view); });
}

PetVoicePill::~PetVoicePill()
{
    m_state.cancel();
}

void PetVoicePill::follow(const std::optional<PetView> &view)
{
    const bool inRoom = petInVoiceRoom(view, m_channelId);
    // Being in the room is also what allows the view to be dereferenced below. Outside it, the
    // last name and coat are kept, unseen.
    if (inRoom) {
        m_name = petName(view->pet);
        m_coat = voiceCoatOf(view);
        setAccessibleName(m_name);
        // The size hint depends on the name, so the layout has to be told when it may have
        // changed.
        updateGeometry();
        update();
    }
    m_inRoom = inRoom;
    // Two conditions meet here: the pet is in the channel, and the surrounding view wants the
    // pill. setShownHere() applies the same test when the other half changes.
    setVisible(m_inRoom && m_shownHere);
}

void PetVoicePill::setShownHere(bool shown)
{
    m_shownHere = shown;
    setVisible(m_inRoom && m_shownHere);
}

namespace {

// Used for measuring and for painting alike, so the size hint matches the drawn name.
QFont pillNameFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr int kPillSprite = 24;
constexpr int kPillNameWidth = 140;

} // namespace

QSize PetVoicePill::sizeHint() const
{
    const int nameWidth =
        std::min(kPillNameWidth, int(std::ceil(QFontMetricsF(pillNameFont()).horizontalAdvance(m_name))));
    const QSizeF badge = petPillSize(i18n::tr(QStringLiteral("pet_badge")));
    // The same gaps as in paintEvent(): a 60 px name and a 30 px badge give 4 + 24 + 6 + 60 + 6 +
    // 30 + 8 = 138. Names wider than 140 px are cut off with an ellipsis.
    return {4 + kPillSprite + 6 + nameWidth + 6 + int(std::ceil(badge.width())) + 8, kHeight};
}

void PetVoicePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px outline falls on whole pixels and stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Positions are worked out from left to right and mirrored here: in a 200 px pill, the
    // sprite's box from 4 to 28 becomes 172 to 196.
    const auto flip = [&](QRectF box) {
        return rtl ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    qreal x = 4;
    paintPetCell(&p, flip(QRectF(x, (height() - kPillSprite) / 2.0, kPillSprite, kPillSprite)), m_app.ui().pets(),
                 m_coat, PetCell::sit());
    x += kPillSprite + 6;
    const QString badge = i18n::tr(QStringLiteral("pet_badge"));
    const QSizeF badgeSize = petPillSize(badge);
    // The name gets what the real width leaves over, and never less than 0 when the pill is
    // squeezed.
    const qreal nameWidth = std::max<qreal>(0, width() - x - 6 - badgeSize.width() - 8);
    p.setFont(pillNameFont());
    p.setPen(PetType::strongText());
    const QString shown = QFontMetrics(pillNameFont()).elidedText(m_name, Qt::ElideRight, int(nameWidth));
    p.drawText(flip(QRectF(x, 0, nameWidth, height())), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               shown);
    x += nameWidth + 6;
    paintPetPill(&p, flip(QRectF(QPointF(x, (height() - badgeSize.height()) / 2.0), badgeSize)), false, badge);
}

void PetVoicePill::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Letting go outside the pill cancels the tap.
    if (rect().contains(event->position().toPoint()))
        showPetCard(petHooks(m_app), this, m_serverId);
}

void PetVoicePill::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        showPetCard(petHooks(m_app), this, m_serverId);
        return;
    }
    QWidget::keyPressEvent(event);
}

// PetTricksButton ----------------------------------------------------------------------------

namespace {

constexpr int kTricksHeight = 48;

QFont tricksFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

PetTricksButton::PetTricksButton(const QString &serverId, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_serverId(serverId), m_compact(compact)
{
    setObjectName(QStringLiteral("pet-voice-tricks"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(i18n::tr(QStringLiteral("pet_voice_tricks")));
    setAccessibleName(text());
    // Comes after setText(), because the tooltip and the fixed size are both taken from text().
    setCompact(compact);
}

// Does not return early on an unchanged value: the constructor has already stored the flag and
// relies on this call to set the size.
void PetTricksButton::setCompact(bool compact)
{
    m_compact = compact;
    setToolTip(compact ? text() : QString());
    setFixedSize(sizeHint());
    update();
}

QSize PetTricksButton::sizeHint() const
{
    if (m_compact)
        return {kTricksHeight, kTricksHeight};
    const int label = int(std::ceil(QFontMetricsF(tricksFont()).horizontalAdvance(text())));
    // Left padding, paw, gap, label and right padding: a 40 px label makes the button 102 px wide.
    return {16 + 18 + 8 + label + 20, kTricksHeight};
}

void PetTricksButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = AppColors::cardBackground();
    const QColor ink = AppColors::onFill(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? AppColors::primary() : AppColors::divider(), 1));
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (m_compact) {
        paintPetGlyph(&p, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), PetGlyphKind::paw, ink);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrored by hand for right-to-left: in a 102 px button the paw starts at 68 and the label's
    // box ends at 60, which keeps the 8 px gap.
    const QRectF paw(rtl ? width() - 16 - 18 : 16, (height() - 18) / 2.0, 18, 18);
    paintPetGlyph(&p, paw, PetGlyphKind::paw, ink);
    p.setPen(ink);
    p.setFont(tricksFont());
    const QRectF label = rtl ? QRectF(0, 0, paw.left() - 8, height()) : QRectF(paw.right() + 8, 0, width(), height());
    p.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}
