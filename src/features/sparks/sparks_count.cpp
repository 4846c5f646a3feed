/*
 * Advances a shown number from a start to a target by elapsed time and paints it. frame() adds
 * each tick's time to m_ms, asks countShown() for the number and repaints only when it differs.
 * The ticker is started in sync() alone, which the show and hide events and setValue() call, so it
 * does not run on while the widget is hidden or the count is over. A still widget has no ticker
 * and takes its value directly.
 */
#include "features/sparks/sparks_count.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "core/base/frame_ticker.h"
#include "core/voice_view/bubble_curves.h"
#include "kit/desktop/reduced_motion.h"

namespace {

constexpr double kCountSpacing = -0.03; // x the font size

} // namespace

namespace sparks {

// A smaller target gives a negative difference, so the same formula counts down. From kCountUpMs
// on the target is returned as it is, so the end does not depend on the curve or on rounding.
qint64 countShown(qint64 from, qint64 to, double ms)
{
    if (ms >= kCountUpMs)
        return to;
    const double t = voice_view::curves::easeOutCubic(std::clamp(ms / kCountUpMs, 0.0, 1.0));
    return from + qint64(std::llround(double(to - from) * t));
}

} // namespace sparks

SparksCount::SparksCount(TimerSource &timers, const Clock &clock, qint64 value, int size, QWidget *parent)
    : SparksCount(SparksMotion{&timers, &clock, desktop::reducedMotion()}, value, size, parent)
{}

SparksCount::SparksCount(SparksMotion motion, qint64 value, int size, QWidget *parent)
    : QWidget(parent), m_size(size), m_still(!motion.moves()), m_to(value)
{
    setObjectName(QStringLiteral("sparks_balance"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString::number(value));
    if (!m_still)
        m_ticker = new FrameTicker(
            *motion.timers, *motion.clock, [this](double dt) { frame(dt); }, this);
    // A count from 0 to 0 has nothing to show, so it begins as finished and showing the widget
    // does not start the ticker.
    if (m_still || value == 0) {
        m_shown = value;
        m_ms = sparks::kCountUpMs;
    }
}

void SparksCount::sync()
{
    if (!m_ticker)
        return;
    // Counts only while on screen: a count first shown later starts from its beginning then.
    if (isVisible() && m_ms < sparks::kCountUpMs)
        m_ticker->start();
    else
        m_ticker->stop();
}

void SparksCount::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync();
}

void SparksCount::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    sync();
}

bool SparksCount::counting() const
{
    return m_ticker && m_ticker->running();
}

void SparksCount::setValue(qint64 value)
{
    if (value == m_to)
        return;
    // A change midway sets out from the number on screen, not from the old target: at 40 on the
    // way to 100, a new value of 300 counts from 40 to 300.
    m_from = m_shown;
    m_to = value;
    m_ms = 0;
    setAccessibleName(QString::number(value));
    updateGeometry();
    if (m_still) {
        m_shown = value;
        update();
        return;
    }
    m_ticker->stop();
    sync();
}

void SparksCount::frame(double dt)
{
    m_ms += dt * 1000;
    const qint64 shown = sparks::countShown(m_from, m_to, m_ms);
    if (m_ms >= sparks::kCountUpMs)
        m_ticker->stop();
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
}

QFont SparksCount::countFont() const
{
    QFont f = font();
    f.setPixelSize(m_size);
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kCountSpacing * m_size);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    f.setFeature(QFont::Tag("tnum"), 1);
#endif
    return f;
}

QSize SparksCount::sizeHint() const
{
    // As wide as the number it counts to, so the row does not move while it counts.
    const QFontMetricsF metrics(countFont());
    return {int(std::ceil(metrics.horizontalAdvance(QString::number(std::max(m_to, m_shown))))) + 2, m_size};
}

void SparksCount::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = countFont();
    p.setFont(f);
    p.setPen(Qt::white);
    // Line height 1.0: the font's own line box centred in a row as high as the font.
    const QFontMetricsF metrics(f);
    // In a height of 40 a line box of 48 starts at -4, and the ascent leads from there to the
    // baseline.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const QString text = QString::number(m_shown);
    const double w = metrics.horizontalAdvance(text);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.drawText(QPointF(rtl ? width() - w : 0, baseline), text);
}
