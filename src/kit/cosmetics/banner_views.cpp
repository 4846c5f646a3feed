/*
 * Shows a cosmetic banner in three settings: a bare view, a backdrop behind a user's row, and a
 * selectable chip with name and optional footer. The backdrop and the chip each hold a BannerView
 * and steer it through its banner id, look and animate flag. The view decides for itself whether
 * to move: it ticks while animation is wanted, its window shows, reduced motion is off and the id
 * is known, and otherwise rests on a still time. Painting reads that time, either directly as a
 * waved banner or, once a look is set, through one kept picture.
 */
#include "kit/cosmetics/banner_views.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

#include "core/base/frame_ticker.h"
#include "core/cosmetics/banner_cloth.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/desktop/reduced_motion.h"

namespace cosmetics {

namespace {
constexpr int kChipMargin = 6;
constexpr double kChipRadius = 11;
constexpr double kSwatchRadius = 5;
constexpr int kChipGap = 5;
constexpr int kFooterGap = 2;
constexpr double kNamePoints = 11;

// A visible widget whose top level has no native window yet counts as showing. With a window,
// exposure decides, so a visible widget in an unexposed window does not tick.
bool windowShows(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    const QWindow *handle = w->window()->windowHandle();
    return !handle || handle->isExposed();
}
} // namespace

// The moment a resting banner is drawn at. Storm banners have their own still time; an unknown id
// gets the common one.
double bannerStillTime(const QString &bannerId)
{
    const BannerItem *item = bannerById(bannerId);
    return item && item->effect == BannerEffect::storm ? cloth::kStormStillTime : cloth::kStillTime;
}

// ---- BannerView ----

BannerView::BannerView(TimerSource &timers, const Clock &clock, const QString &bannerId, bool animate, double wave,
                       QWidget *parent)
    : QWidget(parent), m_bannerId(bannerId), m_animate(animate), m_wave(wave), m_time(bannerStillTime(bannerId)),
      m_timers(timers), m_clock(clock)
{
    setObjectName(QStringLiteral("banner_view"));
    // Mouse events pass through to the widget beneath, so a chip can be clicked on its swatch.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncTicker();
}

BannerView::~BannerView() = default;

QSize BannerView::sizeHint() const
{
    return bannerById(m_bannerId) ? QSize(300, 60) : QSize(0, 0);
}

// A running banner keeps its clock, so the new one carries on without a jump in time. A resting
// one must take the new banner's still time, which differs for storm. The layout is told because
// the size hint falls to 0x0 for an unknown id.
void BannerView::setBannerId(const QString &bannerId)
{
    if (bannerId == m_bannerId)
        return;
    m_bannerId = bannerId;
    if (!ticking())
        m_time = bannerStillTime(m_bannerId);
    updateGeometry();
    update();
}

void BannerView::setAnimate(bool animate)
{
    if (animate == m_animate)
        return;
    m_animate = animate;
    syncTicker();
}

void BannerView::setWave(double wave)
{
    if (wave == m_wave)
        return;
    m_wave = wave;
    update();
}

// The picture key in paintFaded holds nothing of the look except the veil. Clearing it here is
// what makes a new strength, radius, anchor or bleed appear.
void BannerView::setFade(const std::optional<Fade> &fade)
{
    m_fade = fade;
    m_fadedKey.clear();
    update();
}

bool BannerView::ticking() const
{
    return m_ticker && m_ticker->running();
}

// The one place that starts and stops the ticker. It is safe to repeat: show, expose, hide and
// animate changes all call it, and it acts on the conditions as they are now.
void BannerView::syncTicker()
{
    const bool move = m_animate && windowShows(this) && !desktop::reducedMotion() && bannerById(m_bannerId);
    if (move) {
        if (!m_ticker)
            m_ticker = new FrameTicker(
                m_timers, m_clock, [this](double dt) { frame(dt); }, this);
        // A ticker already running is left alone; marking a first frame again would drop a time
        // step in the middle of the motion.
        if (!m_ticker->running()) {
            m_firstFrame = true;
            m_ticker->start();
        }
        return;
    }
    if (m_ticker)
        m_ticker->stop();
    // Stopping returns to the still time, so a banner that has moved rests on the same picture as
    // one that never did. The repaint is skipped when it is already there.
    const double still = bannerStillTime(m_bannerId);
    if (m_time != still) {
        m_time = still;
        update();
    }
}

void BannerView::frame(double dt)
{
    // Exposure and reduced motion are checked again on each tick, so turning reduced motion on
    // stops the banner at its next frame. syncTicker then also puts it back on the still frame.
    if (!windowShows(this) || desktop::reducedMotion()) {
        syncTicker();
        return;
    }
    // The first frame of a run sets its origin: the banner continues from the still frame.
    if (m_firstFrame)
        m_firstFrame = false;
    else
        m_time += dt;
    update();
}

void BannerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window shown is exposed a little later: the ticker starts then.
    if (QWindow *handle = window()->windowHandle(); handle && handle != m_watchedWindow) {
        // After a move to another top-level window, the old window's expose events no longer
        // concern this view.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = handle;
        handle->installEventFilter(this);
    }
    syncTicker();
}

bool BannerView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the window has handled the event, so the sync is queued to follow it.
    // With this view as context, the queued call is dropped if the view is destroyed first.
    if (watched == m_watchedWindow && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(
            this, [this] { syncTicker(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void BannerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncTicker();
}

void BannerView::paintEvent(QPaintEvent *)
{
    const BannerItem *item = bannerById(m_bannerId);
    if (!item || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    if (m_fade) {
        paintFaded(p, *item);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The whole-pixel box as a rectangle: a clip path, even of a rectangle, makes every strip's
    // smooth draw a masked one (ten times the processor time, on the raster engine's threads).
    p.setClipRect(rect());
    paintBanner(p, QRectF(rect()), *item, m_time, m_wave);
}

// Keeps one picture and redraws it when the key changes. Id "sea" at 300 by 60, time 2.5, ratio 1
// and no veil gives "sea|300x60|2.5|1|0". A resting banner thus reuses its picture across
// repaints, while a moving one gets a new key as its time advances.
void BannerView::paintFaded(QPainter &p, const BannerItem &item)
{
    const Fade &fade = *m_fade;
    const double dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6")
                            .arg(m_bannerId)
                            .arg(width())
                            .arg(height())
                            .arg(m_time, 0, 'g', 12)
                            .arg(dpr)
                            .arg(fade.veil ? fade.veil->rgba() : 0u);
    if (key != m_fadedKey || m_faded.isNull()) {
        m_faded = bannerPicture(item, size(), dpr, m_time, m_wave, fade);
        m_fadedKey = key;
    }
    p.drawImage(QPointF(0, 0), m_faded);
}

// ---- BannerBackdrop ----

BannerBackdrop::BannerBackdrop(WornCosmetics &worn, TimerSource &timers, const Clock &clock,
                               std::optional<QString> userId, QWidget *child, Options options, QWidget *parent)
    : QWidget(parent), m_worn(worn), m_timers(timers), m_clock(clock), m_userId(std::move(userId)), m_child(child),
      m_options(options)
{
    setObjectName(QStringLiteral("banner_backdrop"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_child);
    // The value sent with the change is ignored: rebuild looks the user's banner up again, and
    // setBannerId returns early if it is the same.
    m_changes = m_worn.bannerChanges().listen(this, [this](const quint64 &) {
        if (m_userId)
            rebuild();
    });
    rebuild();
}

void BannerBackdrop::setUserId(const std::optional<QString> &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    rebuild();
}

// Brings the view in line with what the user wears now: removed when there is no known banner,
// created when first needed, otherwise kept and given the new id, so its motion goes on.
void BannerBackdrop::rebuild()
{
    const std::optional<QString> id = m_userId ? m_worn.bannerOf(*m_userId) : std::nullopt;
    const BannerItem *item = bannerById(id);
    if (!item) {
        delete m_banner;
        // place() and setHovered() test this pointer to learn whether there is a banner.
        m_banner = nullptr;
        m_hovered = false;
        setAttribute(Qt::WA_Hover, false);
        return;
    }
    if (!m_banner) {
        m_banner =
            new BannerView(m_timers, m_clock, item->id, m_options.animate || m_hovered, cloth::kBackdropWave, this);
        // A new child is stacked on top and would cover the row's content. It also stays hidden
        // until shown if its parent is already visible.
        m_banner->lower();
        m_banner->show();
    } else {
        m_banner->setBannerId(item->id);
    }
    place();
}

// The banner is not in the layout, so its geometry is set here on each resize. The look is rebuilt
// too, since bleed follows the height and the veil follows the banner and theme.
void BannerBackdrop::place()
{
    if (!m_banner)
        return;
    m_banner->setGeometry(rect());
    const bool endIsRight = layoutDirection() == Qt::LeftToRight;
    BannerView::Fade fade;
    fade.strength = m_options.strength;
    // The strong side is the end side when fromEnd, else the start side. Left to right, fromEnd
    // gives true == true, the right; right to left it gives true == false, the left. Mirroring is
    // needed just for the first case.
    fade.anchorRight = m_options.fromEnd == endIsRight;
    fade.mirrored = m_options.fromEnd && endIsRight;
    fade.bleed = clothBleed(height());
    fade.radius = m_options.radius;
    if (const BannerItem *item = bannerById(m_banner->bannerId()))
        fade.veil = bannerVeil(*item);
    m_banner->setFade(fade);
    m_banner->lower();
}

void BannerBackdrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void BannerBackdrop::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme change gives other veils; the text direction another anchor.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::StyleChange)
        place();
}

void BannerBackdrop::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void BannerBackdrop::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void BannerBackdrop::setHovered(bool hovered)
{
    if (!m_banner) // a row without a banner does not follow the pointer
        return;
    m_hovered = hovered;
    m_banner->setAnimate(m_options.animate || m_hovered);
}

// ---- BannerChip ----

BannerChip::BannerChip(TimerSource &timers, const Clock &clock, const BannerItem &item, QWidget *footer,
                       QWidget *parent)
    : QAbstractButton(parent), m_item(item), m_swatch(new BannerView(timers, clock, item.id, false, 1, this)),
      m_footer(footer)
{
    setObjectName(QStringLiteral("banner_chip_") + item.id);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name());
    BannerView::Fade corners;
    // Full strength across the swatch; the look is set for its rounded corners.
    corners.fades = false;
    corners.radius = kSwatchRadius;
    m_swatch->setFade(corners);
    m_swatch->setGeometry(kChipMargin, kChipMargin, kSwatch.width(), kSwatch.height());
    if (m_footer) {
        // Changing a widget's parent hides it, so it must be shown again.
        m_footer->setParent(this);
        m_footer->show();
    }
}

QString BannerChip::name() const
{
    return bannerDisplayName(m_item);
}

QSize BannerChip::sizeHint() const
{
    // The same font size is used in paintEvent and resizeEvent. All three must agree, or the
    // footer would overlap the name or run past the chip's bottom margin.
    QFont f = font();
    f.setPointSizeF(kNamePoints);
    int h = kChipMargin + kSwatch.height() + kChipGap + QFontMetrics(f).height() + kChipMargin;
    if (m_footer)
        h += kFooterGap + m_footer->sizeHint().height();
    return QSize(kWidth, h);
}

void BannerChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    syncMotion();
    update();
}

void BannerChip::syncMotion()
{
    // Hovering moves any swatch; selection alone moves just the animated tier.
    m_swatch->setAnimate(m_hovered || (m_selected && m_item.tier == BannerTier::animated));
}

void BannerChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    syncMotion();
    update();
}

void BannerChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    syncMotion();
    update();
}

void BannerChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = AppColors::palette();
    const double border = m_selected ? 2 : 1;
    // A pen is centred on its path, so the card is inset by half the border: 1 px when selected,
    // 0.5 px otherwise. Without this the outer half of the line would be cut off.
    const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_selected ? palette.primary : palette.divider, border));
    p.setBrush(m_hovered ? AppColors::hover() : palette.deepBackground);
    p.drawRoundedRect(card, kChipRadius, kChipRadius);

    QFont f = font();
    f.setPointSizeF(kNamePoints);
    p.setFont(f);
    p.setPen(palette.isLight() ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white));
    const QFontMetrics metrics(f);
    const int top = kChipMargin + kSwatch.height() + kChipGap;
    const QRect line(kChipMargin, top, width() - 2 * kChipMargin, metrics.height());
    // A long name is shortened to the width between the margins: a chip 120 px wide leaves 108.
    p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, metrics.elidedText(name(), Qt::ElideRight, line.width()));
}

void BannerChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (!m_footer)
        return;
    QFont f = font();
    f.setPointSizeF(kNamePoints);
    const int top = kChipMargin + kSwatch.height() + kChipGap + QFontMetrics(f).height() + kFooterGap;
    const QSize hint = m_footer->sizeHint();
    // The footer keeps its hinted size, centred below the name. With the height from sizeHint, 6
    // px remain beneath it.
    m_footer->setGeometry((width() - hint.width()) / 2, top, hint.width(), hint.height());
}

} // namespace cosmetics
