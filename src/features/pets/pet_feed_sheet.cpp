/*
 * Lays out the feeding form and runs its payments, all from one set of inputs, m_in. Loads, taps
 * and failed tries write to m_in or to a flag and then call rebuild(), which drops the old body
 * and builds a new one from choice(), so no widget holds state that has to survive. A press goes
 * from feed() to feedTask(), which either closes the dialog or turns the failure into new inputs
 * and rebuilds. The coroutines may resume after the sheet has gone, so each one checks its guard
 * after the await before it touches a member.
 */
#include "features/pets/pet_feed_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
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
#include "core/shell/settings_launchers.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_screen_parts.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

// Falls back to the id itself when there is no translation: "snack" is looked up as pet_pack_snack
// and shown as plain "snack" if that key is missing.
QString packName(const QString &id)
{
    return i18n::trOr(QStringLiteral("pet_pack_") + id, id);
}

// The chip at a payer row's end: the balance with the spark, "?" after a failed load, a spinner
// while it loads.
QWidget *balanceChip(std::optional<qint64> balance, bool failed, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("pet-feed-chip"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    if (!balance && !failed) {
        row->addWidget(new CustomLoader(14, std::nullopt, chip));
        return chip;
    }
    row->addWidget(new SparkIcon(14, std::nullopt, chip));
    KitText *text =
        petLine(balance ? QString::number(*balance) : QStringLiteral("?"), 13, 800, AppColors::onSurface, chip);
    text->setObjectName(QStringLiteral("pet-feed-chip-text"));
    row->addWidget(text);
    return chip;
}

// The spark as a button icon.
QIcon sparkIcon(int size)
{
    // Drawn at double density: size 18 gives a 36 by 36 pixel pixmap. The ratio is set before the
    // painter starts, so the painting below still works in 18 by 18 units. The fill is needed
    // because a new pixmap's contents are undefined.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SparkIcon::paint(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

PetFeedSheet::PetFeedSheet(SessionContext &session, QString serverId, bool compact, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_compact(compact)
{
    setObjectName(QStringLiteral("pet-feed"));
    // rebuild() places the body through layout(), so the layout has to exist before the watch or
    // the names can trigger a rebuild.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_watch = session.pets().watch(m_serverId);
    // Each new state of the pet replaces the sheet's copy and redraws everything. m_in is left
    // alone here, so a chosen pack and payer outlive an update from elsewhere.
    m_sub = m_watch->state().watch(this, [this](const PetLoad &load) {
        m_load = load;
        rebuild();
    });
    m_names = new PetScreenNames(session, m_serverId, this);
    connect(m_names, &PetScreenNames::changed, this, &PetFeedSheet::rebuild);
    // The own balance is asked for at once, whatever the pet's state. The wallet has to wait for
    // the view, which says whether the member may use it (see rebuild()).
    async::detach(this, loadMine(), "pet feed balance");
}

PetFeedSheet::~PetFeedSheet()
{
    // The callback captures this, so it must not run once the members start to go.
    m_sub.cancel();
}

// Empty while the name is unknown, and callers then pick texts without it. The null test matters
// because m_names is made after the watch is subscribed, so a rebuild in between would find none.
QString PetFeedSheet::serverName() const
{
    return m_names ? m_names->serverName() : QString();
}

// Asks for the member's own balance and ends in exactly one of two states: m_in.mine set, or
// m_in.mineFailed set. While neither holds, the chip shows its spinner and paying with own Sparks
// is not ready. Also run again by feedTask() after a try that found too few Sparks.
QCoro::Task<> PetFeedSheet::loadMine()
{
    async::OwnerGuard guard(this);
    auto core = m_session->api().coreApi;
    // The client is captured by value, so the request does not reach through the sheet, which may
    // be closed while the answer is on its way.
    auto asking = caught([core]() -> QCoro::Task<MySparks> { return sparks::me(core); });
    const Caught<MySparks> mine = co_await std::move(asking);
    if (!guard)
        co_return;
    // A failed balance does not block feeding: the chip shows "?" and mineFailed counts as ready
    // in feed(), which leaves the decision to the server.
    if (mine.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] my sparks: ") + async::describe(mine.error);
        m_in.mineFailed = true;
    } else {
        m_in.mine = mine.value->balance;
    }
    rebuild();
    Q_EMIT settled();
}

// Asks for the server wallet. It runs once when the view grants the right, and again when a
// hosting refusal came without one of its figures.
QCoro::Task<> PetFeedSheet::loadWallet()
{
    async::OwnerGuard guard(this);
    auto core = m_session->api().coreApi;
    auto asking =
        caught([core, id = m_serverId]() -> QCoro::Task<ServerWallet> { return sparks::serverWallet(core, id); });
    const Caught<ServerWallet> wallet = co_await std::move(asking);
    if (!guard)
        co_return;
    if (wallet.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] server wallet: ") + async::describe(wallet.error);
        m_in.walletFailed = true;
    } else {
        m_in.wallet = *wallet.value;
        // A refusal without its figures takes them from the wallet.
        if (m_in.refused) {
            if (!m_in.refused->daysLeft)
                m_in.refused->daysLeft = wallet.value->daysLeft;
            if (!m_in.refused->sparksLeft)
                m_in.refused->sparksLeft = wallet.value->balance;
        }
    }
    rebuild();
    Q_EMIT settled();
}

// Changes the pack only if the id is among the current packs and the present choice leaves that
// pack enabled; an unknown id does nothing. After an unexplained failure the pack is locked, so
// that a further try repeats the same purchase.
void PetFeedSheet::tapPack(const QString &packId)
{
    const PetFeedChoice c = choice();
    if (m_failed)
        return;
    for (const PetPack &pack : m_in.packs)
        if (pack.id == packId && c.packEnabled(m_in, pack)) {
            m_in.pack = packId;
            rebuild();
        }
}

// Repeats the conditions under which payerRow() gives a row its tap action, so a direct call
// cannot select a payer that the form would not offer.
void PetFeedSheet::tapPayer(PetFeedPayer payer)
{
    const PetFeedChoice c = choice();
    if (m_failed || c.nobodyPays)
        return;
    const bool tappable = payer == PetFeedPayer::mine ? c.mineRowTappable() : c.serverCovers;
    if (!tappable)
        return;
    m_in.payer = payer;
    rebuild();
}

// Starts a try if none is running, a pack is selected and the pet is loaded. m_failed is
// deliberately absent from the tests: the choices are locked by then, but the button still works
// and sends the same pack and payer under the same request id.
void PetFeedSheet::feed()
{
    const PetFeedChoice c = choice();
    if (m_busy || !c.selected || !m_load.view || !m_load.view->pet)
        return;
    // Own Sparks wait until their balance has loaded or failed to load; the server's payment does
    // not depend on that balance. buildBody() uses the same test to enable the button, so the two
    // must change together.
    const bool ready = m_in.mine || m_in.mineFailed || c.payer == PetFeedPayer::server;
    if (!ready)
        return;
    async::detach(this, feedTask(c.payer, c.selected->id, petName(m_load.view->pet)), "pet feed");
}

// Carries one try from the request to its outcome. The pack id and name are taken by value because
// the caller's choice is gone by the time the answer arrives.
QCoro::Task<> PetFeedSheet::feedTask(PetFeedPayer payer, QString packId, QString name)
{
    async::OwnerGuard guard(this);
    if (m_requestId.isEmpty())
        m_requestId = newPetRequestId();
    // Set before the await, so a second press returns early in feed() while the request is under
    // way. Each path that keeps the sheet open must clear it again.
    m_busy = true;
    rebuild();
    SessionContext *session = m_session;
    // The raw pointer is for use after the guard has passed. This tracked one serves the step that
    // runs even if the sheet was closed, when the session may have gone too.
    QPointer<SessionContext> keep = m_session;
    PetService &service = session->pets().service();
    auto trying = caught(payer == PetFeedPayer::mine ? service.feedMine(m_serverId, packId, m_requestId)
                                                     : service.feedServer(m_serverId, packId, m_requestId));
    const QString serverId = m_serverId;
    const Caught<qint64> food = co_await std::move(trying);
    if (!food.failed()) {
        // Done before the guard is checked: the payment went through whether or not the sheet is
        // still open, so the remembered supporter levels for this server are dropped in either
        // case.
        if (payer == PetFeedPayer::mine && keep)
            keep->supporterLevels().forget(serverId);
        if (!guard)
            co_return;
        // The answer is the food now left, not the amount added, so it replaces the old count. It
        // goes into the session's shared state and not just into m_load, and a view without a pet
        // is left as it is.
        session->pets().apply(serverId, [left = *food.value](PetView &view) {
            if (view.pet)
                view.pet->food = left;
        });
        m_busy = false;
        // Both signals go out before the dialog closes, while listeners can still read the sheet.
        // Nothing may touch a member after the close.
        Q_EMIT settled();
        Q_EMIT done();
        closePetDialog(this);
        co_return;
    }
    if (!guard)
        co_return;
    m_busy = false;
    // Thrown again to sort the failure by its type. The reloads in the handlers are detached
    // because C++ allows no co_await inside a catch block.
    try {
        std::rethrow_exception(food.error);
    } catch (const PetNotEnoughSparks &) {
        // The balance shown has proved wrong. Clearing both the value and the failure flag puts
        // the row back to loading, so the spinner returns and own Sparks cannot be tried again
        // until loadMine() has answered.
        m_in.mine.reset();
        m_in.mineFailed = false;
        async::detach(this, loadMine(), "pet feed balance");
    } catch (const PetHostingRefused &refused) {
        // Keeping the refusal in m_in lets the server row explain itself, and the payer moves to
        // the member. The wallet is asked only for a missing figure: a refusal with both 5 days
        // and 40 Sparks sends no request.
        m_in.refused = PetFeedRefusal{refused.daysLeft, refused.sparksLeft};
        m_in.payer = PetFeedPayer::mine;
        if (!refused.daysLeft || !refused.sparksLeft)
            async::detach(this, loadWallet(), "pet feed wallet");
    } catch (...) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] feed: ") + async::describe(food.error);
        const i18n::Args args{{QStringLiteral("name"), name}};
        // An absent pet gets a toast and leaves the choices open. Any other failure sets m_failed,
        // which nothing here clears, so packs and payers stay locked until the sheet is opened
        // anew.
        if (petRefusedAs(food.error, 409, QStringLiteral("away"))) {
            petToast(this, i18n::trArgs(QStringLiteral("pet_trick_away"), args));
        } else {
            m_failed = true;
            petToast(this, i18n::trArgs(QStringLiteral("pet_feed_failed"), args));
        }
    }
    rebuild();
    Q_EMIT settled();
}

// Replaces the whole body from m_load and m_in. It can be called at any time after the layout is
// set, also without a pet, when the empty area takes the form's place.
void PetFeedSheet::rebuild()
{
    if (m_body) {
        // Gone from the layout now; deleted once the event that rebuilt it has run.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    // The old button belongs to the old body and dies with it. Cleared here because some bodies
    // have no button, and feedButton() would otherwise hand out a pointer to a deleted one.
    m_button = nullptr;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(m_compact ? 18 : 26, m_compact ? 10 : 26, m_compact ? 18 : 26, m_compact ? 22 : 26);
    column->setSpacing(m_compact ? 14 : 16);
    const bool hasPet = m_load.view && m_load.view->pet;
    if (!hasPet)
        column->addWidget(petEmptyArea(m_load, std::nullopt, m_body));
    else
        buildBody(*m_load.view, column);
    // The compact sheet goes without a close button while it has a pet to show. The empty area
    // gets one in both forms.
    if (!m_compact || !hasPet)
        new PetDialogClose(m_body);
    column->addStretch(1);
    layout()->addWidget(m_body);
    // The right to use the wallet is known only once a view has arrived, so the first load starts
    // here. The flag keeps later rebuilds, including the one that ends loadWallet() itself, from
    // asking again.
    if (hasPet && m_load.view->can.feedServer && !m_walletAsked) {
        m_walletAsked = true;
        // Put off to the event loop, so the load does not start in the middle of a rebuild. A
        // sheet that by then is neither visible nor inside a parent sends no request.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() || parentWidget())
                async::detach(this, loadWallet(), "pet feed wallet");
        });
    }
}

// Fills the body for a loaded pet. view.pet must be set, which rebuild() checks before the call.
void PetFeedSheet::buildBody(const PetView &view, QVBoxLayout *column)
{
    const PetRemote &pet = *view.pet;
    const QString name = petName(view.pet);
    // Packs and right are copied into m_in before choice() is called, because the choice is worked
    // out from them. Swapping the order would judge the new view by the old packs.
    m_in.packs = view.packs.isEmpty() ? PetPack::defaults() : view.packs;
    m_in.canFeedServer = view.can.feedServer;
    const PetFeedChoice c = choice();
    AppContext &app = m_session->app();

    // The hungry kitten, the title and its food.
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    const int sprite = m_compact ? 86 : 104;
    header->addWidget(new PetSprite(app, petCoatOr(pet.coat),
                                    PetCell::named(QStringLiteral("hungry")).value_or(PetCell::sit()), sprite, name,
                                    m_body));
    auto *titles = new QVBoxLayout;
    KitText *title = petLine(i18n::trArgs(QStringLiteral("pet_feed_title"), {{QStringLiteral("name"), name}}),
                             m_compact ? 24 : 28, 900, PetType::strongText, m_body);
    title->setObjectName(QStringLiteral("pet-feed-title"));
    titles->addWidget(title);
    KitText *food =
        petLine(i18n::trArgs(QStringLiteral("pet_food_left"), {{QStringLiteral("count"), QString::number(pet.food)}}),
                13, 700, AppColors::textSecondary, m_body);
    food->setObjectName(QStringLiteral("pet-feed-food"));
    titles->addWidget(food);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The packs.
    auto *packs = new QHBoxLayout;
    packs->setSpacing(10);
    for (const PetPack &pack : m_in.packs) {
        auto *card = new QPushButton(m_body);
        card->setObjectName(QStringLiteral("pet-card-food-") + pack.id);
        card->setCheckable(true);
        card->setChecked(c.selected && c.selected->id == pack.id);
        // One text over several lines: a pack of 20 answers for 5 Sparks shows its name, then 20,
        // then the translated answers phrase, then the star with 5. The phrase also gets the
        // count, so that it can agree with the number.
        card->setText(packName(pack.id) + QStringLiteral("\n") + QString::number(pack.answers) + QStringLiteral("\n") +
                      i18n::trArgs(QStringLiteral("pet_pack_answers"),
                                   {{QStringLiteral("count"), QString::number(pack.answers)}}) +
                      QStringLiteral("\n\u2726 ") + QString::number(pack.sparks));
        card->setMinimumHeight(m_compact ? 104 : 120);
        const bool isSelected = c.selected && c.selected->id == pack.id;
        setButtonVariant(card, isSelected ? ButtonVariant::filled : ButtonVariant::outlined);
        const bool enabled = c.packEnabled(m_in, pack);
        card->setEnabled(enabled);
        if (!enabled) {
            auto *faded = new QGraphicsOpacityEffect(card);
            faded->setOpacity(0.4);
            card->setGraphicsEffect(faded);
        }
        // The id is copied into the handler: pack refers into m_in.packs, which the next rebuild
        // replaces.
        connect(card, &QPushButton::clicked, this, [this, id = pack.id] { tapPack(id); });
        packs->addWidget(card, 1);
    }
    column->addLayout(packs);

    // Who pays.
    QList<QWidget *> rows;
    // When nobody can pay, the member's row stands alone without the heading, even if the member
    // may use the wallet. payerRow() then makes it neither tappable nor selected, so it only
    // informs.
    if (!c.nobodyPays) {
        column->addWidget(
            petLine(i18n::tr(QStringLiteral("pet_feed_pay_with")), 11, 900, AppColors::textTertiary, m_body));
        rows << payerRow(true, c, view);
        if (view.can.feedServer)
            rows << payerRow(false, c, view);
    } else {
        rows << payerRow(true, c, view);
    }
    column->addWidget(new PetListCard(rows, m_body));

    // The button.
    const bool offgrid = app.mode().offgrid();
    // Here the feed button gives way to one that leads to getting Sparks. Where that page cannot
    // be opened, m_button stays null and the form has no button at all.
    if (c.nobodyPays) {
        if (!offgrid && SparksSettingsLauncher::canOpen(app.mode())) {
            m_button = new QPushButton(i18n::tr(QStringLiteral("forge_get_sparks")), m_body);
            m_button->setObjectName(QStringLiteral("pet-feed-get-sparks"));
            setButtonVariant(m_button, ButtonVariant::filled);
            connect(m_button, &QPushButton::clicked, this, [this] {
                // The app is fetched before the dialog closes, since the sheet and its members may
                // not be used afterwards.
                AppContext &a = m_session->app();
                closePetDialog(this);
                SparksSettingsLauncher::open(a.mode());
            });
        }
    } else {
        QString label = i18n::tr(QStringLiteral("pet_card_feed_button"));
        if (c.selected) {
            // Tells whether the payer not selected could pay as well. If so, the label uses the
            // neutral key; if not, the key names the only one who can. With the member paying and
            // serverCovers false, that is pet_feed_for_mine.
            const bool other = c.payer == PetFeedPayer::mine ? c.serverCovers : c.mineCovers;
            const QString key = other                           ? QStringLiteral("pet_feed_for")
                                : c.payer == PetFeedPayer::mine ? QStringLiteral("pet_feed_for_mine")
                                                                : QStringLiteral("pet_feed_for_server");
            label = i18n::trArgs(key, {{QStringLiteral("n"), QString::number(c.selected->sparks)}});
        }
        m_button = new QPushButton(label, m_body);
        m_button->setObjectName(QStringLiteral("pet-feed-button"));
        setButtonVariant(m_button, ButtonVariant::filled);
        const bool ready = m_in.mine || m_in.mineFailed || c.payer == PetFeedPayer::server;
        m_button->setEnabled(c.selected && !m_busy && ready);
        if (m_busy) {
            // The try in flight: a spinner in place of the label.
            m_button->setText(QString());
            auto *spin = new CustomLoader(18, AppColors::onFill(AppColors::primary()), m_button);
            auto *inner = new QHBoxLayout(m_button);
            inner->addWidget(spin, 0, Qt::AlignCenter);
        }
        connect(m_button, &QPushButton::clicked, this, &PetFeedSheet::feed);
    }
    if (m_button) {
        // Left off during a try, so that the spinner stands alone in the button.
        if (!m_busy)
            m_button->setIcon(sparkIcon(18));
        m_button->setMinimumHeight(54);
        column->addWidget(m_button);
    }

    // The footer.
    const i18n::Args nameArg{{QStringLiteral("name"), name}};
    QString footer;
    if (c.nobodyPays) {
        footer = i18n::trArgs(QStringLiteral("pet_feed_free_note"), nameArg);
    } else if (c.refused) {
        footer = i18n::tr(QStringLiteral("pet_feed_plan_note"));
    } else {
        QString place;
        // The place is named only if the pet is not away, has a channel and the name is known.
        // Until then the plain sentence stands in, and PetScreenNames::changed rebuilds the form
        // when the names move.
        if (view.place.kind != PetPlaceKind::away && view.place.channelId && m_names)
            place = m_names->placeName(*view.place.channelId);
        footer = place.isEmpty()
                     ? i18n::trArgs(QStringLiteral("pet_feed_everyone_sees_plain"), nameArg)
                     : i18n::trArgs(QStringLiteral("pet_feed_everyone_sees"),
                                    {{QStringLiteral("place"), petIsolated(place)}, {QStringLiteral("name"), name}});
    }
    KitText *foot = petLine(footer, 12, 600, AppColors::textSecondary, m_body);
    foot->setObjectName(QStringLiteral("pet-feed-footer"));
    foot->setAlignment(Qt::AlignHCenter);
    column->addWidget(foot);
}

// Builds one payer's row: first its note, state and chip, then the shared row widget. The chip is
// made without a parent and handed to the row.
QWidget *PetFeedSheet::payerRow(bool mine, const PetFeedChoice &c, const PetView &view)
{
    const QString server = serverName();
    QString title;
    QString note;
    bool warnNote = false;
    bool tappable = false;
    bool selected = false;
    QWidget *chip = nullptr;
    const std::optional<PetPack> cheapest = c.cheapest;
    if (mine) {
        title = i18n::tr(QStringLiteral("pet_feed_mine"));
        // Needs a loaded balance, so nothing is called short while it loads. With 3 Sparks and a
        // cheapest pack at 5, the note gets have 3 and price 5 and turns into a warning.
        if (m_in.mine && cheapest && *m_in.mine < cheapest->sparks) {
            note = i18n::trArgs(QStringLiteral("pet_feed_short"),
                                {{QStringLiteral("have"), QString::number(*m_in.mine)},
                                 {QStringLiteral("pack"), packName(cheapest->id)},
                                 {QStringLiteral("price"), QString::number(cheapest->sparks)}});
            warnNote = true;
        } else if (m_compact || server.isEmpty()) {
            note = i18n::tr(QStringLiteral("pet_feed_mine_note_short"));
        } else {
            note =
                i18n::trArgs(QStringLiteral("pet_feed_mine_note"), {{QStringLiteral("server"), petIsolated(server)}});
        }
        tappable = !c.nobodyPays && c.mineRowTappable() && !m_failed;
        selected = !c.nobodyPays && c.mineRowSelected();
        chip = balanceChip(m_in.mine, m_in.mineFailed, nullptr);
    } else {
        title = server.isEmpty() ? i18n::tr(QStringLiteral("pet_feed_server_plain"))
                                 : i18n::trArgs(QStringLiteral("pet_feed_server"),
                                                {{QStringLiteral("server"), petIsolated(server)}});
        // Plain values with a flag: GCC's optimiser takes optionals built by a conditional for
        // possibly unset (a false warning that stops the release build).
        qint64 shownSparks = m_in.wallet ? m_in.wallet->balance : 0;
        bool showsSparks = m_in.wallet.has_value();
        if (c.refused) {
            // The refusal's figure comes first, then the wallet's, then 0. If the refusal has none
            // and the wallet holds 120, both the note and the chip show 120.
            const qint64 left = m_in.refused && m_in.refused->sparksLeft ? *m_in.refused->sparksLeft
                                : m_in.wallet                            ? m_in.wallet->balance
                                                                         : 0;
            // Here -1 marks an unknown day count and selects the text without days. A count of 0
            // is a real figure and is shown.
            qint64 dayCount = -1;
            if (m_in.refused && m_in.refused->daysLeft)
                dayCount = *m_in.refused->daysLeft;
            else if (m_in.wallet && m_in.wallet->daysLeft)
                dayCount = *m_in.wallet->daysLeft;
            const QString where = server.isEmpty() ? i18n::tr(QStringLiteral("pet_feed_this_server")) : server;
            i18n::Args args{{QStringLiteral("left"), QString::number(left)},
                            {QStringLiteral("server"), petIsolated(where)}};
            if (dayCount >= 0) {
                args.push_back({QStringLiteral("count"), QString::number(dayCount)});
                note = i18n::trArgs(QStringLiteral("pet_feed_server_kept"), args);
            } else {
                note = i18n::trArgs(QStringLiteral("pet_feed_server_kept_plain"), args);
            }
            warnNote = true;
            shownSparks = left;
            showsSparks = true;
        } else {
            note = i18n::tr(m_compact ? QStringLiteral("pet_feed_server_note_short")
                                      : QStringLiteral("pet_feed_server_note"));
        }
        tappable = c.serverCovers && !m_failed;
        selected = c.serverRowSelected();
        // No balance and no failure gives the spinner. After a refusal there is always a number to
        // show, so a failed wallet load no longer matters.
        chip = balanceChip(showsSparks ? std::optional<qint64>(shownSparks) : std::nullopt,
                           m_in.walletFailed && !c.refused, nullptr);
    }
    // Left empty for a row that cannot be chosen, so the row has no action to run.
    std::function<void()> onTap;
    if (tappable)
        onTap = [this, mine] { tapPayer(mine ? PetFeedPayer::mine : PetFeedPayer::server); };
    auto *row = new PetListRow(title, note, nullptr, chip, selected, onTap, m_compact, m_body);
    row->setObjectName(mine ? QStringLiteral("pet-feed-mine") : QStringLiteral("pet-feed-server"));
    row->setProperty("petNote", note);
    row->setProperty("petWarn", warnNote);
    if (warnNote && row->noteText())
        row->noteText()->setColorRole(AppColors::danger);
    // The server's row fades after a refusal, or when the loaded wallet cannot cover even the
    // cheapest pack. A wallet still loading is not faded, as nothing is known against it yet.
    const bool dim = !mine && (c.refused || (m_in.wallet && cheapest && !petServerCovers(m_in, cheapest->sparks)));
    if (dim) {
        auto *effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(0.55);
        row->setGraphicsEffect(effect);
    }
    Q_UNUSED(view);
    return row;
}

// Returns null in offgrid mode, and also if no sheet was made or it has already gone.
PetFeedSheet *openPetFeed(QWidget *anchor, SessionContext &session, const QString &serverId)
{
    if (session.app().mode().offgrid())
        return nullptr;
    QPointer<PetFeedSheet> made;
    // The builder captures local variables by reference and made is returned right below, so this
    // relies on openPetDialog() calling it before it returns.
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [&](bool compact) -> QWidget * {
            made = new PetFeedSheet(session, serverId, compact);
            return made;
        },
        PetFeedSheet::kWidth);
    // feedTask() reports failures as toasts from within the sheet, so the dialog's host gets a
    // messenger of its own.
    if (opened.host)
        ToastMessenger::install(opened.host.data(), &session.app().timers());
    return made;
}

} // namespace pets_ui
