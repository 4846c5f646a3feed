/*
 * Paints a pet's round avatar and its badge, and wraps both in widgets. The two paint functions
 * take their content as arguments; PetAvatar and PetPill store it, and set() swaps it and
 * schedules a repaint. PetLineAvatar and PetAuthorPill also subscribe to their server's pet state:
 * each load runs follow(), which asks petLineIsVisitor() about the line and adjusts the tap or the
 * badge. Both call follow() once without a view first, so they are complete before a load arrives
 * or when there is nothing to watch.
 */
#include "kit/pets/pet_avatar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_states.h"
#include "core/theme/app_colors.h"
#include "kit/pets/pet_sprite.h"

namespace {

constexpr qreal kPillInset = 9; // px each side
constexpr qreal kPillTextPx = 11;

// Shared by petPillSize() and paintPetPill(): measuring with another font than the one drawn would
// make the text miss its pill.
QFont pillFont()
{
    QFont f;
    f.setPixelSize(int(kPillTextPx));
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

void paintPetAvatar(QPainter *painter, const QRectF &box, PetPictures &pictures, std::optional<PetEggStage> stage,
                    PetCoat coat, const PetCell &cell, bool dim)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(AppColors::divider(), 1));
    painter->setBrush(AppColors::cardBackground());
    // A 1 px pen is centred on its path, so the half pixel inset keeps the whole ring inside the
    // box: for 40 px the path runs from 0.5 to 39.5.
    painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath circle;
    circle.addEllipse(box.adjusted(1, 1, -1, -1));
    // Set after the ring is drawn, so the ring is not clipped and the sprite cannot cover it.
    // restore() lifts the clip again.
    painter->setClipPath(circle);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    // A stage wins: `cell` is ignored while one is given.
    const PetCell shown = stage ? PetCell::egg(*stage, 0) : cell;
    paintPetCell(painter, inner, pictures, coat, shown, dim ? PetLook::avatarDim : PetLook::plain,
                 dim ? kPetDimOpacity : 1);
    painter->restore();
}

QSizeF petPillSize(const QString &text)
{
    const QFontMetricsF metrics(pillFont());
    // The advance is rounded up so the text is never squeezed: 23.4 px becomes 24, plus 9 on each
    // side, giving 42 x 22.
    return {std::ceil(metrics.horizontalAdvance(text)) + 2 * kPillInset, qreal(kPetPillHeightPx)};
}

void paintPetPill(QPainter *painter, const QRectF &box, bool visiting, const QString &text)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(visiting ? AppColors::petVisitingFill() : AppColors::petPillFill());
    // A radius of half the height makes the ends half circles, 11 px at the normal height of 22.
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->setPen(visiting ? AppColors::petVisitingInk() : AppColors::petLilac());
    painter->setFont(pillFont());
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}

// PetAvatar ----------------------------------------------------------------------------------

PetAvatar::PetAvatar(AppContext &app, std::optional<PetEggStage> stage, PetCoat coat, PetCell cell, int size, bool dim,
                     const QString &label, QWidget *parent)
    : QWidget(parent), m_app(app), m_stage(stage), m_coat(coat), m_cell(std::move(cell)), m_size(size), m_dim(dim)
{
    setFixedSize(size, size);
    if (!label.isEmpty())
        setAccessibleName(label);
}

// Changes the picture only; the size and the accessible name stay as the constructor set them.
void PetAvatar::set(std::optional<PetEggStage> stage, PetCoat coat, const PetCell &cell, bool dim)
{
    m_stage = stage;
    m_coat = coat;
    m_cell = cell;
    m_dim = dim;
    update();
}

void PetAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetAvatar(&p, QRectF(rect()), m_app.ui().pets(), m_stage, m_coat, m_cell, m_dim);
}

// PetPill ------------------------------------------------------------------------------------

PetPill::PetPill(bool visiting, const QString &text, QWidget *parent)
    : QWidget(parent), m_visiting(visiting), m_text(text)
{
    // Fixed both ways, so a layout gives the pill its sizeHint() and does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PetPill::set(bool visiting, const QString &text)
{
    // PetAuthorPill calls this on each load, so unchanged values stop here and cost no new layout.
    if (visiting == m_visiting && text == m_text)
        return;
    m_visiting = visiting;
    m_text = text;
    // The width depends on the text, so the layout must ask for sizeHint() again; update() alone
    // would repaint at the old width.
    updateGeometry();
    update();
}

QSize PetPill::sizeHint() const
{
    return petPillSize(m_text).toSize();
}

void PetPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetPill(&p, QRectF(rect()), m_visiting, m_text);
}

// PetLineAvatar ------------------------------------------------------------------------------

PetLineAvatar::PetLineAvatar(AppContext &app, PetStates *states, const QString &serverId, const QString &personaName,
                             const QString &visitId, const QString &avatarUrl, int size, QWidget *parent)
    : PetAvatar(app, std::nullopt, PetCoat::ginger, PetCell::sit(), size, false, personaName, parent), m_app(app),
      m_serverId(serverId), m_personaName(personaName), m_visitId(visitId)
{
    const PetAvatarRef ref = parsePetAvatar(avatarUrl).value_or(PetAvatarRef{PetCell::sit(), PetCoat::ginger});
    set(std::nullopt, ref.coat, ref.cell, false);
    // Sets cursor and focus now, since without `states` or a server id no load will ever do it.
    follow(std::nullopt);
    if (states && !m_serverId.isEmpty()) {
        // The shared pointer is kept as a member so that the watch lives as long as the
        // subscription to its state.
        m_watch = states->watch(m_serverId);
        m_subscription = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load.view); });
    }
}

PetLineAvatar::~PetLineAvatar()
{
    // The callback captures `this`, so it is cancelled while the members that follow() uses still
    // exist.
    m_subscription.cancel();
}

void PetLineAvatar::follow(const std::optional<PetView> &view)
{
    // Worked out anew for each load, so a line can gain or lose its tap as the state changes.
    // Without a server id it stays off, as there is no card to open.
    m_interactive = !m_serverId.isEmpty() && !petLineIsVisitor(view, m_personaName, m_visitId);
    setCursor(m_interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_interactive ? Qt::TabFocus : Qt::NoFocus);
}

void PetLineAvatar::open()
{
    // The one check for mouse and keyboard alike; the handlers call open() without testing.
    if (m_interactive)
        showPetCard(petHooks(m_app), this, m_serverId);
}

void PetLineAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget pressed also gets the release when the pointer has left it, so the position test
    // lets a user drag off to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    PetAvatar::mouseReleaseEvent(event);
}

void PetLineAvatar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        // Returning here keeps the key accepted; other keys go to the base class, which by default
        // passes them on to the parent.
        return;
    }
    PetAvatar::keyPressEvent(event);
}

// PetAuthorPill ------------------------------------------------------------------------------

PetAuthorPill::PetAuthorPill(PetStates *states, const QString &serverId, const QString &personaName,
                             const QString &visitId, QWidget *parent)
    : PetPill(false, i18n::tr(QStringLiteral("pet_badge")), parent), m_personaName(personaName), m_visitId(visitId)
{
    // The base was built before the persona and visit were stored; this makes the real choice with
    // them, still without a view.
    follow(std::nullopt);
    if (states && !serverId.isEmpty()) {
        m_watch = states->watch(serverId);
        m_subscription = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load.view); });
    }
}

PetAuthorPill::~PetAuthorPill()
{
    // Stops the callback before the members it reads are destroyed.
    m_subscription.cancel();
}

void PetAuthorPill::follow(const std::optional<PetView> &view)
{
    const bool visiting = petLineIsVisitor(view, m_personaName, m_visitId);
    set(visiting, i18n::tr(visiting ? QStringLiteral("pet_visiting_badge") : QStringLiteral("pet_badge")));
}
