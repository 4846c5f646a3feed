/*
 * Works out where a held weapon's turned art lies on an avatar and shows it in a mouse-transparent
 * widget of just that size. setWeapon() stores the inputs and the box, and paintEvent() shifts the
 * avatar's square by that box before paintHeldWeapon() draws.
 */
#include "kit/cosmetics/weapon_overlay.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

#include "core/cosmetics/weapon_geometry.h"
#include "kit/cosmetics/worn_painter.h"

namespace cosmetics {

QRectF weaponArtBounds(const QString &weaponId, bool lowGrip, double size, const QString &kingsSwordVariant)
{
    const auto place = weaponPlacement(weaponId, lowGrip, size, kingsSwordVariant);
    if (!place || !weaponHasArt(weaponId))
        return {};
    QTransform turn;
    turn.translate(place->pivot.x(), place->pivot.y());
    turn.rotateRadians(place->tiltRad);
    // The art's centre is 0.34 of the box above the grip: 34 for a box of 100. paintHeldWeapon()
    // uses the same sum, and the two must agree or the art is clipped.
    const QPointF centre(0, place->box / 2 - 0.84 * place->box);
    const QRectF art(centre.x() - place->art / 2, centre.y() - place->art / 2, place->art, place->art);
    // Gives the upright box around the turned square: at 45° a side of 100 needs about 141.
    return turn.mapRect(art);
}

WeaponOverlay::WeaponOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(0, 0);
}

void WeaponOverlay::setWeapon(double size, const QString &weaponId, bool lowGrip, const QString &kingsSwordVariant)
{
    m_size = size;
    m_weaponId = weaponId;
    m_lowGrip = lowGrip;
    m_variant = kingsSwordVariant;
    const QRectF art = weaponArtBounds(weaponId, lowGrip, size, kingsSwordVariant);
    // Whole pixels around the art, so the parent places the view without a fraction.
    m_place = art.isEmpty() ? QRectF()
                            : QRectF(QPointF(std::floor(art.left()), std::floor(art.top())),
                                     QPointF(std::ceil(art.right()), std::ceil(art.bottom())));
    resize(m_place.size().toSize());
    // A new weapon may need the same size, and then the resize alone repaints nothing.
    update();
}

void WeaponOverlay::paintEvent(QPaintEvent *)
{
    if (m_place.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The avatar's square in this view's coordinates.
    paintHeldWeapon(&p, QRectF(-m_place.topLeft(), QSizeF(m_size, m_size)), m_weaponId, m_lowGrip, m_variant);
}

} // namespace cosmetics
