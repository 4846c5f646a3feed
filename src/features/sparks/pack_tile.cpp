#include "features/sparks/pack_tile.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/l10n/translations.h"
#include "core/services/price_catalog.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "kit/controls/badges/badges.h"

namespace sparks {

namespace {

constexpr double kGrid = 100;
constexpr double kGlowRadius[4] = {30, 36, 40, 42};
struct SparkSpot
{
    double x, y, r;
};
constexpr SparkSpot kSpark[4] = {{50, 44, 21}, {47, 45, 23}, {50, 43, 25}, {50, 43, 22}};
constexpr double kIconShare = 3.45; // the icon's width in size units
constexpr int kMinBonus = 5;        // percent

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

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF()));
}

QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

void paintPackPrize(QPainter &painter, const QRectF &box, int tier, const QColor &color, double phase)
{
    tier = std::clamp(tier, 0, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const double s = box.width() / kGrid;
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    const double breath = std::abs(std::sin(2 * std::numbers::pi * phase));
    QRadialGradient glow(QPointF(50, 43), kGlowRadius[tier]);
    glow.setColorAt(0, faded(color, 0.32 + 0.08 * tier + 0.08 * breath));
    glow.setColorAt(1, faded(color, 0));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(50, 43), kGlowRadius[tier], kGlowRadius[tier]);
    painter.setBrush(mix(color, Qt::white, 0.4));
    if (tier <= 1) {
        painter.drawPath(sparkle(76, 25, 9, 2.4));
    } else if (tier == 2) {
        painter.drawPath(sparkle(20, 25.5, 7.5, 2.0));
        painter.drawPath(sparkle(80, 25.5, 7.5, 2.0));
        painter.drawPath(sparkle(22, 64.8, 7.0, 1.8));
        painter.drawPath(sparkle(78, 64.8, 7.0, 1.8));
    } else {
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
constexpr int kTileWidth = 180;
constexpr int kRibbonRoom = 12; // above the card, for the ribbon that sits on its edge
constexpr QRgb kTileInkOnLight = 0xff1e1f22;
} // namespace

SparksPackTile::SparksPackTile(const SparksPack &pack, int index, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_pack(pack), m_index(index), m_tier(std::clamp(index, 0, 3)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("sparks_pack_") + pack.key);
    setEnabled(bool(m_onTap));
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::number(pack.sparks) + QLatin1Char(' ') + barText());
}

void SparksPackTile::setBusy(bool busy)
{
    m_busy = busy;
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
    update(0, 0, width(), kTileArtArea + kRaisePx + 10);
}

QString SparksPackTile::barText() const
{
    const QString price = m_pack.amount ? PriceCatalog::money(*m_pack.amount, m_pack.currency) : QString();
    return price.isEmpty() ? i18n::tr(QStringLiteral("sparks_buy")) : price;
}

QSize SparksPackTile::sizeHint() const
{
    return {kTileWidth, kRibbonRoom + kRaisePx + kTileArtArea + 48 + 34 + kBarHeight + 4};
}

void SparksPackTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = AppColors::palette();
    const QColor look = sparks::packLook(m_tier).accent;
    const bool raised = featured();
    QRectF card = QRectF(rect()).adjusted(4, raised ? kRibbonRoom : kRibbonRoom + kRaisePx, -4, -4);
    QPainterPath shape;
    shape.addRoundedRect(card, kTileRadius, kTileRadius);
    p.fillPath(shape, palette.cardBackground);
    QLinearGradient ground(card.topLeft(), card.bottomLeft());
    ground.setColorAt(0, sparks::faded(look, (m_hover ? 0.34 : 0.22) + 0.03 * m_tier));
    ground.setColorAt(0.62, sparks::faded(look, 0));
    p.fillPath(shape, ground);

    const QRectF art(card.center().x() - kArtWidth / 2.0, card.top() + 6, kArtWidth, kArtHeight);
    if (m_busy) {
        p.setPen(QPen(look, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(art.center() - QPointF(14, 14), QSizeF(28, 28)), 90 * 16, -270 * 16);
    } else {
        sparks::paintPackPrize(p, art, m_tier, look, m_phase);
    }
    QFont count = font();
    count.setPixelSize(kTileCountPx);
    count.setWeight(QFont::Black);
    p.setFont(count);
    p.setPen(palette.isLight() ? QColor::fromRgba(kTileInkOnLight) : QColor(Qt::white));
    const double countTop = card.top() + kTileArtArea;
    p.drawText(QRectF(card.left(), countTop, card.width(), 48), Qt::AlignCenter, QString::number(m_pack.sparks));
    if (m_days) {
        QFont chip = font();
        chip.setPixelSize(12);
        const QFontMetricsF fm(chip);
        const double w = std::min(card.width() - 24, fm.horizontalAdvance(*m_days) + 20);
        const QRectF pill(card.center().x() - w / 2, countTop + 50, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(sparks::faded(look, 0.16));
        p.drawRoundedRect(pill, 11, 11);
        p.setFont(chip);
        p.setPen(AppColors::statusText(look));
        p.drawText(pill, Qt::AlignCenter, fm.elidedText(*m_days, Qt::ElideRight, w - 16));
    }
    // The buy bar.
    const QRectF bar(card.left(), card.bottom() - kBarHeight, card.width(), kBarHeight);
    p.save();
    p.setClipPath(shape);
    const bool strong = m_hover || raised;
    p.fillRect(bar, strong ? palette.primary : sparks::faded(look, 0.22));
    p.restore();
    QFont barFont = font();
    barFont.setPixelSize(kTileBarTextPx);
    barFont.setWeight(QFont::Black);
    p.setFont(barFont);
    p.setPen(strong || !palette.isLight() ? QColor(Qt::white) : QColor::fromRgba(kTileInkOnLight));
    p.drawText(bar, Qt::AlignCenter, barText());
    // The border over the content.
    static constexpr double kBorderAlpha[4] = {0.4, 0.5, 1.0, 0.6};
    p.setBrush(Qt::NoBrush);
    if (raised)
        p.setPen(QPen(look, 2));
    else
        p.setPen(QPen(sparks::faded(look, m_hover ? 0.9 : kBorderAlpha[m_tier]), 1.5));
    p.drawPath(shape);
    const QString ribbon = sparks::packRibbon(m_pack);
    if (!ribbon.isEmpty()) {
        QFont rf = font();
        rf.setPixelSize(kTileRibbonPx);
        rf.setWeight(QFont::Bold);
        const QFontMetricsF fm(rf);
        const double w = fm.horizontalAdvance(ribbon) + 18;
        const QRectF pill(card.center().x() - w / 2, card.top() - 9, w, 18);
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

void SparksPackTile::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void SparksPackTile::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void SparksPackTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

void SparksPackTile::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
