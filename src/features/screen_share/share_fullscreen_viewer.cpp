/*
 * Paints one share scaled onto black and draws its overlays by hand: the buttons are no child
 * widgets, so painting, clicks and tooltips all take their areas from buttonRect(). Overlay state
 * is kept twice: m_overlaysVisible flips at once and decides what can be hit, while
 * m_overlayOpacity follows it through m_fade and decides how strongly paintEvent draws. Two timers
 * drive the page, one that hides the overlays after the hold and one that re-arms itself to sample
 * the share's status. The status feeds badgeLines(), which both badgeRect() and paintEvent rely
 * on.
 */
#include "features/screen_share/share_fullscreen_viewer.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_watch.h"
#include "features/screen_share/stream_controls_dialog.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/desktop/screen_wake_lock.h"

using screen_share::ScreenShareViewerStatus;

namespace {

constexpr Glyph kViewerShareGlyph{0xe0e2};  // screen_share
constexpr Glyph kViewerVolumeGlyph{0xe050}; // volume_up
constexpr Glyph kViewerCloseGlyph{0xe5cd};
constexpr Glyph kTrendGlyph{0xe8e5}; // trending_up
constexpr int kButton = 40;
constexpr int kSide = 16;
constexpr int kTop = 8;
const QColor kAmber(0xFFFFC107);
const QColor kOrange(0xFFFF9800);

// Words the unevenness for the badge. The render counters win when they report unevenness, and
// only those above zero are named: 3 skipped and 0 repeated gives the skipped phrase alone.
// Otherwise the smoothness summary is used, or an empty string when there is none.
QString unevenGaps(const ScreenShareViewerStatus &s)
{
    if (s.render && s.render->uneven()) {
        QStringList parts;
        if (s.render->skipped > 0)
            parts << i18n::trArgs(QStringLiteral("stream_frames_skipped"), {{QStringLiteral("n"), QString::number(s.render->skipped)}});
        if (s.render->repeated > 0)
            parts << i18n::trArgs(QStringLiteral("stream_frames_repeated"),
                                  {{QStringLiteral("n"), QString::number(s.render->repeated)}});
        return parts.join(QStringLiteral(", "));
    }
    return s.smoothness ? s.smoothness->summary() : QString();
}

} // namespace

// m_sampler is built from m_in.source after inputs has been moved into m_in, so m_in must stay
// declared before m_sampler in the class.
ScreenShareFullscreenScreen::ScreenShareFullscreenScreen(voice_view::StreamWatch &watch,
                                                         voice_view::ShareFrames *frames, TimerSource &timers,
                                                         Inputs inputs, QWidget *parent)
    : QWidget(parent), m_watch(&watch), m_frames(frames), m_timers(timers), m_in(std::move(inputs)),
      m_sampler(m_in.source)
{
    setObjectName(QStringLiteral("share-fullscreen-viewer"));
    // Without tracking, Qt sends moves only while a button is held, and a plain pointer move could
    // not bring the overlays back.
    setMouseTracking(true);
    setAutoFillBackground(false);
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    // The animation only stores the opacity and asks for a repaint; paintEvent applies it.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_overlayOpacity = v.toDouble();
        update();
    });
    // frames may be null; the page then shows the placeholder text. Frames of other participants
    // cause no repaint.
    if (m_frames)
        connect(m_frames, &voice_view::ShareFrames::frameChanged, this, [this](const QString &identity) {
            if (identity == m_in.identity)
                update();
        });
    if (m_in.keepAwake) {
        m_wakeLock = new ScreenWakeLock(i18n::tr(QStringLiteral("screen_share_watch_wake_lock_reason")), this);
        m_wakeLock->setHeld(true);
    }
    // The page opens with its overlays on.
    m_overlaysVisible = true;
    // Set directly, with no fade run, so the first paint already has full overlays. The hold timer
    // starts right below.
    m_overlayOpacity = 1.0;
    m_overlayTimer = m_timers.start(this, kOverlayHold, [this] { hideOverlays(); });
    m_sampleTimer = m_timers.start(this, kSampleEvery, [this] { tick(); });
    // No layout places this page in its parent, so it takes the parent's rectangle now and watches
    // its resize events from here on.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool ScreenShareFullscreenScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is observed, not consumed: the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

// Both timer callbacks capture this, so the timers are cancelled before the members go.
ScreenShareFullscreenScreen::~ScreenShareFullscreenScreen()
{
    if (m_overlayTimer)
        m_overlayTimer->cancel();
    if (m_sampleTimer)
        m_sampleTimer->cancel();
    m_sampler.close();
}

// Restarts the hold on each call, even when the overlays are already on. A reveal at 0 s followed
// by a move at 2 s hides them at 5 s, not at 3 s.
void ScreenShareFullscreenScreen::revealOverlays()
{
    if (m_overlayTimer)
        m_overlayTimer->cancel();
    m_overlayTimer = m_timers.start(this, kOverlayHold, [this] { hideOverlays(); });
    // Already on or fading in: a restart of the fade on every pointer move would keep pushing its
    // end back.
    if (m_overlaysVisible)
        return;
    m_overlaysVisible = true;
    m_fade.stop();
    // Starts from the present opacity, so a reveal during a fade-out does not jump: caught at 0.4,
    // it runs from 0.4 to 1.0.
    m_fade.setStartValue(m_overlayOpacity);
    m_fade.setEndValue(1.0);
    m_fade.start();
    update();
}

// Reached from the hold timer and from a tap. The tap comes while the timer is still pending,
// hence the cancel.
void ScreenShareFullscreenScreen::hideOverlays()
{
    if (m_overlayTimer)
        m_overlayTimer->cancel();
    if (!m_overlaysVisible)
        return;
    m_overlaysVisible = false;
    m_fade.stop();
    m_fade.setStartValue(m_overlayOpacity);
    m_fade.setEndValue(0.0);
    m_fade.start();
    update();
}

void ScreenShareFullscreenScreen::tick()
{
    // The next tick is due whatever this one finds.
    m_sampleTimer = m_timers.start(this, kSampleEvery, [this] { tick(); });
    // A repaint is also due when a status has just gone, or the old badge would stay on screen.
    // With no status before or after, nothing changed.
    const bool had = m_sampler.status().has_value();
    m_sampler.sample();
    if (had || m_sampler.status())
        update();
}

// Places the buttons from the right edge. At width 800 close starts at 744 and volume at 696,
// which leaves 8 px between them. The empty rectangle while hidden contains no point, so a click
// there falls through to the overlay toggle.
QRect ScreenShareFullscreenScreen::buttonRect(Button button) const
{
    if (!m_overlaysVisible)
        return {};
    const int right = width() - kSide;
    const int x = button == Button::close ? right - kButton : right - 2 * kButton - 8;
    return {x, kTop, kButton, kButton};
}

// Gives no line without a status, one for the summary, and a second when frames arrive unevenly.
QStringList ScreenShareFullscreenScreen::badgeLines() const
{
    const auto &s = m_sampler.status();
    if (!s)
        return {};
    QString first = s->summary();
    // The climbing text must stay at the very start: paintEvent cuts it off by its length to draw
    // it in another colour.
    if (s->climbing)
        first = i18n::tr(QStringLiteral("stream_quality_climbing")) + QStringLiteral(" · ") + first;
    QStringList lines{first};
    if (s->uneven()) {
        QString second = i18n::trArgs(QStringLiteral("stream_uneven_frames"), {{QStringLiteral("gaps"), unevenGaps(*s)}});
        if (s->smoothness && s->smoothness->freezes >= 1)
            second += QStringLiteral(" · ") +
                      i18n::trArgs(QStringLiteral("stream_freezes"), {{QStringLiteral("n"), QString::number(s->smoothness->freezes)}});
        lines << second;
    }
    return lines;
}

// Measures with the same 13 px demi-bold font that paintEvent draws with; change both together.
// One line gives a height of 32, two give 52.
QRect ScreenShareFullscreenScreen::badgeRect() const
{
    const QStringList lines = badgeLines();
    if (lines.isEmpty())
        return {};
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    int w = 0;
    for (const QString &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    // Lines exist only with a status, so it can be read here. The extra 20 is the arrow, 16 px
    // plus a 4 px gap.
    if (m_sampler.status()->climbing)
        w += 20;
    return {kSide, kTop, w + 24, int(lines.size()) * 20 + 12};
}

void ScreenShareFullscreenScreen::showControls()
{
    if (!m_watch)
        return;
    // The dialog's callback may run after this page is gone, so it holds a guarded pointer instead
    // of this.
    QPointer<ScreenShareFullscreenScreen> self(this);
    StreamControlsDialog::open(this, *m_watch, m_in.identity, m_in.name, [self] {
        if (self)
            self->closePage();
    });
}

// Only tells the owner, at most once however many paths lead here; it neither hides nor deletes
// the page.
void ScreenShareFullscreenScreen::closePage()
{
    if (std::exchange(m_closed, true))
        return;
    if (m_in.onClose)
        m_in.onClose();
}

void ScreenShareFullscreenScreen::changeEvent(QEvent *event)
{
    // Texts are looked up while painting, so a repaint is enough to change the language.
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

bool ScreenShareFullscreenScreen::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (Button b : {Button::volume, Button::close})
            if (buttonRect(b).contains(help->pos())) {
                // The rectangle makes Qt drop the tip once the pointer leaves that button.
                QToolTip::showText(help->globalPos(),
                                   i18n::tr(b == Button::close ? QStringLiteral("close") : QStringLiteral("stream_volume")),
                                   this, buttonRect(b));
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ScreenShareFullscreenScreen::mouseMoveEvent(QMouseEvent *event)
{
    revealOverlays();
    QWidget::mouseMoveEvent(event);
}

// A right click opens the controls wherever it lands. A left click tries the buttons first, and
// only a miss toggles the overlays.
void ScreenShareFullscreenScreen::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        showControls();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (buttonRect(Button::close).contains(at)) {
        closePage();
        return;
    }
    if (buttonRect(Button::volume).contains(at)) {
        showControls();
        return;
    }
    if (m_overlaysVisible)
        hideOverlays();
    else
        revealOverlays();
}

void ScreenShareFullscreenScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const bool track = m_frames && m_frames->hasTrack(m_in.identity);
    QFont f = font();
    if (track) {
        const QImage frame = m_frames->frameOf(m_in.identity);
        if (!frame.isNull()) {
            // Fits the whole frame and centres it: 1920x1080 on a 1000x1000 page becomes
            // 1000x562.5, with 218.75 px of black above and below.
            const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            // The size passed on is in device pixels: 1000x562.5 at a ratio of 1.5 is given as
            // 1500x844.
            m_frames->showAt(m_in.identity, this, (fitted * devicePixelRatioF()).toSize());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                               fitted.height()),
                        frame);
        }
    } else {
        const QPointF c = rect().center();
        glyph::paint(&p, QRectF(c.x() - 40, c.y() - 60, 80, 80), kViewerShareGlyph, 80, QColor(0xFF757575));
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(QColor(0xFFBDBDBD));
        p.drawText(QRectF(0, c.y() + 30, width(), 30), Qt::AlignCenter, i18n::tr(QStringLiteral("no_longer_sharing")));
    }
    if (m_overlayOpacity <= 0)
        return;
    // Applies to everything painted from here on, so the share and the placeholder have to be
    // drawn before it.
    p.setOpacity(m_overlayOpacity);
    const QColor plate(0, 0, 0, 150);
    // The badge.
    const QRect badge = badgeRect();
    if (!badge.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 180));
        p.drawRoundedRect(badge, 10, 10);
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QStringList lines = badgeLines();
        const auto &s = m_sampler.status();
        int x = badge.left() + 12;
        if (s->climbing) {
            glyph::paint(&p, QRectF(x, badge.top() + 8, 16, 16), kTrendGlyph, 16, kAmber);
            x += 20;
            const QString climbing = i18n::tr(QStringLiteral("stream_quality_climbing"));
            // What follows the climbing text, separator included; it is drawn in white right after
            // the amber part.
            const QString rest = lines.first().mid(climbing.size());
            p.setPen(kAmber);
            p.drawText(QRect(x, badge.top() + 6, badge.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, climbing);
            p.setPen(Qt::white);
            p.drawText(QRect(x + p.fontMetrics().horizontalAdvance(climbing), badge.top() + 6, badge.width(), 20),
                       Qt::AlignLeft | Qt::AlignVCenter, rest);
        } else {
            p.setPen(Qt::white);
            p.drawText(QRect(x, badge.top() + 6, badge.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, lines.first());
        }
        if (lines.size() > 1) {
            p.setPen(kOrange);
            p.drawText(QRect(badge.left() + 12, badge.top() + 26, badge.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                       lines[1]);
        }
    }
    // The buttons.
    for (Button b : {Button::volume, Button::close}) {
        const QRectF r(buttonRect(b));
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(r, 10, 10);
        // 40 px less 9 on each side leaves the 22 px the glyph is drawn at.
        glyph::paint(&p, r.adjusted(9, 9, -9, -9), b == Button::close ? kViewerCloseGlyph : kViewerVolumeGlyph, 22,
                     Qt::white);
    }
    // The sharer's chip.
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // Measured with the chip's font, so p.setFont must come first. Longer names are cut at half
    // the page width.
    const QString name = p.fontMetrics().elidedText(m_in.name, Qt::ElideRight, width() / 2);
    // The 40 px around the name are 10 before the icon, 18 for it, 6 after it and 6 at the right
    // end.
    const QRectF chip(kSide, height() - kSide - 32, p.fontMetrics().horizontalAdvance(name) + 40, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(chip, 10, 10);
    glyph::paint(&p, QRectF(chip.left() + 10, chip.center().y() - 9, 18, 18), kViewerShareGlyph, 18,
                 QColor(0xFF42A5F5));
    p.setPen(Qt::white);
    p.drawText(chip.adjusted(34, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
}
