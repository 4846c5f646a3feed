/*
 * Builds a snow cap outline from a width and a seed, paints it with a two-step shadow, and wraps
 * it in a widget that loses its height when no snow shows. WinterCap::refresh() runs at
 * construction and on each change of the switch, and sets the state that sizeHint() and
 * paintEvent() read.
 */
#include "kit/cosmetics/winter_cap.h"

#include <QPainter>

#include <cmath>

#include "core/boot_support/winter_snow.h"
#include "core/theme/app_colors.h"

namespace cosmetics {

namespace {

// Two draws from the seed (a 32-bit xorshift, mixed first so that near seeds differ).
struct CapDraws
{
    explicit CapDraws(int seed) : state(quint32(seed) * 2654435761u ^ 0x9E3779B9u)
    {
        // Zero is a fixed point of xorshift: every later draw would be 0.
        if (!state)
            state = 0x6D2B79F5u;
    }
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state is never zero, so the result lies above 0 and below 1.
        return double(state) / 4294967296.0;
    }
    quint32 state;
};

} // namespace

QPainterPath snowCapPath(double w, int seed)
{
    // The order of the draws is part of the shape: swapping them would change the cap of every
    // seed. For a width of 40 the top falls between 14 and 26 and the drip between 10 and 30.
    CapDraws draws(seed);
    const double p = (0.35 + 0.3 * draws.next()) * w; // the top
    const double d = 0.18 * w;
    const double q = (0.25 + 0.5 * draws.next()) * w; // where the drip hangs
    // Heights are fixed pixels and only the widths scale; the lowest point, 12.5, fits in
    // kSnowCapHeight.
    QPainterPath path(QPointF(0.12 * w, 6.5));
    path.quadTo(QPointF(0.16 * w, 3), QPointF(p - d, 2));
    path.quadTo(QPointF(p, 0.4), QPointF(p + d, 2));
    path.quadTo(QPointF(0.84 * w, 3), QPointF(0.88 * w, 6.5));
    path.quadTo(QPointF(0.8 * w, 8), QPointF(q + 4, 8));
    path.quadTo(QPointF(q + 2, 12.5), QPointF(q, 12.5));
    path.quadTo(QPointF(q - 2, 12.5), QPointF(q - 4, 8));
    path.quadTo(QPointF(0.2 * w, 8), QPointF(0.12 * w, 6.5));
    path.closeSubpath();
    return path;
}

void paintSnowCap(QPainter &p, const QRectF &box, int seed, bool light)
{
    if (!(box.width() > 0))
        return;
    const QPainterPath cap = snowCapPath(box.width(), seed).translated(box.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow: the shape dropped by its elevation, soft at its edge (no blur while painting).
    const double elevation = light ? 2 : 1.5;
    QColor shade = light ? QColor(0x5A, 0x70, 0x90) : QColor(Qt::black);
    // The wider, fainter shape goes first. Where both overlap the shade adds up to about 0.30 (1 -
    // 0.90 × 0.78), leaving a lighter rim.
    for (const auto &[grow, alpha] : {std::pair{1.0, 0.10}, std::pair{0.0, 0.22}}) {
        shade.setAlphaF(alpha);
        p.setBrush(shade);
        QPainterPathStroker stroker;
        // A stroke lies half on each side of the outline, so growing by 1 needs a width of 2.
        stroker.setWidth(2 * grow);
        const QPainterPath dropped = cap.translated(0, elevation * 0.6);
        p.drawPath(grow > 0 ? dropped.united(stroker.createStroke(dropped)) : dropped);
    }
    p.setBrush(WinterSnow::capColor(light));
    p.drawPath(cap);
    p.restore();
}

WinterCap::WinterCap(WinterSnow &snow, double width, int seed, QWidget *parent)
    : QWidget(parent), m_snow(snow), m_width(width), m_seed(seed)
{
    setObjectName(QStringLiteral("winter_cap"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    snow.enabled().listen(this, [this](const bool &) { refresh(); });
    refresh();
}

void WinterCap::refresh()
{
    // Must come before setFixedSize(), because sizeHint() reads it.
    m_showing = m_snow.showing();
    setFixedSize(sizeHint());
    update();
}

QSize WinterCap::sizeHint() const
{
    return m_showing ? QSize(int(std::ceil(m_width)), int(std::ceil(kSnowCapHeight)))
                     : QSize(int(std::ceil(m_width)), 0);
}

void WinterCap::paintEvent(QPaintEvent *)
{
    if (!m_showing)
        return;
    QPainter p(this);
    paintSnowCap(p, QRectF(0, 0, m_width, kSnowCapHeight), m_seed, AppColors::palette().isLight());
}

} // namespace cosmetics
