#pragma once
// The cards of a weapon and a vehicle in the item cards' look (beside the hat cards of
// hat_select_grid.h), each explaining its item on hover or tap; and the forge's preview of a
// vehicle with its rider seated on it.
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/cosmetics/vehicle_seats.h"

namespace cosmetics {

struct VehicleItem;
struct Weapon;

// A card filling its cell: the art over the name and the rarity label; the ring and the check
// badge when selected.
class ItemCard : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kAspect = 0.76; // width to height, as the hat cards

    ItemCard(int width, bool selected, std::function<void()> onTap, QWidget *parent);
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);
    virtual QString name() const = 0;
    virtual QString rarityText() const = 0;
    virtual QColor rarityColour() const = 0;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The item's picture in the free box above the name.
    virtual void paintArt(QPainter &p, const QRectF &box) const = 0;

private:
    int m_width;
    bool m_marked;
};

class WeaponCard : public ItemCard
{
    Q_OBJECT

public:
    static constexpr int kArt = 52; // px, scaled down to fit

    WeaponCard(const Weapon &weapon, bool selected, std::optional<QString> note, std::function<void()> onTap,
               int width = 94, QWidget *parent = nullptr);
    QString weaponId() const;
    QString name() const override;
    QString rarityText() const override;
    QColor rarityColour() const override;

protected:
    void paintArt(QPainter &p, const QRectF &box) const override;

private:
    const Weapon &m_weapon;
};

class VehicleCard : public ItemCard
{
    Q_OBJECT

public:
    static constexpr int kArtHeight = 46; // px

    // `rarity` is a rarity name ("common" when the caller has none).
    VehicleCard(const VehicleItem &vehicle, QString rarity, bool selected, std::function<void()> onTap, int width = 94,
                QWidget *parent = nullptr);
    QString vehicleId() const;
    QString name() const override;
    QString rarityText() const override;
    QColor rarityColour() const override;

protected:
    void paintArt(QPainter &p, const QRectF &box) const override;

private:
    const VehicleItem &m_vehicle;
    QString m_rarity;
};

// A vehicle's picture (its glyph while the picture cannot be had) in a box of `box`, keeping the
// picture's aspect.
void paintVehicleArt(QPainter &p, const QRectF &box, const VehicleItem &vehicle);

// A vehicle `width` wide with the rider's view (made by `rider` for its box side) on its seat.
class VehicleWithRider : public QWidget
{
    Q_OBJECT

public:
    using RiderBuilder = std::function<QWidget *(double side)>;
    VehicleWithRider(const VehicleItem &vehicle, double width, const RiderBuilder &rider, QWidget *parent = nullptr);
    const RiderStage &stage() const { return m_stage; }
    QWidget *rider() const { return m_rider; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const VehicleItem &m_vehicle;
    RiderStage m_stage;
    QWidget *m_rider = nullptr;
};

} // namespace cosmetics
