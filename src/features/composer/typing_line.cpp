/*
 * Paints three bouncing dots and a text, fading the row in when the text appears and out when it
 * goes. setTypers() decides whether a fade is due; m_fade then moves m_opacity, m_clock gives the
 * dots their time and asks for repaints, and paintEvent() draws from that state. During a fade-out
 * the old text lives on in m_fadingText, since m_text is already empty.
 */
#include "features/composer/typing_line.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "core/theme/app_colors.h"

namespace {
constexpr int kTextPx = 11;

// The offset (0 .. -kBouncePx) of dot `i` at `ms` since the dots appeared: each dot goes up and
// down under an ease-in-out curve, starting i * 150 ms after the first.
qreal dotOffset(int i, qint64 ms)
{
    const qint64 local = ms - i * TypingLine::kStaggerMs;
    if (local <= 0)
        return 0;
    // Up and down together take 1200 ms, the second half mirroring the first. Dot 1 at 450 ms has
    // a local time of 300, so t is 0.5 and the offset -1.5 px; at 1050 ms it passes the same
    // height going down.
    const qint64 period = 2 * TypingLine::kBounceMs;
    const qint64 phase = local % period;
    const qreal t = phase < TypingLine::kBounceMs ? qreal(phase) / TypingLine::kBounceMs
                                                  : qreal(period - phase) / TypingLine::kBounceMs;
    return -TypingLine::kBouncePx * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}
} // namespace

TypingLine::TypingLine(QWidget *parent)
    : QWidget(parent), m_clock(new QVariantAnimation(this)), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("typing_line"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_clock->setStartValue(0);
    // The value equals the elapsed milliseconds, so it keeps changing and each change repaints;
    // the value itself is not read.
    m_clock->setEndValue(2 * kBounceMs * 1000);
    m_clock->setDuration(2 * kBounceMs * 1000);
    m_clock->setLoopCount(-1);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    // Comes only when a fade runs to its end, as stop() does not emit finished. After a fade-in
    // the clock keeps running.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_text.isEmpty()) {
            m_fadingText.clear();
            m_clock->stop();
        }
    });
}

void TypingLine::setTypers(const QList<Typer> &typers)
{
    m_typers = typers;
    const QString before = m_text;
    m_text = typing::text(typers);
    if (before.isEmpty() == m_text.isEmpty()) {
        update(); // a new text while the row shows is immediate
        return;
    }
    m_fade->stop();
    // Starts from the present opacity, so a fade reversed at 0.4 goes on from there without a
    // jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(m_text.isEmpty() ? 0.0 : 1.0);
    if (m_text.isEmpty()) {
        m_fadingText = before;
    } else {
        m_fadingText.clear();
        // Does nothing while the clock still runs, so typing resumed in mid-fade does not restart
        // the dots.
        m_clock->start();
    }
    m_fade->start();
}

void TypingLine::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setTypers(m_typers);
    QWidget::changeEvent(event);
}

void TypingLine::paintEvent(QPaintEvent *)
{
    const QString shown = m_text.isEmpty() ? m_fadingText : m_text;
    if (shown.isEmpty() || m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    QColor ink = AppColors::onSurface54();
    const qint64 ms = m_clock->currentTime();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int dotsWidth = 3 * kDot + 2 * kDotGap;
    // The dots take 3 * 5 + 2 * 2 = 19 px. In a row 200 px wide they start at x = 16, or at 165
    // when mirrored for right-to-left.
    int x = rtl ? width() - kSide - dotsWidth : kSide;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 3; ++i) {
        const qreal y = (kHeight - kDot) / 2.0 + dotOffset(i, ms);
        p.drawEllipse(QRectF(x + i * (kDot + kDotGap), y, kDot, kDot));
    }
    QFont font = this->font();
    font.setPixelSize(kTextPx);
    p.setFont(font);
    p.setPen(ink);
    const int textWidth = width() - 2 * kSide - dotsWidth - kTextGap;
    // In a row narrower than 57 px textWidth is negative, hence the floor of 0.
    const QString elided = QFontMetrics(font).elidedText(shown, Qt::ElideRight, std::max(0, textWidth));
    const QRect box =
        rtl ? QRect(kSide, 0, textWidth, kHeight) : QRect(kSide + dotsWidth + kTextGap, 0, textWidth, kHeight);
    p.drawText(box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), elided);
}
