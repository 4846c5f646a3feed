/*
 * Shows a visiting pet as a still sprite and plays its tricks one at a time, with a speech bubble
 * for those that have a sound. A trick goes through m_queue to start(), and rebuild() makes the
 * animation, whose end calls finished() to play the next or bring back the still. Clicks and keys
 * on the sprite only emit tricksAsked; a trick plays once trick() is called.
 */
#include "features/pets/pet_guest.h"

#include <QBitmap>
#include <QKeyEvent>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_tricks.h"
#include "core/pets/pet_voice.h"

PetGuest::PetGuest(AppContext &app, const PetVisit &visit, bool compact, bool tucked, QWidget *parent)
    : QWidget(parent), m_app(app), m_visit(visit), m_compact(compact), m_tucked(tucked)
{
    setObjectName(QStringLiteral("pet-guest-view"));
    m_holder = new QWidget;
    m_still = new PetSprite(app, petCoatOr(visit.petCoat), PetCell::sit(), spriteSize(), {}, m_holder);
    m_hit = new PetSpriteHit(m_holder, this);
    m_hit->setObjectName(QStringLiteral("pet-guest"));
    m_hit->setFocusPolicy(Qt::StrongFocus);
    connect(m_hit, &PetSpriteHit::clicked, this, &PetGuest::tricksAsked);
    m_hit->installEventFilter(this);
    // The whole sprite shows; tucked, its neighbour is laid out over the part past takenWidth().
    setFixedSize(spriteSize(), spriteSize());
    layOutSprite();
    // m_visit already holds this visit, so nothing is cleared; the call sets the accessible name
    // and draws the first still.
    setVisit(visit);
}

PetGuest::~PetGuest()
{
    // The bubble usually belongs to the parent widget, so it would otherwise stay behind when the
    // guest goes.
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    if (m_bubble)
        delete m_bubble.data();
}

int PetGuest::takenWidthOf(bool compact, bool tucked)
{
    const int side = spriteSizeOf(compact);
    return tucked ? side - (compact ? 30 : 26) : side;
}

QSize PetGuest::sizeHint() const
{
    return {spriteSize(), spriteSize()};
}

void PetGuest::setVisit(const PetVisit &visit)
{
    // Another visitor must not inherit queued tricks or a spoken line. An update to the same visit
    // leaves a running trick alone.
    if (visit.id != m_visit.id) {
        m_queue.clear();
        clearLine();
    }
    m_visit = visit;
    m_hit->setAccessibleName(
        i18n::trArgs(QStringLiteral("pet_visitor_label"), {{QStringLiteral("name"), petVisitorName(visit)}}));
    rebuild();
}

void PetGuest::trick(const PetTrickEvent &event)
{
    if (event.visit != m_visit.id || !isFreePetTrick(event.trick))
        return;
    // If add() returns false, nothing starts here; finished() gets to waiting tricks later.
    if (m_queue.add(event.trick))
        start(event.trick);
}

void PetGuest::start(const QString &trick)
{
    // Comes before the sound check, so silent tricks play too.
    rebuild();
    const auto sound = petSoundBubble(trick);
    if (!sound)
        return;
    const QString text =
        i18n::trArgs(QStringLiteral("pet_visitor_sound"),
                     {{QStringLiteral("name"), petVisitorName(m_visit)}, {QStringLiteral("sound"), *sound}});
    // Made a child of the parent where there is one, because a child of the guest would be clipped
    // to its square.
    if (!m_bubble) {
        m_bubble = new PetBubble(text, parentWidget() ? parentWidget() : this);
        m_bubble->setObjectName(QStringLiteral("pet-guest-bubble"));
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_bubble->setText(text);
    }
    placeBubble();
    m_bubble->show();
    m_bubble->raise();
    // Without this, the earlier line's timer would take the new line down too soon.
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    m_bubbleTimer = m_app.timers().start(this, pet_voice::kBubbleTime, [this] {
        // Dropped first, so that clearLine() does not cancel the timer that is just firing.
        m_bubbleTimer.reset();
        clearLine();
    });
}

void PetGuest::finished()
{
    if (const auto next = m_queue.done())
        start(*next);
    else
        rebuild();
}

void PetGuest::clearLine()
{
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    m_bubbleTimer.reset();
    if (m_bubble)
        m_bubble->deleteLater();
    m_bubble = nullptr;
}

void PetGuest::rebuild()
{
    const PetCoat coat = petCoatOr(m_visit.petCoat);
    const int side = spriteSize();
    const auto &current = m_queue.current();
    if (current) {
        // The play count names the animation, so a rebuild during play 3 keeps guest-trick-3
        // running, while play 4 gets a fresh one even for the same trick.
        const QString key = QStringLiteral("guest-trick-") + QString::number(m_queue.plays());
        if (!m_animation || m_animation->objectName() != key) {
            if (m_animation)
                m_animation->deleteLater();
            m_animation = new PetAnimation(
                m_app, coat, *current, side, [this] { finished(); }, {}, kPetFps, m_holder);
            m_animation->setObjectName(key);
            m_animation->setGeometry(0, 0, side, side);
            m_animation->show();
        }
        m_still->hide();
        clearMask(); // a trick's frames reach further than the still
        return;
    }
    // Deleted later, not now: finished() is called by the animation itself.
    if (m_animation)
        m_animation->deleteLater();
    m_animation = nullptr;
    m_still->setCoat(coat);
    m_still->setCell(PetCell::sit());
    m_still->setGeometry(0, 0, side, side);
    m_still->show();
    maskToSprite(coat);
}

void PetGuest::maskToSprite(PetCoat coat)
{
    // Placed over other views (the chat's list), the still takes the pointer only where it is
    // drawn: a click on its clear margins reaches what lies beneath. Made once per still.
    if (!parentWidget()) {
        clearMask();
        return;
    }
    const int side = spriteSize();
    QImage cell = m_app.ui().pets().cell(coat, PetCell::sit(), side, PetLook::plain);
    // Without a picture the whole square takes the pointer.
    if (cell.isNull()) {
        clearMask();
        return;
    }
    if (cell.size() != QSize(side, side))
        cell = cell.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRegion drawn(QBitmap::fromImage(cell.createAlphaMask()));
    if (layoutDirection() == Qt::RightToLeft)
        drawn.translate(width() - side, 0);
    setMask(drawn);
}

void PetGuest::placeBubble()
{
    if (!m_bubble)
        return;
    // Above the kitten, at most its size and 60 more wide, centred on it.
    const int width = std::min(spriteSize() + 60, m_bubble->sizeHint().width());
    m_bubble->resize(width, PetBubble::kHeight);
    const QRect box = m_bubble->parentWidget() == this ? QRect(QPoint(0, 0), QSize(spriteSize(), spriteSize()))
                                                       : QRect(pos(), QSize(spriteSize(), spriteSize()));
    // Held inside the parent's left and top edges: for a side of 80 at x 10 and a width of 140, 49
    // - 70 = -21 becomes 0.
    m_bubble->move(std::max(0, box.center().x() - width / 2), std::max(0, box.top() - PetBubble::kHeight));
}

bool PetGuest::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key asks only once.
        if (!key->isAutoRepeat() &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            Q_EMIT tricksAsked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PetGuest::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The bubble is normally a sibling, so it does not move along by itself.
    placeBubble();
}

void PetGuest::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutSprite();
}

void PetGuest::layOutSprite()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int side = spriteSize();
    // Keeps to the bottom and the leading edge: in a right-to-left widget 120 wide, a side of 80
    // starts at x 40.
    m_hit->setGeometry(rtl ? width() - side : 0, height() - side, side, side);
}
