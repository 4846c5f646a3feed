/*
 * Measures and paints the pill of a supporter level, and drives the glow behind it. The size and
 * the painting take their numbers from the same metrics, so the room a widget asks for fits the
 * pill it draws. In the widget, the frame callback advances a phase, the phase gives an opacity,
 * and the paint event draws a blurred picture at that opacity with the sharp pill on top. The
 * picture is kept between frames and blurred again only for another pixel size or colour, or after
 * a palette change.
 */
#include "features/sparks/level_badge.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/lightning_stroke.h"

namespace {

// An upper limit: a pill less than 40 px high is rounded by half its height instead, which makes
// its ends half circles.
constexpr qreal kBadgeRadius = 20;
constexpr qreal kBadgeIconGap = 4;
constexpr qreal kBadgeBlur = 10;
// The glow breathes slowly: 30 frames a second are plenty.
constexpr std::chrono::milliseconds kGlowFrame{33};

struct BadgeMetrics
{
    // maxWidth caps the whole pill, paddings included; text is the pixel size of the font.
    qreal maxWidth, icon, text, padX, padY;
};

BadgeMetrics badgeMetricsOf(sparks::BadgeLook look)
{
    return look.compact ? BadgeMetrics{150, 12, 10, 7, 3} : BadgeMetrics{210, 14, 12, 10, 5};
}

QFont badgeFont(const BadgeMetrics &m)
{
    QFont f;
    f.setPixelSize(int(m.text));
    f.setBold(true);
    return f;
}

QColor badgeAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QSizeF sparks::levelBadgeSize(const SparksLevel &level, BadgeLook look)
{
    const BadgeMetrics m = badgeMetricsOf(look);
    const QFontMetricsF fm(badgeFont(m));
    // Padding, icon, gap, name, padding: the compact look needs 7 + 12 + 4 + 7 = 30 px besides the
    // name, so a name of 50 px gives 80 and one wider than 120 px meets the cap of 150.
    const qreal width = m.padX + m.icon + kBadgeIconGap + fm.horizontalAdvance(level.name()) + m.padX;
    // Rounded up to whole pixels, so the int conversion in sizeHint() cuts nothing off.
    return {std::ceil(std::min(width, m.maxWidth)), std::ceil(std::max(m.icon, fm.height()) + 2 * m.padY)};
}

void sparks::paintLevelBadge(QPainter &p, const QRectF &pill, const SparksLevel &level, BadgeLook look)
{
    const BadgeMetrics m = badgeMetricsOf(look);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min(kBadgeRadius, pill.height() / 2);
    // Half a pixel inwards on each side, so the 1 px outline falls on whole pixels and stays
    // inside the pill.
    const QRectF edge = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink;
    if (look.onDark) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        ink = level.color;
    } else {
        QLinearGradient wash(pill.topLeft(), pill.topRight());
        wash.setColorAt(0, badgeAlpha(level.color, 0.30));
        wash.setColorAt(1, badgeAlpha(level.color, 0.12));
        p.setBrush(wash);
        p.setPen(QPen(badgeAlpha(level.color, 0.70), 1));
        ink = AppColors::pillText(level.color);
    }
    p.drawRoundedRect(edge, radius, radius);
    const QRectF iconBox(pill.left() + m.padX, pill.center().y() - m.icon / 2, m.icon, m.icon);
    // The pill is mirrored by hand: right to left, the icon goes to the right end and the name
    // takes the space to its left.
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    const QRectF iconAt = rtl ? QRectF(pill.right() - m.padX - m.icon, iconBox.top(), m.icon, m.icon) : iconBox;
    glyph::paintIconOrSpark(&p, iconAt, glyphs::levelIcon(level.icon), m.icon, ink);
    const QFont f = badgeFont(m);
    p.setFont(f);
    p.setPen(ink);
    // What is left for the name; a compact pill at its cap of 150 px leaves 150 - 14 - 12 - 4 =
    // 120, and a longer name is elided to that.
    const qreal textWidth = pill.width() - 2 * m.padX - m.icon - kBadgeIconGap;
    const QRectF text = rtl ? QRectF(pill.left() + m.padX, pill.top(), textWidth, pill.height())
                            : QRectF(iconBox.right() + kBadgeIconGap, pill.top(), textWidth, pill.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(level.name(), Qt::ElideRight, textWidth));
    p.restore();
}

double sparks::badgeGlowOpacity(double t)
{
    // The absolute value turns one sine period into two swells: 0.25 at t = 0, 0.45 at 0.25, 0.25
    // at 0.5 and 0.45 again at 0.75.
    return 0.25 + 0.2 * std::abs(std::sin(2 * std::numbers::pi * t));
}

SparksLevelBadge::SparksLevelBadge(SparksLevel level, sparks::BadgeLook look, SparksMotion motion, QWidget *parent)
    : QWidget(parent), m_level(std::move(level)), m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_frames = new SparksFrames(
        this, motion,
        [this](double ms) {
            // A level that does not glow asks for no more frames; setLevel() wakes them again when
            // a glowing level comes.
            if (!glows())
                return false;
            // Wrapped at the period, so the phase stays below 1 and the elapsed time does not grow
            // without bound.
            m_elapsedMs = std::fmod(m_elapsedMs + ms, double(sparks::kShinePeriod.count()));
            m_phase = m_elapsedMs / double(sparks::kShinePeriod.count());
            update();
            return true;
        },
        kGlowFrame);
    if (glows())
        m_frames->wake();
    setAccessibleName(m_level.name());
}

void SparksLevelBadge::setLevel(const SparksLevel &level)
{
    m_level = level;
    setAccessibleName(m_level.name());
    // The phase is kept, so a change between two glowing levels goes on from the same point of the
    // breath.
    if (glows())
        m_frames->wake();
    updateGeometry();
    update();
}

bool SparksLevelBadge::animating() const
{
    return m_frames->running();
}

QSize SparksLevelBadge::sizeHint() const
{
    const QSizeF pill = sparks::levelBadgeSize(m_level, m_look);
    return QSize(int(pill.width()), int(pill.height())) +
           QSize(2 * sparks::kBadgeGlowMargin, 2 * sparks::kBadgeGlowMargin);
}

const QImage &SparksLevelBadge::glowPicture(QSize pill)
{
    const QSize whole = pill + QSize(2 * sparks::kBadgeGlowMargin, 2 * sparks::kBadgeGlowMargin);
    const qreal dpr = devicePixelRatioF();
    // The picture is made in device pixels, rounded up: a pill of 80 x 20 with its margins is 100
    // x 40, which is 125 x 50 at a ratio of 1.25.
    const QSize pixels(int(std::ceil(whole.width() * dpr)), int(std::ceil(whole.height() * dpr)));
    if (m_glow.isNull() || m_glowSize != pixels || m_glowColor != m_level.color.rgba()) {
        m_glow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_glow.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the blur works on the same image.
            QPainter g(&m_glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.scale(dpr, dpr);
            g.setPen(Qt::NoPen);
            g.setBrush(m_level.color);
            const QRectF shape(sparks::kBadgeGlowMargin, sparks::kBadgeGlowMargin, pill.width(), pill.height());
            g.drawRoundedRect(shape, std::min(kBadgeRadius, shape.height() / 2),
                              std::min(kBadgeRadius, shape.height() / 2));
        }
        // The image is in device pixels, so the blur has to grow with the ratio to look the same
        // on every screen.
        cosmetics::blurImage(m_glow, kBadgeBlur * dpr / 2);
        // Set only now: a painter opened on an image that already had the ratio would scale by it
        // too, on top of the scale() above.
        m_glow.setDevicePixelRatio(dpr);
        m_glowSize = pixels;
        m_glowColor = m_level.color.rgba();
    }
    return m_glow;
}

void SparksLevelBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSizeF pillSize = sparks::levelBadgeSize(m_level, m_look);
    // Extra height is split evenly above and below the pill; the left margin stays fixed.
    const QRectF pill(sparks::kBadgeGlowMargin, (height() - pillSize.height()) / 2, pillSize.width(),
                      pillSize.height());
    if (glows()) {
        p.setOpacity(sparks::badgeGlowOpacity(m_phase));
        p.drawImage(pill.topLeft() - QPointF(sparks::kBadgeGlowMargin, sparks::kBadgeGlowMargin),
                    glowPicture(pillSize.toSize()));
        // Only the glow is faded, so the pill itself needs the full opacity back.
        p.setOpacity(1);
    }
    sparks::paintLevelBadge(p, pill, m_level, m_look);
}

void SparksLevelBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The name can change with the language, and the width of the pill depends on it.
        setAccessibleName(m_level.name());
        updateGeometry();
    } else if (event->type() == QEvent::PaletteChange) {
        // A null picture makes the next paint of a glowing badge blur a new one.
        m_glow = QImage();
    }
}
