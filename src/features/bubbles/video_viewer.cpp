/*
 * Shows one video over its host widget, with a dimmed backdrop, fading controls and keyboard
 * handling. `open()` builds the viewer, shows it, gives it focus and then activates the video.
 * From there `InlineVideo::changed` drives `refresh()`, which sets the controls from the player's
 * state, and `paintEvent()`, which draws the current frame. `AutoHideState` decides when the
 * controls are visible; hovering, dragging the seek bar and an open volume slider keep them up.
 * `place()` has to run after every size change, as the controls on the viewer have no layout.
 */
#include "features/bubbles/video_viewer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <cmath>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/l10n/translations.h"
#include "core/services/voice_volumes.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/video_time.h"
#include "features/bubbles/seek_bar.h"

namespace bubbles {
namespace {

constexpr int kVideoViewerBarrierAlpha = 222; // of 255
constexpr int kVideoViewerButtonSize = 40;    // px
constexpr int kVideoViewerPlaySize = 64;      // px, the centre button
constexpr int kVideoViewerEdgeInset = 16;     // px
constexpr int kVideoMargin = 40;   // px around the video
constexpr int kBarHeight = 44;     // px
constexpr int kVolumeHeight = 120; // px, the upright slider
constexpr Glyph kVideoViewerCloseGlyph{0xe5cd};
constexpr Glyph kVideoViewerPlayGlyph{0xe037};
constexpr Glyph kVideoViewerPauseGlyph{0xe034};
constexpr Glyph kBrokenGlyph{0xe04c};
constexpr Glyph kVideoViewerVolumeUp{0xe050};
constexpr Glyph kVideoViewerVolumeOff{0xe04f};

// Keeps the controls shown while the pointer rests on `widget`.
class HoverHold : public QObject
{
public:
    // Being a child of `widget`, the hold lives as long as the widget and needs no other owner.
    HoverHold(QWidget *widget, AutoHideState *controls) : QObject(widget), m_controls(controls)
    {
        widget->installEventFilter(this);
    }
    ~HoverHold() override
    {
        // The object's own address names its hold, so releasing it leaves the holds of other
        // controls alone. The pointer check covers teardown, where `m_controls` may already be
        // destroyed.
        if (m_controls)
            m_controls->setHold(this, false);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Hiding counts as leaving, so a control hidden under a resting pointer does not keep its
        // hold.
        if (m_controls && event->type() == QEvent::Enter)
            m_controls->setHold(this, true);
        else if (m_controls && (event->type() == QEvent::Leave || event->type() == QEvent::Hide))
            m_controls->setHold(this, false);
        return false;
    }

private:
    QPointer<AutoHideState> m_controls;
};

QToolButton *viewerRoundButton(QWidget *parent, const QString &name, Glyph g, int size, int icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(size, size);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(glyph::iconFont(icon));
    b->setText(QString(QChar(g.code)));
    // Half the side as radius makes the square button a circle: 40 px gives 20 px.
    b->setStyleSheet(
        QStringLiteral("QToolButton{background:rgba(0,0,0,138);color:white;border:none;border-radius:%1px;}")
            .arg(size / 2));
    return b;
}

// Negative times are shown as zero.
QString viewerTimeText(qint64 ms)
{
    return media::formatPlaybackTime(media::Duration(std::max<qint64>(0, ms)));
}

} // namespace

LivePlayers &processLivePlayers()
{
    // Created on the first call and shared by every caller for the life of the process.
    static LivePlayers live;
    return live;
}

VideoViewer::VideoViewer(QWidget *host, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory,
                         TimerSource &timers, MediaVolume *volume)
    : QWidget(host), m_video(new InlineVideo(url, live, std::move(factory), this)), m_volume(volume),
      m_controls(new AutoHideState(timers, kControlsHideAfter, this)),
      m_close(viewerRoundButton(this, QStringLiteral("video-close"), kVideoViewerCloseGlyph, kVideoViewerButtonSize, 26)),
      m_play(viewerRoundButton(this, QStringLiteral("video-play"), kVideoViewerPlayGlyph, kVideoViewerPlaySize, 40)), m_bar(new QWidget(this)),
      m_position(new QLabel(m_bar)), m_seek(new QSlider(Qt::Horizontal, m_bar)), m_duration(new QLabel(m_bar)),
      m_volumeButton(new QToolButton(m_bar)), m_volumeSlider(new QSlider(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("video-viewer"));
    // Closing by button, Escape or a click beside the video thus also frees the viewer, together
    // with its child widgets and `InlineVideo`.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only with a button pressed, and moving the pointer
    // would not bring the controls back.
    setMouseTracking(true);
    m_close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    // The first press may come before a player exists; `activate()` handles that case, and later
    // presses toggle playback.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_video->hasPlayer())
            m_video->togglePlay();
        else
            m_video->activate();
    });

    m_bar->setObjectName(QStringLiteral("video-controls"));
    m_bar->setFixedHeight(kBarHeight);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(QStringLiteral("#video-controls{background:rgba(0,0,0,138);border-radius:8px;}"
                                        "QLabel{color:white;}QToolButton{color:white;border:none;}"));
    m_seek->setObjectName(QStringLiteral("video-seek"));
    m_seek->setRange(0, kSeekSteps);
    m_seek->setAccessibleName(i18n::tr(QStringLiteral("media_seek")));
    m_volumeButton->setObjectName(QStringLiteral("video-volume"));
    m_volumeButton->setFont(glyph::iconFont(22));
    m_volumeButton->setCursor(Qt::PointingHandCursor);
    m_volumeButton->setToolTip(i18n::tr(QStringLiteral("media_volume")));
    m_volumeButton->setAccessibleName(i18n::tr(QStringLiteral("media_volume")));
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(m_position);
    row->addWidget(m_seek, 1);
    row->addWidget(m_duration);
    row->addWidget(m_volumeButton);

    connectSeekBar(m_seek, m_controls, m_video, this, [this] { refresh(); });

    // The slider is a child of the viewer and not of the bar: at 120 px it would be clipped by the
    // 44 px bar.
    m_volumeSlider->setObjectName(QStringLiteral("video-volume-slider"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setFixedSize(28, kVolumeHeight);
    m_volumeSlider->setAccessibleName(i18n::tr(QStringLiteral("media_volume")));
    m_volumeSlider->hide();
    // `volume` may be null; then the button is hidden and the slider stays hidden and unconnected.
    if (m_volume) {
        connect(m_volumeButton, &QToolButton::clicked, this, [this] {
            const bool open = !m_volumeSlider->isVisible();
            m_volumeSlider->setVisible(open);
            m_controls->setPinned(open); // an open slider keeps the controls
            place();
        });
        connectVolumeSlider(m_volumeSlider, m_volume, this, [this] { refresh(); });
    } else {
        m_volumeButton->hide();
    }

    for (QWidget *control : {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_play), m_bar,
                             static_cast<QWidget *>(m_volumeSlider)})
        new HoverHold(control, m_controls);
    // The volume slider is not in this list, because while it is open the controls are pinned.
    connect(m_controls, &AutoHideState::visibleChanged, this, [this](bool visible) {
        for (QWidget *control : {static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_play), m_bar})
            control->setVisible(visible);
        setCursor(visible ? Qt::ArrowCursor : Qt::BlankCursor);
    });
    connect(m_video, &InlineVideo::changed, this, [this] {
        refresh();
        update();
    });
    // A child widget does not follow its parent's size by itself; `eventFilter()` does that from
    // the host's resize events.
    host->installEventFilter(this);
    setGeometry(host->rect());
    place();
    refresh();
}

// The viewer deletes itself when closed, so a caller that keeps the returned pointer should hold
// it in a `QPointer`.
VideoViewer *VideoViewer::open(QWidget *context, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory,
                               TimerSource &timers, MediaVolume *volume)
{
    auto *viewer = new VideoViewer(overlay::hostFor(context), url, live, std::move(factory), timers, volume);
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    viewer->m_video->activate();
    return viewer;
}

void VideoViewer::place()
{
    // In a 1000 x 700 viewer the close button lands at (944, 16), the play button at (468, 318),
    // the bar at (40, 640) with a width of 920, and the volume slider at (920, 512).
    m_close->move(width() - kVideoViewerEdgeInset - kVideoViewerButtonSize, kVideoViewerEdgeInset);
    m_play->move((width() - kVideoViewerPlaySize) / 2, (height() - kVideoViewerPlaySize) / 2);
    // A viewer narrower than 80 px would otherwise give the bar a negative width.
    const int barWidth = std::max(0, width() - 2 * kVideoMargin);
    m_bar->setGeometry(kVideoMargin, height() - kVideoViewerEdgeInset - kBarHeight, barWidth, kBarHeight);
    // The 12 matches the right margin of the bar's layout, so the slider's right edge lines up
    // with the end of the bar's contents.
    m_volumeSlider->move(width() - kVideoMargin - 12 - m_volumeSlider->width(), m_bar->y() - 8 - kVolumeHeight);
    m_volumeSlider->raise();
}

void VideoViewer::refresh()
{
    MediaPlayer *player = m_video->player();
    const bool ready = player && player->status() == MediaPlayer::Status::ready;
    const bool playing = m_video->isPlaying();
    // A failed video counts as not playing for the auto-hide logic.
    m_controls->setPlaying(playing && !m_video->failed());
    m_play->setText(QString(QChar((playing ? kVideoViewerPauseGlyph : kVideoViewerPlayGlyph).code)));
    m_play->setToolTip(i18n::tr(playing ? QStringLiteral("media_pause") : QStringLiteral("media_play")));
    m_play->setAccessibleName(m_play->toolTip());
    // Two conditions apply: the auto-hide state must show the controls, and the video must not
    // have failed. After a failure the centre is left to the error glyph.
    m_play->setVisible(!m_video->failed() && m_controls->visible());
    m_bar->setVisible(!m_video->failed() && m_controls->visible());
    // Until the player is ready both times are 0, which makes `showSeekPosition()` disable the bar
    // and hides the duration label.
    const qint64 position = ready ? player->positionMs() : 0;
    const qint64 duration = ready ? player->durationMs() : 0;
    showSeekPosition(m_seek, position, duration);
    m_position->setText(viewerTimeText(position));
    m_duration->setText(viewerTimeText(duration));
    m_duration->setVisible(duration > 0);
    if (m_volume) {
        const double v = m_volume->volume().value();
        m_volumeButton->setText(QString(QChar((v > 0 ? kVideoViewerVolumeUp : kVideoViewerVolumeOff).code)));
        // A volume of 0.35 shows as 35. During a drag the handle is left to the user, since volume
        // changes also lead here through the listener.
        if (!m_volumeSlider->isSliderDown())
            m_volumeSlider->setValue(int(std::lround(v * 100)));
    }
}

// The largest rectangle with the frame's proportions inside the margins, centred; empty while
// there is no frame. In a 1000 x 700 viewer the area is 920 x 620, so a 1920 x 1080 frame is drawn
// at 920 x 517.5 from (40, 91.25).
QRectF VideoViewer::videoRect() const
{
    const MediaPlayer *player = m_video->player();
    if (!player || player->frame().isNull())
        return {};
    const QRectF area = QRectF(rect()).adjusted(kVideoMargin, kVideoMargin, -kVideoMargin, -kVideoMargin);
    const QSizeF fitted = QSizeF(player->frame().size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void VideoViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kVideoViewerBarrierAlpha));
    // A 64 px square around the middle, for the error glyph. At a height of 700 it ends at y =
    // 382, and the text below it starts at 390.
    const QRectF centre(QPointF(width() / 2.0 - 32, height() / 2.0 - 32), QSizeF(64, 64));
    if (m_video->failed()) {
        glyph::paint(&p, centre, kBrokenGlyph, 48, AppColors::danger());
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(0, int(centre.bottom() - rect().top()) + 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   i18n::tr(QStringLiteral("video_failed")));
        return;
    }
    // A non-empty rectangle implies both a player and a frame, so the drawing below reads them
    // without another check.
    if (const QRectF at = videoRect(); !at.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(at, m_video->player()->frame());
    }
}

// Before the first frame `videoRect()` is empty and contains no point, so a click that reaches the
// viewer then closes it.
void VideoViewer::mouseReleaseEvent(QMouseEvent *event)
{
    // On the video a click shows the controls; around it the viewer closes.
    if (videoRect().contains(event->position()))
        m_controls->show();
    else
        close();
}

void VideoViewer::mouseMoveEvent(QMouseEvent *event)
{
    // Restores controls that have timed out. A pointer resting on a control is covered by
    // `HoverHold` instead.
    m_controls->show();
    QWidget::mouseMoveEvent(event);
}

void VideoViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        m_video->togglePlay(); // nothing before the player is ready or after a failure
        return;
    }
    // Other keys get the default handling, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

bool VideoViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event after the host has taken its new size, so `rect()` is already
    // current. The event is passed on, leaving the host's own handling intact.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace bubbles
