/*
 * Draws forge items and a small figure wearing them, leaving the hats and weapons themselves to
 * hat_art. The item overload unpacks kind and ref and hands them to the kind-based painter, which
 * chooses the drawing by kind. Painter state is saved and restored around the drawing, so callers
 * keep their pen, font and hints.
 */
#include "features/forge/forge_art.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"

void forge::paintKindArt(QPainter &p, const QString &kind, const QString &ref, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == u"hat") {
        if (const std::optional<hat_art::Hat> hat = hat_art::hatById(ref)) {
            // The hat at its worn placement, on an avatar box chosen so the hat fills `box`.
            const QRectF unit = hat_art::hatBounds(QRectF(0, 0, 1, 1), *hat);
            // The hat's bounds are measured on a unit avatar, then scaled so the longer side fits.
            // With bounds 0.8 by 0.5 and a 120 px box, s is 150 and the hat comes out 120 by 75,
            // centred. The 0.01 floor prevents division by zero.
            const double s = std::min(box.width(), box.height()) / std::max({unit.width(), unit.height(), 0.01});
            const QRectF avatar(box.center().x() - unit.center().x() * s, box.center().y() - unit.center().y() * s, s,
                                s);
            hat_art::paintHat(&p, avatar, *hat, hat_art::effectiveTint(std::nullopt));
        }
    } else if (kind == u"weapon") {
        hat_art::paintWeapon(&p, box, ref, false);
    } else if (kind == u"vehicle") {
        glyph::paint(&p, box, kCarGlyph, std::min(box.width(), box.height()), AppColors::primaryLight());
    }
    p.restore();
}

void forge::paintArt(QPainter &p, const RewardItem &item, const QRectF &box)
{
    paintKindArt(p, item.kind(), item.ref(), box);
}

void forge::paintFigure(QPainter &p, const QRectF &box, const QString &name, const std::optional<QString> &hatId,
                        const std::optional<QString> &weaponId)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<hat_art::Hat> hat = hat_art::hatById(hatId);
    const HatTint tint = hat_art::effectiveTint(std::nullopt);
    // Paint order is the layering: back of the hat, disc, initial, weapon, then the hat in front.
    if (hat && hat->backLayer)
        hat_art::paintHatBack(&p, box, *hat, tint);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary());
    p.drawEllipse(box);
    QFont f = p.font();
    f.setPixelSize(std::max(8, int(box.height() * 0.4)));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, name.left(1).toUpper());
    if (weaponId)
        hat_art::paintWeapon(&p, box, *weaponId, hat && hat->weaponGrip);
    if (hat)
        hat_art::paintHat(&p, box, *hat, tint, 1, 0, hat->legendary);
    p.restore();
}
