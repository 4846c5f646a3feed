/*
 * Shows the pet's tricks as chips and sends the one clicked. build() runs once and fixes which
 * chips exist, by whether the panel is for a visiting pet, a voice channel or neither; after that
 * follow() only enables chips and sets the note as the watched PetLoad changes. A click goes
 * through ask() to askTask(), which lets one request run at a time and shows a toast when it
 * fails. Chips are tied to their tricks by the id in the "petTrick" property.
 */
#include "features/pets/pet_tricks_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_card_text.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_tricks.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

constexpr int kChipGap = 8;
constexpr int kGlyph = 14;
constexpr int kTricksWidth = 430;

TextStyleSpec tricksOverline()
{
    TextStyleSpec s;
    s.size = 11;
    s.weight = 700;
    s.letterSpacing = 0.88;
    return s;
}

TextStyleSpec noteStyle()
{
    TextStyleSpec s;
    s.size = 13;
    s.weight = 600;
    s.lineHeight = 1.45;
    return s;
}

QIcon bowlIcon(const QWidget *widget)
{
    // The pixmap is sized in device pixels and painted in logical ones: at a ratio of 2 it has 28
    // by 28 pixels, while the glyph is still drawn into 14 by 14.
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap pixmap(QSize(kGlyph, kGlyph) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPetGlyph(&painter, QRectF(0, 0, kGlyph, kGlyph), PetGlyphKind::bowl, AppColors::textTertiary());
    return QIcon(pixmap);
}

QString groupKey(PetTrickGroup group)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a new group; until handled, it would get the key for says.
    switch (group) {
    case PetTrickGroup::moves:
        return QStringLiteral("pet_tricks_moves");
    case PetTrickGroup::sounds:
        return QStringLiteral("pet_tricks_sounds");
    case PetTrickGroup::says:
        break;
    }
    return QStringLiteral("pet_tricks_says");
}

} // namespace

// Without a visit the panel is for the server's own pet, and askTask() sends trick() rather than
// visitorTrick().
PetTricksPanel::PetTricksPanel(SessionContext &session, QString serverId, bool inVoice, bool foodNote, bool dense,
                               QWidget *parent)
    : PetTricksPanel(session, std::move(serverId), std::nullopt, inVoice, foodNote, dense, parent)
{}

PetTricksPanel::PetTricksPanel(SessionContext &session, QString serverId, std::optional<PetVisit> visit, bool inVoice,
                               bool foodNote, bool dense, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_visit(std::move(visit)),
      m_inVoice(inVoice), m_foodNote(foodNote), m_dense(dense)
{
    setObjectName(QStringLiteral("pet-tricks-panel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Has to come before the watch: follow() writes to m_note and walks m_chips, which are made
    // here.
    build();
    m_watch = session.pets().watch(m_serverId);
    m_watch->state().watch(this, [this](const PetLoad &load) { follow(load); });
}

PetTricksPanel::~PetTricksPanel() = default;

void PetTricksPanel::build()
{
    auto header = [this](const QString &key, bool first) {
        if (!first)
            m_column->addSpacing(18);
        auto *text = new KitText(
            i18n::tr(key), tricksOverline(), [] { return AppColors::textTertiary(); }, KitText::Mode::elide, this);
        text->setObjectName(key);
        m_column->addWidget(text);
        m_column->addSpacing(10);
    };
    // Puts one chip per trick into a flowing row and records it in m_chips, the list that chip()
    // and follow() search.
    auto wrap = [this](const QList<const PetTrick *> &tricks) {
        auto *holder = new QWidget(this);
        auto *flow = new FlowLayout(holder, kChipGap);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const PetTrick *trick : tricks) {
            auto *chip = new QPushButton(i18n::tr(QStringLiteral("pet_trick_") + trick->id), holder);
            chip->setObjectName(QStringLiteral("pet-trick-") + trick->id);
            setButtonVariant(chip, ButtonVariant::petChip);
            chip->setFlat(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("petTrick", trick->id);
            if (trick->group == PetTrickGroup::says) {
                // The bowl follows the label: it costs food.
                chip->setIcon(bowlIcon(this));
                chip->setIconSize(QSize(kGlyph, kGlyph));
                // A button draws its icon ahead of its text in its own layout direction, so the
                // chip gets the opposite of the panel's: in a left-to-right panel it is set
                // right-to-left and the bowl lands on the right.
                chip->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
            }
            const QString id = trick->id;
            connect(chip, &QPushButton::clicked, this, [this, id] { ask(id); });
            flow->addWidget(chip);
            m_chips << chip;
        }
        m_column->addWidget(holder);
    };
    // The visit is tested before m_inVoice, so a visiting pet in a voice channel still gets no
    // says chips. The third layout puts all tricks under one title, without groups.
    if (m_visit) {
        // A visiting pet does its moves and sounds here; it says nothing.
        bool first = true;
        for (PetTrickGroup group : {PetTrickGroup::moves, PetTrickGroup::sounds}) {
            header(groupKey(group), first);
            first = false;
            QList<const PetTrick *> tricks;
            for (const PetTrick &trick : petTricks())
                if (trick.group == group)
                    tricks << &trick;
            wrap(tricks);
        }
    } else if (m_inVoice) {
        bool first = true;
        for (PetTrickGroup group : {PetTrickGroup::moves, PetTrickGroup::sounds, PetTrickGroup::says}) {
            header(groupKey(group), first);
            first = false;
            QList<const PetTrick *> tricks;
            // "guess" is left out in voice only; the ungrouped layout below still offers it.
            for (const PetTrick &trick : petTricks())
                if (trick.group == group && trick.id != QLatin1String("guess"))
                    tricks << &trick;
            wrap(tricks);
        }
    } else {
        header(QStringLiteral("pet_tricks_title"), true);
        QList<const PetTrick *> tricks;
        for (const PetTrick &trick : petTricks())
            tricks << &trick;
        wrap(tricks);
    }
    m_column->addSpacing(m_inVoice ? 18 : 12);
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *glyph = new PetGlyph(
        PetGlyphKind::bowl, [] { return AppColors::textTertiary(); }, kGlyph, row);
    glyph->setObjectName(QStringLiteral("pet-tricks-note-glyph"));
    line->addWidget(glyph, 0, Qt::AlignVCenter);
    m_note = new KitText(
        QString(), noteStyle(), [] { return AppColors::textTertiary(); }, KitText::Mode::wrap, row);
    m_note->setObjectName(QStringLiteral("pet-tricks-note"));
    line->addWidget(m_note, 1);
    m_column->addWidget(row);
    // Hidden until follow() has a text for it, so that no bowl stands alone beside an empty note.
    row->hide();
    (void)m_dense;
}

// Null when this layout has no such chip, for example "guess" in a voice panel.
QPushButton *PetTricksPanel::chip(const QString &trick) const
{
    for (QPushButton *chip : m_chips)
        if (chip->property("petTrick").toString() == trick)
            return chip;
    return nullptr;
}

// Applies a new PetLoad to the existing chips. A visiting pet depends only on its visit; the
// server's own pet depends on its place and on whether it may talk.
void PetTricksPanel::follow(const PetLoad &load)
{
    const std::optional<PetView> &view = load.view;
    if (m_visit) {
        // Until the view comes the visit is taken as here; once it has left, the chips are off.
        const bool here =
            !view || std::any_of(view->visitsIn.cbegin(), view->visitsIn.cend(),
                                 [this](const PetVisit &v) { return v.id == m_visit->id && v.isActive(); });
        for (QPushButton *chip : std::as_const(m_chips))
            chip->setEnabled(here);
        m_note->parentWidget()->hide();
        return;
    }
    // Unlike a visit, the own pet's chips stay off until a view with a pet has come.
    const bool enabled =
        view && view->pet && view->place.kind != PetPlaceKind::away && view->place.kind != PetPlaceKind::hidden;
    // Muting affects the says chips only. A muted pet that is present can still do moves and
    // sounds; a muted pet that is away has all chips off, and the muted note still shows.
    const bool muted = view && view->pet && !view->pet->talkEnabled;
    for (QPushButton *chip : m_chips) {
        const PetTrick *trick = petTrickOf(chip->property("petTrick").toString());
        chip->setEnabled(enabled && !(muted && trick && trick->group == PetTrickGroup::says));
    }
    QString text;
    PetGlyphKind kind = PetGlyphKind::bowl;
    // One note at most: muted wins over the voice note, and that over the food note. If none
    // applies, the text stays empty and the whole row is hidden.
    if (muted) {
        text = i18n::trArgs(QStringLiteral("pet_tricks_muted_note"), {{QStringLiteral("name"), petName(view->pet)}});
        kind = PetGlyphKind::shield;
    } else if (m_inVoice) {
        text = i18n::tr(QStringLiteral("pet_tricks_voice_note"));
    } else if (m_foodNote) {
        text = i18n::tr(QStringLiteral("pet_tricks_food_note"));
    }
    m_note->setText(text);
    // Set on each pass, so the shield turns back into the bowl once the pet may talk again.
    if (auto *glyph = findChild<PetGlyph *>(QStringLiteral("pet-tricks-note-glyph")))
        glyph->setKind(kind);
    m_note->parentWidget()->setVisible(!text.isEmpty());
}

// Clicks made while a request runs are dropped, not queued; the chips themselves stay enabled
// meanwhile.
void PetTricksPanel::ask(const QString &trick)
{
    if (m_busy || !m_session)
        return;
    async::detach(this, askTask(trick), "pet trick");
}

// Sends one trick and reports a failure. Nothing is changed in the panel on success; chips and
// note follow the watched state alone.
QCoro::Task<> PetTricksPanel::askTask(QString trick)
{
    async::OwnerGuard guard(this);
    m_busy = true;
    SessionContext &session = *m_session;
    const state::Provider<PetLoad> &state = m_watch->state();
    const bool visiting = m_visit.has_value();
    // Plain functions pick the name and the request: a conditional expression of temporaries
    // inside a coroutine miscompiles with this compiler.
    auto nameOf = [&] {
        if (visiting)
            return petVisitorName(*m_visit);
        return petName(state.read().view ? state.read().view->pet : std::nullopt);
    };
    // Read before the request, so a failure toast names the pet as it was when asked, even if the
    // view changes in the meantime.
    const QString name = nameOf();
    PetService &service = session.pets().service();
    auto request = [&]() -> QCoro::Task<> {
        if (visiting)
            return service.visitorTrick(m_serverId, m_visit->id, trick);
        return service.trick(m_serverId, trick);
    };
    const Caught<void> sent = co_await caught(request());
    // The panel may have been closed during the request; then m_busy, the toast and the signal
    // must not be touched.
    if (!guard)
        co_return;
    m_busy = false;
    if (sent.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] trick: ") + async::describe(sent.error);
        petToast(this, petTrickRefusal(sent.error, name, visiting));
    }
    // Emitted after a failure as well, so it means the request has ended, not that the trick was
    // done.
    Q_EMIT settled();
}

PetDialogOpened openPetTricks(QWidget *anchor, SessionContext &session, const QString &serverId)
{
    // The builder holds the session weakly: if it is gone when the page is made, the page comes
    // without a panel.
    QPointer<SessionContext> owner(&session);
    return openPetDialog(
        anchor,
        [owner, serverId](bool compact) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("pet-tricks-page"));
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(24, compact ? 12 : 24, 24, 24);
            if (!compact)
                new PetDialogClose(page);
            if (owner)
                column->addWidget(new PetTricksPanel(*owner, serverId, true, false, false, page));
            column->addStretch(1);
            return page;
        },
        kTricksWidth);
}

} // namespace pets_ui
