/*
 * Shows one server's pet in a dialog or sheet and lets the viewer pet it, with buttons that lead
 * to the other pet screens. Data comes in through the watch on the session's pets: each load goes
 * to follow(), which picks the empty or the full page, builds the full one on first need and has
 * refresh() write the view into it. Trick events take a second path through m_queue, and both
 * paths end in showKitten(), which chooses between the still sprite and the animation. Petting
 * shows its look at once, then petTask() sends it to the service and writes the answer back into
 * the shared view.
 */
#include "features/pets/pet_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_tricks.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_tricks_panel.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

constexpr int kEmptyHeight = 200;
constexpr int kHeartsFps = 30;
constexpr int kHeartsFrames = 33; // 1100 ms

TextStyleSpec spec(qreal size, int weight, qreal lineHeight = 0)
{
    TextStyleSpec s;
    s.size = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    return s;
}

// The bar of the pet's food: red while hungry, the accent colour otherwise.
class FoodBar : public QWidget
{
public:
    explicit FoodBar(QWidget *parent) : QWidget(parent) { setFixedHeight(8); }
    void set(qint64 food)
    {
        // Kept as given, without clamping; petFoodFraction() turns it into the share of the bar to
        // fill when the bar is painted.
        m_food = food;
        update();
    }
    qreal fraction() const { return petFoodFraction(m_food); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF box = rect();
        p.setBrush(AppColors::onSurface12());
        p.drawRoundedRect(box, 4, 4);
        QRectF fill = box;
        // Narrowing keeps the left edge, so a right-to-left layout has to push the fill back to
        // the right. At a fraction of 0.25 a 200 px bar gets a 50 px fill, over 0 to 50 or,
        // mirrored, 150 to 200.
        fill.setWidth(box.width() * fraction());
        if (layoutDirection() == Qt::RightToLeft)
            fill.moveRight(box.right());
        // Below 1 means no food left, the same limit at which showKitten() turns to the hungry
        // look.
        p.setBrush(m_food < 1 ? QColor(0xE5, 0x48, 0x4D) : AppColors::primary());
        p.drawRoundedRect(fill, 4, 4);
    }

private:
    qint64 m_food = 0;
};

// Five hearts, the first `count` filled.
class BondHearts : public QWidget
{
public:
    // Five 20 px hearts with four 4 px gaps make 116 px. paintEvent() steps by 24 px, so the last
    // heart spans 96 to 116 and just fits; change both together.
    explicit BondHearts(QWidget *parent) : QWidget(parent) { setFixedSize(5 * 20 + 4 * 4, 20); }
    void set(qint64 hearts)
    {
        // The spoken text and the painting both use this converted count, so they cannot disagree.
        m_count = petBondHearts(hearts);
        setAccessibleName(
            i18n::trArgs(QStringLiteral("pet_bond_hearts"), {{QStringLiteral("count"), QString::number(m_count)}}));
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 5; ++i) {
            // Right to left, the filling starts at the other end: heart 0 goes to slot 4, at x =
            // 96.
            const int slot = layoutDirection() == Qt::RightToLeft ? 4 - i : i;
            const QRectF box(slot * 24, 0, 20, 20);
            if (i < m_count)
                paintPetGlyph(&p, box, PetGlyphKind::heart, QColor(0xF0, 0x5A, 0x7E));
            else
                paintPetGlyph(&p, box, PetGlyphKind::heartOutline, AppColors::onSurface24());
        }
    }

private:
    int m_count = 0;
};

} // namespace

// Hearts rising over the kitten for 1.1 s after a pet; one timer for the next frame only.
class PetRisingHearts : public QWidget
{
public:
    PetRisingHearts(AppContext &app, QWidget *parent) : QWidget(parent)
    {
        // The hearts cover the whole kitten box, so mouse events have to pass through to what lies
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_clock = new PetFrameClock(app, this, kHeartsFps, kHeartsFrames, false);
        QObject::connect(m_clock, &PetFrameClock::frameChanged, this, [this] { update(); });
        // The end of the run hides the hearts unless they are held; in that case hold(false) hides
        // them later.
        QObject::connect(m_clock, &PetFrameClock::finished, this, [this] {
            if (!m_hold)
                hide();
        });
        hide();
    }
    void play()
    {
        show();
        raise();
        m_clock->start();
        update();
    }
    // While held (the happy look) the hearts stay at their last frame.
    void hold(bool on)
    {
        // Releasing during a run does not cut it short: the finished handler sees m_hold as false
        // and hides the hearts then. If the run is already over, nothing else would hide them, so
        // it is done here.
        m_hold = on;
        if (!on && !m_clock->running())
            hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dividing by the frame count less one makes t reach exactly 1 on the last frame, 32 / 32.
        const qreal t = qreal(m_clock->frame()) / (kHeartsFrames - 1);
        const QColor pink(0xF0, 0x5A, 0x7E);
        const qreal w = width();
        const qreal h = height();
        const std::array<QPointF, 3> starts{QPointF(0.3 * w, 0.45 * h), QPointF(0.55 * w, 0.35 * h),
                                            QPointF(0.72 * w, 0.5 * h)};
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // Each heart is a step smaller than the one before: in a 250 px box they measure 30,
            // 24 and 18 px.
            const qreal size = 0.12 * w * (1 - 0.2 * qreal(i));
            const QPointF at = starts[i] - QPointF(0, t * 0.3 * h);
            // The hearts stay opaque until t passes 0.2, then fade to 0.2 at the last frame. They
            // never reach zero, so held hearts remain faintly visible.
            p.setOpacity(std::clamp(1.2 - t, 0.0, 1.0));
            paintPetGlyph(&p, QRectF(at.x() - size / 2, at.y() - size / 2, size, size), PetGlyphKind::heart, pink);
        }
    }

private:
    PetFrameClock *m_clock;
    bool m_hold = false;
};

PetCard::PetCard(SessionContext &session, QString serverId, bool compact, PetCardNames names, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_compact(compact),
      m_names(std::move(names))
{
    setObjectName(QStringLiteral("pet-card"));
    m_stack = new QStackedLayout(this);
    // The empty area: a spinner while loading, else why there is no pet.
    auto *empty = new QWidget(this);
    empty->setFixedHeight(kEmptyHeight);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    m_loading = new CustomLoader(24, std::nullopt, empty);
    emptyColumn->addWidget(m_loading, 0, Qt::AlignCenter);
    m_empty = new KitText(
        QString(), spec(15, 600, 1.4), [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, empty);
    m_empty->setObjectName(QStringLiteral("pet-card-empty"));
    emptyColumn->addWidget(m_empty, 0, Qt::AlignCenter);
    // Placed by hand instead of through the column, so it stays in the corner whether the spinner
    // or the text is showing. Both the dialog and the sheet form have it on this page.
    auto *close = new QToolButton(empty);
    close->setObjectName(QStringLiteral("pet-card-close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    close->setAutoRaise(true);
    close->move(8, 8);
    connect(close, &QToolButton::clicked, this, [this] { closePetDialog(this); });
    // This must stay the first page added, as follow() returns to it by index 0.
    m_stack->addWidget(empty);
    // Subscribing comes last because follow() uses the stack, the spinner and the empty text,
    // which must exist before a load can arrive.
    m_watch = session.pets().watch(m_serverId);
    m_watch->tricks().listen(this, [this](const PetTrickEvent &event) { onTrick(event); });
    m_watch->state().watch(this, [this](const PetLoad &load) { follow(load); });
}

PetCard::~PetCard()
{
    // The timers' callbacks use the card's members, so pending ones are cancelled with it. A timer
    // is null if it never started or has already fired, since both callbacks reset their own.
    for (auto *timer : {&m_pettedTimer, &m_bubbleTimer})
        if (*timer)
            (*timer)->cancel();
}

QPushButton *PetCard::button(const QString &name) const
{
    // Finds a button by the name given to add() in buildFull(), so "feed" matches "pet-card-feed".
    // The result is null before the full page exists or for an unknown name. refresh() uses it
    // without a check, so the names in both places must match.
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QStringLiteral("pet-card-") + name)
            return b;
    return nullptr;
}

QString PetCard::subtitle() const
{
    return m_subtitle ? m_subtitle->text() : QString();
}

std::optional<QString> PetCard::bubble() const
{
    // isHidden() asks whether the bubble itself was hidden, so the answer does not depend on the
    // window being on screen, as isVisible() would.
    if (!m_bubble || m_bubble->isHidden())
        return std::nullopt;
    return m_bubble->text();
}

std::optional<QString> PetCard::stillCell() const
{
    // Empty before the full page is built and while a trick plays, because showKitten() hides the
    // still sprite then.
    if (!m_still || m_still->isHidden())
        return std::nullopt;
    return m_still->cell().toString();
}

void PetCard::follow(const PetLoad &load)
{
    // Only the view decides here, not the status: a load that carries a pet shows the full card
    // even when its status is loading or error.
    const bool hasPet = load.view && load.view->pet;
    if (!hasPet) {
        const bool loading = !load.view && load.status == PetLoad::Status::loading;
        m_loading->setVisible(loading);
        m_empty->setVisible(!loading);
        // The error text needs both a missing view and the error status. A view without a pet gets
        // the "none" text whatever the status.
        m_empty->setText(i18n::tr(!load.view && load.status == PetLoad::Status::error
                                      ? QStringLiteral("pet_card_error")
                                      : QStringLiteral("pet_card_none")));
        m_stack->setCurrentIndex(0);
        return;
    }
    // Built once and kept. If the pet goes away later, only the page changes, and a returning pet
    // reuses these widgets.
    if (!m_full)
        buildFull();
    const bool asleep = load.view->asleep;
    // Acts only on the change from awake to asleep. Without it, waiting tricks could resume on
    // waking, since showKitten() merely holds them back during sleep.
    if (asleep && !m_asleep)
        m_queue.clear();
    m_asleep = asleep;
    // Filled before the page is switched, so a newly built page does not come up with its empty
    // texts.
    refresh();
    m_stack->setCurrentWidget(m_full);
}

void PetCard::buildFull()
{
    AppContext &app = m_session->app();
    m_full = new QWidget(this);
    m_full->setObjectName(QStringLiteral("pet-card-full"));
    auto *column = new QVBoxLayout(m_full);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    const int kittenSize = m_compact ? 210 : 250;
    m_kittenBox = new QWidget;
    // The sprite, hearts, bubble and animation are placed in this box by hand, with no layout. The
    // size must be fixed here because showKitten() reads its width to size the animation and shift
    // the bubble.
    m_kittenBox->setFixedSize(kittenSize, kittenSize);
    // The coat and the sitting cell are placeholders, as are the empty texts below; follow() calls
    // refresh() right after this method to replace them.
    m_still = new PetSprite(app, PetCoat::ginger, PetCell::sit(), kittenSize, QString(), m_kittenBox);
    m_still->setObjectName(QStringLiteral("pet-card-kitten"));
    m_still->setGeometry(0, 0, kittenSize, kittenSize);
    m_hearts = new PetRisingHearts(app, m_kittenBox);
    m_hearts->setObjectName(QStringLiteral("pet-card-hearts"));
    m_hearts->setGeometry(0, 0, kittenSize, kittenSize);
    m_bubble = new PetBubble(QString(), m_kittenBox);
    m_bubble->setObjectName(QStringLiteral("pet-card-bubble"));
    m_bubble->hide();
    auto *hero = new PetHero(m_compact ? 170 : 210, m_kittenBox, kittenSize, m_compact ? 30 : 34, false, m_full);
    // The sheet form drags by the sheet's own handle; the dialog form closes by the hero's button.
    if (!m_compact)
        new PetHeroClose(hero, true);
    column->addWidget(hero);

    auto *body = new QWidget(m_full);
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(24, 12, 24, 0);
    inner->setSpacing(6);
    m_name = new KitText(
        QString(), spec(m_compact ? 26 : 28, 600, 1.05), [] { return PetType::strongText(); }, KitText::Mode::elide,
        body);
    m_name->setObjectName(QStringLiteral("pet-card-name"));
    m_name->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_name);
    m_subtitle = new KitText(
        QString(), spec(13, 600, 1.4), [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, body);
    m_subtitle->setObjectName(QStringLiteral("pet-card-subtitle"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_subtitle);
    inner->addSpacing(10);

    // Food and bond.
    auto *stats = new QFrame(body);
    setCardLook(stats);
    auto *statsColumn = new QVBoxLayout(stats);
    statsColumn->setContentsMargins(16, 14, 16, 14);
    statsColumn->setSpacing(8);
    auto *foodRow = new QHBoxLayout;
    foodRow->setSpacing(8);
    foodRow->addWidget(new PetGlyph(
        PetGlyphKind::bowl, [] { return AppColors::textSecondary(); }, 18, stats));
    foodRow->addWidget(new KitText(
                           i18n::tr(QStringLiteral("pet_food")), spec(14, 700), [] { return PetType::strongText(); },
                           KitText::Mode::elide, stats),
                       1);
    m_foodText = new KitText(
        QString(), spec(13, 600), [] { return AppColors::textSecondary(); }, KitText::Mode::elide, stats);
    m_foodText->setObjectName(QStringLiteral("pet-card-food-text"));
    foodRow->addWidget(m_foodText);
    statsColumn->addLayout(foodRow);
    m_foodBar = new FoodBar(stats);
    m_foodBar->setObjectName(QStringLiteral("pet-card-food"));
    statsColumn->addWidget(m_foodBar);
    auto *bondRow = new QHBoxLayout;
    bondRow->addWidget(new KitText(
                           i18n::tr(QStringLiteral("pet_bond_yours")), spec(14, 700),
                           [] { return PetType::strongText(); }, KitText::Mode::elide, stats),
                       1);
    m_bond = new BondHearts(stats);
    m_bond->setObjectName(QStringLiteral("pet-card-bond"));
    bondRow->addWidget(m_bond);
    statsColumn->addLayout(bondRow);
    inner->addWidget(stats);
    inner->addSpacing(8);

    // The buttons; a hook nobody filled hides its button.
    auto *buttons = new QWidget(body);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    PetHooks &hooks = petHooks(app);
    // Captures locals by reference, so it may be called only inside this method. The click
    // handlers are different: their &hooks refers to the object petHooks() returned, so a hook is
    // looked up when the button is pressed.
    auto add = [&](const QString &name, const QString &key, std::function<void()> run) {
        auto *b = new QPushButton(i18n::tr(key), buttons);
        b->setObjectName(QStringLiteral("pet-card-") + name);
        petCompactButton(b);
        connect(b, &QPushButton::clicked, this, std::move(run));
        row->addWidget(b);
        m_buttons << b;
    };
    // The one button without a hook: the card does the petting itself, so it stays visible and is
    // only disabled at times.
    add(QStringLiteral("pet"), QStringLiteral("pet_card_pet_button"), [this] { pet(); });
    add(QStringLiteral("feed"), QStringLiteral("pet_card_feed_button"),
        [this, &hooks] { showPetFeed(hooks, this, m_serverId); });
    add(QStringLiteral("summon"), QStringLiteral("pet_card_summon_button"),
        [this, &hooks] { showPetSummon(hooks, this, m_serverId); });
    add(QStringLiteral("visit"), QStringLiteral("pet_card_visit_button"),
        [this, &hooks] { showSendOnVisit(hooks, this, m_serverId); });
    add(QStringLiteral("settings"), QStringLiteral("pet_card_settings_button"),
        [this, &hooks] { openPetSettings(hooks, this, m_serverId); });
    row->addStretch(1);
    inner->addWidget(buttons);
    inner->addSpacing(12);

    const std::optional<PetView> &view = m_watch->state().read().view;
    m_tricks = new PetTricksPanel(*m_session, m_serverId, false, view && view->can.summon, !m_compact, body);
    inner->addWidget(m_tricks);
    m_memberNote = new KitText(
        i18n::tr(QStringLiteral("pet_card_member_note")), spec(12, 600, 1.4), [] { return AppColors::textTertiary(); },
        KitText::Mode::wrap, body);
    m_memberNote->setObjectName(QStringLiteral("pet-card-member-note"));
    inner->addSpacing(12);
    inner->addWidget(m_memberNote);
    column->addWidget(body);
    m_stack->addWidget(m_full);
}

void PetCard::refresh()
{
    // Runs on every load that has a pet and rewrites everything that can change. It expects
    // buildFull() to have run.
    const std::optional<PetView> &view = m_watch->state().read().view;
    if (!view || !view->pet || !m_session)
        return;
    const PetRemote &pet = *view->pet;
    const QString name = petName(view->pet);
    m_name->setText(name);
    m_subtitle->setText(petCardSubtitle(*view, m_serverId, m_names, m_session->app().clock().now()));
    m_foodText->setText(
        i18n::trArgs(QStringLiteral("pet_food_left"), {{QStringLiteral("count"), QString::number(pet.food)}}));
    // The casts hold because buildFull() puts exactly these two types into the members; a
    // different widget there needs a change here too.
    static_cast<FoodBar *>(m_foodBar)->set(pet.food);
    static_cast<BondHearts *>(m_bond)->set(view->myHearts);
    m_still->setCoat(petCoatOr(pet.coat));
    m_still->setAccessibleName(name);
    // Both sprites take the new coat, as either may be the next one shown.
    if (m_anim)
        m_anim->setCoat(petCoatOr(pet.coat));
    // Hooks are read again on each refresh, so a hook filled or emptied while the card is open
    // changes its button at the next load.
    const PetHooks &hooks = petHooks(m_session->app());
    // A pet that is away or hidden cannot be petted; the button stays in place but is disabled.
    const bool away = view->place.kind == PetPlaceKind::away || view->place.kind == PetPlaceKind::hidden;
    button(QStringLiteral("pet"))->setEnabled(!away);
    button(QStringLiteral("feed"))->setVisible(bool(hooks.feed) && !m_session->app().offgridMode());
    button(QStringLiteral("summon"))->setVisible(bool(hooks.summon) && view->can.summon);
    button(QStringLiteral("visit"))->setVisible(bool(hooks.sendOnVisit) && view->can.manage);
    button(QStringLiteral("settings"))->setVisible(bool(hooks.settings) && view->can.manage);
    m_memberNote->setVisible(!view->can.summon);
    // The new view may have changed sleep or food, which decide the kitten's picture.
    showKitten();
}

void PetCard::showKitten()
{
    const std::optional<PetView> &view = m_watch->state().read().view;
    if (!view || !view->pet || !m_session)
        return;
    const PetCoat coat = petCoatOr(view->pet->coat);
    // Sleep wins over the queue: a sleeping kitten shows the still sprite even if a trick is
    // current.
    const bool trick = m_queue.current() && !view->asleep;
    if (trick) {
        const int size = m_kittenBox->width();
        // Made at the first trick and then reused, hidden between tricks.
        if (!m_anim) {
            m_anim = new PetAnimation(
                m_session->app(), coat, *m_queue.current(), size, [this] { onDone(); }, petName(view->pet), kPetFps,
                m_kittenBox);
            m_anim->setObjectName(QStringLiteral("pet-card-trick"));
            m_anim->setGeometry(0, 0, size, size);
        }
        // A new play starts from frame 0, the same trick again too.
        if (m_anim->property("plays").toInt() != m_queue.plays()) {
            // Remembers which play the animation was last given; an unset property reads as 0. A
            // refresh in the middle of a trick finds equal numbers and lets it run on instead of
            // restarting it.
            m_anim->setProperty("plays", m_queue.plays());
            m_anim->setTrick(*m_queue.current());
        }
        m_anim->show();
        m_still->hide();
    } else {
        if (m_anim)
            m_anim->hide();
        // Sleep comes first, then food or a recent petting. With food at 0 the kitten looks
        // hungry, but happy while m_petted is set, until its timer ends.
        const char *cell = view->asleep ? "asleep" : (view->pet->food > 0 || m_petted) ? "happy" : "hungry";
        m_still->setCell(*PetCell::named(QString::fromLatin1(cell)));
        m_still->show();
    }
    // The animation is created after the hearts and would otherwise cover them. The bubble is
    // raised last, so it ends up on top.
    m_hearts->raise();
    if (m_bubble->isVisible()) {
        m_bubble->adjustSize();
        const int size = m_kittenBox->width();
        // Moves the bubble off centre, towards the side where the line ends. For a 210 px box and
        // a 40 px bubble, x is 85 + 88 = 173, or 85 - 88 = -3 right to left.
        const int shift = int(0.42 * size) * (layoutDirection() == Qt::RightToLeft ? -1 : 1);
        m_bubble->move((size - m_bubble->width()) / 2 + shift, 4);
        m_bubble->raise();
    }
}

void PetCard::onTrick(const PetTrickEvent &event)
{
    const std::optional<PetView> &view = m_watch->state().read().view;
    // Tricks belonging to a visit, tricks that are not free and tricks arriving during sleep are
    // dropped, not queued for later.
    if (event.visit || !isFreePetTrick(event.trick) || !view || view->asleep)
        return;
    // A true result is treated as the trick starting now, so its sound is shown at once. Otherwise
    // onDone() announces it when its turn comes.
    if (m_queue.add(event.trick))
        started(event.trick);
    showKitten();
}

void PetCard::started(const QString &trick)
{
    const PetTrick *known = petTrickOf(trick);
    // Only tricks of the sounds group get a bubble. It is placed by showKitten(), which both
    // callers run afterwards.
    if (!known || known->group != PetTrickGroup::sounds || !m_session)
        return;
    m_bubble->setText(i18n::tr(QStringLiteral("pet_sound_") + trick));
    m_bubble->show();
    // The previous bubble's timer would hide the new text too early, so each sound gets its full
    // time.
    if (m_bubbleTimer)
        m_bubbleTimer->cancel();
    m_bubbleTimer = m_session->app().timers().start(this, kBubbleShown, [this] {
        m_bubbleTimer.reset();
        m_bubble->hide();
    });
}

void PetCard::onDone()
{
    // The queue moves on at once, but the picture follows in a queued call. With no trick left,
    // that call brings back the still sprite. Having the card as context drops the call if the
    // card is gone by then.
    if (const std::optional<QString> next = m_queue.done())
        started(*next);
    // Off the animation's own callback: it may be replaced below.
    QMetaObject::invokeMethod(
        this, [this] { showKitten(); }, Qt::QueuedConnection);
}

void PetCard::pet()
{
    if (!m_session)
        return;
    m_petted = true;
    // A current trick would keep the animation in front, so the queue is emptied to let the happy
    // look show at once.
    m_queue.clear();
    m_hearts->hold(true);
    m_hearts->play();
    // Pressing again restarts the time of the happy look instead of letting the first press end
    // it.
    if (m_pettedTimer)
        m_pettedTimer->cancel();
    m_pettedTimer = m_session->app().timers().start(this, kPettedLook, [this] {
        m_pettedTimer.reset();
        m_petted = false;
        m_hearts->hold(false);
        showKitten();
    });
    showKitten();
    // One request at a time: three presses while the first is still under way play the hearts
    // three times but call the service once. petTask() sets the flag before its first wait, so the
    // next press already sees it.
    if (!m_petting)
        async::detach(this, petTask(), "pet card pet");
}

QCoro::Task<> PetCard::petTask()
{
    // Must be made before the wait, during which the card may be closed. Afterwards no member may
    // be touched until the guard has been checked.
    async::OwnerGuard guard(this);
    m_petting = true;
    SessionContext &session = *m_session;
    const QString serverId = m_serverId;
    const Caught<PetPetResult> result = co_await caught(session.pets().service().pet(serverId));
    if (!guard)
        co_return;
    m_petting = false;
    // A failure is only logged: the shared view keeps its old hearts, and the happy look runs to
    // its end.
    if (result.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] pet: ") + async::describe(result.error);
    } else {
        const PetPetResult r = *result.value;
        // The change goes into the session's view of this server's pet, not straight into the
        // labels. The result is captured by copy, so the function does not depend on this
        // coroutine's locals.
        session.pets().apply(serverId, [r](PetView &view) {
            view.myHearts = r.hearts;
            // Only a true value changes anything; false leaves the sleep state as it is.
            if (r.woke)
                view.asleep = false;
        });
    }
    // Sent after success and failure alike, but not when the card has gone during the wait.
    Q_EMIT petSettled();
}

PetDialogOpened openPetCard(QWidget *anchor, SessionContext &session, const QString &serverId, PetCardNames names)
{
    QPointer<SessionContext> owner(&session);
    return openPetDialog(
        anchor,
        [owner, serverId, names](bool compact) -> QWidget * {
            // The dialog calls this builder with the form it has chosen. If the session has ended
            // by then, it gets a blank widget instead of a card on a dead session.
            if (!owner)
                return new QWidget;
            // The names are copied into the card, so the builder keeps its own set.
            return new PetCard(*owner, serverId, compact, names);
        },
        PetCard::kWidth);
}

} // namespace pets_ui
