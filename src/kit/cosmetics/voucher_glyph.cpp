/*
 * Draws three small banners as a fan and offers the drawing as a fixed-size widget that ignores
 * the mouse. paintVoucher() does all the work from the box's width and centre, and VoucherGlyph
 * calls it with its own size.
 */
#include "kit/cosmetics/voucher_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "core/cosmetics/banner_cloth.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "kit/cosmetics/banner_painter.h"

namespace cosmetics {

void paintVoucher(QPainter &p, const QRectF &box)
{
    const double s = box.width();
    // Written this way round so that NaN is refused as well.
    if (!(s > 0))
        return;
    const QSizeF banner(0.62 * s, 0.42 * s);
    const QRectF face(-banner.width() / 2, -banner.height() / 2, banner.width(), banner.height());
    // Each turns about the point 0.6 × its height below its centre.
    const QPointF pivot(0, 0.6 * banner.height());
    // Turns are in radians (0.32 is about 18°), and the order is the stacking order, the last on
    // top.
    const struct
    {
        const char *id;
        double turn;
    } fan[] = {{"red", -0.32}, {"yellow", 0.0}, {"blue", 0.32}};
    for (const auto &leaf : fan) {
        const BannerItem *item = bannerById(QString::fromLatin1(leaf.id));
        if (!item)
            continue;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the pivot to the origin, turns, and moves it back, so the feet stay together while
        // the tops spread.
        p.translate(box.center() + pivot);
        p.rotate(leaf.turn * 180 / std::numbers::pi);
        p.translate(-pivot);
        QPainterPath clip;
        clip.addRoundedRect(face, 0.05 * s, 0.05 * s);
        p.setClipPath(clip, Qt::IntersectClip);
        paintBanner(p, face, *item, cloth::kStillTime, 1);
        p.restore();
    }
}

VoucherGlyph::VoucherGlyph(double size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("voucher_glyph"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize VoucherGlyph::sizeHint() const
{
    // Rounded up, so a size of 33.5 gets 34 pixels and no edge is cut.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void VoucherGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintVoucher(p, QRectF(0, 0, m_size, m_size));
}

} // namespace cosmetics
