/*
 * Plays a timed animation with sounds for a credit and ends it once. Each tick moves m_ms on,
 * plays the sounds passed and asks for a repaint; paintEvent() then reads the timeline at that
 * m_ms, so drawing holds no progress of its own. The scene goes through the painter passed in,
 * which ready() prepares, while counterPictures() keeps the vignette and the count's glow. The run
 * ends through finish(), called at the timeline's end, on a key or on a mouse press, and the first
 * of these wins.
 */
#include "features/sparks/sparks_strike_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

#include "core/base/frame_ticker.h"
#include "core/l10n/translations.h"
#include "core/sparks/strike_scene.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "features/sparks/strike_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/lightning_stroke.h"

namespace {

constexpr double kCountPx = 64;
constexpr double kUnitPx = 28;
constexpr double kSubtitlePx = 18;
constexpr double kIconPx = 44;
constexpr double kSubtitleMaxWidth = 420;
constexpr QRgb kInkOnLight = 0xff1e1f22;
constexpr int kBackdropReach = 40; // px past the edges, so a shaken backdrop leaves no gap
// The count's two glows of the counter colour: (alpha, blur) on dark themes and on light ones.
const QList<sparks::TextGlow::Layer> kCountGlowDark{{0.9, 24}, {0.6, 8}};
const QList<sparks::TextGlow::Layer> kCountGlowLight{{0.35, 24}, {0.2, 8}};

} // namespace

SparksStrikeView::SparksStrikeView(const SparksCredit &credit, const sparks::scene::Scene &scene,
                                   sparks::StrikePainter &painter, TimerSource &timers, const Clock &clock,
                                   bool reducedMotion, bool translucent, Hooks hooks)
    : m_credit(credit), m_tier(sparks::strike::tierFor(credit)),
      m_timeline(sparks::strike::timeline(m_tier, reducedMotion)), m_scene(scene), m_painter(painter),
      m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("sparks_strike"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // An opaque window promises Qt that paintEvent() covers every pixel, which its first fill
    // does; a translucent one has its old pixels cleared there instead.
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    // The counter: an invisible child whose accessible name is the whole line.
    m_counter = new QWidget(this);
    m_counter->setObjectName(QStringLiteral("sparks_strike_count"));
    m_counter->setAccessibleName(counterLine());
    m_ticker = new FrameTicker(
        timers, clock, [this](double dt) { frame(dt); }, this);
    // Installed on the application, so the keys work whichever of its widgets has the focus.
    qApp->installEventFilter(this);
    // The first frame at once: the rumble plays at 0.
    for (SoundType s : m_timeline.soundsCrossed(-1, 0)) {
        m_soundStarted = true;
        if (m_hooks.play)
            m_hooks.play(s);
    }
    m_ticker->start();
}

SparksStrikeView::~SparksStrikeView()
{
    qApp->removeEventFilter(this);
}

// Uses the full amount, not the running count, so the accessible name stays the same for the whole
// run. The subtitle follows after a comma when there is one.
QString SparksStrikeView::counterLine() const
{
    QString line =
        QStringLiteral("+") + QString::number(m_credit.sparks) + QLatin1Char(' ') +
        i18n::trArgs(QStringLiteral("sparks_strike_unit"), {{QStringLiteral("n"), QString::number(m_credit.sparks)}});
    const QString subtitle = sparks::strike::subtitle(m_credit);
    if (!subtitle.isEmpty())
        line += QStringLiteral(", ") + subtitle;
    return line;
}

qint64 SparksStrikeView::shownCount() const
{
    return m_timeline.counter(m_ms, m_credit.sparks).count;
}

void SparksStrikeView::frame(double dt)
{
    if (m_finished)
        return;
    // Kept so that a slow frame still covers the whole stretch: going from 100 to 180 ms, it asks
    // for the sounds in between.
    const double previous = m_ms;
    m_ms += dt * 1000;
    for (SoundType s : m_timeline.soundsCrossed(previous, m_ms)) {
        m_soundStarted = true;
        if (m_hooks.play)
            m_hooks.play(s);
    }
    update();
    // Comes last, so nothing here touches the view after the done hook.
    if (m_ms >= m_timeline.totalMs())
        finish(false);
}

// A square about the counter's centre, which lies 0.4 of the way down. In a window of 1000 by 800
// the reach is 680, so it spans -180 to 1180 across and -360 to 1000 down.
QRectF SparksStrikeView::vignetteBox() const
{
    const double reach = 0.85 * std::min(width(), height());
    return QRectF(width() / 2.0 - reach, 0.4 * height() - reach, 2 * reach, 2 * reach);
}

QFont SparksStrikeView::countFont() const
{
    QFont f = font();
    f.setPixelSize(int(kCountPx));
    f.setWeight(QFont::ExtraBold);
    return f;
}

// Called on show and again before each painted counter, so a new theme, size or pixel ratio is
// noticed by comparing it with what the pictures were made for. The plus sign and the ten digits
// get their glow here, ahead of the count that uses them.
void SparksStrikeView::counterPictures()
{
    const ThemePalette &palette = AppColors::palette();
    // The vignette where it lies on the window, at the window's pixels: only faded when laid on.
    const QRectF box = vignetteBox();
    // Only the part inside the window is kept, as the square can reach well past its edges.
    const QRect on = box.toAlignedRect() & rect();
    const double dpr = devicePixelRatioF();
    if (m_vignette.isNull() || m_vignetteColor != palette.deepBackground.rgba() || m_vignetteOn != on ||
        m_vignette.devicePixelRatio() != dpr) {
        m_vignetteColor = palette.deepBackground.rgba();
        m_vignetteOn = on;
        m_vignette = QImage((QSizeF(on.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_vignette.setDevicePixelRatio(dpr);
        m_vignette.fill(Qt::transparent);
        QPainter v(&m_vignette);
        v.translate(-on.topLeft());
        QRadialGradient g(box.center(), box.width() / 2);
        QColor c = palette.deepBackground;
        c.setAlphaF(0.95f);
        g.setColorAt(0, c);
        c.setAlphaF(0.85f);
        g.setColorAt(0.4, c);
        c.setAlphaF(0);
        g.setColorAt(1, c);
        v.fillRect(on, g);
    }
    const QFont font = countFont();
    const QColor color = sparks::strike::counterColor(m_tier);
    const QList<sparks::TextGlow::Layer> &glows = palette.isLight() ? kCountGlowLight : kCountGlowDark;
    if (!m_countGlow.matches(font, color, glows))
        m_countGlow = sparks::TextGlow(font, color, glows);
    for (const QChar c : QStringLiteral("+0123456789"))
        m_countGlow.make(c);
}

// The flag goes up before the hooks run, so a call back into finish() from one of them returns at
// once. Silence is asked for only on a skip, and only once a sound was due; a run that plays to
// its end is not silenced. No member is touched after the done hook.
void SparksStrikeView::finish(bool skipped)
{
    if (m_finished)
        return;
    m_finished = true;
    m_ticker->stop();
    qApp->removeEventFilter(this);
    if (skipped && m_soundStarted && m_hooks.silence)
        m_hooks.silence();
    if (m_hooks.done)
        m_hooks.done(skipped);
}

bool SparksStrikeView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_finished && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            finish(true);
            // Keeps the key from the widget that had the focus; other keys pass through.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reduced motion does not paint the scene, so there is nothing to prepare; a finished run or an
// empty size is passed over too.
void SparksStrikeView::ready()
{
    if (m_timeline.reducedMotion || m_finished || size().isEmpty())
        return;
    m_painter.ready(size(), m_scene, m_tier, sparks::strikeColors(AppColors::palette(), m_tier));
}

void SparksStrikeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ready();
    counterPictures();
    // The pictures took their time before the first frame: the timeline counts from here.
    if (!m_finished && m_ms == 0) {
        m_ticker->stop();
        m_ticker->start();
    }
}

void SparksStrikeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        ready();
}

void SparksStrikeView::mousePressEvent(QMouseEvent *)
{
    finish(true);
}

void SparksStrikeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemePalette &palette = AppColors::palette();
    // The window's fills in bands of rows, blended on this thread (see the painter).
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        cosmetics::fillBanded(p, QRectF(rect()), palette.background);
    else {
        // Source mode replaces the old pixels; drawn over them, a transparent fill would change
        // nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        cosmetics::fillBanded(p, QRectF(rect()), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const double ms = m_ms;
    const double presence = m_timeline.presence(ms);
    const QPointF shake = m_timeline.shake(ms);
    p.save();
    // Only the backdrop and the scene shake: the restore below takes the shift off again before
    // the counter is drawn.
    p.translate(shake);
    QColor dim = palette.deepBackground;
    dim.setAlphaF(float(m_timeline.dim(ms) * presence));
    cosmetics::fillBanded(p, QRectF(rect().adjusted(-kBackdropReach, -kBackdropReach, kBackdropReach, kBackdropReach)),
                          dim);
    if (!m_timeline.reducedMotion)
        m_painter.paint(p, size(), m_scene, m_tier, ms, presence, sparks::strikeColors(palette, m_tier));
    p.restore();

    const auto counter = m_timeline.counter(ms, m_credit.sparks);
    if (counter.opacity <= 0)
        return;
    // Behind the counter a vignette of the deepest background, centred on it.
    counterPictures();
    p.setOpacity(counter.opacity);
    // Laid on before the move and the scale, since the picture is in window coordinates and must
    // not grow with the counter.
    cosmetics::layBanded(p, QRectF(m_vignetteOn), m_vignette);
    const bool light = palette.isLight();
    const QColor color = sparks::strike::counterColor(m_tier);
    const QColor ink = light ? QColor::fromRgba(kInkOnLight) : QColor(Qt::white);
    const QPointF centre(width() / 2.0, 0.4 * height());
    p.setOpacity(counter.opacity);
    p.translate(centre);
    p.scale(counter.scale, counter.scale);
    const QFont countFont = this->countFont();
    QFont unitFont = font();
    unitFont.setPixelSize(int(kUnitPx));
    unitFont.setWeight(QFont::Bold);
    const QString count = QStringLiteral("+") + QString::number(counter.count);
    // Worded for the final amount, so the unit keeps its form and width while the count runs.
    const QString unit =
        i18n::trArgs(QStringLiteral("sparks_strike_unit"), {{QStringLiteral("n"), QString::number(m_credit.sparks)}});
    const double countW = QFontMetricsF(countFont).horizontalAdvance(count);
    const double unitW = QFontMetricsF(unitFont).horizontalAdvance(unit);
    // With a count 150 wide and a unit of 80 the row is 294: the icon starts at -147, the count at
    // -93 and the unit at 67. The row is measured with the running count, so it stays centred as
    // digits are added.
    const double rowW = kIconPx + 10 + countW + 10 + unitW;
    double x = -rowW / 2;
    glyph::paintIconOrSpark(&p, QRectF(x, -kIconPx / 2, kIconPx, kIconPx), glyphs::autoAwesome, kIconPx,
                            AppColors::statusText(color));
    x += kIconPx + 10;
    // The count on its glow; the line box centred on the row.
    const QFontMetricsF countMetrics(countFont);
    const QPointF countAt(x, -countMetrics.height() / 2 + countMetrics.ascent());
    m_countGlow.paint(p, countAt, count);
    p.setFont(countFont);
    p.setPen(AppColors::statusText(color));
    p.drawText(countAt, count);
    x += countW + 10;
    p.setFont(unitFont);
    p.setPen(ink);
    p.drawText(QRectF(x, -kCountPx / 2, unitW + 2, kCountPx), Qt::AlignLeft | Qt::AlignVCenter, unit);
    const QString subtitle = sparks::strike::subtitle(m_credit);
    if (!subtitle.isEmpty()) {
        QFont subFont = font();
        subFont.setPixelSize(int(kSubtitlePx));
        p.setFont(subFont);
        QColor sub = ink;
        sub.setAlphaF(0.9f);
        p.setPen(sub);
        // Starts 8 px under the counter's row, at 40 from the centre, and wraps within 420 px; the
        // box is 43.2 px high. It lies in the scaled coordinates, so it grows with the counter.
        p.drawText(QRectF(-kSubtitleMaxWidth / 2, kCountPx / 2 + 8, kSubtitleMaxWidth, 2.4 * kSubtitlePx),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, subtitle);
    }
}
