/*
 * Paints the weapon and vehicle cards and the vehicle preview that carries a rider. The base card
 * owns the size, the mark and the whole paint order, and asks its subclass for the art, the name
 * and the rarity through virtual methods. Each subclass attaches the gear panel to itself and
 * gives it the same tap callback as the card. The vehicle card and the preview share one routine
 * for the vehicle's art, which uses the cached picture or else an icon glyph.
 */
#include "features/cosmetics/item_cards.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

#include "core/cosmetics/weapon_geometry.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/gear_info_tooltip.h"
#include "kit/cosmetics/item_card_style.h"
#include "kit/cosmetics/svg_raster.h"
#include "kit/theme/app_theme.h"

namespace cosmetics {

namespace {
constexpr int kCardSide = 4;    // px inside the card, left and right
constexpr int kCardTop = 8;     // px
constexpr int kCardBottom = 6;  // px
constexpr int kCardNameGap = 4; // px between the art and the name
constexpr double kCardNamePx = 12;
constexpr double kCardLabelPx = 11;

// The table is built on the first call and kept. An icon name it lacks gets the car's code.
Glyph vehicleGlyph(const QString &icon)
{
    static const QHash<QString, char16_t> codes = {
        {QStringLiteral("directions_car"), 0xe531}, {QStringLiteral("directions_boat"), 0xe532},
        {QStringLiteral("surfing"), 0xe515},        {QStringLiteral("skateboarding"), 0xe511},
        {QStringLiteral("local_shipping"), 0xe558},
    };
    return Glyph{codes.value(icon, 0xe531)};
}

// The name becomes part of a translation key, so it has to be the rarity's plain name and not a
// translated one.
QString rarityLabel(const QString &name)
{
    return i18n::tr(QStringLiteral("reward_rarity_") + name).toUpper();
}

// The vehicle's picture from the program's assets, once per process; null when there is none.
QPixmap vehiclePicture(const VehicleItem &vehicle)
{
    const QString key = QStringLiteral("vehicle-picture:") + vehicle.id;
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture.load(QStringLiteral(":/") + vehicle.image());
        // Only a picture that loaded is stored, so a missing one is looked for again at the next
        // paint. The cache has a size limit and may drop an entry, which is then loaded anew.
        if (!picture.isNull())
            QPixmapCache::insert(key, picture);
    }
    return picture;
}
} // namespace

// ---- ItemCard

ItemCard::ItemCard(int width, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_width(std::max(1, width)), m_marked(selected)
{
    setCursor(Qt::PointingHandCursor);
    // This runs in the base constructor, so it takes the base's sizeHint, which needs nothing but
    // m_width.
    setFixedSize(sizeHint());
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// The default width of 94 gives 94 / 0.76 = 123.68, so the card is 124 px high.
QSize ItemCard::sizeHint() const
{
    return QSize(m_width, int(std::lround(m_width / kAspect)));
}

void ItemCard::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

// Subclasses fill in paintArt, name, rarityText and rarityColour; the order and the places are
// fixed here, so all item cards line up in a row.
void ItemCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    ItemCardStyle::paintDecoration(p, card);
    const QRectF inner = card.adjusted(kCardSide, kCardTop, -kCardSide, -kCardBottom);
    const QFont nameFont = TextStyleSpec{kCardNamePx, 700}.font();
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double labelHeight = QFontMetricsF(TextStyleSpec{kCardLabelPx, 700}.font()).height();
    // The art gets the height the texts leave. A card of 94 by 124 has 86 by 110 px inside; with
    // text lines of 15 and 14 px the art box is 86 by 77. On a very small card it drops to height
    // 0, which the art painters must accept.
    const QRectF artBox(inner.left(), inner.top(), inner.width(),
                        std::max(0.0, inner.height() - kCardNameGap - nameHeight - labelHeight));
    paintArt(p, artBox);
    const QRectF nameBox(inner.left(), artBox.bottom() + kCardNameGap, inner.width(), nameHeight);
    p.setFont(nameFont);
    p.setPen(AppColors::onSurface());
    p.drawText(nameBox, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(name(), Qt::ElideRight, nameBox.width()));
    ItemCardStyle::paintRarityLabel(p, QRectF(inner.left(), nameBox.bottom(), inner.width(), labelHeight), rarityText(),
                                    AppColors::statusText(rarityColour()));
    // Painted after the art because a weapon variant may reach beyond its box and would otherwise
    // cover the ring.
    ItemCardStyle::paintRing(p, card, m_marked);
    if (m_marked)
        ItemCardStyle::paintCheckBadge(p, card, layoutDirection() == Qt::RightToLeft);
}

// ---- WeaponCard

WeaponCard::WeaponCard(const Weapon &weapon, bool selected, std::optional<QString> note, std::function<void()> onTap,
                       int width, QWidget *parent)
    : ItemCard(width, selected, onTap, parent), m_weapon(weapon)
{
    // The card keeps a reference to the weapon and not a copy, so the weapon must outlive the
    // card.
    setObjectName(QStringLiteral("weapon_card_") + weapon.id);
    // Set here and not in ItemCard, since name() is pure virtual there and cannot be reached from
    // the base constructor.
    setAccessibleName(name());
    // The panel takes the tap, so it reports the choice too.
    new GearInfoTooltip(this, GearRef::of(QStringLiteral("weapon"), weapon.id), std::nullopt, note, true,
                        std::move(onTap));
}

QString WeaponCard::weaponId() const
{
    return m_weapon.id;
}

QString WeaponCard::name() const
{
    return weaponDisplayName(m_weapon);
}

QString WeaponCard::rarityText() const
{
    return rarityLabel(nameOf(m_weapon.rarity));
}

QColor WeaponCard::rarityColour() const
{
    return QColor::fromRgba(cosmetics::rarityColour(m_weapon.rarity));
}

void WeaponCard::paintArt(QPainter &p, const QRectF &box) const
{
    // The art at 52 px, scaled down to fit; a variant drawn larger than its box overflows it.
    const double side = std::min<double>(kArt, std::min(box.width(), box.height()));
    if (side <= 0)
        return;
    const QString variant = QStringLiteral("regal");
    // The image is asked for in device pixels and drawn in logical ones, so it stays sharp on a
    // dense screen: a side of 52 with a scale of 1.25 is drawn at 65 px, and at a pixel ratio of 2
    // the image is requested at 130.
    const double drawn = side * variantScale(m_weapon, variant);
    const QImage picture = weaponImage(m_weapon, variant, int(std::ceil(drawn * p.device()->devicePixelRatioF())));
    if (picture.isNull())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(box.center().x() - drawn / 2, box.center().y() - drawn / 2, drawn, drawn), picture);
    p.restore();
}

// ---- VehicleCard

VehicleCard::VehicleCard(const VehicleItem &vehicle, QString rarity, bool selected, std::function<void()> onTap,
                         int width, QWidget *parent)
    : ItemCard(width, selected, onTap, parent), m_vehicle(vehicle),
      m_rarity(rarity.isEmpty() ? QStringLiteral("common") : std::move(rarity))
{
    // As with the weapon, only a reference to the vehicle is kept; it must live as long as the
    // card.
    setObjectName(QStringLiteral("vehicle_card_") + vehicle.id);
    setAccessibleName(name());
    // The base class received a copy of onTap, so moving it here leaves the card's own click
    // handler intact.
    new GearInfoTooltip(this, GearRef::of(QStringLiteral("vehicle"), vehicle.id), m_rarity, std::nullopt, true,
                        std::move(onTap));
}

QString VehicleCard::vehicleId() const
{
    return m_vehicle.id;
}

QString VehicleCard::name() const
{
    return vehicleDisplayName(m_vehicle);
}

QString VehicleCard::rarityText() const
{
    return rarityLabel(m_rarity);
}

// A rarity name that is not known gets the colour of common; the label is still made from the name
// as given.
QColor VehicleCard::rarityColour() const
{
    return QColor::fromRgba(cosmetics::rarityColour(rarityNamed(m_rarity).value_or(HatRarity::common)));
}

// The art is a band across the full width, at most 46 px high and centred in the free box.
void VehicleCard::paintArt(QPainter &p, const QRectF &box) const
{
    const double height = std::min<double>(kArtHeight, box.height());
    paintVehicleArt(p, QRectF(box.left(), box.center().y() - height / 2, box.width(), height), m_vehicle);
}

void paintVehicleArt(QPainter &p, const QRectF &box, const VehicleItem &vehicle)
{
    if (box.isEmpty())
        return;
    const QPixmap picture = vehiclePicture(vehicle);
    if (!picture.isNull()) {
        // The picture is fitted whole and centred: one of 200 by 100 in a box of 86 by 46 becomes
        // 86 by 43.
        const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture,
                     picture.rect());
        p.restore();
        return;
    }
    // The glyph is square, so it takes the shorter side of the box.
    const double side = std::min(box.width(), box.height());
    glyph::paint(&p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), vehicleGlyph(vehicle.icon),
                 side, AppColors::primaryLight());
}

// ---- VehicleWithRider

VehicleWithRider::VehicleWithRider(const VehicleItem &vehicle, double width, const RiderBuilder &rider, QWidget *parent)
    : QWidget(parent), m_vehicle(vehicle), m_stage(riderStage(vehicle.id, width))
{
    setObjectName(QStringLiteral("vehicle_with_rider"));
    setFixedSize(sizeHint());
    // No rider is made when the stage has no place for one or the caller gave no builder; m_rider
    // then stays null, as it does when the builder returns null.
    if (!m_stage.rider.isEmpty() && rider) {
        m_rider = rider(m_stage.rider.width());
        if (m_rider) {
            m_rider->setParent(this);
            m_rider->setGeometry(m_stage.rider.toRect());
            // setParent hides a widget, so the rider has to be shown explicitly.
            m_rider->show();
        }
    }
}

// Rounded up so that a fractional stage is not cut off at the right or the bottom.
QSize VehicleWithRider::sizeHint() const
{
    return QSize(int(std::ceil(m_stage.width)), int(std::ceil(m_stage.height)));
}

// Only the vehicle is painted here. The rider is a child widget, which Qt draws after its parent,
// so it appears on top of the vehicle.
void VehicleWithRider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintVehicleArt(p, m_stage.picture, m_vehicle);
}

} // namespace cosmetics
