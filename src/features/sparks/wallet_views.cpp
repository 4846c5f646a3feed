/*
 * Paints the wallet's widgets: a hero card with the count, a fuel gauge, perk chips, a supporters'
 * board and section titles. The hero paints a cached card picture and a breathing spark, and a
 * transparent child on top lays the moving shine over the count; one phase drives both. The gauge
 * eases between two fractions and repaints on each animation frame. The board paints its podium
 * and rows itself, while the level badges are child widgets placed by badgeRect(), which has to
 * agree with the board's own painting.
 */
#include "features/sparks/wallet_views.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <QEvent>

#include <algorithm>
#include <cmath>

#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "features/sparks/glow_pictures.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/sparks_count.h"
#include "features/sparks/sparks_shine.h"

namespace {

constexpr QRgb kWalletGold = 0xFFE8C98A;
constexpr QRgb kWalletSilver = 0xFFC7D0DC;
constexpr QRgb kWalletBronze = 0xFFCD7F32;
constexpr QRgb kWalletInkOnLight = 0xFF1E1F22;
constexpr QRgb kWalletLowRedLight = 0xFFA8231C;
constexpr QRgb kWalletLowRedDark = 0xFFE57373;
constexpr Glyph kWalletWarning{0xe002};
constexpr Glyph kWalletFuel{0xe546};
constexpr Glyph kWalletTrophy{0xea23};

constexpr int kWalletHeroRadius = 22;
constexpr int kWalletBarHeight = 10;
constexpr int kWalletBarRadius = 6;
constexpr int kWalletChipRadius = 20;
constexpr int kWalletChipIcon = 15;
constexpr int kWalletRowAvatarRadius = 14;
constexpr int kWalletRankCell = 28;
constexpr int kWalletRingWidth = 3;
constexpr int kWalletStepRadius = 10;
constexpr int kWalletSectionAbove = 26;
constexpr int kWalletSectionBelow = 12;

QColor walletInk()
{
    return AppColors::isLight() ? QColor::fromRgba(kWalletInkOnLight) : QColor(Qt::white);
}

QColor walletWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QFont walletSized(const QWidget *w, int points, QFont::Weight weight)
{
    QFont f = w->font();
    f.setPointSize(points);
    f.setWeight(weight);
    return f;
}

// On light themes darker(170) divides the colour's brightness by 1.7, so the medal gold's 232
// becomes 136 and reads as text on a pale ground.
QColor walletReadable(const QColor &c)
{
    return AppColors::isLight() ? c.darker(170) : c;
}

// Paints in three layers: a disc, the picture or else the name's first letter, then the ring last,
// so that it covers the cut edge. Half of the ring's 3 px lies outside `radius`, which callers
// have to leave room for.
void walletPaintAvatar(QPainter &p, const QWidget *w, QPointF centre, int radius, const QString &name,
                       const QColor &ring, const QImage &picture = {})
{
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::cardBackground());
    p.drawEllipse(centre, radius, radius);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    if (!picture.isNull()) {
        // The picture's middle square, cut to the circle.
        const int side = std::min(picture.width(), picture.height());
        // A picture of 300 x 200 gives a side of 200 taken from x = 50, so nothing is stretched.
        const QRect from((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
        QPainterPath circle;
        circle.addEllipse(box);
        p.save();
        p.setClipPath(circle);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, picture, from);
        p.restore();
    } else {
        p.setPen(AppColors::onSurface());
        // The letter's size follows the circle: a radius of 26 gives 15 points, 14 gives 8, and
        // tiny circles stop at 6.
        p.setFont(walletSized(w, std::max(6, int(radius * 0.8 * 0.75)), QFont::Bold));
        p.drawText(box, Qt::AlignCenter, sparks::avatarLetter(name));
    }
    QLinearGradient g(centre - QPointF(radius, radius), centre + QPointF(radius, radius));
    g.setColorAt(0, ring);
    // The ring fades to 40 % of its own alpha, not to a fixed value, so a ring that is already
    // faint, as in the board's rows, still fades.
    g.setColorAt(1, walletWithAlpha(ring, ring.alphaF() * 0.4));
    p.setPen(QPen(QBrush(g), kWalletRingWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

// Icon and number are placed as one group: a 40 px wide number makes it 13 + 3 + 40 = 56 px.
// Without AlignHCenter in `align` the group ends at the box's right edge. A number too wide for
// the box isn't shortened but runs out to the left.
void walletPaintSparksAmount(QPainter &p, const QWidget *w, const QRectF &box, qint64 total, const QColor &color,
                             Qt::Alignment align)
{
    const QFont f = walletSized(w, 10, QFont::DemiBold);
    const QString text = QString::number(total);
    const qreal textWidth = QFontMetricsF(f).horizontalAdvance(text);
    constexpr qreal icon = 13;
    const qreal whole = icon + 3 + textWidth;
    const qreal x = align & Qt::AlignHCenter ? box.center().x() - whole / 2 : box.right() - whole;
    glyph::paintIconOrSpark(&p, QRectF(x, box.center().y() - icon / 2, icon, icon), glyphs::autoAwesome, icon,
                            AppColors::primaryLight());
    p.setPen(color);
    p.setFont(f);
    p.drawText(QRectF(x + icon + 3, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

namespace sparks {

// Answers the supporters' indices from left to right: with three, the second stands left, the
// first in the middle and the third right. Counts outside 0 to 3 are clamped, so callers can pass
// the whole list's size.
QList<int> podiumOrder(int supporters)
{
    switch (std::clamp(supporters, 0, 3)) {
    case 0:
        return {};
    case 1:
        return {0};
    case 2:
        return {1, 0};
    default:
        return {1, 0, 2};
    }
}

QString avatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Goes by code points, not QChars: an emoji is a surrogate pair in UTF-16, and taking its
    // first QChar would leave half a character. A name of blanks never gets here, so there is a
    // first point to read.
    const QList<uint> points = trimmed.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 1).toUpper();
}

double fuelFraction(int days, int fullDays)
{
    // A full mark of zero or less counts as empty, which also avoids the division. 15 of 30 days
    // gives 0.5, 45 of 30 is held at 1, and negative days give 0.
    return fullDays <= 0 ? 0.0 : std::clamp(double(days) / fullDays, 0.0, 1.0);
}

bool fuelLow(int days, int lowDays)
{
    // The mark itself isn't low: with lowDays at 7, 7 days are fine and 6 are low.
    return days < lowDays;
}

} // namespace sparks

// The shine band, laid over the whole card, the count included.
class SparksHeroBand : public QWidget
{
public:
    // Has no state of its own: it calls back into the hero, which owns it as its parent. Mouse
    // events pass through to what lies beneath.
    explicit SparksHeroBand(SparksHero *hero) : QWidget(hero), m_hero(hero)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_hero->paintBand(p);
    }

private:
    SparksHero *m_hero;
};

// Without motion m_shine stays null, and every use of it has to check for that. The timers and the
// clock are dereferenced only once motion.moves() has answered yes.
SparksHero::SparksHero(qint64 sparks, QString subtitle, QString label, SparksMotion motion, QWidget *parent)
    : QWidget(parent), m_sparks(sparks), m_subtitle(std::move(subtitle)), m_label(std::move(label))
{
    setAccessibleName(m_label + QLatin1Char(' ') + QString::number(m_sparks) + QLatin1Char(' ') + m_subtitle);
    if (motion.moves())
        m_shine = new SparksShine(
            *motion.timers, *motion.clock,
            [this](double phase) {
                m_phase = phase;
                // Only the card changes with the phase. The band is a see-through child above this
                // area, so Qt repaints it along with the hero.
                update(cardRect().toAlignedRect());
            },
            this);
    m_count = new SparksCount(motion, m_sparks, kCountSize, this);
    m_count->setAccessibleName(accessibleName());
    m_spark = std::make_unique<sparks::GlowSpark>(kSparkSize, Qt::white);
    m_bandView = new SparksHeroBand(this);
    // The band has to stay above the count, or the number would be left out of the shine. A child
    // added later would need the band raised again.
    m_bandView->raise();
}

// Defined here because destroying the unique_ptr needs the complete GlowSpark type.
SparksHero::~SparksHero() = default;

// The column keeps 22 px from the card's near edge and leaves 152 px at the spark's side. In a 420
// px wide widget the card is 412 wide, so the column is 238 wide and starts at x = 26, or at 156
// from right to left. On a very narrow card the width stops at 0.
QRectF SparksHero::textColumn() const
{
    const QRectF card = cardRect();
    const qreal width = std::max<qreal>(0, card.width() - 44 - 130); // clear of the spark
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? card.right() - 22 - width : card.left() + 22, card.top() + 16, width, card.height() - 32};
}

QPointF SparksHero::sparkCentre() const
{
    const QRectF card = cardRect();
    return {layoutDirection() == Qt::RightToLeft ? card.left() + 80 : card.right() - 80, card.center().y()};
}

// The 26 px are the pill's 22 plus a gap of 4. makePictures() puts the subtitle by the same sums,
// so a change to either has to be made in both.
void SparksHero::placeCount()
{
    const QRectF column = textColumn();
    const int w = std::min(int(column.width()), m_count->sizeHint().width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_count->setGeometry(int(rtl ? column.right() - w : column.left()), int(column.top()) + 26, w, kCountSize);
}

void SparksHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCount();
    // The band covers the whole hero, so paintBand() can use the hero's own coordinates in the
    // child's painter.
    m_bandView->setGeometry(rect());
}

// The phase is handed to the shine as well, so that its next frame doesn't work from a different
// one.
void SparksHero::setPhase(double phase)
{
    m_phase = std::clamp(phase, 0.0, 1.0);
    if (m_shine)
        m_shine->setPhase(m_phase);
    update();
}

bool SparksHero::shining() const
{
    return m_shine && m_shine->running();
}

// The shine runs only between show and hide, so a hidden hero asks for no frames.
void SparksHero::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shine)
        m_shine->start();
}

void SparksHero::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_shine)
        m_shine->stop();
}

QSize SparksHero::sizeHint() const
{
    return {420, kHeight};
}

// The card leaves a rim for the glow, widest at the bottom (12 px) because the glow is shifted
// down. Text, spark, band and clipping all start from this rectangle.
QRectF SparksHero::cardRect() const
{
    return QRectF(rect()).adjusted(4, 2, -4, -12);
}

void SparksHero::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::FontChange) {
        // A built key is never empty, so clearing it forces new pictures at the next paint. The
        // font isn't part of the key, and without this a font change would leave the old text in
        // the card.
        m_key.clear();
        placeCount();
    }
}

// Makes the card and the band again only when size, pixel ratio, the two theme colours or the
// direction differ from last time; otherwise a frame costs just the key. Anything new that the
// pictures depend on has to join the key or clear it in changeEvent().
void SparksHero::makePictures()
{
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(AppColors::primary().rgba())
                            .arg(AppColors::secondary().rgba())
                            .arg(int(layoutDirection()));
    if (key == m_key)
        return;
    m_key = key;
    ++m_made;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    m_card = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the card is drawn in widget coordinates at full device resolution.
    m_card.setDevicePixelRatio(dpr);
    m_card.fill(Qt::transparent);
    QPainter p(&m_card);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, kWalletHeroRadius, kWalletHeroRadius);
    // Glow under the card: the primary colour, 10 below.
    for (int i = 3; i >= 1; --i) {
        QPainterPath glow;
        glow.addRoundedRect(card.translated(0, 10).adjusted(-i * 3, -i * 3, i * 3, i * 3), kWalletHeroRadius + i * 3,
                            kWalletHeroRadius + i * 3);
        p.fillPath(glow, walletWithAlpha(AppColors::primary(), 0.35 / 6));
    }
    p.fillPath(shape, AppDecorations::featuredGradient().toGradient()); // relative to the card
    const QRectF column = textColumn();
    const QFont pillFont = walletSized(this, 9, QFont::DemiBold);
    const qreal pillWidth = QFontMetricsF(pillFont).horizontalAdvance(m_label) + 20;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF pill(rtl ? column.right() - pillWidth : column.left(), column.top(), pillWidth, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 56));
    p.drawRoundedRect(pill, 11, 11);
    p.setPen(Qt::white);
    p.setFont(pillFont);
    p.drawText(pill, Qt::AlignCenter, m_label);
    // The count stands between the pill and the subtitle (a SparksCount of its own).
    p.setPen(QColor(255, 255, 255, 235));
    const QFont sub = walletSized(this, 11, QFont::Bold);
    p.setFont(sub);
    // Starts 4 px below the count's place, which is kCountSize high and itself 4 px below the
    // pill.
    p.drawText(QRectF(column.left(), pill.bottom() + 4 + kCountSize + 4, column.width(), 24),
               Qt::AlignLeading | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(m_subtitle, Qt::ElideRight, column.width()));
    p.end();

    // The band's visible part: from 0.35 to 0.65 of a card-wide gradient, white at 14 % in its middle.
    const QSize bandSize(std::max(1, int(std::ceil(card.width() * 0.3 * dpr))),
                         std::max(1, int(std::ceil(card.height() * dpr))));
    m_band = QImage(bandSize, QImage::Format_ARGB32_Premultiplied);
    m_band.fill(Qt::transparent);
    QPainter b(&m_band);
    QLinearGradient band(0, 0, bandSize.width(), 0);
    band.setColorAt(0, QColor(255, 255, 255, 0));
    band.setColorAt(0.5, QColor(255, 255, 255, 36));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    b.fillRect(m_band.rect(), band);
    b.end();
    // Set only after painting: the gradient and the fill above are measured in device pixels. With
    // a ratio of 2 set earlier, only the gradient's first half would fit in the picture.
    m_band.setDevicePixelRatio(dpr);
}

// Runs before the children paint, so m_band is up to date by the time SparksHeroBand asks for it.
void SparksHero::paintEvent(QPaintEvent *)
{
    makePictures();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_card);
    {
        // The breathing spark: its glows are pictures made once, only laid on per frame.
        p.save();
        QPainterPath shape;
        shape.addRoundedRect(cardRect(), kWalletHeroRadius, kWalletHeroRadius);
        // Keeps the spark's glow inside the card's rounded corners.
        p.setClipPath(shape);
        m_spark->paint(p, sparkCentre(), m_phase);
        p.restore();
    }
}

void SparksHero::paintBand(QPainter &p) const
{
    // The shine moves from one card-width before the card to one past it over each cycle.
    const QRectF card = cardRect();
    // The 0.35 skips the gradient's empty start, which the band picture leaves out. At phase 0.5
    // the band covers 0.35 to 0.65 of the card. It touches the card only between phases 0.175 and
    // 0.825, and the rest of each cycle is a pause.
    const qreal x = card.left() + card.width() * (2 * m_phase - 1) + card.width() * 0.35;
    if (m_band.isNull() || x + card.width() * 0.3 <= card.left() || x >= card.right())
        return;
    QPainterPath shape;
    shape.addRoundedRect(card, kWalletHeroRadius, kWalletHeroRadius);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape);
    p.drawImage(QPointF(x, card.top()), m_band);
}

// The shown value runs from m_from to m_to while m_ms goes from 0 to kFillMs. With motion the
// gauge fills up from empty; without it the time starts at its end, so the first paint shows the
// final value.
FuelGauge::FuelGauge(int days, int fullDays, int lowDays, QString label, SparksMotion motion, QWidget *parent)
    : QWidget(parent), m_days(days), m_fullDays(fullDays), m_lowDays(lowDays), m_label(std::move(label))
{
    setAccessibleName(m_label);
    m_to = sparks::fuelFraction(m_days, m_fullDays);
    m_frames = new SparksFrames(this, motion, [this](double ms) {
        // Held at kFillMs so that a late frame can't carry the easing past its end. The answer
        // says whether the fill is still under way.
        m_ms = std::min(kFillMs, m_ms + ms);
        update();
        return m_ms < kFillMs;
    });
    if (m_frames->moves()) {
        m_from = 0; // grows from empty when first shown
        m_frames->wake();
    } else {
        m_ms = kFillMs;
    }
}

double FuelGauge::shownFraction() const
{
    return m_from + (m_to - m_from) * sparks::easeOutCubic(m_ms / kFillMs);
}

void FuelGauge::setDays(int days)
{
    if (days == m_days)
        return;
    // Read before m_to changes, because it is worked out from m_to. A change in mid-fill then goes
    // on from where the bar stands: at rest on 15 of 30 days, setDays(24) moves it from 0.5 to 0.8
    // without a jump.
    const double now = shownFraction();
    m_days = days;
    m_to = sparks::fuelFraction(m_days, m_fullDays);
    if (m_frames->moves()) {
        m_from = now;
        m_ms = 0;
        m_frames->wake();
    } else {
        m_from = m_to;
        m_ms = kFillMs;
    }
    update();
}

QSize FuelGauge::sizeHint() const
{
    return {320, 44};
}

void FuelGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The warning follows the real day count, not the animated fraction, so icon and colours
    // switch at once while the bar is still moving.
    const bool low = sparks::fuelLow(m_days, m_lowDays);
    constexpr qreal icon = 16;
    glyph::paint(&p, QRectF(0, 2, icon, icon), low ? kWalletWarning : kWalletFuel, icon, QColor(255, 255, 255, 230));
    p.setPen(Qt::white);
    p.setFont(walletSized(this, 9, QFont::DemiBold));
    p.drawText(QRectF(icon + 6, 0, width() - icon - 6, 20), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    const QRectF bar(0, 26, width(), kWalletBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawRoundedRect(bar, kWalletBarRadius, kWalletBarRadius);
    const double fraction = shownFraction();
    if (fraction > 0) {
        const QRectF fill(bar.left(), bar.top(), bar.width() * fraction, bar.height());
        // The gradient spans the whole bar, not the filled part, so a short fill shows just the
        // starting colours and the end colour appears only when full.
        QLinearGradient g(bar.topLeft(), bar.topRight());
        if (low) {
            g.setColorAt(0, QColor::fromRgba(AppColors::isLight() ? kWalletLowRedLight : kWalletLowRedDark));
            g.setColorAt(1, QColor::fromRgba(kWalletGold));
        } else {
            g.setColorAt(0, QColor(255, 255, 255, 191));
            g.setColorAt(1, Qt::white);
        }
        p.setBrush(g);
        // The corner's width shrinks with the fill: 4 px of fill get a radius of 2 instead of 6.
        p.drawRoundedRect(fill, std::min<qreal>(kWalletBarRadius, fill.width() / 2), kWalletBarRadius);
    }
    // The 2 px tick is centred on the low mark: 7 of 28 days on a 320 px bar gives 80 - 1 = 79. It
    // is drawn after the fill so that it stays visible on a full bar.
    const qreal tick = bar.width() * sparks::fuelFraction(m_lowDays, m_fullDays) - 1;
    p.fillRect(QRectF(tick, bar.top(), 2, bar.height()), QColor(255, 255, 255, 153));
}

SparksPerkChip::SparksPerkChip(Glyph icon, QString label, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(std::move(label))
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SparksPerkChip::sizeHint() const
{
    const QFontMetrics m(walletSized(this, 9, QFont::DemiBold));
    // Leaves 14 px after the label while paintEvent() keeps only 12 free. The 2 px to spare absorb
    // the rounding between whole-pixel and fractional text widths, which could otherwise shorten a
    // label at its preferred size.
    return {12 + kWalletChipIcon + 6 + m.horizontalAdvance(m_label) + 14, 32};
}

QSize SparksPerkChip::minimumSizeHint() const
{
    // Room for the icon and about 12 px of text; the label is elided long before that.
    return {12 + kWalletChipIcon + 30, 32};
}

void SparksPerkChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1 px outline falls on whole pixels inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(pill.topLeft(), pill.topRight());
    g.setColorAt(0, walletWithAlpha(AppColors::primary(), 0.3));
    g.setColorAt(1, walletWithAlpha(AppColors::primary(), 0.1));
    p.setBrush(g);
    p.setPen(QPen(walletWithAlpha(AppColors::primaryLight(), 0.45), 1));
    p.drawRoundedRect(pill, std::min<qreal>(kWalletChipRadius, pill.height() / 2),
                      std::min<qreal>(kWalletChipRadius, pill.height() / 2));
    const QRectF iconBox(12, (height() - kWalletChipIcon) / 2.0, kWalletChipIcon, kWalletChipIcon);
    // The same icon, 2 px larger and at 35 %, lies beneath the solid one as a soft rim.
    glyph::paintIconOrSpark(&p, iconBox.adjusted(-1, -1, 1, 1), m_icon, kWalletChipIcon + 2,
                            walletWithAlpha(QColor::fromRgba(kWalletGold), 0.35));
    glyph::paintIconOrSpark(&p, iconBox, m_icon, kWalletChipIcon, QColor::fromRgba(kWalletGold));
    const QFont f = walletSized(this, 9, QFont::DemiBold);
    p.setFont(f);
    p.setPen(walletInk());
    const QRectF text(iconBox.right() + 6, 0, width() - iconBox.right() - 6 - 12, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
}

// Pictures and badges are kept by the supporter's index, so the list's order must not change
// afterwards. A supporter's picture is asked for only when there is an image source and an
// address.
SupportersBoard::SupportersBoard(QList<SparksSupporter> supporters, QList<SparksLevel> levels, QWidget *parent,
                                 RemoteImages *images)
    : QWidget(parent), m_supporters(std::move(supporters)), m_levels(std::move(levels))
{
    for (int i = 0; i < m_supporters.size(); ++i) {
        const QString url = m_supporters[i].avatarUrl.value_or(QString());
        if (images && !url.isEmpty())
            images->fetch(QUrl(url), this, [this, i](const QImage &image) {
                // A picture that didn't load leaves no entry, and the avatar keeps showing the
                // letter.
                if (image.isNull())
                    return;
                m_pictures.insert(i, image);
                update();
            });
        const std::optional<SparksLevel> level = sparks::levelFor(m_supporters[i].total, m_levels);
        SparksLevelBadge *badge = nullptr;
        if (level) {
            badge = new SparksLevelBadge(*level, {.compact = true}, {}, this);
            badge->setObjectName(QStringLiteral("sparks_supporter_level_%1").arg(i + 1));
        }
        // Appended even when null, so that m_badges keeps one entry per supporter and the indices
        // match.
        m_badges.append(badge);
    }
}

// Gives the pill's place without its glow margin, or an empty rectangle for a supporter without a
// badge. Block heights, step widths and row sums repeat those of paintEvent() and have to change
// together with them.
QRectF SupportersBoard::badgeRect(int index) const
{
    const SparksLevelBadge *badge = m_badges.value(index);
    if (!badge)
        return {};
    const QSizeF pill = sparks::levelBadgeSize(badge->level(), {.compact = true});
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (index < 3) {
        const QList<int> order = sparks::podiumOrder(int(m_supporters.size()));
        const int slot = int(order.indexOf(index));
        constexpr int blockHeights[] = {96, 72, 56};
        // Mirrors the podium from right to left: of three, the second place has slot 0 and moves
        // to 2, while the winner stays at 1.
        const int visual = rtl ? int(order.size()) - 1 - slot : slot;
        const qreal podiumWidth = order.size() * (kStepWidth + 2 * kStepGap);
        const qreal left = (width() - podiumWidth) / 2 + visual * (kStepWidth + 2 * kStepGap) + kStepGap;
        // The pill's lower edge stands 4 px above the block, whose foot is 8 px above the podium's
        // end.
        const qreal top = kPodiumHeight - 8 - blockHeights[index] - 4 - pill.height();
        return {left + (kStepWidth - pill.width()) / 2, top, pill.width(), pill.height()};
    }
    const QRectF row(8, kPodiumHeight + (index - 3) * kRowHeight, width() - 16, kRowHeight);
    // The amount takes the row's last 90 px, and the pill ends 8 px before it.
    const qreal end = row.right() - 90 - 8;
    return {end - pill.width(), row.center().y() - pill.height() / 2, pill.width(), pill.height()};
}

void SupportersBoard::placeBadges()
{
    for (int i = 0; i < m_badges.size(); ++i)
        if (SparksLevelBadge *badge = m_badges[i]) {
            const QRectF pill = badgeRect(i);
            const int m = sparks::kBadgeGlowMargin;
            // The widget is larger than the pill by the glow's margin all round, so the glow isn't
            // cut off at the widget's edge.
            badge->setGeometry(pill.toAlignedRect().adjusted(-m, -m, m, m));
        }
}

void SupportersBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadges();
}

void SupportersBoard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        placeBadges();
}

QSize SupportersBoard::sizeHint() const
{
    // An empty board takes no room. Otherwise the width is that of three steps, even for one or
    // two supporters, and only places from the fourth on add rows.
    if (m_supporters.isEmpty())
        return {0, 0};
    const int rows = std::max<int>(0, int(m_supporters.size()) - 3);
    return {3 * (kStepWidth + 2 * kStepGap) + 40, kPodiumHeight + rows * kRowHeight};
}

void SupportersBoard::paintEvent(QPaintEvent *)
{
    if (m_supporters.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<int> order = sparks::podiumOrder(int(m_supporters.size()));
    const QColor medals[] = {QColor::fromRgba(kWalletGold), QColor::fromRgba(kWalletSilver),
                             QColor::fromRgba(kWalletBronze)};
    constexpr int blockHeights[] = {96, 72, 56};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal podiumWidth = order.size() * (kStepWidth + 2 * kStepGap);
    const qreal start = (width() - podiumWidth) / 2;
    const qreal base = kPodiumHeight - 8;
    for (int slot = 0; slot < order.size(); ++slot) {
        const int place = order[slot];
        const SparksSupporter &s = m_supporters[place];
        const QColor medal = medals[place];
        const int visual = rtl ? int(order.size()) - 1 - slot : slot;
        const qreal left = start + visual * (kStepWidth + 2 * kStepGap) + kStepGap;
        const QRectF block(left, base - blockHeights[place], kStepWidth, blockHeights[place]);
        QPainterPath shape;
        // The shape reaches one corner radius below the block and the clip cuts that off, so only
        // the upper corners look round.
        shape.addRoundedRect(block.adjusted(0, 0, 0, kWalletStepRadius), kWalletStepRadius, kWalletStepRadius);
        p.save();
        p.setClipRect(block);
        QLinearGradient g(block.topLeft(), block.bottomLeft());
        g.setColorAt(0, walletWithAlpha(medal, 0.45));
        g.setColorAt(1, walletWithAlpha(medal, 0.08));
        p.fillPath(shape, g);
        p.restore();
        p.setPen(walletReadable(medal));
        p.setFont(walletSized(this, 15, QFont::Black));
        p.drawText(QRectF(block.left(), block.top() + 4, kStepWidth, 28), Qt::AlignCenter, QString::number(place + 1));
        walletPaintSparksAmount(p, this, QRectF(block.left(), block.top() + 32, kStepWidth, 18), s.total,
                                AppColors::onSurface70(), Qt::AlignHCenter);

        // From here y climbs: gap or badge, name, avatar, trophy. For a winner without a badge and
        // a block top at T, the name fills T - 24 to T - 4, the avatar's centre is at T - 54 and
        // the trophy ends at T - 84, 4 px above the circle.
        qreal y = block.top() - 4;
        if (m_badges.value(place)) // the pill is a SparksLevelBadge of its own, standing here
            y = badgeRect(place).top() - 2;
        const QFont nameFont = walletSized(this, 10, QFont::Bold);
        p.setFont(nameFont);
        p.setPen(AppColors::onSurface());
        y -= 20;
        p.drawText(QRectF(block.left(), y, kStepWidth, 20), Qt::AlignCenter,
                   QFontMetricsF(nameFont).elidedText(s.name, Qt::ElideRight, kStepWidth));
        const int radius = place == 0 ? 26 : 22;
        y -= radius + 4;
        walletPaintAvatar(p, this, QPointF(block.center().x(), y), radius, s.name, medal, m_pictures.value(place));
        if (place == 0)
            glyph::paint(&p, QRectF(block.center().x() - 11, y - radius - 26, 22, 22), kWalletTrophy, 22,
                         walletReadable(medal));
    }

    const QFont rankFont = walletSized(this, 10, QFont::Bold);
    const QFont nameFont = walletSized(this, 10, QFont::Normal);
    // The podium has taken the first three, so rows start at index 3, labelled #4. With three
    // supporters or fewer the loop doesn't run.
    for (int i = 3; i < m_supporters.size(); ++i) {
        const SparksSupporter &s = m_supporters[i];
        const QRectF row(8, kPodiumHeight + (i - 3) * kRowHeight, width() - 16, kRowHeight);
        p.setFont(rankFont);
        p.setPen(AppColors::onSurface54());
        p.drawText(QRectF(row.left(), row.top(), kWalletRankCell, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QLatin1Char('#') + QString::number(i + 1));
        const QPointF avatar(row.left() + kWalletRankCell + kWalletRowAvatarRadius + 2, row.center().y());
        walletPaintAvatar(p, this, avatar, kWalletRowAvatarRadius, s.name, AppColors::onSurface24(),
                          m_pictures.value(i));
        const QRectF amount(row.right() - 90, row.top(), 90, row.height());
        qreal nameRight = amount.left() - 8;
        // The name gives way to the badge. In a 400 px wide board the amount starts at 302, so the
        // name may reach 294; a 40 px pill stands at 254 and the name then ends at 248.
        if (m_badges.value(i))
            nameRight -= badgeRect(i).width() + 6;
        const qreal nameLeft = avatar.x() + kWalletRowAvatarRadius + 10;
        p.setFont(nameFont);
        p.setPen(AppColors::onSurface());
        p.drawText(QRectF(nameLeft, row.top(), nameRight - nameLeft, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(nameFont).elidedText(s.name, Qt::ElideRight, nameRight - nameLeft));
        walletPaintSparksAmount(p, this, amount, s.total, AppColors::onSurface70(), Qt::AlignRight);
    }
}

SparksSection::SparksSection(QString title, QWidget *parent) : QWidget(parent), m_title(std::move(title))
{
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SparksSection::sizeHint() const
{
    const QFontMetrics m(walletSized(this, 15, QFont::Black));
    // Measured without the letter spacing, which is negative in paintEvent(), so the painted title
    // is no wider than this.
    return {m.horizontalAdvance(m_title) + 4, kWalletSectionAbove + m.height() + kWalletSectionBelow};
}

void SparksSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = walletSized(this, 15, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    p.setFont(f);
    p.setPen(walletInk());
    // The space above and below is part of the widget, as in sizeHint(), so a layout needs no
    // spacing of its own around a title.
    p.drawText(QRectF(0, kWalletSectionAbove, width(), height() - kWalletSectionAbove - kWalletSectionBelow),
               Qt::AlignVCenter | Qt::AlignLeading, m_title);
}
