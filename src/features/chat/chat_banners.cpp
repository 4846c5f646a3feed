/*
 * Two bars that paint their own rounded background and lay labels and a button over it. The
 * new-messages bar holds no state beyond its text and turns clicks into signals. The timeout bar
 * works from a MemberTimeout and the injected clock: setTimeout() shows the time left and arms a
 * timer, and each tick() refreshes the text and arms the next until the timeout has expired. It
 * then emits expired() and waits for another setTimeout().
 */
#include "features/chat/chat_banners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/theme/app_theme.h"
#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/utils/format/countdown_format.h"

namespace {

constexpr QColor kTimeoutOrange{0xFF, 0x98, 0x00};

QLabel *label(const QString &text, const TextStyleSpec &spec, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(spec.font());
    l->setWordWrap(true);
    return l;
}

// Labels draw with WindowText and buttons with ButtonText; setting both lets one helper serve
// either kind of widget.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    w->setPalette(pal);
}

} // namespace

// ---- NewMessagesBanner --------------------------------------------------------------------------

NewMessagesBanner::NewMessagesBanner(QWidget *parent)
    : QWidget(parent), m_text(label(QString(), TextStyleSpec{13, 600}, this)),
      m_markRead(new QPushButton(i18n::tr(QStringLiteral("mark_as_read")), this))
{
    setObjectName(QStringLiteral("chat-new-messages-banner"));
    setCursor(Qt::PointingHandCursor);
    m_markRead->setObjectName(QStringLiteral("chat-banner-mark-read"));
    m_markRead->setFlat(true);
    m_markRead->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
    m_markRead->setFont(TextStyleSpec{13, 700}.font());
    m_markRead->setCursor(Qt::PointingHandCursor);
    setTextColour(m_text, Qt::white);
    setTextColour(m_markRead, Qt::white);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 6, 18, 6);
    row->addWidget(m_text, 1);
    row->addWidget(m_markRead);
    connect(m_markRead, &QPushButton::clicked, this, &NewMessagesBanner::markReadRequested);
}

void NewMessagesBanner::setValues(int count, const QString &time, const QString &date)
{
    // Time and date arrive as finished text. The count is formatted here by QString::number(),
    // which adds no group separators: 1234 stays "1234".
    m_text->setText(
        i18n::trArgs(QStringLiteral("new_messages_since"), {{QStringLiteral("count"), QString::number(count)},
                                                            {QStringLiteral("time"), time},
                                                            {QStringLiteral("date"), date}}));
}

QString NewMessagesBanner::text() const
{
    return m_text->text();
}

void NewMessagesBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A banner of 400 x 40 gets a box of 384 x 34 at (8, 4). The row's side margin of 18 thus
    // leaves 10 px between the box's edge and the text.
    const QRectF box = QRectF(rect()).adjusted(8, 4, -8, -2);
    QLinearGradient g = AppDecorations::featuredGradient().toGradient();
    // The gradient's coordinates count as fractions of the painted shape, so it spans the box at
    // any width.
    g.setCoordinateMode(QGradient::ObjectMode);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, 10, 10);
}

// A plain QLabel ignores mouse events, so a click on the text arrives here too, while the button
// keeps its own clicks. A press that is dragged off the banner and released outside does not jump.
void NewMessagesBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT jumpRequested();
}

// ---- TimeoutBanner ------------------------------------------------------------------------------

TimeoutBanner::TimeoutBanner(const MemberTimeout &timeout, bool canEndOwn, TimerSource &timers, const Clock &clock,
                             QWidget *parent)
    : QWidget(parent), m_timers(timers), m_clock(clock), m_timeout(timeout),
      m_remaining(label(QString(), TextStyleSpec{13, 400}, this)),
      m_spam(label(i18n::tr(QStringLiteral("timed_out_spam")), TextStyleSpec{12, 400}, this))
{
    setObjectName(QStringLiteral("chat-timeout-banner"));
    auto *title = label(i18n::tr(QStringLiteral("timed_out_title")), TextStyleSpec{14, 700}, this);
    for (QLabel *l : {title, m_remaining, m_spam})
        setTextColour(l, AppColors::onSurface());
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(m_remaining);
    texts->addWidget(m_spam);
    auto *row = new QHBoxLayout(this);
    // The left margin keeps the text clear of the painted timer: its centre is at 8 + 22 = 30 and
    // its ring ends at 30 + 9 + 1 = 40, before the text at 52.
    row->setContentsMargins(52, 10, 12, 10);
    row->addLayout(texts, 1);
    // Without this right m_end stays null, and so does what endButton() returns.
    if (canEndOwn) {
        m_end = new QPushButton(i18n::tr(QStringLiteral("owner_end_own_timeout")), this);
        m_end->setObjectName(QStringLiteral("timeout_banner_end_own"));
        m_end->setFlat(true);
        row->addWidget(m_end);
        connect(m_end, &QPushButton::clicked, this, &TimeoutBanner::endRequested);
    }
    // Comes last because it writes to the labels made above; it also starts the first tick.
    setTimeout(timeout);
}

TimeoutBanner::~TimeoutBanner()
{
    // The timer's callback holds a bare `this` and must not run after the banner is gone.
    if (m_timer)
        m_timer->cancel();
}

// Starts over with a new timeout and lets expired() be emitted again. A timeout that is already
// over is not reported from here but at the first tick, one kTick later, so a caller can connect
// to the signal after constructing the banner.
void TimeoutBanner::setTimeout(const MemberTimeout &timeout)
{
    m_timeout = timeout;
    m_expired = false;
    m_spam->setVisible(timeout.isAutomatic());
    m_remaining->setText(remainingText());
    schedule();
}

// Works out the time left from the clock at each call and counts no ticks, so a late tick delays
// the text but adds no error.
QString TimeoutBanner::remainingText() const
{
    return i18n::trArgs(QStringLiteral("timed_out_remaining"),
                        {{QStringLiteral("time"), display::formatCountdown(m_timeout.remaining(m_clock.nowMs()))}});
}

void TimeoutBanner::schedule()
{
    // Cancelling the earlier timer keeps a single chain of ticks when setTimeout() is called in
    // the middle of a countdown.
    if (m_timer)
        m_timer->cancel();
    m_timer = m_timers.start(this, kTick, [this] { tick(); });
}

void TimeoutBanner::tick()
{
    // Set before the expiry check, so the last text shown belongs to the moment the time ran out.
    m_remaining->setText(remainingText());
    if (m_timeout.hasExpired(m_clock.nowMs())) {
        if (!m_expired) {
            // Set before the signal: a slot may call setTimeout(), which clears the flag for the
            // new timeout, and setting it afterwards would swallow that one's expired().
            m_expired = true;
            Q_EMIT expired();
        }
        // No new timer is armed here, which ends the countdown.
        return;
    }
    schedule();
}

void TimeoutBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(8, 4, -8, -4);
    QColor fill = kTimeoutOrange;
    fill.setAlphaF(0.16);
    p.setPen(QPen(kTimeoutOrange, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
    // A timer: a ring with a hand.
    const QPointF c(box.left() + 22, box.center().y());
    p.setPen(QPen(kTimeoutOrange, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 9, 9);
    // Hands of 6 px up and 4 px to the right stay inside the ring's radius of 9.
    p.drawLine(c, c + QPointF(0, -6));
    p.drawLine(c, c + QPointF(4, 0));
}
