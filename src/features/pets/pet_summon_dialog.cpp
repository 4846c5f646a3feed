/*
 * Lists the channels the pet can be called to and sends the call. The watched PetLoad, the two
 * requests started in the constructor and the viewed channel in petMarks each lead to rebuild(),
 * which discards the body and draws it again from the members. A tap is kept in m_tapped, picked()
 * settles the target from it, and summon() starts summonTask(), which holds the dialog with m_busy
 * until the reply. A success closes the dialog; a failure rebuilds it and shows a toast.
 */
#include "features/pets/pet_summon_dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_summon_rules.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_screen_parts.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

// The paw glyph as a button icon.
QIcon pawIcon(const QColor &color, int size)
{
    // Twice the pixels with a device pixel ratio of 2, set before the painter opens, so drawing
    // stays in logical units: size 18 gives a 36 by 36 pixmap painted as 0 to 18.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPetGlyph(&painter, QRectF(0, 0, size, size), PetGlyphKind::paw, color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

PetSummonDialog::PetSummonDialog(SessionContext &session, QString serverId, bool compact, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_compact(compact)
{
    setObjectName(QStringLiteral("pet-summon"));
    // The column has to exist before the subscriptions and requests below, because rebuild()
    // reaches it through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_watch = session.pets().watch(m_serverId);
    m_sub = m_watch->state().watch(this, [this](const PetLoad &load) {
        m_load = load;
        rebuild();
    });
    m_viewedSub = petMarks(session.app()).viewed.listen(this, [this](const auto &) { rebuild(); });
    // Each opening asks afresh: the places (every permission at once) and the voice counts.
    async::detach(this, loadPlaces(), "pet summon places");
    // The two requests are independent: whichever ends first redraws the dialog with what it
    // brought.
    async::detach(this, loadCounts(), "pet voice counts");
}

PetSummonDialog::~PetSummonDialog()
{
    // Both callbacks call rebuild(), so they are ended before the members it reads are destroyed.
    m_sub.cancel();
    m_viewedSub.cancel();
}

// The channel the member has open, if it belongs to this server; one open in another server counts
// as none.
std::optional<QString> PetSummonDialog::here() const
{
    if (!m_session)
        return std::nullopt;
    const auto &viewed = petMarks(m_session->app()).viewed.value();
    if (viewed && viewed->serverId == m_serverId)
        return viewed->channelId;
    return std::nullopt;
}

// A tapped channel wins over the viewed one, and the result must be in m_places and not be the
// pet's own channel. With c1 viewed and the pet in c2, the pick is c1; after a tap on c3 it is c3.
// If the pet then turns up in c3, there is no pick at all, since a tap that no longer counts
// doesn't fall back to c1.
std::optional<Channel> PetSummonDialog::picked() const
{
    if (!m_places)
        return std::nullopt;
    const std::optional<QString> petChannel = m_load.view ? m_load.view->place.channelId : std::nullopt;
    const std::optional<QString> id = m_tapped ? m_tapped : here();
    if (!id || id == petChannel)
        return std::nullopt;
    for (const Channel &c : *m_places)
        if (c.id() == *id)
            return c;
    return std::nullopt;
}

// A failure leaves m_places unset, so picked() stays empty and the button disabled; m_placesFailed
// then turns the spinner into the error line.
QCoro::Task<> PetSummonDialog::loadPlaces()
{
    async::OwnerGuard guard(this);
    auto asking = caught(m_session->pets().service().summonPlaces(m_serverId));
    const Caught<QList<Channel>> places = co_await std::move(asking);
    if (!guard)
        co_return;
    if (places.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] summon places: ") + async::describe(places.error);
        m_placesFailed = true;
    } else {
        m_places = *places.value;
    }
    rebuild();
    Q_EMIT settled();
}

// Nothing waits for the counts: until they come, rows merely lack the talking note, and the pet
// can already be called.
QCoro::Task<> PetSummonDialog::loadCounts()
{
    async::OwnerGuard guard(this);
    auto asking = m_session->pets().service().voiceCounts(m_serverId);
    const QHash<QString, int> counts = co_await std::move(asking);
    if (!guard)
        co_return;
    m_counts = counts;
    rebuild();
    Q_EMIT settled();
}

// Ignored during a call, while the pet is away, and for the channel it is already in. The tap is
// kept by id, so it survives rebuilds and a later change of the viewed channel.
void PetSummonDialog::tap(const QString &channelId)
{
    const bool away = m_load.view && m_load.view->place.kind == PetPlaceKind::away;
    const std::optional<QString> petChannel = m_load.view ? m_load.view->place.channelId : std::nullopt;
    if (m_busy || away || petChannel == channelId)
        return;
    m_tapped = channelId;
    rebuild();
}

// Repeats the conditions of the button's enabled state, as this is a public method that can be
// called without the button. The channel and the pet's name are passed as copies, so a tap or a
// new PetLoad can't change a call under way.
void PetSummonDialog::summon()
{
    const std::optional<Channel> channel = picked();
    const bool away = m_load.view && m_load.view->place.kind == PetPlaceKind::away;
    if (m_busy || !channel || away || !m_load.view || !m_load.view->pet)
        return;
    async::detach(this, summonTask(*channel, petName(m_load.view->pet)), "pet summon");
}

QCoro::Task<> PetSummonDialog::summonTask(Channel channel, QString name)
{
    async::OwnerGuard guard(this);
    // Set before rebuild(), so that the new rows get no tap handler and the new button is disabled
    // for the length of the call.
    m_busy = true;
    rebuild();
    PetPlace place;
    place.kind = channel.isVoice() ? PetPlaceKind::voice : PetPlaceKind::text;
    place.channelId = channel.id();
    SessionContext *session = m_session;
    const QString serverId = m_serverId;
    auto calling = caught(session->pets().service().summon(serverId, place));
    const Caught<PetPlace> settledAt = co_await std::move(calling);
    if (!guard)
        co_return;
    m_busy = false;
    if (!settledAt.failed()) {
        // The place in the reply is applied, not the one asked for, and this happens before done()
        // so listeners find the view already updated.
        session->pets().apply(serverId, [place = *settledAt.value](PetView &view) { view.place = place; });
        Q_EMIT settled();
        Q_EMIT done();
        closePetDialog(this);
        co_return;
    }
    qCWarning(lcPets).noquote() << QStringLiteral("[pets] summon: ") + async::describe(settledAt.error);
    const i18n::Args args{{QStringLiteral("name"), name}};
    const qint64 status = petRefusalStatus(settledAt.error);
    // A 403 gives the forbidden text and a 409 refused as "away" the away text. Anything else,
    // such as a 409 for another reason, gives the general failure text.
    const QString key = status == 403 ? QStringLiteral("pet_summon_forbidden")
                        : petRefusedAs(settledAt.error, 409, QStringLiteral("away"))
                            ? QStringLiteral("pet_trick_away")
                            : QStringLiteral("pet_summon_failed");
    // m_busy is already false here, so the rows can be tapped again; m_tapped is kept, so the same
    // channel can be tried again at once.
    rebuild();
    petToast(this, i18n::trArgs(key, args));
    Q_EMIT settled();
}

// Replaces the whole body instead of updating widgets, so whatever must outlast a redraw has to
// live in a member.
void PetSummonDialog::rebuild()
{
    if (m_body) {
        // Gone from the layout now; deleted once the event that rebuilt it has run.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    // The old button goes with the old body, and buildBody() makes a new one only when there is a
    // pet. Without this reset summonButton() would hand out a pointer to a deleted widget.
    m_button = nullptr;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    const int gap = m_compact ? 16 : 18;
    if (m_compact)
        column->setContentsMargins(18, 14, 18, 22);
    else
        column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(gap);
    const bool hasPet = m_load.view && m_load.view->pet;
    if (!hasPet)
        column->addWidget(petEmptyArea(m_load, std::nullopt, m_body));
    else
        buildBody(*m_load.view, column);
    // The wide dialog has a close button in either case; the compact one gets it only when there
    // is no pet to show.
    if (!m_compact || !hasPet)
        new PetDialogClose(m_body);
    column->addStretch(1);
    layout()->addWidget(m_body);
}

// Needs a view with a pet, as view.pet is read without a test; rebuild() checks that first.
// Widgets are parented to m_body so that they go with it at the next rebuild.
void PetSummonDialog::buildBody(const PetView &view, QVBoxLayout *column)
{
    AppContext &app = m_session->app();
    const QString name = petName(view.pet);
    const PetCoat coat = petCoatOr(view.pet->coat);
    const bool away = view.place.kind == PetPlaceKind::away;
    const std::optional<QString> petChannel = view.place.channelId;
    const std::optional<QString> mine = here();
    const std::optional<Channel> pick = picked();
    const i18n::Args nameArg{{QStringLiteral("name"), name}};

    auto *header = new QHBoxLayout;
    header->setSpacing(m_compact ? 12 : 14);
    header->addWidget(new PetSprite(app, coat, PetCell::sit(), m_compact ? 76 : 84, name, m_body));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    KitText *title = petLine(i18n::trArgs(QStringLiteral("pet_summon_title"), nameArg), m_compact ? 24 : 28, 900,
                             PetType::strongText, m_body);
    title->setObjectName(QStringLiteral("pet-summon-title"));
    titles->addWidget(title);
    titles->addWidget(
        petLine(i18n::tr(QStringLiteral("pet_summon_caption")), 13, 700, AppColors::textSecondary, m_body));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Away comes first and hides the channel list even when the places have loaded. After it come
    // a failed load, a running load, an empty list and the list itself.
    if (away) {
        KitText *line =
            petLine(i18n::trArgs(QStringLiteral("pet_trick_away"), nameArg), 13, 700, AppColors::textSecondary, m_body);
        line->setObjectName(QStringLiteral("pet-summon-away"));
        column->addWidget(line);
    } else if (!m_places) {
        if (m_placesFailed) {
            KitText *line =
                petLine(i18n::tr(QStringLiteral("pet_card_error")), 13, 700, AppColors::textSecondary, m_body);
            line->setObjectName(QStringLiteral("pet-summon-error"));
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
        } else {
            auto *box = new QWidget(m_body);
            box->setFixedHeight(120);
            auto *centre = new QVBoxLayout(box);
            centre->addWidget(new CustomLoader(28, std::nullopt, box), 0, Qt::AlignCenter);
            column->addWidget(box);
        }
    } else if (m_places->isEmpty()) {
        KitText *line = petLine(i18n::trArgs(QStringLiteral("pet_summon_none"), nameArg), 13, 700,
                                AppColors::textSecondary, m_body);
        line->setObjectName(QStringLiteral("pet-summon-none"));
        column->addWidget(line);
    } else {
        // One note per row, in order of weight: the pet is here, the member is here, people are
        // talking. A voice channel with 3 people talking that the member has open shows the
        // member's note, not the count. A channel missing from m_counts reads as 0 and gets no
        // note.
        const auto row = [&](const Channel &channel) -> QWidget * {
            QString note;
            const bool petHere = channel.id() == petChannel;
            if (petHere)
                note = i18n::trArgs(QStringLiteral("pet_summon_pet_here"), nameArg);
            else if (channel.id() == mine)
                note = i18n::tr(QStringLiteral("pet_summon_you_here"));
            else if (channel.isVoice() && m_counts.value(channel.id()) >= 1)
                note = i18n::trArgs(QStringLiteral("pet_summon_talking"),
                                    {{QStringLiteral("count"), QString::number(m_counts.value(channel.id()))}});
            KitText *icon = petLine(channel.isVoice() ? QStringLiteral("\U0001F50A") : QStringLiteral("#"),
                                    m_compact ? 18 : 20, 800, AppColors::textTertiary);
            // The same width for both symbols keeps the channel names lined up.
            icon->setFixedWidth(m_compact ? 20 : 22);
            QWidget *trailing = nullptr;
            const bool isPicked = pick && pick->id() == channel.id();
            if (petHere)
                trailing = new PetSprite(app, coat, PetCell::sit(), m_compact ? 32 : 34, note);
            else if (isPicked)
                trailing = new PetPickedCheck;
            std::function<void()> onTap;
            // The empty function left for the pet's row and during a call mirrors the tests in
            // tap().
            if (!petHere && !m_busy)
                onTap = [this, id = channel.id()] { tap(id); };
            auto *r = new PetListRow(channel.name(), note, icon, trailing, isPicked, onTap, m_compact, m_body);
            r->setObjectName(QStringLiteral("pet-summon-") + channel.id());
            return r;
        };
        // Keeps the order of m_places within a group; a group without channels gets no title and
        // no card.
        const auto section = [&](const QString &titleKey, bool voice) {
            QList<QWidget *> rows;
            for (const Channel &c : *m_places)
                if (c.isVoice() == voice)
                    rows << row(c);
            if (rows.isEmpty())
                return;
            column->addWidget(petLine(i18n::tr(titleKey), 11, 900, AppColors::textTertiary, m_body));
            column->addWidget(new PetListCard(rows, m_body));
        };
        section(QStringLiteral("pet_summon_text"), false);
        section(QStringLiteral("pet_summon_voice"), true);
    }

    QString label = i18n::tr(QStringLiteral("pet_card_summon_button"));
    // The name is isolated with its "#" inside, so the sign stays with a right-to-left name within
    // the sentence.
    if (pick)
        label = i18n::trArgs(QStringLiteral("pet_summon_to"),
                             {{QStringLiteral("place"),
                               petIsolated(pick->isVoice() ? pick->name() : QStringLiteral("#") + pick->name())}});
    m_button = new QPushButton(label, m_body);
    m_button->setObjectName(QStringLiteral("pet-summon-button"));
    m_button->setIcon(pawIcon(AppColors::onFill(AppColors::primary()), 18));
    setButtonVariant(m_button, ButtonVariant::filled);
    m_button->setMinimumHeight(56);
    // The viewed channel counts as a pick, so the button can be enabled before any tap.
    m_button->setEnabled(pick && !m_busy && !away);
    connect(m_button, &QPushButton::clicked, this, &PetSummonDialog::summon);
    column->addWidget(m_button);
    if (!m_compact) {
        KitText *foot =
            petLine(i18n::tr(QStringLiteral("pet_summon_permission")), 12, 600, AppColors::textSecondary, m_body);
        foot->setAlignment(Qt::AlignHCenter);
        column->addWidget(foot);
    }
}

// The builder fills `made` while openPetDialog runs, so the result is null if it made no dialog,
// or if that dialog is already gone by the return.
PetSummonDialog *openPetSummon(QWidget *anchor, SessionContext &session, const QString &serverId)
{
    QPointer<PetSummonDialog> made;
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [&](bool compact) -> QWidget * {
            made = new PetSummonDialog(session, serverId, compact);
            return made;
        },
        PetSummonDialog::kWidth);
    if (opened.host)
        ToastMessenger::install(opened.host.data(), &session.app().timers());
    return made;
}

} // namespace pets_ui
