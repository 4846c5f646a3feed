// The clan banner panel (see clan_panels.h) and the drawing of catalogue banners.
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/clan_panels.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
// It also fixes the chip's height: ClanChip::sizeHint adds its paddings and text lines to this
// number.
constexpr int kBannerPicture = 48; // px, a chip's banner
constexpr int kClanPreviewHeight = 72; // px
constexpr std::chrono::milliseconds kBannerSnackTime{4000};

// The button is returned without a parent. The layout it is added to gives it one, so a caller has
// to add it before dropping the pointer.
QPushButton *clanOutlinedButton(const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    setButtonVariant(button, ButtonVariant::outlined);
    return button;
}
} // namespace

// The whole box is filled, corners included. Rounding is left to the caller, so ClanChip and
// eventFilter set a rounded clip first. An id the catalogue doesn't know gets a flat block in the
// divider colour, so a banner the server names still takes up a visible place.
void paintClanBanner(QPainter &p, const QRectF &box, const QString &bannerId)
{
    const cosmetics::BannerItem *item = cosmetics::bannerById(bannerId);
    if (!item) {
        p.fillRect(box, AppColors::divider());
        return;
    }
    // The time comes from the id alone, so each repaint asks for the same still frame and the
    // chips need no timer.
    cosmetics::paintBanner(p, box, *item, cosmetics::bannerStillTime(bannerId), 1);
}

// The raw id is the fallback, so a banner without a translation still has a label: id x looks up
// banner_x and shows x when that key is missing.
QString clanBannerName(const QString &bannerId)
{
    return i18n::trOr(QStringLiteral("banner_") + bannerId, bannerId);
}

// The layout m_body is made once and stays; rebuild swaps the content widget inside it. The first
// rebuild runs before load, while m_state is still empty, so the panel has something to show until
// the answer comes and load rebuilds it. An empty onFund is allowed and leaves out the fund
// button.
ClanBannerPanel::ClanBannerPanel(SessionContext &session, DialogToastHost &toasts, QString serverId,
                                 std::function<void()> onFund, QWidget *parent)
    : QFrame(parent), m_session(&session), m_toasts(&toasts), m_serverId(std::move(serverId)),
      m_onFund(std::move(onFund))
{
    setObjectName(QStringLiteral("clan_banner_panel"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 16, 16, 16);
    rebuild();
    async::detach(this, load(), "clan banner load");
}

void ClanBannerPanel::paintEvent(QPaintEvent *)
{
    paintPanelFrame(this);
}

// Keys are a section prefix plus the banner id, such as clan_owned_ or clan_shop_, so one banner
// can be told apart in two sections. The result is null when no such chip is on show, and it is
// good only until the next rebuild, which clears the list and deletes the chips.
ClanChip *ClanBannerPanel::chip(const QString &key) const
{
    for (ClanChip *c : m_chips)
        if (c->objectName() == key)
            return c;
    return nullptr;
}

QCoro::Task<> ClanBannerPanel::load()
{
    // The panel can be deleted while the request runs. The QPointer then turns null, and no member
    // may be touched after the wait until it has been tested.
    QPointer<ClanBannerPanel> self(this);
    if (!m_session)
        co_return;
    clans::ClanService service = clanServiceOf(*m_session);
    auto loading = service.loadBanners(m_serverId);
    std::optional<clans::BannerState> state = co_await std::move(loading);
    if (!self)
        co_return;
    // A missing answer replaces the old state too, so a failed reload ends in the retry button
    // rather than in banners that may be out of date.
    m_state = std::move(state);
    m_loadFailed = !m_state;
    rebuild();
}

// With no toast host, or no messenger on it, the text is dropped without a word, so a toast can't
// be the sole carrier of a state change.
void ClanBannerPanel::toast(const QString &text)
{
    ToastMessenger *messenger = m_toasts ? ToastMessenger::of(m_toasts) : nullptr;
    if (messenger)
        messenger->show(Toast{text, kBannerSnackTime});
}

QWidget *ClanBannerPanel::section(const QString &key)
{
    auto *label = new SettingsFieldLabel(i18n::tr(key));
    label->setContentsMargins(0, 20, 0, 0);
    return label;
}

// Throws the content away and builds it again from m_state, m_picked, m_busy and m_loadFailed.
// Widgets copy these values when they are made, so any change to one of them shows only after
// another rebuild.
void ClanBannerPanel::rebuild()
{
    if (m_content) {
        // A chip's click handler calls rebuild, so the pressed chip is still delivering its signal
        // here and deleting it at once would pull it from under that call. Hiding makes the layout
        // skip the old content until deleteLater runs.
        m_content->hide();
        m_content->deleteLater();
    }
    // These point into the content that is going away. buildContent sets just the ones it creates,
    // so a pointer left null means the part is not on show, as with m_claim for a member who isn't
    // the owner.
    m_chips.clear();
    m_retry = m_fund = m_claim = nullptr;
    m_balance = m_tagNote = nullptr;
    m_preview = nullptr;
    m_content = m_state ? buildContent() : new QWidget;
    m_body->addWidget(m_content);
    if (m_state)
        return;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_loadFailed) {
        m_retry = clanOutlinedButton(QStringLiteral("clan_banner_retry"), i18n::tr(QStringLiteral("retry")));
        connect(m_retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "clan banner load"); });
        column->addWidget(m_retry, 0, Qt::AlignCenter);
    } else {
        column->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    }
}

// Needs a loaded m_state, which it dereferences untested; rebuild checks that before calling.
// Parts whose condition fails are left out, not greyed. The widget has no parent until rebuild
// adds it to m_body.
QWidget *ClanBannerPanel::buildContent()
{
    const clans::BannerState &state = *m_state;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *trailing = new QWidget;
    auto *trailRow = new QHBoxLayout(trailing);
    trailRow->setContentsMargins(0, 0, 0, 0);
    trailRow->setSpacing(6);
    auto *spark = new QWidget;
    spark->setFixedSize(16, 16);
    // A plain QWidget paints nothing of its own, so eventFilter draws the glyph on it.
    spark->installEventFilter(this);
    spark->setObjectName(QStringLiteral("clan_banner_spark"));
    trailRow->addWidget(spark);
    m_balance = new KitText(QString::number(state.balance), TextStyleSpec{14, 700}, [] { return AppColors::goldText(); },
                            KitText::Mode::elide);
    m_balance->setObjectName(QStringLiteral("clan_banner_balance"));
    trailRow->addWidget(m_balance);
    if (m_onFund) {
        m_fund = clanOutlinedButton(QStringLiteral("clan_banner_fund"), i18n::tr(QStringLiteral("clan_banner_fund")));
        connect(m_fund, &QPushButton::clicked, this, [this] {
            if (m_onFund)
                m_onFund();
        });
        trailRow->addWidget(m_fund);
    }
    column->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("clan_banner_title")), trailing));
    column->addWidget(new SettingsIntro(i18n::tr(QStringLiteral("clan_banner_desc"))));

    // The banner flying, or a box saying there is none.
    m_preview = new QWidget;
    m_preview->setObjectName(QStringLiteral("clan_banner_active"));
    m_preview->setFixedHeight(kClanPreviewHeight);
    m_preview->setAccessibleName(state.active ? clanBannerName(*state.active)
                                              : i18n::tr(QStringLiteral("clan_banner_none")));
    // The property hands the id to eventFilter, which draws the outlined box when it is empty.
    m_preview->setProperty("bannerId", state.active.value_or(QString()));
    m_preview->installEventFilter(this);
    column->addWidget(m_preview);

    // This is a notice and no more: the sections below don't depend on the tag.
    if (!state.clanTag || state.clanTag->isEmpty()) {
        m_tagNote = new KitText(i18n::tr(QStringLiteral("clan_banner_needs_tag")), TextStyleSpec{12, 500},
                                [] { return AppColors::goldText(); });
        m_tagNote->setObjectName(QStringLiteral("clan_banner_needs_tag"));
        column->addWidget(m_tagNote);
    }

    // Chips join m_chips here, which is what lets chip() find them, so a new section should go
    // through this helper too.
    const auto addWrap = [&](const QList<ClanChip *> &chips) {
        auto *wrap = new QWidget;
        auto *flow = new FlowLayout(wrap, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (ClanChip *c : chips) {
            flow->addWidget(c);
            m_chips.append(c);
        }
        column->addWidget(wrap);
    };
    const auto bannerChip = [](const QString &key, const QString &id) {
        // The id is captured by value because the picture is drawn on later paints, long after
        // this function has returned.
        auto *c = new ClanChip(key, kBannerPicture, [id](QPainter &p, const QRectF &box) { paintClanBanner(p, box, id); });
        c->setLabel(clanBannerName(id));
        return c;
    };

    if (state.freeAvailable && state.isOwner) {
        column->addWidget(section(QStringLiteral("clan_banner_free_title")));
        column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("clan_banner_free_desc"))));
        QList<ClanChip *> chips;
        for (const QString &id : clans::freeBannerChoices(state)) {
            ClanChip *c = bannerChip(QStringLiteral("clan_free_") + id, id);
            // An empty m_picked equals no id, so at first no chip is marked. The pick lives in the
            // panel, not in the chip, and so survives the rebuild that the press itself causes.
            c->setSelected(m_picked == id);
            c->setTappable(!m_busy);
            connect(c, &QAbstractButton::clicked, this, [this, id] {
                if (m_busy)
                    return;
                m_picked = id;
                rebuild();
            });
            chips.append(c);
        }
        addWrap(chips);
        m_claim = new QPushButton(m_picked ? i18n::trArgs(QStringLiteral("banner_voucher_claim"),
                                                          {{QStringLiteral("name"), clanBannerName(*m_picked)}})
                                           : i18n::tr(QStringLiteral("banner_voucher_pick")));
        m_claim->setObjectName(QStringLiteral("clan_banner_claim"));
        setButtonVariant(m_claim, ButtonVariant::filled);
        // Pressing a chip sends nothing; the claim goes out from this button. While a change runs,
        // apply has rebuilt the content with m_busy set, which keeps the button dead.
        m_claim->setEnabled(m_picked && !m_busy);
        connect(m_claim, &QPushButton::clicked, this, [this] {
            if (!m_picked || m_busy || !m_session)
                return;
            clans::ClanService service = clanServiceOf(*m_session);
            async::detach(this, run(service.claimFreeBanner(m_serverId, *m_picked)), "clan banner claim");
        });
        column->addWidget(m_claim, 0, Qt::AlignRight);
    }

    if (const QStringList owned = clans::ownedBanners(state); !owned.isEmpty()) {
        column->addWidget(section(QStringLiteral("clan_banner_owned")));
        QList<ClanChip *> chips;
        for (const QString &id : owned) {
            ClanChip *c = bannerChip(QStringLiteral("clan_owned_") + id, id);
            // The flag is fixed when the chip is built, which holds because each new state brings
            // a rebuild and new chips.
            const bool flying = state.active == id;
            c->setSelected(flying);
            if (flying)
                c->setCaption(i18n::tr(QStringLiteral("clan_banner_flying")));
            // Members who aren't the owner still see the clan's banners but can't press them.
            c->setTappable(state.isOwner && !m_busy);
            connect(c, &QAbstractButton::clicked, this, [this, id, flying] {
                if (m_busy || !m_session)
                    return;
                clans::ClanService service = clanServiceOf(*m_session);
                // Pressing the flying banner sends no id, pressing another sends that one. With a
                // flying, a press on a sends nullopt and a press on b sends b.
                auto change = service.flyBanner(m_serverId, flying ? std::nullopt : std::optional<QString>(id));
                async::detach(this, run(std::move(change)), "clan banner fly");
            });
            chips.append(c);
        }
        addWrap(chips);
    }

    const QList<clans::BannerOffer> offers = clans::shopOffers(state);
    // The session is tested before its mode is read, and in offgrid mode the shop is left out even
    // for the owner.
    if (state.isOwner && !offers.isEmpty() && m_session && !m_session->app().mode().offgrid()) {
        column->addWidget(section(QStringLiteral("clan_banner_shop")));
        QList<ClanChip *> chips;
        for (const clans::BannerOffer &offer : offers) {
            ClanChip *c = bannerChip(QStringLiteral("clan_shop_") + offer.bannerId, offer.bannerId);
            // The second argument has the caption drawn as a price, with the spark glyph and in
            // gold.
            c->setCaption(QString::number(offer.price), true);
            c->setTappable(!m_busy);
            connect(c, &QAbstractButton::clicked, this, [this, offer] {
                if (!m_busy)
                    async::detach(this, buy(offer), "clan banner buy");
            });
            chips.append(c);
        }
        addWrap(chips);
    }
    return content;
}

// Draws the two plain widgets that have this filter installed: the preview, and otherwise the
// spark by the balance. Returning true ends the paint event here; other events go on to QFrame. A
// third filtered widget would be drawn as a spark unless it gets its own branch.
bool ClanBannerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return QFrame::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    if (widget == m_preview) {
        // Half a pixel is taken off each side so the 1 px outline falls inside the widget: at a
        // height of 72 the box runs from 0.5 to 71.5.
        const QRectF box = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QString id = widget->property("bannerId").toString();
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        if (!id.isEmpty()) {
            p.setClipPath(clip);
            paintClanBanner(p, box, id);
        } else {
            p.setPen(QPen(AppColors::divider(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(clip);
            p.setPen(AppColors::textSecondary());
            p.setFont(TextStyleSpec{13, 500}.font());
            p.drawText(box, Qt::AlignCenter, i18n::tr(QStringLiteral("clan_banner_none")));
        }
    } else {
        glyph::paint(&p, QRectF(widget->rect()), glyphs::autoAwesome, 16, AppColors::goldText());
    }
    return true;
}

// The shared path of claiming, flying and buying. It locks the panel, waits for the change, takes
// over the new state and turns an error into a toast. The result is true only when the server sent
// a state; it is false as well when the panel was deleted during the wait. A QCoro::Task starts
// when it is made, so the request is already under way on entry.
QCoro::Task<bool> ClanBannerPanel::apply(QCoro::Task<clans::BannerResult> change)
{
    QPointer<ClanBannerPanel> self(this);
    m_busy = true;
    rebuild();
    clans::BannerResult result = co_await std::move(change);
    if (!self)
        co_return false;
    // Cleared before the rebuild, or the new chips would be built dead.
    m_busy = false;
    if (result.state)
        m_state = std::move(result.state);
    rebuild();
    // Moving from an optional leaves it engaged, so this test still tells whether a state came.
    if (result.state)
        co_return true;
    // An answer with neither state nor error counts as a plain failure.
    switch (result.error.value_or(clans::BannerError::failed)) {
    case clans::BannerError::notOwner:
        toast(i18n::tr(QStringLiteral("clan_banner_owner_only")));
        co_return false;
    case clans::BannerError::failed:
        toast(i18n::tr(QStringLiteral("forge_failed")));
        co_return false;
    case clans::BannerError::notEnoughSparks:
    case clans::BannerError::alreadyOwned:
    case clans::BannerError::notForSale:
        break;
    }
    // The server's state changed under the panel: read it again before saying why.
    auto reload = load();
    co_await std::move(reload);
    // load returns normally even when the panel has gone, so the pointer is tested once more.
    if (!self)
        co_return false;
    // Only the three cases that break out of the switch get here, and each of them was a real
    // error, so the dereference holds. For alreadyOwned no toast follows; the reloaded chips show
    // it. The reload may have failed, hence the test of m_state below.
    if (*result.error == clans::BannerError::notForSale)
        toast(i18n::tr(QStringLiteral("forge_not_for_sale")));
    else if (*result.error == clans::BannerError::notEnoughSparks)
        toast(i18n::trArgs(QStringLiteral("clan_banner_wallet_short"),
                           {{QStringLiteral("balance"), QString::number(m_state ? m_state->balance : 0)}}));
    co_return false;
}

// Drops the bool of apply for claiming and flying, where a success shows in the chips and needs no
// toast.
QCoro::Task<> ClanBannerPanel::run(QCoro::Task<clans::BannerResult> change)
{
    auto applying = apply(std::move(change));
    co_await std::move(applying);
}

// Asks for confirmation before buying. The offer is taken by value because the coroutine outlives
// the click and the rebuilds that may follow it.
QCoro::Task<> ClanBannerPanel::buy(clans::BannerOffer offer)
{
    QPointer<ClanBannerPanel> self(this);
    if (!m_state || !cosmetics::inCatalog(cosmetics::CatalogKind::banner, offer.bannerId))
        co_return;
    const qint64 balance = m_state->balance;
    const QString name = clanBannerName(offer.bannerId);
    // An exact balance is enough. With 200 and a price of 150 the dialog names 50 as left; with
    // 120 the toast appears and no dialog opens.
    if (balance < offer.price) {
        toast(i18n::trArgs(QStringLiteral("clan_banner_wallet_short"), {{QStringLiteral("balance"), QString::number(balance)}}));
        co_return;
    }
    auto *dialog = new QDialog(overlay::hostFor(this));
    dialog->setObjectName(QStringLiteral("clan_banner_buy_dialog"));
    // The dialog deletes itself on closing, so after the wait only the returned answer is used.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n::trArgs(QStringLiteral("clan_banner_buy_title"), {{QStringLiteral("name"), name}}));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(new KitText(dialog->windowTitle(), TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::trArgs(QStringLiteral("clan_banner_buy_body"),
                                               {{QStringLiteral("price"), QString::number(offer.price)},
                                                {QStringLiteral("balance"), QString::number(balance)},
                                                {QStringLiteral("left"), QString::number(balance - offer.price)}}),
                                  TextStyleSpec{14, 400}, [] { return AppColors::textSecondary(); }));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("clan_banner_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *confirm = new QPushButton(i18n::trArgs(QStringLiteral("forge_buy_for"), {{QStringLiteral("price"), QString::number(offer.price)}}));
    confirm->setObjectName(QStringLiteral("clan_banner_confirm"));
    setButtonVariant(confirm, ButtonVariant::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const int answer = co_await dialogs::openAndWait(dialog);
    // The event loop runs while the dialog is open, so the panel and the session are tested again.
    // The balance isn't: if it has dropped, the server answers notEnoughSparks and apply deals
    // with it.
    if (!self || answer != QDialog::Accepted || !m_session)
        co_return;
    clans::ClanService service = clanServiceOf(*m_session);
    // The request id is made after the confirmation, a new one for each purchase.
    auto applying = apply(service.buyBanner(m_serverId, offer.bannerId, clans::newRequestId()));
    const bool bought = co_await std::move(applying);
    if (self && bought)
        toast(i18n::trArgs(QStringLiteral("clan_banner_bought"), {{QStringLiteral("name"), name}}));
}

} // namespace server_settings
