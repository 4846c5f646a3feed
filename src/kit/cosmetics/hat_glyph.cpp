/*
 * Paints a hat's preview picture and plays a short pop on it. play() runs one animation from 0 to
 * 1, each step asks for a repaint, and paintEvent() turns the progress into a scale and a turn
 * through the two static curves. The animation is created when first needed; until then the scale
 * is 1 and the turn 0.
 */
#include "kit/cosmetics/hat_glyph.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "kit/cosmetics/worn_painter.h"

namespace cosmetics {

namespace {
constexpr double kSplit = 0.55; // the rise's share of the run
constexpr double kPeak = 1.28;
constexpr double kTurn = -12; // degrees at the peak
} // namespace

// Rises from 0 to the peak in the first 55% of the run, then eases down to 1. Halfway up, at
// 0.275, it is 1.28 * 0.875 = 1.12; halfway down, at 0.775, it is 1.14.
double HatGlyph::popScale(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t <= kSplit)
        return kPeak * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t / kSplit);
    const double u = (t - kSplit) / (1 - kSplit);
    return kPeak + (1 - kPeak) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(u);
}

double HatGlyph::popRotation(double t)
{
    // Both halves run on an ease-out of the whole run.
    const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    // The split is compared with the eased value and not with the time: e reaches 0.55 at about
    // 0.23 of the run, so the tilt peaks well before the scale does. Both branches meet at -12.
    return e <= kSplit ? kTurn * e / kSplit : kTurn * (1 - (e - kSplit) / (1 - kSplit));
}

HatGlyph::HatGlyph(std::optional<QString> hatId, double size, bool animate, QWidget *parent)
    : QWidget(parent), m_hatId(std::move(hatId)), m_size(size), m_animate(animate)
{
    setObjectName(QStringLiteral("hat_glyph"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (m_animate)
        play();
}

void HatGlyph::setHat(const std::optional<QString> &hatId, bool animate)
{
    // Has to be worked out before the members are overwritten. Switching animation off does not
    // stop a pop that is already running.
    const bool replay = animate && (!m_animate || hatId != m_hatId);
    m_hatId = hatId;
    m_animate = animate;
    if (replay)
        play();
    update();
}

void HatGlyph::play()
{
    if (!m_pop) {
        m_pop = new QVariantAnimation(this);
        m_pop->setDuration(kPopMs);
        m_pop->setStartValue(0.0);
        m_pop->setEndValue(1.0);
        connect(m_pop, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    ++m_pops;
    // start() does nothing on a running animation, so the stop is what makes a new pop begin from
    // 0.
    m_pop->stop();
    m_pop->start();
    m_pop->setCurrentTime(0);
}

double HatGlyph::currentScale() const
{
    if (!m_pop)
        return 1;
    // A stopped animation counts as progress 1, which gives scale 1 and, in currentRotation(), no
    // turn.
    return popScale(m_pop->state() == QAbstractAnimation::Running ? m_pop->currentValue().toDouble() : 1.0);
}

double HatGlyph::currentRotation() const
{
    if (!m_pop)
        return 0;
    return popRotation(m_pop->state() == QAbstractAnimation::Running ? m_pop->currentValue().toDouble() : 1.0);
}

QSize HatGlyph::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void HatGlyph::paintEvent(QPaintEvent *)
{
    const Hat *hat = hatById(m_hatId);
    if (!hat)
        return; // an empty square
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shift to the centre and back makes the hat turn and grow about its middle instead of its
    // top left corner.
    const QPointF centre(m_size / 2, m_size / 2);
    p.translate(centre);
    p.rotate(currentRotation());
    p.scale(currentScale(), currentScale());
    p.translate(-centre);
    paintHatPicture(&p, QRectF(0, 0, m_size, m_size), *hat, HatLayer::preview, AppColors::primary(),
                    AppColors::secondary());
}

} // namespace cosmetics
