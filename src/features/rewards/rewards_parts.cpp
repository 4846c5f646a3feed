/*
 * Turns a user's rewards into what the page shows and builds the widgets that show it. collectedOf
 * reduces the rewards to a Collected, leaving out worn items, weapons and vehicles that the
 * catalogues don't accept. WornCard dereferences catalogue entries on the strength of that, so it
 * must be given a Collected made there. ownedReasons supplies the texts that tiles carry as
 * tooltips, and paintItemArt draws a tile's picture. Neither widget changes what is worn: they run
 * the callback they were handed.
 */
#include "features/rewards/rewards_parts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/style_roles.h"

namespace {

KitText *line(const QString &value, qreal size, int weight, KitText::ColorRole color, QWidget *parent)
{
    auto *text = new KitText(value, TextStyleSpec{size, weight}, std::move(color), KitText::Mode::wrap, parent);
    return text;
}

// The grant of the kind whose ref is `ref`: the first one.
const RewardGrant *grantOf(const Rewards &rewards, QStringView kind, const QString &ref)
{
    // Compares the kind as well as the ref, so equal refs of two kinds don't mix. Null means no
    // such grant, and the caller has to cope with that.
    for (const RewardGrant &g : rewards.owned())
        if (g.kind() == kind && g.ref() == ref)
            return &g;
    return nullptr;
}

} // namespace

void rewards_ui::paintItemArt(QPainter &p, const QString &kind, const QString &ref, const QRectF &box)
{
    if (kind != u"weapon") {
        forge::paintKindArt(p, kind, ref, box);
        return;
    }
    // The weapon's drawn part on a held avatar box, found once per weapon.
    static QHash<QString, QImage> cut;
    // The cache is keyed by ref alone, which is enough because only weapons get this far. It has
    // no lock, so painting has to stay on one thread.
    auto it = cut.find(ref);
    if (it == cut.end()) {
        constexpr int kSide = 256;
        QImage canvas(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter c(&canvas);
            c.setRenderHint(QPainter::Antialiasing);
            // The 128 px box sits in the middle of the 256 px canvas, leaving 64 px on each side
            // for parts of the weapon that reach outside the box. The inner scope ends the painter
            // before the pixels are read.
            forge::paintKindArt(c, kind, ref, QRectF(64, 64, 128, 128));
        }
        // Grows the bounding box of the visible pixels. It starts as a null rectangle, and uniting
        // that with the first 1x1 pixel gives just that pixel. Alpha of 8 or less counts as empty,
        // so a faint edge doesn't widen the box.
        QRect used;
        for (int y = 0; y < kSide; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
            for (int x = 0; x < kSide; ++x)
                if (qAlpha(line[x]) > 8)
                    used |= QRect(x, y, 1, 1);
        }
        // Art without a visible pixel is stored as a null image, so the scan isn't repeated on the
        // next paint and nothing is drawn for it.
        it = cut.insert(ref, used.isEmpty() ? QImage() : canvas.copy(used));
    }
    if (it->isNull())
        return;
    // Scales to the largest size that keeps the proportions, then centres it. A 100x50 cut in a
    // 52x52 box becomes 52x26, with 13 px free above and below.
    const QSizeF fitted = QSizeF(it->size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *it);
    p.restore();
}

rewards_ui::Collected rewards_ui::collectedOf(const Rewards &rewards)
{
    Collected c;
    const bool quorin = rewards.inQuorinKingdom();
    c.hats = rewards.ownedHatRefs();
    for (const QString &ref : rewards.ownedWeaponRefs())
        if (cosmetics::weaponInCollection(ref, quorin))
            c.weapons.append(ref);
    for (const QString &ref : rewards.ownedVehicleRefs())
        if (cosmetics::inCatalog(cosmetics::CatalogKind::vehicle, ref))
            c.vehicles.append(ref);
    // A worn item unknown to its catalogue counts as not worn. A value left here therefore has a
    // catalogue entry, which WornCard needs.
    if (rewards.wornHatId() && cosmetics::hatById(rewards.wornHatId()))
        c.wornHat = rewards.wornHatId();
    if (rewards.wornWeaponId() && cosmetics::weaponById(rewards.wornWeaponId()))
        c.wornWeapon = rewards.wornWeaponId();
    if (rewards.wornVehicleId() && cosmetics::vehicleById(rewards.wornVehicleId()))
        c.wornVehicle = rewards.wornVehicleId();
    c.owned = int(c.hats.size() + c.weapons.size() + c.vehicles.size());

    QSet<QString> ownedWeapons;
    for (const RewardGrant &g : rewards.owned())
        if (g.isWeapon())
            ownedWeapons.insert(g.ref());
    // Hats and vehicles in the rewards' items all add to the total. Weapons do so only in the
    // Quorin kingdom, or when owned and part of the collection elsewhere. With 10 hats, 2 vehicles
    // and 5 weapons, one of them owned and in the collection, the total is 17 in the kingdom and
    // 13 outside it.
    for (const RewardItem &item : rewards.items()) {
        if (item.isHat() || item.isVehicle())
            ++c.total;
        else if (item.isWeapon() &&
                 (quorin || (ownedWeapons.contains(item.ref()) && cosmetics::weaponInCollection(item.ref(), false))))
            ++c.total;
    }
    return c;
}

QHash<QString, QString> rewards_ui::ownedReasons(const Rewards &rewards, const QString &kind,
                                                 const rewards::ReasonScope &scope)
{
    QHash<QString, QString> out;
    for (const RewardGrant &g : rewards.owned()) {
        if (g.kind() != kind)
            continue;
        const rewards::RewardStory story = rewards::rewardStoryForOwner(g.source(), g.note(), g.itemId(), scope);
        // The story, when there is one, goes on its own line under the reason.
        out.insert(g.ref(), story.story ? story.reason + u'\n' + *story.story : story.reason);
    }
    return out;
}

// ---- worn card

rewards_ui::WornCard::WornCard(SessionContext &session, const Rewards &rewards, const Collected &c, const Me &me,
                               const rewards::ReasonScope &scope, std::function<void()> takeOff, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("rewards_worn_card"));
    m_grid->setContentsMargins(16, 16, 16, 16);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(10);

    UserAvatarSpec spec;
    spec.name = me.name;
    spec.userId = me.userId;
    spec.radius = 30;
    spec.avatarUrl = me.avatarUrl;
    spec.hatId = c.wornHat;
    spec.weaponId = c.wornWeapon;
    spec.fitCosmetics = false;
    auto *avatar = new UserAvatar(session.app().ui().imagesPtr(), spec, this, &session);
    avatar->setObjectName(QStringLiteral("rewards_worn_avatar"));
    // The avatar spans both rows of column 0, so the texts and a button under them share the
    // height beside it.
    m_grid->addWidget(avatar, 0, 0, 2, 1, Qt::AlignTop);

    auto *column = new QWidget(this);
    auto *texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // A worn vehicle doesn't count here: with only a vehicle on, the card shows the bare hint and
    // has no take-off button.
    const bool bare = !c.wornHat && !c.wornWeapon;
    auto *label = line(
        i18n::tr(bare ? QStringLiteral("rewards_bare") : QStringLiteral("rewards_wearing")), 12, 600,
        [] { return AppColors::textSecondary(); }, column);
    label->setObjectName(QStringLiteral("rewards_worn_label"));
    texts->addWidget(label);
    const cosmetics::Weapon *weapon = cosmetics::weaponById(c.wornWeapon);
    if (bare) {
        auto *hint = line(
            i18n::tr(QStringLiteral("rewards_bare_hint")), 13, 400, [] { return AppColors::textSecondary(); }, column);
        hint->setObjectName(QStringLiteral("rewards_bare_hint"));
        texts->addWidget(hint);
    } else if (!c.wornHat) {
        // Not bare and no hat means a weapon is worn, and collectedOf kept it only because the
        // catalogue knows it, so the pointer is not null here.
        auto *name = line(
            cosmetics::weaponDisplayName(*weapon), 18, 800, [] { return AppColors::onSurface(); }, column);
        name->setObjectName(QStringLiteral("rewards_worn_name"));
        texts->addWidget(name);
    } else {
        const cosmetics::Hat *hat = cosmetics::hatById(c.wornHat);
        auto *name = line(
            cosmetics::hatDisplayName(*hat), 18, 800, [] { return AppColors::onSurface(); }, column);
        name->setObjectName(QStringLiteral("rewards_worn_name"));
        texts->addWidget(name);
        const QString rarity = cosmetics::nameOf(hat->rarity);
        // The colour function holds its own copy of the rarity, as the local string ends with this
        // constructor.
        auto *rarityLine = line(
            rewards::rewardRarityLabel(rarity).toUpper(), 11, 700,
            [rarity] { return rewards::rewardRarityColor(rarity); }, column);
        rarityLine->setObjectName(QStringLiteral("rewards_worn_rarity"));
        texts->addWidget(rarityLine);
        if (weapon) {
            auto *plus = line(
                QStringLiteral("+ ") + cosmetics::weaponDisplayName(*weapon), 13, 600,
                [] { return AppColors::onSurface(); }, column);
            plus->setObjectName(QStringLiteral("rewards_worn_weapon"));
            texts->addWidget(plus);
        }
        texts->addSpacing(4);
        // A worn hat may have no grant among the owned ones. The story is then worked out from an
        // item id built as "hat:" plus the ref, with no source or note.
        const RewardGrant *grant = grantOf(rewards, u"hat", *c.wornHat);
        const rewards::RewardStory story =
            grant ? rewards::rewardStoryForOwner(grant->source(), grant->note(), grant->itemId(), scope)
                  : rewards::rewardStoryForOwner(QString(), std::nullopt, QStringLiteral("hat:") + *c.wornHat, scope);
        auto *reason = line(
            story.reason, 13, 400, [] { return AppColors::textSecondary(); }, column);
        reason->setObjectName(QStringLiteral("rewards_worn_reason"));
        texts->addWidget(reason);
        if (story.story) {
            auto *note = line(
                *story.story, 13, 400, [] { return AppColors::textSecondary(); }, column);
            note->setObjectName(QStringLiteral("rewards_worn_note"));
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            texts->addWidget(note);
        }
    }
    m_grid->addWidget(column, 0, 1);
    m_grid->setColumnStretch(1, 1);

    if (!bare) {
        m_takeOff = new QPushButton(i18n::tr(QStringLiteral("rewards_take_off")), this);
        m_takeOff->setObjectName(QStringLiteral("rewards_take_off"));
        setButtonVariant(m_takeOff, ButtonVariant::outlined);
        connect(m_takeOff, &QPushButton::clicked, this, [takeOff = std::move(takeOff)] { takeOff(); });
        // The button starts under the texts; resizeEvent moves it once the card has a width to
        // judge by.
        place(false);
    }
}

void rewards_ui::WornCard::place(bool beside)
{
    if (!m_takeOff)
        return;
    m_beside = beside;
    // Takes the button out of its old cell before it gets a new one. On the first call it is in no
    // cell yet and this does nothing.
    m_grid->removeWidget(m_takeOff);
    if (beside)
        m_grid->addWidget(m_takeOff, 0, 2, Qt::AlignVCenter);
    else
        m_grid->addWidget(m_takeOff, 1, 1, Qt::AlignLeading);
    // The gap before the button: 12 beside the texts, 10 under them.
    m_grid->setHorizontalSpacing(beside ? 12 : 14);
    m_grid->setVerticalSpacing(10);
}

void rewards_ui::WornCard::setBusy(bool busy)
{
    if (m_takeOff)
        m_takeOff->setEnabled(!busy);
}

void rewards_ui::WornCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 419 px the button is under the texts, at 420 px beside them. The check against m_beside
    // keeps the layout untouched while a resize stays on one side of the limit.
    const bool beside = width() >= kWideCard;
    if (m_takeOff && beside != m_beside)
        place(beside);
}

void rewards_ui::WornCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(AppColors::panelBackground());
    p.setPen(QPen(AppColors::divider(), 1));
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- tiles

rewards_ui::CollectionTile::CollectionTile(const QString &kind, const QString &ref, const QString &name, bool worn,
                                           const QString &reason, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_ref(ref), m_name(name), m_worn(worn), m_onTap(std::move(onTap))
{
    setObjectName(kind + QStringLiteral("_card_") + ref);
    setFixedSize(kMaxWidth, 104);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(reason);
    // The name is painted rather than held by a child label, so assistive tools get it from here.
    setAccessibleName(name);
    setAccessibleDescription(reason);
}

// Mouse and keyboard both end here. The tile may be on its way out once the tap has run, so no
// member may be touched after it.
void rewards_ui::CollectionTile::click()
{
    if (m_onTap) {
        std::function<void()> tap = m_onTap; // the tap may rebuild the grid holding this tile
        tap();
    }
}

void rewards_ui::CollectionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(m_worn ? AppColors::selected() : AppColors::cardBackground());
    p.setPen(m_worn ? QPen(AppColors::primary(), 2) : QPen(AppColors::divider(), 1));
    p.drawRoundedRect(box, 14, 14);
    // In the 94 px wide tile the art starts at x = 21 and covers y 12 to 64; the name has y 70 to
    // 98 and is cut with an ellipsis beyond 82 px.
    paintItemArt(p, m_kind, m_ref, QRectF((width() - 52) / 2.0, 12, 52, 52));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(AppColors::onSurface());
    const QRectF textBox(6, 70, width() - 12, 28);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(m_name, Qt::ElideRight, int(textBox.width())));
}

void rewards_ui::CollectionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the tile cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void rewards_ui::CollectionTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        return;
    }
    // Other keys go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}
