// The forge's flows: buying after a confirmation, the answers to each refusal, the show after a
// purchase, wearing, the not-enough-Sparks offer and buying time for the animated avatar.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "core/analytics/analytics.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/rewards/rewards_state.h"
#include "core/rewards/shop_service.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/profile_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/sparks/sparks_service.h"
#include "core/utils/links/open_link.h"
#include "features/auth/guest_purchase_gate.h"
#include "features/forge/forge_celebration.h"
#include "features/forge/spark_forge_screen.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/cosmetics/lightning_strike.h"
#include "kit/desktop/reduced_motion.h"

namespace {

// Both checkout events in notEnough carry this value, so a tapped pack and the checkout it leads
// to are counted under the same surface.
constexpr auto kShortSurface = "forge_short";

// Groups the digits by the default locale: 1500 reads "1,500" under US English.
QString amount(qint64 n)
{
    return QLocale().toString(n);
}

// Plays the show in a window over the active one and completes when it is closed.
QCoro::Task<> playShow(SessionContext *session, QWidget *context, forge::CelebrationItem item,
                       forge::CelebrationWearer wearer, bool worn, std::function<QCoro::Task<bool>()> wear)
{
    // The sound hooks capture this by reference, so the application context has to outlive the
    // show window.
    AppContext &app = session->app();
    ForgeCelebration::Hooks hooks;
    hooks.play = [&app](SoundType s) { app.sounds().play(s); };
    // Stops the four sounds listed here and leaves other sounds playing.
    hooks.stopOwn = [&app] {
        for (SoundType s :
             {SoundType::forgeRing1, SoundType::forgeRing2, SoundType::forgeRing3, SoundType::forgeThunder})
            app.sounds().stop(s);
    };
    hooks.wear = std::move(wear);
    QWidget *host = overlay::hostFor(context);
    // The host owns the window, while this one only lends its place and size. With no active
    // window, as when another application has the focus, the context's own window is used.
    QWidget *over = QApplication::activeWindow() ? QApplication::activeWindow() : context->window();
    // A QPointer, because WA_DeleteOnClose may destroy the window while the coroutine below is
    // suspended.
    QPointer<ForgeCelebration> show = new ForgeCelebration(std::move(item), std::move(wearer), worn, app.timers(),
                                                           app.clock(), desktop::reducedMotion(), std::move(hooks));
    // Has to come before show(), since changing the parent hides a widget. The Tool flag keeps it
    // a window of its own although the host owns it.
    show->setParent(host, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    show->setAttribute(Qt::WA_DeleteOnClose);
    show->setLayoutDirection(context->layoutDirection());
    // A window is placed in screen coordinates, hence the mapping of the other window's corner.
    show->setGeometry(QRect(over->mapToGlobal(QPoint(0, 0)), over->size()));
    show->show();
    show->setFocus();
    dialogs::EndOnce end;
    QObject::connect(show, &ForgeCelebration::finished, &end, [&end] { end.end(0); });
    // The second way out: closing the window or deleting its host destroys it without a finished
    // signal, and the wait below would then not end. With end as the context object, both
    // connections vanish together with the coroutine's frame.
    QObject::connect(show, &QObject::destroyed, &end, [&end] { end.end(-1); });
    co_await qCoro(&end, &dialogs::EndOnce::ended);
    // Null if the window's destruction ended the wait. After finished it still exists, and it is
    // deleted later because this code may be running inside its own signal.
    if (show)
        show->deleteLater();
}

} // namespace

// Binds the screen's calls to the services of one session. The lambdas keep a plain pointer to it,
// so the session must outlive the returned Calls and each task started from them.
SparkForgeScreen::Calls SparkForgeScreen::serviceCalls(SessionContext &session)
{
    Calls c;
    SessionContext *s = &session;
    // The next three calls share this one object, which lives as long as one of them does. What
    // shown reads is therefore the state that load and buy worked on.
    auto shop = std::make_shared<rewards::ForgeShop>(rewards::ShopService(session.api(), session.app().mode()));
    c.load = [shop] { return shop->load(); };
    c.shown = [shop] { return shop->shop().read(); };
    c.buy = [shop](RewardItem item) { return shop->buy(std::move(item)); };
    // Taking the item by value puts it in the coroutine's frame, where it survives the wait. An
    // item of another kind gives false without a request.
    c.wear = [s](RewardItem item) -> QCoro::Task<bool> {
        if (item.isHat())
            co_return co_await s->rewards().wearHat(item.ref());
        if (item.isWeapon())
            co_return co_await s->rewards().wearWeapon(item.ref());
        if (item.isVehicle())
            co_return co_await s->rewards().wearVehicle(item.ref());
        co_return false;
    };
    c.packs = [s] { return sparks::packs(s->api().coreApi); };
    c.checkout = [s](QString pack) { return sparks::checkoutForMe(s->api().coreApi, std::move(pack)); };
    c.canBuy = [s](QWidget *anchor) { return guest::ensureCanBuy(s->app(), anchor); };
    c.openBrowser = [](QUrl url) { return links::launchExternal(std::move(url)); };
    c.myProfile = [s] { return s->profiles().getMyProfile(); };
    // Starts the event and returns without waiting for it, so the purchase flows are not held up
    // by analytics.
    c.track = [s](QString event, Json properties) {
        async::detach(s->app().analytics().capture(std::move(event), std::move(properties)), "forge analytics");
    };
    c.refreshCosmetics = [s] { s->rewards().refreshWornSurfaces(); };
    // Does nothing while the session has no user id, as there is no one to store the end date for.
    c.rememberAnimation = [s](std::optional<QDateTime> until) {
        if (const std::optional<QString> me = s->identity().userId)
            s->cosmetics().rememberAvatarAnimation(*me, until);
    };
    c.confirm = forge::askConfirm;
    c.askShort = forge::askShort;
    c.celebrate = [s](QWidget *context, forge::CelebrationItem item, forge::CelebrationWearer wearer, bool worn,
                      std::function<QCoro::Task<bool>()> wear) {
        return playShow(s, context, std::move(item), std::move(wearer), worn, std::move(wear));
    };
    c.now = [] { return QDateTime::currentDateTimeUtc(); };
    return c;
}

// Takes one item from the question to the result. A given title or body replaces the standard
// wording, and a given onBought replaces the usual ending, which is the refresh of worn cosmetics
// and the show. The guard tells after each wait whether the screen still exists.
QCoro::Task<> SparkForgeScreen::buy(RewardItem item, std::optional<QString> title, std::optional<QString> body,
                                    std::function<void(const ShopState &)> onBought)
{
    async::OwnerGuard guard(this);
    if (!m_shop || m_busy)
        co_return;
    const qint64 price = forge::priceOf(item);
    const qint64 balance = m_shop->balance;
    // Known to be too little, so no purchase is tried: a price of 500 against a balance of 320
    // goes on with a gap of 180.
    if (balance < price) {
        co_await notEnough(price - balance, balance, item);
        co_return;
    }
    const QString ask = title.value_or(
        i18n::trArgs(QStringLiteral("forge_confirm_title"), {{QStringLiteral("name"), forge::nameOf(item)}}));
    const QString text = body.value_or(
        i18n::trArgs(QStringLiteral("forge_confirm_body"), {{QStringLiteral("price"), amount(price)},
                                                            {QStringLiteral("balance"), amount(balance)},
                                                            {QStringLiteral("left"), amount(balance - price)}}));
    auto asking = m_calls.confirm(this, ask, text, price);
    const bool yes = co_await std::move(asking);
    // The guard is tested first because the other tests touch the screen. m_busy is read again
    // since another action may have begun while the question was open.
    if (!guard || !yes || !isVisible() || m_busy)
        co_return;
    // There is no wait between the test above and this line, so two purchases cannot both get past
    // it. It is cleared right after the answer, before success and refusal part ways.
    m_busy = true;
    rebuild();
    auto buying = m_calls.buy(item);
    const BuyResult result = co_await std::move(buying);
    if (!guard)
        co_return;
    m_busy = false;
    if (result.error) {
        // The shop was loaded again for every refusal but a block; show what it holds now.
        if (*result.error != BuyError::blocked)
            takeShown();
        else
            rebuild();
        switch (*result.error) {
        case BuyError::notEnoughSparks: {
            // Uses the balance held after the refusal, not the one from before the question. A
            // shop that could not be read counts as 0, which makes the gap the whole price.
            const qint64 now = m_failed || !m_shop ? 0 : m_shop->balance;
            co_await notEnough(price - now, now, item);
            break;
        }
        // Needs no message: takeShown has already run for this refusal.
        case BuyError::alreadyOwned:
            break;
        case BuyError::notForSale:
            showStatus(QStringLiteral("forge_not_for_sale"));
            break;
        case BuyError::blocked:
            showStatus(QStringLiteral("forge_blocked"));
            break;
        case BuyError::failed:
            // The answer may have been lost: the shop was read again, and buying the same
            // item again is answered without a second charge.
            showStatus(QStringLiteral("forge_failed"));
            break;
        }
        co_return;
    }
    if (!result.state)
        co_return;
    m_shop = result.state;
    m_failed = false;
    rebuild();
    // The caller's own ending. It returns before the refresh and the show, as buyAnimation needs.
    if (onBought) {
        onBought(*m_shop);
        co_return;
    }
    if (m_calls.refreshCosmetics)
        m_calls.refreshCosmetics();
    // Awaited, so the purchase counts as finished only when the show is over.
    co_await celebrate(item);
}

// Puts on a hat, weapon or vehicle and tells whether that worked. The screen is marked busy for as
// long as the call runs.
QCoro::Task<bool> SparkForgeScreen::wear(RewardItem item)
{
    async::OwnerGuard guard(this);
    // Tested before m_busy is set, so an item that cannot be worn causes no rebuild.
    if (!item.isHat() && !item.isWeapon() && !item.isVehicle())
        co_return false;
    m_busy = true;
    rebuild();
    auto wearing = m_calls.wear(item);
    const bool worn = co_await std::move(wearing);
    // The answer still goes to the caller when the screen is gone, but no member may be touched
    // any more.
    if (!guard)
        co_return worn;
    m_busy = false;
    rebuild();
    co_return worn;
}

QCoro::Task<> SparkForgeScreen::celebrate(RewardItem item)
{
    const std::optional<Rewards> rewards = m_rewards;
    const bool wearable = item.isHat() || item.isWeapon() || item.isVehicle();
    forge::CelebrationItem shown{item.kind(),
                                 item.ref(),
                                 forge::nameOf(item),
                                 rewards::rewardRarityLabel(item.rarity()),
                                 forge::rarityColor(item.rarity()),
                                 item.rarity() == u"legendary"};
    forge::CelebrationWearer wearer;
    wearer.name = displayName();
    wearer.avatarUrl = m_myAvatar.value_or(QString());
    // An id that the catalogue does not list is left unset in the wearer; the same holds for the
    // weapon below.
    if (rewards && rewards->wornHatId() && cosmetics::inCatalog(cosmetics::CatalogKind::hat, *rewards->wornHatId()))
        wearer.hatId = rewards->wornHatId();
    if (rewards && rewards->wornWeaponId() &&
        cosmetics::inCatalog(cosmetics::CatalogKind::weapon, *rewards->wornWeaponId()))
        wearer.weaponId = rewards->wornWeaponId();
    // Stays empty for an item that cannot be worn.
    std::function<QCoro::Task<bool>()> wearIt;
    if (wearable)
        wearIt = [self = QPointer<SparkForgeScreen>(this), item]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await self->wear(item);
        };
    if (m_calls.celebrate) {
        auto showing = m_calls.celebrate(this, shown, wearer, forge::isWorn(item, rewards), std::move(wearIt));
        co_await std::move(showing);
    }
}

// Offers a way to get the missing Sparks: ask, check that the user may buy, fetch a checkout
// address, open it. After a yes, a missing pack, a missing address or an unopened browser leads to
// the Sparks tab, while a no from canBuy simply ends the flow.
QCoro::Task<> SparkForgeScreen::notEnough(qint64 gap, qint64 balance, RewardItem item)
{
    async::OwnerGuard guard(this);
    QList<SparksPack> packs;
    try {
        packs = co_await m_calls.packs();
    } catch (...) {
        packs.clear(); // no pack to suggest; the way to the Sparks tab stays
    }
    if (!guard)
        co_return;
    forge::ShortOffer offer;
    offer.item = item;
    offer.name = forge::nameOf(item);
    offer.gap = gap;
    offer.balance = balance;
    // Both callers pass price minus balance as the gap, so the sum restores the price: 180 + 320 =
    // 500.
    offer.price = item.priceSparks().value_or(gap + balance);
    offer.pack = forge::suggestedPack(packs, gap);
    offer.canOpenSparks = bool(m_options.openSparks);
    // Sent before the question, so it counts offers made and not answers. The pack key is empty
    // when none is suggested.
    m_calls.track(
        QStringLiteral("forge_short_shown"),
        Json{{"item", item.id()}, {"gap", gap}, {"suggested_pack", offer.pack ? offer.pack->key : QString()}});
    auto asking = m_calls.askShort(this, offer);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes || !isVisible())
        co_return;
    // Captures the bare this, so each use below has to follow a check of the guard.
    const auto fallBack = [this] {
        if (m_options.openSparks)
            m_options.openSparks();
    };
    if (!offer.pack) {
        fallBack();
        co_return;
    }
    const SparksPack pack = *offer.pack;
    m_calls.track(QStringLiteral("sparks_pack_tapped"),
                  Json{{"surface", kShortSurface}, {"pack", pack.key}, {"sparks", pack.sparks}, {"target", "self"}});
    const bool may = co_await m_calls.canBuy(this);
    if (!guard || !may || !isVisible())
        co_return;
    QString url;
    try {
        auto asking = m_calls.checkout(pack.key);
        url = co_await std::move(asking);
    } catch (...) {
        // An exception ends up as an empty address, so both kinds of failure share the branch
        // below.
        url.clear();
    }
    if (!guard)
        co_return;
    if (url.isEmpty()) {
        fallBack();
        co_return;
    }
    bool opened = false;
    try {
        auto opening = m_calls.openBrowser(QUrl(url));
        opened = co_await std::move(opening);
    } catch (...) {
        opened = false;
    }
    if (!guard)
        co_return;
    // Counted once an address was obtained, even if the browser then failed to open.
    m_calls.track(QStringLiteral("sparks_checkout_started"),
                  Json{{"surface", kShortSurface}, {"pack", pack.key}, {"target", "self"}});
    // A browser that did not open leaves the user nowhere: the Sparks tab offers the packs.
    if (!opened)
        fallBack();
}

// Builds the question for the animation perk and leaves the purchase itself to buy, with an ending
// of its own.
QCoro::Task<> SparkForgeScreen::buyAnimation()
{
    if (!m_shop)
        co_return;
    const std::optional<RewardItem> perk = m_shop->animatePerk();
    if (!perk)
        co_return;
    const qint64 price = forge::priceOf(*perk);
    const QDateTime now = m_calls.now ? m_calls.now() : QDateTime::currentDateTimeUtc();
    // Only a forecast for the question. The message after the purchase takes its date from the
    // state that the purchase returned.
    const QDateTime end = forge::perkNewEnd(m_shop->avatarAnimatedUntil, now);
    // The remainder is negative when the balance is too low, but nobody sees it: buy then turns to
    // notEnough before it asks.
    const QString body = i18n::trArgs(QStringLiteral("forge_animate_confirm_body"),
                                      {{QStringLiteral("price"), amount(price)},
                                       {QStringLiteral("date"), forge::dateText(end)},
                                       {QStringLiteral("balance"), amount(m_shop->balance)},
                                       {QStringLiteral("left"), amount(m_shop->balance - price)}});
    const QString title = i18n::tr(QStringLiteral("forge_animate_confirm_title"));
    std::function<void(const ShopState &)> onBought = [self = QPointer<SparkForgeScreen>(this)](const ShopState &shop) {
        if (!self)
            return;
        if (self->m_calls.rememberAnimation)
            self->m_calls.rememberAnimation(shop.avatarAnimatedUntil);
        // The counter rises with each purchase, so the trigger gets a new value every time.
        self->m_strike->setTrigger(++self->m_strikes);
        self->showStatus(QStringLiteral("forge_animate_done"));
        // showStatus is given the bare key, so the text with its date is set afterwards; the other
        // order would lose the date.
        self->m_status->setText(
            i18n::trArgs(QStringLiteral("forge_animate_done"),
                         {{QStringLiteral("date"),
                           shop.avatarAnimatedUntil ? forge::dateText(*shop.avatarAnimatedUntil) : QString()}}));
    };
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    auto buying = buy(*perk, title, body, std::move(onBought));
    co_await std::move(buying);
}

void SparkForgeScreen::showInfo(const RewardItem &item, QPoint global)
{
    // The item's panel: its name, rarity and where it comes from.
    auto *panel = new QFrame(overlay::hostFor(this), Qt::Popup);
    panel->setObjectName(QStringLiteral("forge_item_info"));
    // A popup closes on a click outside it and is then freed, so no pointer to it is kept.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *l = new QVBoxLayout(panel);
    auto *name = new QLabel(forge::nameOf(item), panel);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    l->addWidget(name);
    l->addWidget(new QLabel(forge::rarityLabel(item.rarity()), panel));
    l->addWidget(new QLabel(i18n::tr(QStringLiteral("forge_info_reason")), panel));
    // The size must be settled before the move, which centres the panel on the point: 200 by 80 at
    // (500, 300) goes to (400, 260).
    panel->adjustSize();
    panel->move(global - QPoint(panel->width() / 2, panel->height() / 2));
    panel->show();
}
