/*
 * Filters a user's RewardCollection down to the grants that get a tile, lays those tiles out in a
 * wrapping row and, on a profile, puts that row behind a pill. shownGrants is the one filter: both
 * shownCount and the strip's constructor go through it, so the number on the pill matches the
 * tiles built. ProfileCollection starts hidden, awaits the collection and, when at least one tile
 * would show, creates the pill, the strip and their animation before showing itself. After that
 * the pill's checked state drives the strip's maximum height, and nothing is loaded again.
 */
#include "features/rewards/reward_collection_strip.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/rewards/rewards_state.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "features/rewards/rewards_parts.h"
#include "features/server_settings/flow_layout.h"
#include "kit/cosmetics/gear_info_tooltip.h"
#include "kit/theme/style_roles.h"

namespace {

// One 40 px tile: the art centred, a 2 px primary frame when selected, else a 1 px light divider.
class StripTile : public QWidget
{
public:
    StripTile(const RewardGrant &grant, int artSize, bool selected, QWidget *parent)
        : QWidget(parent), m_kind(grant.kind()), m_ref(grant.ref()), m_art(artSize), m_selected(selected)
    {
        setFixedSize(rewards_ui::RewardCollectionStrip::kTile, rewards_ui::RewardCollectionStrip::kTile);
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = m_selected ? 2 : 1;
        p.setPen(QPen(m_selected ? AppColors::primary() : AppColors::dividerLight(), pen));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the rect shrinks by half the pen: 1 px for the
        // selected frame, 0.5 px for the divider. Without it the outer half would be clipped at
        // the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10, 10);
        // The art's square is centred by equal margins: size 28 in a 40 px tile starts at (40 -
        // 28) / 2 = 6.
        const qreal s = m_art;
        rewards_ui::paintItemArt(p, m_kind, m_ref, QRectF((width() - s) / 2, (height() - s) / 2, s, s));
    }

private:
    QString m_kind;
    QString m_ref;
    int m_art;
    bool m_selected;
};

// Decides whether a grant gets a tile. The quorin flag matters for weapons alone; hats and
// vehicles depend on the catalogue.
bool shown(const RewardGrant &grant, bool quorin)
{
    if (grant.kind() == u"hat")
        return cosmetics::inCatalog(cosmetics::CatalogKind::hat, grant.ref());
    if (grant.kind() == u"weapon")
        return cosmetics::weaponInCollection(grant.ref(), quorin);
    if (grant.kind() == u"vehicle")
        return cosmetics::inCatalog(cosmetics::CatalogKind::vehicle, grant.ref());
    // A kind without a branch above gets no tile, so a new kind needs one here as well as a list
    // in shownGrants.
    return false;
}

} // namespace

QList<RewardGrant> rewards_ui::RewardCollectionStrip::shownGrants(const RewardCollection &collection)
{
    const bool quorin = collection.inQuorinKingdom();
    QList<RewardGrant> out;
    // The order of this list is the order of the tiles. Grants are not deduplicated: the same ref
    // granted twice gives two tiles, and both count.
    for (const QList<RewardGrant> &kind : {collection.hats(), collection.weapons(), collection.vehicles()})
        for (const RewardGrant &g : kind)
            if (shown(g, quorin))
                out.append(g);
    return out;
}

int rewards_ui::RewardCollectionStrip::shownCount(const RewardCollection &collection)
{
    return int(shownGrants(collection).size());
}

rewards_ui::RewardCollectionStrip::RewardCollectionStrip(const RewardCollection &collection,
                                                         std::optional<QString> wornHatId,
                                                         std::optional<QString> wornWeaponId, bool isMine,
                                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reward_collection_strip"));
    const QList<RewardGrant> grants = shownGrants(collection);
    // With nothing to show the strip takes no space, gets no layout and leaves tileCount at 0.
    if (grants.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    auto *flow = new FlowLayout(this, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const RewardGrant &g : grants) {
        const bool hat = g.kind() == u"hat";
        const bool weapon = g.kind() == u"weapon";
        // An empty optional equals no string, so without a worn hat or weapon no tile of that kind
        // is framed. Vehicles are not framed at all.
        const bool selected = (hat && wornHatId == g.ref()) || (weapon && wornWeaponId == g.ref());
        auto *tile = new StripTile(g, hat ? 28 : weapon ? 26 : 22, selected, this);
        tile->setObjectName(QStringLiteral("collection_") + g.kind() + u'_' + g.ref());
        // The owner reads how they earned it; anybody else reads it about the owner.
        const QString reason = isMine ? rewards::rewardReasonForOwner(g.source(), g.itemId(), {})
                                      : rewards::rewardReasonNeutral(g.source(), g.itemId(), {});
        // The panel is handed a rarity label for vehicles; for hats and weapons it gets none.
        const std::optional<QString> rarity =
            g.kind() == u"vehicle" ? std::optional<QString>(rewards::rewardRarityLabel(g.rarity())) : std::nullopt;
        new cosmetics::GearInfoTooltip(tile, cosmetics::GearRef::of(g.kind(), g.ref()), rarity, reason);
        tile->setAccessibleDescription(reason);
        flow->addWidget(tile);
        ++m_tiles;
    }
}

rewards_ui::ProfileCollection::ProfileCollection(SessionContext &session, QString userId,
                                                 std::optional<QString> wornHatId, QWidget *parent)
    : QWidget(parent), m_session(&session), m_userId(std::move(userId)), m_wornHat(std::move(wornHatId))
{
    setObjectName(QStringLiteral("profile_reward_collection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Hidden until load has something to show, so an empty, private or failed collection leaves no
    // gap in the profile.
    hide();
    // Comes last because load uses the layout and the members set up above.
    async::detach(this, load(), "loading a user's reward collection");
}

QCoro::Task<> rewards_ui::ProfileCollection::load()
{
    async::OwnerGuard guard(this);
    if (!m_session || m_userId.isEmpty())
        co_return;
    const std::optional<RewardCollection> collection = co_await m_session->rewards().loadUserCollection(m_userId);
    // The widget or the session may have gone during the wait. The guard is tested first, since
    // m_session is itself a member of the widget.
    if (!guard || !m_session)
        co_return;
    // Means that the request has ended, not that it brought a collection: it is also set when the
    // result is empty.
    m_loaded = true;
    const int count = collection ? RewardCollectionStrip::shownCount(*collection) : 0;
    if (count == 0)
        co_return;
    // Without a signed-in user this is an empty string, which the isEmpty test below keeps from
    // counting as the owner.
    const QString me = m_session->app().tokens().currentUserId().value_or(QString());
    m_pill = new QPushButton(i18n::trArgs(QStringLiteral("rewards_collected"),
                                          {{QStringLiteral("n"), QString::number(count)},
                                           {QStringLiteral("total"), QString::number(collection->total())}}),
                             this);
    m_pill->setObjectName(QStringLiteral("profile_collection_pill"));
    setButtonVariant(m_pill, ButtonVariant::chip);
    m_pill->setCheckable(true);
    m_strip = new RewardCollectionStrip(*collection, m_wornHat, m_session->cosmetics().weaponOf(m_userId),
                                        !me.isEmpty() && me == m_userId, this);
    m_strip->hide();
    // The strip opens and closes by growing or shrinking over 160 ms, easing out.
    auto *grow = new QVariantAnimation(this);
    grow->setDuration(RewardCollectionStrip::kResizeMs);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    connect(grow, &QVariantAnimation::valueChanged, m_strip,
            [strip = m_strip](const QVariant &h) { strip->setMaximumHeight(h.toInt()); });
    // Runs when the animation reaches its end, not when stop() cuts it short. After opening, the
    // height limit is lifted so that the strip can grow when a narrower profile wraps its tiles
    // onto more rows.
    connect(grow, &QVariantAnimation::finished, m_strip, [strip = m_strip, grow] {
        if (grow->endValue().toInt() == 0)
            strip->hide();
        else
            strip->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    connect(m_pill, &QPushButton::toggled, m_strip, [strip = m_strip, grow](bool open) {
        // A strip that has not been laid out may have no useful width yet, so the height is worked
        // out for at least one tile's width.
        const int full = strip->heightForWidth(std::max(strip->width(), RewardCollectionStrip::kTile));
        // Starts from the height now on screen, so a tap in mid-animation turns round without a
        // jump: a 40 px strip caught at 20 while closing opens again from 20.
        const int from = strip->isVisible() ? std::min(strip->height(), full) : 0;
        grow->stop();
        // Limited before show(), otherwise the strip could appear at full height for a moment
        // before it starts to grow.
        strip->setMaximumHeight(from);
        strip->show();
        grow->setStartValue(from);
        // Opening ends at no less than one tile's height, because the finished handler reads an
        // end value of 0 as closed.
        grow->setEndValue(open ? std::max(full, RewardCollectionStrip::kTile) : 0);
        grow->start();
    });
    layout()->addWidget(m_pill);
    // Keeps the pill at its own width at the leading edge instead of stretched across the column.
    // The cast holds because the constructor installs a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->setAlignment(m_pill, Qt::AlignLeading);
    layout()->addWidget(m_strip);
    show();
}
