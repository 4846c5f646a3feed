/*
 * Builds the forge page once and then keeps it in step with a handful of members: the loaded shop,
 * the rewards, the profile, the shelf and the selection. The handlers for each of these store the
 * new value and call rebuild(), which derives the visible page, the perk card, the grid cards and
 * the preview from scratch. Loading goes through reload(), which awaits the service and lets
 * takeShown() copy the answer. The pinned block is no part of the scrolled layout: an empty slot
 * keeps its room there, and placePinned() moves it by hand on scroll, resize and layout changes.
 */
#include "features/forge/spark_forge_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/rewards_state.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/sparks/sparks_credits.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"
#include "features/forge/forge_grid.h"
#include "features/forge/forge_pinned.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/lightning_strike.h"

namespace {

constexpr int kWideWindow = 900;
// Compared with the width left between the side margins, not with the window: at 16 px margins a
// 552 px window is the first to fit, as 552 - 32 = 520.
constexpr int kHeaderRow = 520;
constexpr int kStatusMs = 4000;
// The buy button's style sheet in build() spells out the same gold as text, so the two have to
// change together.
constexpr QRgb kGold = 0xffe8c98a;
constexpr QRgb kBrown = 0xff6b4f14;

// The glyph has to fit one UTF-16 unit, since it becomes a single QChar. QColor::name() yields
// #rrggbb, so an alpha in `color` is dropped and the icon is drawn opaque.
QLabel *iconLabel(Glyph g, int px, QColor color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    QFont f = glyph::iconFont(px);
    l->setFont(f);
    l->setText(QString(QChar(g.code)));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}

// A centred notice: the forge icon, a line and, for a failure, a retry button.
QWidget *notice(const char *key, QPushButton **retry, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *l = new QVBoxLayout(page);
    l->addStretch(1);
    l->addWidget(iconLabel(forge::kFlameGlyph, 40, AppColors::textSecondary(), page), 0, Qt::AlignHCenter);
    auto *text = new QLabel(i18n::tr(QString::fromLatin1(key)), page);
    // The translation key doubles as the label's object name, so each notice can be found by its
    // key.
    text->setObjectName(QString::fromLatin1(key));
    l->addWidget(text, 0, Qt::AlignHCenter);
    // The pointer is both switch and result: null means no button, otherwise the caller receives
    // the button and has to connect it.
    if (retry) {
        *retry = new QPushButton(i18n::tr(QStringLiteral("retry")), page);
        (*retry)->setObjectName(QStringLiteral("forge_retry"));
        l->addWidget(*retry, 0, Qt::AlignHCenter);
    }
    l->addStretch(1);
    return page;
}

// The perk card's avatar: the user's initial wearing the worn catalogue hat.
class PerkAvatar : public QWidget
{
public:
    explicit PerkAvatar(std::function<void(QPainter &)> paint) : m_paint(std::move(paint)) { setFixedSize(60, 60); }

protected:
    // The callback runs afresh on each paint, so update() is enough to show another hat or name.
    // It may only capture things that live as long as this widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

} // namespace

// Only the Calls differ from the other constructor. The wallet, the rewards, the timers and the
// clock still come from the session, which is kept by reference and so has to outlive the screen.
SparkForgeScreen::SparkForgeScreen(SessionContext &session, Options options, QWidget *parent)
    : SparkForgeScreen(session, serviceCalls(session), std::move(options), parent)
{}

SparkForgeScreen::SparkForgeScreen(SessionContext &session, Calls calls, Options options, QWidget *parent)
    : QWidget(parent), m_session(session), m_calls(std::move(calls)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("spark_forge_screen"));
    // Comes before the watches and loads below, because their handlers end in rebuild(), which
    // writes into the widgets made here.
    build();
    // The new wallet amount itself is ignored: the balance shown is the shop's, so the whole shop
    // is loaded again and prices, ownership and balance stay from one answer.
    m_walletChanges = m_session.sparksCelebrations().walletChanges().listen(
        this, [this](const qint64 &) { async::detach(this, reload(), "reloading the forge"); });
    m_rewardsWatch = m_session.rewards().rewards().watch(this, [this](const rewards::RewardsView &view) {
        m_rewards = view.rewards;
        rebuild();
    });
    m_session.rewards().ensureLoaded();
    async::detach(this, reload(), "loading the forge");
    // Runs beside the shop load, so the shop need not wait for the profile; until a name arrives
    // displayName() falls back to a fixed word.
    async::detach(this, loadProfile(), "loading the own profile for the forge");
}

SparkForgeScreen::~SparkForgeScreen()
{
    // Both callbacks capture the bare screen and touch its members, so they are cut off before
    // those members go.
    m_walletChanges.cancel();
    m_rewardsWatch.cancel();
}

void SparkForgeScreen::build()
{
    // rebuild() tests only m_pages to see whether the screen is built. From here on nothing may
    // call it until the remaining widgets exist, which is why the call stands at the very end.
    m_pages = new QStackedLayout(this);
    QPushButton *retry = nullptr;
    m_failedPage = notice("forge_unavailable", &retry, this);
    connect(retry, &QPushButton::clicked, this, [this] { async::detach(this, reload(), "reloading the forge"); });
    m_waitingPage = new QWidget(this);
    auto *waiting = new QVBoxLayout(m_waitingPage);
    auto *dots = new QLabel(QStringLiteral("…"), m_waitingPage);
    dots->setObjectName(QStringLiteral("forge_waiting"));
    waiting->addWidget(dots, 0, Qt::AlignCenter);
    m_emptyPage = notice("forge_empty", nullptr, this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("spark_forge"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and never scrolls sideways, so placePinned() only
    // has to follow the vertical bar.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    auto *body = new QVBoxLayout(m_content);
    body->setSpacing(16);

    m_retryLine = new QWidget(m_content);
    m_retryLine->setObjectName(QStringLiteral("forge_retry_line"));
    auto *retryRow = new QHBoxLayout(m_retryLine);
    retryRow->setContentsMargins(0, 0, 0, 0);
    retryRow->addWidget(new QLabel(i18n::tr(QStringLiteral("forge_unavailable")), m_retryLine), 1);
    auto *again = new QPushButton(i18n::tr(QStringLiteral("retry")), m_retryLine);
    again->setObjectName(QStringLiteral("forge_retry_again"));
    connect(again, &QPushButton::clicked, this, [this] { async::detach(this, reload(), "reloading the forge"); });
    retryRow->addWidget(again);
    m_retryLine->hide();
    body->addWidget(m_retryLine);

    // The header: the flame, the subtitle and the balance pill.
    m_header = new QWidget(m_content);
    auto *header = new QGridLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    const QColor flame = QColor::fromRgba(AppColors::palette().isLight() ? kBrown : kGold);
    header->addWidget(iconLabel(forge::kFlameGlyph, 28, flame, m_header), 0, 0);
    auto *subtitle = new QLabel(i18n::tr(QStringLiteral("forge_subtitle")), m_header);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle, 0, 1);
    header->setColumnStretch(1, 1);
    auto *pill = new QWidget(m_header);
    pill->setObjectName(QStringLiteral("forge_balance"));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 4, 10, 4);
    m_balance = new QLabel(pill);
    m_balance->setObjectName(QStringLiteral("forge_balance_amount"));
    pillRow->addWidget(m_balance);
    // Without the callback the button is not made at all and m_getSparks stays null.
    if (m_options.openSparks) {
        m_getSparks = new QPushButton(i18n::tr(QStringLiteral("forge_get_sparks")), pill);
        m_getSparks->setObjectName(QStringLiteral("forge_balance_get"));
        connect(m_getSparks, &QPushButton::clicked, this, [this] {
            if (m_options.openSparks)
                m_options.openSparks();
        });
        pillRow->addWidget(m_getSparks);
    }
    header->addWidget(pill, 0, 2, Qt::AlignTrailing);
    body->addWidget(m_header);

    // The perk card: the avatar under its lightning, the status and the gold button.
    m_perk = new QFrame(m_content);
    m_perk->setObjectName(QStringLiteral("forge_animate"));
    auto *perk = new QHBoxLayout(m_perk);
    auto *avatar = new PerkAvatar([this](QPainter &p) {
        // Read at paint time rather than captured, so a change of the worn hat needs only a
        // repaint. An id the catalogue doesn't know counts as no hat.
        const std::optional<QString> hat =
            m_rewards && m_rewards->wornHatId() &&
                    cosmetics::inCatalog(cosmetics::CatalogKind::hat, *m_rewards->wornHatId())
                ? m_rewards->wornHatId()
                : std::nullopt;
        // The figure's 36 px square starts at y 16 and ends at 52, leaving 16 px above it and 8 px
        // below inside the 60 px widget.
        forge::paintFigure(p, QRectF(12, 16, 36, 36), displayName(), hat, std::nullopt);
    });
    // The avatar is handed to the strike widget, and rebuild() later reaches it through child() to
    // repaint it.
    m_strike = new cosmetics::LightningStrike(avatar, 60, 0, m_session.app().timers(), m_session.app().clock(), m_perk);
    m_strike->setObjectName(QStringLiteral("forge_animate_avatar"));
    m_strike->setFixedSize(60, 60);
    perk->addWidget(m_strike);
    auto *perkText = new QVBoxLayout;
    auto *perkTitle = new QLabel(i18n::tr(QStringLiteral("forge_animate_title")), m_perk);
    perkTitle->setWordWrap(true);
    QFont bold = perkTitle->font();
    bold.setWeight(QFont::Bold);
    perkTitle->setFont(bold);
    perkText->addWidget(perkTitle);
    m_perkStatus = new QLabel(m_perk);
    m_perkStatus->setObjectName(QStringLiteral("forge_animate_status"));
    m_perkStatus->setWordWrap(true);
    perkText->addWidget(m_perkStatus);
    auto *hint = new QLabel(i18n::tr(QStringLiteral("forge_animate_hint")), m_perk);
    hint->setWordWrap(true);
    perkText->addWidget(hint);
    perk->addLayout(perkText, 1);
    m_perkBuy = new QPushButton(m_perk);
    m_perkBuy->setObjectName(QStringLiteral("forge_animate_buy"));
    m_perkBuy->setStyleSheet(QStringLiteral("QPushButton { background: #E8C98A; color: black; border-radius: 10px; "
                                            "padding: 8px 14px; } QPushButton:disabled { color: #80000000; }"));
    connect(m_perkBuy, &QPushButton::clicked, this,
            [this] { async::detach(this, buyAnimation(), "buying avatar time"); });
    perk->addWidget(m_perkBuy);
    body->addWidget(m_perk);

    // Where the pinned block stands before it has to stick; it lives on the viewport.
    m_pinSlot = new QWidget(m_content);
    // Its place between the perk card and the grid matters: the slot's y is the position from
    // which the pinned block starts to stick.
    body->addWidget(m_pinSlot);
    m_grid = new ForgeGrid(m_session.app().timers(), m_session.app().clock(), m_content);
    connect(m_grid, &ForgeGrid::picked, this, [this](const RewardItem &item) { select(item); });
    connect(m_grid, &ForgeGrid::infoAsked, this, &SparkForgeScreen::showInfo);
    body->addWidget(m_grid);
    body->addStretch(1);
    m_status = new QLabel(m_content);
    m_status->setObjectName(QStringLiteral("forge_status"));
    m_status->hide();
    body->addWidget(m_status);
    m_scroll->setWidget(m_content);

    // A child of the viewport, not of the content: the scroll area moves only the content, so the
    // block stays put until placePinned() moves it.
    m_pinned = new forge::PinnedBlock(m_scroll->viewport());
    connect(m_pinned, &forge::PinnedBlock::shelfPicked, this, &SparkForgeScreen::setShelf);
    connect(m_pinned, &forge::PinnedBlock::buyPressed, this, [this] {
        // Checked at the press, since the selection may have been dropped since the preview was
        // drawn. The item is passed by value, so a later selection doesn't change a purchase under
        // way.
        if (m_selected && m_shop)
            async::detach(this, buy(*m_selected), "buying from the forge");
    });
    connect(m_pinned, &forge::PinnedBlock::wearPressed, this, [this] {
        // wear() yields a bool while the detached task yields nothing, so a small coroutine drops
        // the result. It takes the screen and the item as parameters, which are copied into the
        // coroutine's frame; captures would die with the temporary lambda at its first suspension.
        if (m_selected)
            async::detach(
                this,
                [](QPointer<SparkForgeScreen> self, RewardItem item) -> QCoro::Task<> {
                    if (self)
                        co_await self->wear(std::move(item));
                }(this, *m_selected),
                "wearing a forge item");
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placePinned(); });
    // Lets eventFilter() hear when the content is resized or laid out again, which can move the
    // slot without any scrolling.
    m_content->installEventFilter(this);

    m_pages->addWidget(m_waitingPage);
    m_pages->addWidget(m_failedPage);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_scroll);
    // With no shop and no failure yet, this first pass ends on the waiting page.
    rebuild();
}

bool SparkForgeScreen::eventFilter(QObject *watched, QEvent *event)
{
    // LayoutRequest covers a child that grows, shrinks or hides, such as the perk card, and so
    // shifts the slot below it. The event is only observed and still reaches the content.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placePinned();
    return QWidget::eventFilter(watched, event);
}

void SparkForgeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The margins are set before placePinned() runs, because it takes the block's left edge and
    // width from them.
    const int side = width() >= kWideWindow ? 28 : 16;
    m_content->layout()->setContentsMargins(side, 16, side, 16);
    // The pill ends the title row on a wide header, else stands under the title.
    auto *header = static_cast<QGridLayout *>(m_header->layout());
    QWidget *pill = m_header->findChild<QWidget *>(QStringLiteral("forge_balance"));
    // Which cell the pill belongs in is decided anew on each resize, so it leaves its old cell
    // first.
    header->removeWidget(pill);
    if (width() - 2 * side >= kHeaderRow)
        header->addWidget(pill, 0, 2, Qt::AlignTrailing);
    else
        header->addWidget(pill, 1, 1, Qt::AlignLeading);
    placePinned();
}

// Gives the slot the block's height, then lays the block over it in viewport coordinates. It can
// be called at any time after build() and as often as needed, since it works only from current
// positions.
void SparkForgeScreen::placePinned()
{
    if (!m_pinned || !m_pinSlot)
        return;
    const int w = m_scroll->viewport()->width() - m_content->layout()->contentsMargins().left() -
                  m_content->layout()->contentsMargins().right();
    // heightForWidth() is not positive for a widget whose height doesn't depend on its width; the
    // size hint serves then.
    const int h = m_pinned->heightForWidth(w) > 0 ? m_pinned->heightForWidth(w) : m_pinned->sizeHint().height();
    // A new height makes the content lay itself out, which comes back here through eventFilter()
    // with the slot's final y. The comparison lets that second pass settle instead of asking for
    // yet another layout.
    if (m_pinSlot->height() != h)
        m_pinSlot->setFixedHeight(h);
    // Stays where it stands in the page until the page scrolls past it, then at the top.
    const int place = m_pinSlot->y();
    const int scroll = m_scroll->verticalScrollBar()->value();
    // With the slot at y 300, a scroll of 120 puts the block at 180; from a scroll of 300 onwards
    // the maximum holds it at 0.
    m_pinned->setGeometry(m_content->layout()->contentsMargins().left(), std::max(place - scroll, 0), w, h);
    m_pinned->raise();
}

QString SparkForgeScreen::displayName() const
{
    return m_myName.value_or(QStringLiteral("You"));
}

void SparkForgeScreen::setShelf(forge::Shelf shelf)
{
    // The selected item belongs to the shelf being left, so its preview goes too. Picking the
    // current shelf again keeps the selection.
    if (shelf != m_shelf)
        m_selected.reset();
    m_shelf = shelf;
    rebuild();
}

void SparkForgeScreen::select(const RewardItem &item)
{
    // Keeps a copy, so the selection survives the shop being replaced by a reload. Picking the
    // same item again doesn't deselect it.
    m_selected = item;
    rebuild();
}

void SparkForgeScreen::takeShown()
{
    const rewards::ShopView view = m_calls.shown();
    m_loaded = m_loaded || view.failed || view.shop.has_value();
    // The failure flag follows the latest answer, while the shop is replaced only by another shop.
    // A failed reload therefore leaves both set, the case in which rebuild() shows the old shop
    // with the retry line.
    m_failed = view.failed;
    if (view.shop)
        m_shop = view.shop;
    rebuild();
}

QCoro::Task<> SparkForgeScreen::reload()
{
    async::OwnerGuard guard(this);
    co_await m_calls.load();
    // The screen may have been destroyed while the load was awaited, so no member may be touched
    // before this check.
    if (!guard)
        co_return;
    takeShown();
}

QCoro::Task<> SparkForgeScreen::loadProfile()
{
    async::OwnerGuard guard(this);
    if (!m_calls.myProfile)
        co_return;
    const std::optional<User> me = co_await m_calls.myProfile();
    // Without a profile the name stays unset and the fallback word remains; no error is shown.
    if (!guard || !me)
        co_return;
    // Two cases lead to the username: a display name that is absent, caught by value_or(), and one
    // that is present but empty, caught by the next test.
    m_myName = me->displayName().value_or(me->username());
    if (m_myName->isEmpty())
        m_myName = me->username();
    m_myAvatar = me->avatarUrl();
    rebuild();
}

void SparkForgeScreen::showStatus(const QString &key)
{
    m_statusKey = key;
    m_status->setText(i18n::tr(key));
    m_status->show();
    // Each message gets its own number, so an older timer can't hide a newer message. If one
    // appears at 0 s and another at 3 s, the first timer fires at 4 s, finds the number changed
    // and does nothing; the second hides the line at 7 s.
    const quint64 serial = ++m_statusSerial;
    m_session.app().timers().start(this, std::chrono::milliseconds(kStatusMs), [this, serial] {
        if (serial != m_statusSerial)
            return;
        m_status->hide();
        m_statusKey.clear();
    });
}

// Safe to repeat, as it only reads the members and overwrites what the widgets show. The tests run
// from failure without a shop, through waiting and an empty shop, to the full page, and each
// earlier case returns before the shop is used.
void SparkForgeScreen::rebuild()
{
    if (!m_pages)
        return;
    if (m_failed && !m_shop) {
        m_pages->setCurrentWidget(m_failedPage);
        return;
    }
    // A reload that failed leaves the shop as it was, with a line that offers another try.
    m_retryLine->setVisible(m_failed);
    if (!m_shop) {
        m_pages->setCurrentWidget(m_waitingPage);
        return;
    }
    const ShopState &shop = *m_shop;
    if (shop.items.isEmpty()) {
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    m_balance->setText(QLocale().toString(shop.balance));

    const std::optional<RewardItem> perk = shop.animatePerk();
    m_perk->setVisible(perk.has_value());
    if (perk) {
        const QDateTime now = m_calls.now ? m_calls.now() : QDateTime::currentDateTimeUtc();
        // The end time itself no longer counts as active, because the comparison is strict.
        const bool active = shop.avatarAnimatedUntil && *shop.avatarAnimatedUntil > now;
        const QString price = QLocale().toString(forge::priceOf(*perk));
        m_perkStatus->setText(active
                                  ? i18n::trArgs(QStringLiteral("forge_animate_until"),
                                                 {{QStringLiteral("date"), forge::dateText(*shop.avatarAnimatedUntil)}})
                                  : i18n::tr(QStringLiteral("forge_animate_pitch")));
        m_perkBuy->setText(
            i18n::trArgs(active ? QStringLiteral("forge_animate_more") : QStringLiteral("forge_animate_buy"),
                         {{QStringLiteral("price"), price}}));
        m_perkBuy->setEnabled(!m_busy && !shop.blocked);
        QColor border = QColor::fromRgba(kGold);
        border.setAlphaF(active ? 0.7f : 0.35f);
        // The id selector keeps the border on the card; a bare rule would also frame the labels
        // and the button inside it. HexArgb is needed to carry the alpha that tells active from
        // inactive.
        m_perk->setStyleSheet(QStringLiteral("#forge_animate { border: 1.5px solid %1; border-radius: 18px; }")
                                  .arg(border.name(QColor::HexArgb)));
        // The avatar reads the worn hat only while painting, so it has to be repainted when the
        // rewards may have changed.
        if (m_strike->child())
            m_strike->child()->update();
    }

    QList<forge::Card> cards;
    for (const RewardItem &item : forge::shelfItems(shop, m_shelf)) {
        forge::Card card;
        card.item = item;
        card.name = forge::nameOf(item);
        card.rarity = forge::rarityColor(item.rarity());
        card.rarityLabel = forge::rarityLabel(item.rarity());
        card.owned = shop.owned.contains(item.id());
        card.worn = forge::isWorn(item, m_rewards);
        // Compared by id, because m_selected is a copy and a reload brings new item objects.
        card.selected = m_selected && m_selected->id() == item.id();
        card.price = forge::priceOf(item);
        // Price and selection feed this call, so both have to be filled in first.
        card.toGo = forge::cardToGo(card.price, shop.balance, card.selected);
        cards.append(card);
    }
    m_grid->setCards(cards);

    forge::Preview preview;
    preview.selected = m_selected;
    preview.myName = displayName();
    const std::optional<QString> wornHat =
        m_rewards && m_rewards->wornHatId() &&
                cosmetics::inCatalog(cosmetics::CatalogKind::hat, *m_rewards->wornHatId())
            ? m_rewards->wornHatId()
            : std::nullopt;
    const std::optional<QString> wornWeapon =
        m_rewards && m_rewards->wornWeaponId() &&
                cosmetics::inCatalog(cosmetics::CatalogKind::weapon, *m_rewards->wornWeaponId())
            ? m_rewards->wornWeaponId()
            : std::nullopt;
    // A selected hat or weapon takes the place of the worn one of its own kind only: trying on a
    // hat still shows the worn weapon. Any other item leaves both as worn.
    preview.hatId = m_selected && m_selected->isHat() ? std::optional<QString>(m_selected->ref()) : wornHat;
    preview.weaponId = m_selected && m_selected->isWeapon() ? std::optional<QString>(m_selected->ref()) : wornWeapon;
    preview.owned = m_selected && shop.owned.contains(m_selected->id());
    preview.worn = m_selected && forge::isWorn(*m_selected, m_rewards);
    preview.busy = m_busy;
    preview.blocked = shop.blocked;
    preview.balance = shop.balance;
    m_pinned->setPreview(preview);
    m_pinned->setShelves(m_shelf, forge::vehiclesShown(shop));
    // Comes last, as a new preview or set of tabs can change the block's height, which the slot
    // has to match.
    placePinned();
}
