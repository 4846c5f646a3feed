/*
 * Draws a pack of Sparks as a tappable card and runs its animations. The paint handler builds the
 * picture from a few shared inputs: the tier taken from the pack's index, the hover progress, the
 * shine phase and the busy flag. Timers and events change those inputs and ask for a repaint,
 * while painting itself changes no tile state. Becoming busy, showing and hiding go through the
 * same two sync methods, so the shine and the spinner are started or stopped from the current
 * state. Blurred and gradient glows are kept in static tables shared between tiles, so frames
 * mostly redraw ready pictures.
 */
#include "features/sparks/pack_tile.h"

#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/frame_ticker.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/price_catalog.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "features/sparks/glow_pictures.h"
#include "features/sparks/sparks_shine.h"
#include "kit/controls/badges/badges.h"
#include "kit/cosmetics/lightning_stroke.h"
#include "kit/desktop/reduced_motion.h"

namespace sparks {

namespace {

// The prize is laid out on a square grid of 100 units and scaled to the box. The four-entry arrays
// below are indexed by tier, so a tier must be clamped to 0..3 before it is used.
constexpr double kGrid = 100;
constexpr double kGlowRadius[4] = {30, 36, 40, 42};
struct SparkSpot
{
    // Centre and size of the icon in grid units; the drawn width is r times kIconShare, so r = 21
    // gives 72.45 units.
    double x, y, r;
};
constexpr SparkSpot kSpark[4] = {{50, 44, 21}, {47, 45, 23}, {50, 43, 25}, {50, 43, 22}};
constexpr double kIconShare = 3.45; // the icon's width in size units
constexpr int kMinBonus = 5;        // percent
constexpr int kPrizeGlowPictures = 16;
constexpr double kPrizeGlowScale = 2; // the glow's picture at twice its size on the grid, for sharp screens

// The prize's glow: a disc of the colour from full alpha in the middle to none at the rim, faded
// when drawn. One picture per colour and radius, kept for the process (a few at most).
const QImage &prizeGlow(const QColor &color, double radiusPx)
{
    // The reference returned from this table holds only until a later call inserts or clears, so
    // draw the picture at once and don't keep it.
    static QHash<quint64, QImage> pictures;
    // At least 1, so that a tiny box still gives a valid image and gradient. A radius of 46.8 px
    // becomes 94, an image 188 pixels square.
    const int radius = std::max(1, int(std::lround(radiusPx * kPrizeGlowScale)));
    // The colour's 32 bits sit above the 16 bits of the radius, so the two can't overlap.
    const quint64 key = (quint64(color.rgba()) << 16) | quint64(radius & 0xffff);
    if (auto it = pictures.constFind(key); it != pictures.cend())
        return *it;
    // The whole table is dropped when full, with no order of age kept; pictures still in use are
    // made again at their next paint.
    if (pictures.size() >= kPrizeGlowPictures)
        pictures.clear();
    QImage image(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(radius, radius), radius);
    QColor inner = color;
    inner.setAlphaF(1);
    QColor outer = color;
    outer.setAlphaF(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(radius, radius), radius, radius);
    // The painter must be finished before the image is moved into the table.
    p.end();
    return *pictures.insert(key, std::move(image));
}

// A four-pointed star: the tips lie R from the centre on the axes, the notches between them at (r,
// r) on the diagonals. The smaller r is against R, the thinner the points.
QPainterPath sparkle(double cx, double cy, double R, double r)
{
    QPainterPath path;
    path.moveTo(cx, cy - R);
    path.lineTo(cx + r, cy - r);
    path.lineTo(cx + R, cy);
    path.lineTo(cx + r, cy + r);
    path.lineTo(cx, cy + R);
    path.lineTo(cx - r, cy + r);
    path.lineTo(cx - R, cy);
    path.lineTo(cx - r, cy - r);
    path.closeSubpath();
    return path;
}

// Blends the colour channels only and keeps the alpha of a; tileMix below blends the alpha too.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF()));
}

// Replaces the alpha and does not multiply it, so whatever alpha c had is lost.
QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

double prizeGlowAlpha(int tier, double phase)
{
    tier = std::clamp(tier, 0, 3);
    // The absolute value makes the glow swell twice in one run of the phase, at 0.25 and 0.75, and
    // rest at 0 and 0.5. Tier 2 thus moves between 0.48 and 0.56.
    const double breath = std::abs(std::sin(2 * std::numbers::pi * phase));
    return std::clamp(0.32 + 0.08 * tier + 0.08 * breath, 0.0, 1.0);
}

// Only the box's width sets the scale, so a box that isn't square is not stretched to fit. The
// painter's state is saved and restored, so the caller's pen, brush and transform survive.
void paintPackPrize(QPainter &painter, const QRectF &box, int tier, const QColor &color, double phase)
{
    tier = std::clamp(tier, 0, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const double s = box.width() / kGrid;
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    const double glowRadius = kGlowRadius[tier];
    // The glow's alpha multiplies the opacity already set, so a caller's own fading still applies.
    // It is put back before the sparkles and the icon, which don't breathe.
    const double before = painter.opacity();
    painter.setOpacity(before * prizeGlowAlpha(tier, phase));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The radius is passed in pixels (grid units times s) because the cached picture is made for
    // the screen size, while the target rectangle stays in grid units. The changing opacity isn't
    // part of the picture, so a new phase builds nothing.
    painter.drawImage(QRectF(50 - glowRadius, 43 - glowRadius, 2 * glowRadius, 2 * glowRadius),
                      prizeGlow(color, glowRadius * s));
    painter.setOpacity(before);
    painter.setBrush(mix(color, Qt::white, 0.4));
    if (tier <= 1) {
        painter.drawPath(sparkle(76, 25, 9, 2.4));
    } else if (tier == 2) {
        painter.drawPath(sparkle(20, 25.5, 7.5, 2.0));
        painter.drawPath(sparkle(80, 25.5, 7.5, 2.0));
        painter.drawPath(sparkle(22, 64.8, 7.0, 1.8));
        painter.drawPath(sparkle(78, 64.8, 7.0, 1.8));
    } else {
        // Eight dots, 45 degrees apart, clockwise from the top around the glow's centre (50, 43);
        // i = 2 lands at (80, 43). Even ones are the larger.
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            const double radius = i % 2 == 0 ? 3.5 : 2.6;
            painter.drawEllipse(QPointF(50 + 30 * std::sin(a), 43 - 30 * std::cos(a)), radius, radius);
        }
    }
    const SparkSpot spot = kSpark[tier];
    const double icon = kIconShare * spot.r;
    SparkIcon::paint(&painter, QRectF(spot.x - icon / 2, spot.y - icon / 2, icon, icon));
    painter.restore();
}

// Joins a fixed label, chosen by the pack's key, with the bonus. A popular pack with 12 percent
// shows its label and "+12%", another pack with 12 shows "+12%" alone, and a bonus of 4 is below
// the minimum and is left out. Empty means that no ribbon is drawn.
QString packRibbon(const SparksPack &pack)
{
    QString label;
    if (pack.key == QLatin1String("m"))
        label = i18n::tr(QStringLiteral("sparks_popular"));
    else if (pack.key == QLatin1String("xl"))
        label = i18n::tr(QStringLiteral("sparks_best_value"));
    const std::optional<int> bonus = packBonus(pack);
    const bool hasBonus = bonus && *bonus >= kMinBonus;
    if (!label.isEmpty() && hasBonus)
        return label + QStringLiteral(" · +%1%").arg(*bonus);
    if (hasBonus)
        return QStringLiteral("+%1%").arg(*bonus);
    return label;
}

} // namespace sparks

namespace {
constexpr int kTileRadius = 20;
constexpr int kTileArtArea = 130;
constexpr int kTileCountPx = 40;
constexpr int kTileBarTextPx = 20;
constexpr int kTileRibbonPx = 11;
constexpr int kTileCardWidth = 172;
constexpr int kTileSideRoom = 14; // px around the card for its glow (and its growth when hovered)
constexpr int kRibbonRoom = 12;   // above the card, for the ribbon that sits on its edge
constexpr QRgb kTileInkOnLight = 0xff1e1f22;
constexpr double kTileBorderAlpha[4] = {0.4, 0.5, 1.0, 0.6};
constexpr int kGlowPicturesKept = 32;

// Blends the alpha as well, which the buy bar needs to go from a faint tint to the primary colour.
QColor tileMix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

// An index beyond the four looks is clamped for the tier, so a sixth pack is drawn like the
// fourth. Reduced motion is read once, here: with it on, neither the spin ticker nor the shine is
// created, and the code below treats their null pointers as "doesn't move".
SparksPackTile::SparksPackTile(AppContext &app, const SparksPack &pack, int index, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent), m_pack(pack), m_index(index), m_tier(std::clamp(index, 0, 3)), m_onTap(std::move(onTap)),
      m_still(desktop::reducedMotion())
{
    setObjectName(QStringLiteral("sparks_pack_") + pack.key);
    // Tests the member, since the parameter has been moved from by now. A tile without a handler
    // is disabled and takes no focus.
    setEnabled(bool(m_onTap));
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::number(pack.sparks) + QLatin1Char(' ') + barText());
    m_hoverTicker = new FrameTicker(
        app.timers(), app.clock(), [this](double dt) { hoverFrame(dt); }, this);
    if (!m_still)
        m_spinTicker = new FrameTicker(
            app.timers(), app.clock(),
            [this](double dt) {
                // dt is in seconds. A quarter of kSpinTurnMs adds 90 degrees, and the remainder
                // keeps the angle below 360, so 350 plus 20 becomes 10.
                m_spinAngle = std::fmod(m_spinAngle + dt * 1000 / kSpinTurnMs * 360, 360.0);
                update(artRect().toAlignedRect());
            },
            this);
    // Looks with a single layout have no shine, so their prize is painted at phase 0.
    if (sparks::packLook(m_tier).layout != sparks::PackLayout::single && !m_still)
        m_shine = new SparksShine(
            app.timers(), app.clock(), [this](double phase) { setPhase(phase); }, this);
}

SparksPackTile::~SparksPackTile() = default;

bool SparksPackTile::shines() const
{
    return m_shine && !m_busy;
}

bool SparksPackTile::shineRunning() const
{
    return m_shine && m_shine->running();
}

double SparksPackTile::scale() const
{
    return 1 + kHoverGrowth * m_hoverAt;
}

// Brings the shine in line with the present state. Call it after a change of m_busy or of
// visibility; a hidden tile must not keep asking for frames.
void SparksPackTile::syncShine()
{
    if (!m_shine)
        return;
    if (shines() && isVisible())
        m_shine->start();
    else
        m_shine->stop();
}

bool SparksPackTile::spinning() const
{
    return m_spinTicker && m_spinTicker->running();
}

// The counterpart of syncShine for the busy arc: the two conditions exclude each other, so the
// shine and the spinner are not both wanted at once.
void SparksPackTile::syncSpinner()
{
    if (!m_spinTicker)
        return;
    if (m_busy && isVisible())
        m_spinTicker->start();
    else
        m_spinTicker->stop();
}

void SparksPackTile::setBusy(bool busy)
{
    // Must be set before the two syncs, which read it.
    m_busy = busy;
    syncShine();
    syncSpinner();
    update();
}

void SparksPackTile::setDaysLabel(const std::optional<QString> &label)
{
    m_days = label;
    update();
}

void SparksPackTile::setPhase(double phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    // Only the art changes (at its largest, when hovered).
    update(artRect().toAlignedRect());
}

QRectF SparksPackTile::artRect() const
{
    // The art's band at its largest (hovered, raised).
    return {0, 0, double(width()), double(kRibbonRoom + kRaisePx + kTileArtArea + kTileSideRoom)};
}

// The price, or the plain buy text when the pack has no amount or the formatted price is empty.
// The accessible name uses it too, so what is read out matches the bar.
QString SparksPackTile::barText() const
{
    const QString price = m_pack.amount ? PriceCatalog::money(*m_pack.amount, m_pack.currency) : QString();
    return price.isEmpty() ? i18n::tr(QStringLiteral("sparks_buy")) : price;
}

QSize SparksPackTile::sizeHint() const
{
    // 48 is the row of the count and 34 the band for the days label, kept even when there is none
    // so that tiles stay equally tall. The width comes to 172 + 2 * 14 = 200.
    return {kTileCardWidth + 2 * kTileSideRoom,
            kRibbonRoom + kRaisePx + kTileArtArea + 48 + 34 + kBarHeight + kTileSideRoom};
}

void SparksPackTile::hoverTo(bool hover)
{
    m_hover = hover;
    // Without motion the hover jumps to its end state and the ticker is never started.
    if (m_still) {
        m_hoverAt = hover ? 1 : 0;
        update();
        return;
    }
    m_hoverTicker->start();
}

void SparksPackTile::hoverFrame(double dt)
{
    const double step = dt * 1000 / kHoverMs;
    const double target = m_hover ? 1.0 : 0.0;
    // Moves on from the present value, so a pointer that leaves halfway shrinks the card from
    // there without a jump. The step is the share of kHoverMs that has passed.
    m_hoverAt = std::clamp(m_hoverAt + (m_hover ? step : -step), 0.0, 1.0);
    if (std::abs(m_hoverAt - target) < 1e-9) { // steps of a frame need not add up exactly
        m_hoverAt = target;
        m_hoverTicker->stop();
    }
    update();
}

const QImage &SparksPackTile::glowPicture(const QSizeF &card, const QColor &look)
{
    // Shared by every tile of a size, colour and tier: a page built again (a reload, the wallets'
    // arrival, a resize across the row width) blurs nothing new. UI thread only.
    static QHash<QString, QImage> pictures;
    // Rounded to whole pixels, so cards that differ by a fraction share one picture.
    const QSize size = card.toSize();
    const QString key = QStringLiteral("%1x%2|%3|%4").arg(size.width()).arg(size.height()).arg(look.rgba()).arg(m_tier);
    if (const auto it = pictures.constFind(key); it != pictures.constEnd())
        return *it;
    if (pictures.size() >= kGlowPicturesKept)
        pictures.clear(); // sizes of windows long gone
    const double sigma = sparks::sigmaOfBlur(10 + 4 * m_tier);
    // A Gaussian blur has all but faded out three sigmas away, so this margin keeps the glow from
    // being cut off at the image's edge.
    const int margin = int(std::ceil(3 * sigma));
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor solid = look;
    solid.setAlphaF(1);
    p.setBrush(solid);
    p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), kTileRadius, kTileRadius);
    // Ends painting before the blur works on the image's pixels.
    p.end();
    cosmetics::blurImage(image, sigma);
    // Counts pictures really made; a hit in the table returns earlier.
    ++s_glowsMade;
    return *pictures.insert(key, std::move(image));
}

void SparksPackTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = AppColors::palette();
    const QColor look = sparks::packLook(m_tier).accent;
    const bool raised = featured();
    const double h = m_hoverAt;
    // A raised card starts kRaisePx higher but keeps the same bottom edge, so it is taller, not
    // moved.
    const QRectF card = QRectF(rect()).adjusted(kTileSideRoom, raised ? kRibbonRoom : kRibbonRoom + kRaisePx,
                                                -kTileSideRoom, -kTileSideRoom);
    // A hovered card grows about its middle.
    p.translate(card.center());
    p.scale(scale(), scale());
    p.translate(-card.center());

    // The glow under the card: always from the second look on and on the raised one, else only
    // while hovered.
    const double restingGlow = (m_tier >= 1 || raised) ? 0.12 + 0.1 * m_tier : 0.0;
    // Runs from the resting value to 0.55 at full hover, whatever the tier. Tier 2 rests at 0.32
    // and is at 0.435 halfway.
    const double glowOpacity = restingGlow + (0.55 - restingGlow) * h;
    if (glowOpacity > 0) {
        const QImage &glow = glowPicture(card.size(), look);
        // The picture is larger than the card by its blur margin on each side, so it is shifted
        // back by that much to lie centred beneath it.
        const double margin = (glow.width() - card.width()) / 2;
        p.save();
        p.setOpacity(glowOpacity);
        p.drawImage(card.topLeft() - QPointF(margin, margin), glow);
        p.restore();
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kTileRadius, kTileRadius);
    // An opaque or themed base goes first, because the tint over it is translucent and would
    // otherwise let the glow through.
    p.fillPath(shape, palette.cardBackground);
    QLinearGradient ground(card.topLeft(), card.bottomLeft());
    ground.setColorAt(0, sparks::faded(look, 0.22 + 0.12 * h + 0.03 * m_tier));
    ground.setColorAt(0.62, sparks::faded(look, 0));
    p.fillPath(shape, ground);

    const QRectF art(card.center().x() - kArtWidth / 2.0, card.top() + 6, kArtWidth, kArtHeight);
    if (m_busy) {
        p.setPen(QPen(look, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 90 minus the angle makes the arc turn clockwise from the top, and the
        // negative span draws three quarters of a circle. With reduced motion it stands still.
        p.drawArc(QRectF(art.center() - QPointF(14, 14), QSizeF(28, 28)), int((90 - m_spinAngle) * 16), -270 * 16);
    } else {
        sparks::paintPackPrize(p, art, m_tier, look, shines() ? m_phase : 0);
    }
    QFont count = font();
    count.setPixelSize(kTileCountPx);
    count.setWeight(QFont::Black);
    p.setFont(count);
    const QColor ink = palette.isLight() ? QColor::fromRgba(kTileInkOnLight) : QColor(Qt::white);
    p.setPen(ink);
    const double countTop = card.top() + kTileArtArea;
    p.drawText(QRectF(card.left(), countTop, card.width(), 48), Qt::AlignCenter, QString::number(m_pack.sparks));
    if (m_days) {
        QFont chip = font();
        chip.setPixelSize(12);
        const QFontMetricsF fm(chip);
        // The pill is 20 px wider than its text but at most the card less 24. The text may use all
        // but 16 of that, so a label that fits has 4 px to spare and isn't elided through
        // rounding.
        const double w = std::min(card.width() - 24, fm.horizontalAdvance(*m_days) + 20);
        const QRectF pill(card.center().x() - w / 2, countTop + 50, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(sparks::faded(look, 0.16));
        p.drawRoundedRect(pill, 11, 11);
        p.setFont(chip);
        p.setPen(AppColors::statusText(look));
        p.drawText(pill, Qt::AlignCenter, fm.elidedText(*m_days, Qt::ElideRight, w - 16));
    }
    // The buy bar: the primary colour when featured, else towards it as the hover comes.
    const QRectF bar(card.left(), card.bottom() - kBarHeight, card.width(), kBarHeight);
    const double strong = raised ? 1.0 : h;
    p.save();
    // The bar is a plain rectangle; without the clip its lower corners would stick out past the
    // card's rounded ones.
    p.setClipPath(shape);
    p.fillRect(bar, tileMix(sparks::faded(look, 0.22), palette.primary, strong));
    p.restore();
    QFont barFont = font();
    barFont.setPixelSize(kTileBarTextPx);
    barFont.setWeight(QFont::Black);
    p.setFont(barFont);
    const QColor barInk = palette.isLight() ? QColor::fromRgba(kTileInkOnLight) : QColor(Qt::white);
    p.setPen(tileMix(barInk, Qt::white, strong));
    p.drawText(bar, Qt::AlignCenter, barText());
    // The border over the content.
    p.setBrush(Qt::NoBrush);
    if (raised)
        p.setPen(QPen(look, 2));
    else
        p.setPen(QPen(sparks::faded(look, kTileBorderAlpha[m_tier] + (0.9 - kTileBorderAlpha[m_tier]) * h), 1.5));
    p.drawPath(shape);
    if (hasFocus()) {
        // Where the keyboard is: a ring just inside the card.
        p.setPen(QPen(palette.primaryLight, 2));
        const QRectF inner = card.adjusted(3, 3, -3, -3);
        p.drawRoundedRect(inner, kTileRadius - 3, kTileRadius - 3);
    }
    const QString ribbon = sparks::packRibbon(m_pack);
    if (!ribbon.isEmpty()) {
        QFont rf = font();
        rf.setPixelSize(kTileRibbonPx);
        rf.setWeight(QFont::Bold);
        const QFontMetricsF fm(rf);
        const double w = fm.horizontalAdvance(ribbon) + 18;
        // Centred on the card's top edge, with 9 px above it, which fits in kRibbonRoom.
        const QRectF pill(card.center().x() - w / 2, card.top() - 9, w, 18);
        // These must be the same keys that packRibbon labels. They get the look's plain colour,
        // while a ribbon with only a bonus gets the gradient.
        const bool labelled = m_pack.key == QLatin1String("m") || m_pack.key == QLatin1String("xl");
        if (labelled) {
            p.setBrush(look);
        } else {
            QLinearGradient g(pill.topLeft(), pill.topRight());
            g.setColorAt(0, palette.primary);
            g.setColorAt(1, palette.secondary);
            p.setBrush(g);
        }
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(rf);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, ribbon);
    }
}

void SparksPackTile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncShine();
    syncSpinner();
}

void SparksPackTile::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncShine();
    syncSpinner();
}

void SparksPackTile::enterEvent(QEnterEvent *)
{
    hoverTo(true);
}

void SparksPackTile::leaveEvent(QEvent *)
{
    hoverTo(false);
}

void SparksPackTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position is checked: dragging off the tile cancels the tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

void SparksPackTile::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SparksPackTile::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SparksPackTile::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_onTap();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that the parent can handle
    // them.
    QWidget::keyPressEvent(event);
}
