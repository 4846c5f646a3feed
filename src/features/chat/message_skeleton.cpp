/*
 * Two animations feed the painting: one loops the shimmer phase in m_t, the other moves m_opacity,
 * and both repaint on a new value. setShown records the wanted state, then starts a fade or jumps
 * to its end; a completed fade and a jump both finish in fadeEnded. The show and hide events keep
 * the shimmer from running off screen. paintEvent stores no layout and works out the shapes from
 * the current size.
 */
#include "features/chat/message_skeleton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "kit/controls/toasts/motion.h"
#include "core/theme/app_colors.h"

namespace message_skeleton {

int groupCount(double height)
{
    return std::clamp(int(std::floor(height / kGroupHeight)), kMinGroups, kMaxGroups);
}

int messagesInGroup(int index)
{
    return index % 3 + 1;
}

BarWidths barWidths(double width)
{
    // 32 is the bubble's side padding of 16, twice. A width of 232 gives a first line of 200 and a
    // second of 140; below 32 both stay at zero rather than turn negative.
    return {0.35 * width, std::max(width - 32, 0.0), std::max(0.7 * (width - 32), 0.0)};
}

} // namespace message_skeleton

namespace {

constexpr double kListPadding = 16;
constexpr double kRowSide = 16;
constexpr double kAvatarColumn = 42;
constexpr double kAvatar = 36;
constexpr double kAvatarGap = 12;
constexpr double kBubblePadH = 16;
constexpr double kBubblePadV = 12;
constexpr double kGroupGap = 12;
constexpr double kMessageGap = 8;

// Horizontal gradient over `box`: the brightest line at x = 2t in box-relative units (-1..1).
QBrush shimmer(const QRectF &box, double t)
{
    const double half = box.width() / 2;
    const double cx = box.center().x();
    // For a box from 0 to 100, t = 0 spans 0 to 100 with the peak at 50, and t = 0.5 spans 50 to
    // 150 with the peak on the right edge. Pad spread fills the part left of the span with the
    // pale colour.
    QLinearGradient g(QPointF(cx + (2 * t - 1) * half, 0), QPointF(cx + (2 * t + 1) * half, 0));
    QColor a = AppColors::primary();
    QColor b = a;
    a.setAlphaF(0.12);
    b.setAlphaF(0.24);
    g.setColorAt(0, a);
    g.setColorAt(0.5, b);
    g.setColorAt(1, a);
    g.setSpread(QGradient::PadSpread);
    return g;
}

double bubbleHeight(bool header)
{
    // 78 with the header bars and 58 without. The numbers repeat the bar heights and gaps used in
    // paintEvent, so change both together.
    return 2 * kBubblePadV + (header ? 12 + 8 : 0) + 14 + 6 + 14;
}

} // namespace

MessageSkeleton::MessageSkeleton(QWidget *parent)
    : QWidget(parent), m_shimmer(new QVariantAnimation(this)), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chat-skeleton"));
    m_shimmer->setStartValue(0.0);
    m_shimmer->setEndValue(1.0);
    m_shimmer->setDuration(int(kCycle.count()));
    m_shimmer->setLoopCount(-1);
    connect(m_shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        update();
    });
    m_fade->setDuration(int(kFade.count()));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, &MessageSkeleton::fadeEnded);
}

void MessageSkeleton::setShown(bool shown)
{
    // m_shown starts as true, so without this a first setShown(true) would count as no change and
    // return early.
    const bool first = !m_placed;
    m_placed = true;
    if (shown == m_shown && !first)
        return;
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // A fade stopped midway leaves m_opacity where it was and emits no finished, so the next one
    // continues from there: hiding at 0.4 runs from 0.4 to 0.
    m_fade->stop();
    const double target = shown ? 1 : 0;
    if (shown) {
        setVisible(true);
        // Still false while a parent is hidden. showEvent then starts the shimmer later; it reads
        // m_shown, which is why that is set first.
        if (isVisible())
            m_shimmer->start();
    } else {
        m_shimmer->stop();
    }
    if (first || !isVisible() || !motion::animationsEnabled() || m_opacity == target) {
        m_opacity = target;
        fadeEnded();
        return;
    }
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void MessageSkeleton::fadeEnded()
{
    if (!m_shown)
        hide();
    update();
}

bool MessageSkeleton::isAnimating() const
{
    return m_shimmer->state() == QAbstractAnimation::Running;
}

void MessageSkeleton::setPhase(double t)
{
    // Otherwise the next tick would overwrite the phase. The shimmer stays still until setShown or
    // a show event starts it again.
    m_shimmer->stop();
    m_t = t;
    update();
}

void MessageSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        m_shimmer->start();
}

void MessageSkeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_shimmer->stop();
}

void MessageSkeleton::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), AppColors::background());
    p.setPen(Qt::NoPen);
    const int groups = message_skeleton::groupCount(height());
    const double bubbleX = kRowSide + kAvatarColumn + kAvatarGap;
    const double bubbleW = std::max(width() - bubbleX - kRowSide, 0.0);
    const auto bars = message_skeleton::barWidths(bubbleW);
    double bottom = height() - kListPadding;
    auto bar = [&](const QRectF &r) {
        p.setBrush(shimmer(r, m_t));
        p.drawRoundedRect(r, 4, 4);
    };
    for (int g = 0; g < groups && bottom > 0; ++g) {
        const int count = message_skeleton::messagesInGroup(g);
        // Groups stack upwards but a group is drawn from its top down, so its height is summed
        // first: one message takes 12 + 78 + 8 = 98, two take 164.
        double groupHeight = kGroupGap;
        for (int m = 0; m < count; ++m)
            groupHeight += bubbleHeight(m == 0) + kMessageGap;
        double y = bottom - groupHeight;
        for (int m = 0; m < count; ++m) {
            const bool header = m == 0;
            if (header) {
                const QRectF avatar(kRowSide + (kAvatarColumn - kAvatar) / 2, y, kAvatar, kAvatar);
                p.setBrush(shimmer(avatar, m_t));
                p.drawEllipse(avatar);
            }
            double ty = y + kBubblePadV;
            const double tx = bubbleX + kBubblePadH;
            if (header) {
                bar(QRectF(tx, ty, bars.name, 12));
                bar(QRectF(tx + bars.name + 8, ty + 1, 40, 10));
                ty += 12 + 8;
            }
            bar(QRectF(tx, ty, bars.firstLine, 14));
            bar(QRectF(tx, ty + 14 + 6, bars.secondLine, 14));
            y += bubbleHeight(header) + kMessageGap;
        }
        bottom -= groupHeight;
    }
}
