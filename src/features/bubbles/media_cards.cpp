/*
 * Shows attachments as live widgets: audio with its own player, a downloadable file, video in
 * place and animated pictures. Audio and file cards hand downloads to an AttachmentSaver, which
 * asks for a path, streams to it and reports back by signals. The playing widgets work by pull: a
 * change signal from the player leads to a refresh that reads status, position and duration again,
 * so no copy of that state is kept. Players are created late, on a press or once the bytes have
 * arrived, so code here has to cope with a null player. Video and animation paint nothing until a
 * frame exists, which leaves the row beneath them visible.
 */
#include "features/bubbles/media_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "kit/controls/buttons/glyph.h"
#include "kit/desktop/animated_image_player.h"
#include "kit/desktop/image_codecs.h"
#include "kit/theme/decoration_painter.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/bubbles/media_safety.h"
#include "core/context/ui_services.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/services/voice_volumes.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/download_native.h"
#include "core/utils/media/video_time.h"
#include "features/bubbles/seek_bar.h"
#include "features/bubbles/video_viewer.h"

namespace bubbles {
namespace {

constexpr int kCardRadius = 8;           // px
constexpr int kMediaCardsCardPad = 10;             // px inside the audio card; the file card's vertical inset
constexpr int kFilePadX = 12;            // px
constexpr int kPlaySize = 36;            // px, the round button
constexpr int kIconButton = 24;          // px
constexpr int kTile = 40;                // px, the file card's icon tile
constexpr int kTileIcon = 22;            // px
constexpr int kDownloadIcon = 20;        // px
constexpr QRgb kTileColour = 0x336366F1; // indigo at 20 %
constexpr Glyph kPlayGlyph{0xe037};
constexpr Glyph kPauseGlyph{0xe034};
constexpr Glyph kMediaCardsErrorGlyph{0xe001};
constexpr Glyph kVolumeUp{0xe050};
constexpr Glyph kVolumeOff{0xe04f};
constexpr Glyph kVolumeDown{0xe04d};
constexpr Glyph kDownloadGlyph{0xf090};

// The switch has no default, so compilers that check enum switches can point out a new FileIcon.
// The generic icon, and a value outside the enum, reach the return at the end.
Glyph fileGlyphOf(FileIcon icon)
{
    switch (icon) {
    case FileIcon::data:
        return Glyph{0xead3}; // data_object
    case FileIcon::document:
        return Glyph{0xe873}; // description
    case FileIcon::table:
        return Glyph{0xe265}; // table_chart
    case FileIcon::code:
        return Glyph{0xe86f}; // code
    case FileIcon::pdf:
        return Glyph{0xe415}; // picture_as_pdf
    case FileIcon::generic:
        break;
    }
    return Glyph{0xe24d}; // insert_drive_file
}

// The button's text is a single icon-font character that means nothing when read aloud, so the
// translated tooltip doubles as the accessible name. `size` sets only the glyph; the button itself
// stays 24 px square. A QChar holds one 16-bit unit, so glyph codes must not exceed 0xffff.
QToolButton *iconButton(QWidget *parent, const QString &name, Glyph g, int size, const QString &tooltipKey)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(glyph::iconFont(size));
    b->setText(QString(QChar(g.code)));
    b->setFixedSize(kIconButton, kIconButton);
    b->setToolTip(i18n::tr(tooltipKey));
    b->setAccessibleName(i18n::tr(tooltipKey));
    return b;
}

void setGlyph(QToolButton *b, Glyph g)
{
    b->setText(QString(QChar(g.code)));
}

// Negative times are raised to 0 before formatting, so a player that reports -1 for an unknown
// time shows as zero.
QString timeText(qint64 ms)
{
    return media::formatPlaybackTime(media::Duration(std::max<qint64>(0, ms)));
}

} // namespace

// ---- AttachmentSaver ----------------------------------------------------------------------------

AttachmentSaver::AttachmentSaver(QNetworkAccessManager *client, QObject *parent)
    : QObject(parent), m_client(client), m_download(new FileDownload(client, this))
{
    connect(m_download, &FileDownload::progress, this, &AttachmentSaver::progress);
    connect(m_download, &FileDownload::finished, this, [this](bool ok) {
        // Cleared before the signal goes out, so a slot connected to finished() can call save()
        // again at once and is not turned away.
        m_busy = false;
        emit finished(ok);
    });
}

// A call while another save is running is dropped without any signal, so callers that care have to
// check busy() first.
void AttachmentSaver::save(const QUrl &url, const QString &safeName)
{
    if (m_busy)
        return;
    // Set before the dialog opens, not when the transfer begins, so a second press while the
    // dialog is up cannot open another one.
    m_busy = true;
    async::detach(this, run(url, safeName), "saving an attachment");
}

// Takes its arguments by value because it suspends at the dialog: references passed to save() may
// be gone when it resumes, while the copies live in the coroutine frame. A chosen path gives
// started(), then progress() and finished(); a cancelled dialog gives finished(false) with no
// started() before it.
QCoro::Task<> AttachmentSaver::run(QUrl url, QString name)
{
    QPointer<AttachmentSaver> self(this);
    auto ask = media::askSaveLocation(name);
    const std::optional<QString> path = co_await std::move(ask);
    // The card that owns the saver can be destroyed while the dialog is open. After the wait no
    // member may be touched until this check has passed.
    if (!self)
        co_return;
    if (!path) {
        m_busy = false;
        emit finished(false);
        co_return;
    }
    emit started();
    m_download->start(url, *path); // ends in finished()
}

// ---- AudioCard ----------------------------------------------------------------------------------

AudioCard::AudioCard(QUrl url, QString fileName, MediaPlayerFactory players, MediaVolume *volume,
                     QNetworkAccessManager *client, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_players(std::move(players)), m_volume(volume),
      m_saver(new AttachmentSaver(client, this))
{
    setObjectName(QStringLiteral("audio-card"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The name offered for a download: the given one, else the address's last segment, else
    // "audio"; reduced to a safe base name.
    QString proposed = fileName;
    if (proposed.trimmed().isEmpty())
        proposed = m_url.path().section(QLatin1Char('/'), -1);
    m_fileName = safeSaveName(proposed, QStringLiteral("audio"));

    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("audio-play"));
    m_play->setFixedSize(kPlaySize, kPlaySize);
    m_play->setCursor(Qt::PointingHandCursor);
    m_play->setFont(glyph::iconFont(22));
    connect(m_play, &QToolButton::clicked, this, &AudioCard::togglePlay);

    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("audio-seek"));
    m_seek->setRange(0, kSeekSteps);
    m_seek->setAccessibleName(i18n::tr(QStringLiteral("media_seek")));
    // Reads sliderPosition(), not value(): QSlider emits actionTriggered after the position has
    // moved but before the value follows, so value() would still be the old place. The cast to
    // double keeps the fraction from being lost in an integer division.
    const auto seekFromBar = [this] { seekTo(double(m_seek->sliderPosition()) / kSeekSteps); };
    connect(m_seek, &QSlider::sliderMoved, this, seekFromBar);
    // Covers keyboard, wheel and page steps, which do not emit sliderMoved on their own. A drag
    // also arrives here as SliderMove and is skipped, since sliderMoved has already sought for it.
    // The setValue() calls in refresh() trigger no action, so showing progress does not seek.
    connect(m_seek, &QSlider::actionTriggered, this, [this, seekFromBar](int action) {
        if (action != QAbstractSlider::SliderMove)
            seekFromBar();
    });
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("audio-position"));
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("audio-duration"));
    QFont small = font();
    small.setPixelSize(11);
    for (QLabel *l : {m_position, m_duration}) {
        l->setFont(small);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, AppColors::onSurface54());
        l->setPalette(pal);
    }

    // The volume row takes the bar's place while it is open.
    m_volumeRow = new QWidget(this);
    m_volumeRow->setObjectName(QStringLiteral("audio-volume-row"));
    m_volumeSlider = new QSlider(Qt::Horizontal, m_volumeRow);
    m_volumeSlider->setObjectName(QStringLiteral("audio-volume-slider"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setAccessibleName(i18n::tr(QStringLiteral("media_volume")));
    auto *volumeLayout = new QHBoxLayout(m_volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    auto *down = new QLabel(QString(QChar(kVolumeDown.code)), m_volumeRow);
    auto *up = new QLabel(QString(QChar(kVolumeUp.code)), m_volumeRow);
    for (QLabel *l : {down, up})
        l->setFont(glyph::iconFont(16));
    volumeLayout->addWidget(down);
    volumeLayout->addWidget(m_volumeSlider, 1);
    volumeLayout->addWidget(up);
    m_volumeRow->hide();

    auto *bar = new QWidget(this);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(m_seek);
    auto *times = new QHBoxLayout;
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_duration);
    barLayout->addLayout(times);

    m_volumeButton = iconButton(this, QStringLiteral("audio-volume"), kVolumeUp, 20, QStringLiteral("media_volume"));
    m_download = iconButton(this, QStringLiteral("attachment_download"), kDownloadGlyph, 20,
                            QStringLiteral("attachment_download"));
    // Exactly one of the two widgets is visible at a time. Both sit in the row with stretch 1, so
    // the swap leaves the buttons where they were.
    connect(m_volumeButton, &QToolButton::clicked, this, [this, bar] {
        const bool open = !m_volumeRow->isVisible();
        m_volumeRow->setVisible(open);
        bar->setVisible(!open);
    });
    connect(m_download, &QToolButton::clicked, this, [this] { m_saver->save(m_url, m_fileName); });
    // The button is the only way to open the volume row, so hiding it is enough to leave a card
    // without a volume object with no volume controls. refresh() makes the same null check.
    if (!m_volume)
        m_volumeButton->hide();
    else {
        connectVolumeSlider(m_volumeSlider, m_volume, this, [this] { refresh(); });
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kMediaCardsCardPad, kMediaCardsCardPad, kMediaCardsCardPad, kMediaCardsCardPad);
    row->setSpacing(8);
    row->addWidget(m_play);
    row->addWidget(bar, 1);
    row->addWidget(m_volumeRow, 1);
    row->addWidget(m_volumeButton);
    row->addWidget(m_download);
    setFixedHeight(kAudioCardHeight);
    // Gives the play button its first glyph, colour and tooltip and sets both times to zero; none
    // of these were set above.
    refresh();
}

AudioCard::~AudioCard() = default;

// The first press creates the player and opens the address, and playback begins later in
// onPlayerChanged(). Presses while it is opening only repeat the wish to play and do not cancel
// it. Once it is ready, each press switches between pause and play. A failure is final for this
// card, because m_failed is not reset and is tested first.
void AudioCard::togglePlay()
{
    if (m_failed)
        return;
    if (!m_player) {
        // An empty factory and a factory that returns null end the same way, in the failed state.
        m_player = m_players ? m_players() : nullptr;
        if (!m_player) {
            m_failed = true;
            refresh();
            return;
        }
        connect(m_player.get(), &MediaPlayer::changed, this, &AudioCard::onPlayerChanged);
        // The signal is connected and this flag set before open(), because open() may emit
        // changed() before it returns; set afterwards, an immediate ready would pass without
        // starting playback. An immediate failure also empties m_player, so nothing may use it
        // after the call.
        m_playWhenReady = true;
        m_player->open(m_url); // may report ready (or failed) at once
        return;
    }
    if (m_player->status() != MediaPlayer::Status::ready) {
        m_playWhenReady = true; // still opening
        return;
    }
    if (m_player->isPlaying())
        m_player->pause();
    else
        startPlaying();
    refresh();
}

void AudioCard::startPlaying()
{
    // At the end (or within its last 100 ms) play starts from the beginning.
    const qint64 duration = m_player->durationMs();
    // With a 30000 ms clip, play at 29900 ms starts over from 0, while play at 29899 ms carries on
    // from there. A duration of 0 skips the test, as there is no end to compare with.
    if (duration > 0 && m_player->positionMs() >= duration - kRestartWithinMs)
        m_player->seek(0);
    m_player->play();
}

// Ignored until the player is ready, so moving the bar before the first play neither creates a
// player nor stores a start position; refresh() puts the handle back later. A fraction of 0.25 in
// a 60000 ms clip seeks to 15000 ms, and an unknown duration seeks to 0.
void AudioCard::seekTo(double fraction)
{
    if (!m_player || m_player->status() != MediaPlayer::Status::ready)
        return;
    const qint64 duration = m_player->durationMs();
    const double f = std::clamp(fraction, 0.0, 1.0);
    m_player->seek(duration > 0 ? qint64(std::llround(f * double(duration))) : 0);
    refresh();
}

// Runs on every change the player reports, from opening to position updates. Only a failure, or
// the first ready after a press, has an effect beyond refresh().
void AudioCard::onPlayerChanged()
{
    if (!m_player)
        return;
    if (m_player->status() == MediaPlayer::Status::failed) {
        qCInfo(lcAttachments).noquote() << "[audio] could not play" << urlForLog(m_url.toString());
        m_failed = true;
        m_playWhenReady = false;
        // The player is inside its own signal: it goes once that has returned.
        disconnect(m_player.get(), nullptr, this, nullptr);
        // release() empties m_player at once, so the refresh() below and any later press see a
        // card with no player, while the object itself lives until the event loop deletes it.
        m_player.release()->deleteLater();
    } else if (m_player->status() == MediaPlayer::Status::ready && m_playWhenReady) {
        // Cleared before playback starts, because seek() or play() may emit changed() and lead
        // back into this method. With the flag still set, each such call would start playback
        // again.
        m_playWhenReady = false;
        startPlaying();
    }
    refresh();
}

// Rebuilds everything visible from the failed flag, the player and the shared volume. It can be
// called at any time, also without a player, when position and duration count as 0.
void AudioCard::refresh()
{
    const bool playing = m_player && m_player->isPlaying();
    setGlyph(m_play, m_failed ? kMediaCardsErrorGlyph : (playing ? kPauseGlyph : kPlayGlyph));
    const QString key = m_failed ? QStringLiteral("audio_failed")
                                 : (playing ? QStringLiteral("media_pause") : QStringLiteral("media_play"));
    m_play->setToolTip(i18n::tr(key));
    m_play->setAccessibleName(i18n::tr(key));
    const QColor fill = m_failed ? AppColors::danger() : AppColors::primary();
    // A radius of 18 px, half the 36 px side, turns the square button into a circle.
    m_play->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:%2px;}")
                              .arg(fill.name(QColor::HexArgb))
                              .arg(kPlaySize / 2));
    const qint64 position = m_player ? m_player->positionMs() : 0;
    const qint64 duration = m_player ? m_player->durationMs() : 0;
    // While the user holds the handle the bar is left alone; otherwise each position update would
    // pull it from under the pointer. The time labels still follow the player.
    if (!m_seek->isSliderDown()) {
        const double fraction = duration >= 1 ? std::clamp(double(position) / double(duration), 0.0, 1.0) : 0.0;
        m_seek->setValue(int(std::lround(fraction * kSeekSteps)));
    }
    m_position->setText(timeText(position));
    m_duration->setText(timeText(duration));
    if (m_volume) {
        const double v = m_volume->volume().value();
        // A volume of exactly 0 shows the muted glyph. The slider works in whole percent, so 0.35
        // is shown as 35.
        setGlyph(m_volumeButton, v > 0 ? kVolumeUp : kVolumeOff);
        if (!m_volumeSlider->isSliderDown())
            m_volumeSlider->setValue(int(std::lround(v * 100)));
    }
}

void AudioCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), kCardRadius, AppColors::panelBackground());
}

// ---- FileCard -----------------------------------------------------------------------------------

FileCard::FileCard(QString url, QString fileName, std::optional<qint64> size, QNetworkAccessManager *client,
                   QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_name(fileCardName(m_url, fileName)),
      m_subtitle(fileCardSubtitle(fileCardExtension(m_name), size)), m_icon(fileIconFor(fileCardExtension(m_name))),
      m_saver(new AttachmentSaver(client, this))
{
    // The initialisers above depend on the declaration order of the members: m_name is worked out
    // from m_url, and the subtitle and icon from m_name. Moving m_name below either of them in the
    // class would make them read an unconstructed string.
    setObjectName(QStringLiteral("file-card"));
    setFixedHeight(kFileCardHeight);
    m_download = iconButton(this, QStringLiteral("attachment_download"), kDownloadGlyph, kDownloadIcon,
                            QStringLiteral("attachment_download"));
    QPalette pal = m_download->palette();
    pal.setColor(QPalette::ButtonText, AppColors::onSurface54());
    m_download->setPalette(pal);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("attachment-progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->hide();
    connect(m_download, &QToolButton::clicked, this, &FileCard::download);
    // Comes only after a path was chosen, so the button stays enabled while the dialog is open.
    // During that time the busy() test in download() is what stops a second press.
    connect(m_saver, &AttachmentSaver::started, this, [this] {
        m_progress->setRange(0, 0); // busy until the size is known
        m_progress->show();
        m_download->setEnabled(false);
    });
    connect(m_saver, &AttachmentSaver::progress, this, [this](qint64 received, qint64 total) {
        // Without a positive total the bar keeps its busy animation, and the division by zero is
        // avoided. Progress is shown in thousandths: 250000 of 1000000 bytes gives 250. The clamp
        // covers a server that sends more than it announced.
        if (total > 0) {
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
        }
    });
    connect(m_saver, &AttachmentSaver::finished, this, [this](bool ok) {
        m_progress->hide();
        m_download->setEnabled(true);
        m_failure = ok ? QString() : i18n::tr(QStringLiteral("download_failed"));
        update();
    });
}

void FileCard::download()
{
    if (m_saver->busy())
        return;
    // An old failure text goes away as soon as a new attempt begins, so the subtitle is back while
    // the dialog is open.
    m_failure.clear();
    update();
    m_saver->save(QUrl(m_url), m_name);
}

void FileCard::resizeEvent(QResizeEvent *)
{
    m_download->move(width() - kFilePadX - kIconButton, (height() - kIconButton) / 2);
    // 12 + 40 + 10 = 62 px, the same left edge that paintEvent() reaches from tile.right() + 10.
    // The two have to change together, or the progress bar no longer lines up with the text.
    const int textLeft = kFilePadX + kTile + 10;
    // In a 300 px wide card the button sits at x = 264, which leaves the bar 264 - 8 - 62 = 194
    // px. In a very narrow card the width would turn negative, so it stops at 0.
    m_progress->setGeometry(textLeft, height() - kMediaCardsCardPad - 3, std::max(0, m_download->x() - 8 - textLeft), 3);
}

void FileCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the edge of the box on pixel centres, where a thin antialiased
    // line comes out sharp.
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, AppColors::panelBackground(),
                         BorderSide{AppColors::onSurface10()});
    const QRectF tile(kFilePadX, (height() - kTile) / 2.0, kTile, kTile);
    // fromRgba() keeps the alpha byte of the constant. Building a QColor straight from a QRgb
    // would drop it and give a solid tile.
    decoration::paintBox(&p, tile, kCardRadius, QColor::fromRgba(kTileColour));
    glyph::paint(&p, tile, fileGlyphOf(m_icon), kTileIcon, AppColors::primary());

    const double textLeft = tile.right() + 10;
    // Ends 8 px before the button, as the progress bar does. Longer names and subtitles are elided
    // to this width.
    const double textWidth = std::max(0.0, m_download->x() - 8 - textLeft);
    QFont nameFont = font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    QFont subFont = font();
    subFont.setPixelSize(10);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF subMetrics(subFont);
    // Name, a 2 px gap and the second line are centred as one block, so the text stays centred in
    // the card when font heights differ.
    const double block = nameMetrics.height() + 2 + subMetrics.height();
    const double top = (height() - block) / 2;
    p.setFont(nameFont);
    p.setPen(AppColors::primaryLight());
    p.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(m_failure.isEmpty() ? AppColors::onSurface38() : AppColors::danger());
    const QString line = m_failure.isEmpty() ? m_subtitle : m_failure;
    p.drawText(QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, subMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(line, Qt::ElideRight, textWidth));
}

} // namespace bubbles

// ---- InlineVideoView ----------------------------------------------------------------------------

namespace bubbles {
namespace {

constexpr Glyph kFullscreenGlyph{0xe5d0};
constexpr Glyph kVideoOffGlyph{0xe04c};
constexpr int kVideoRadius = 8;      // px
constexpr int kInlineBarHeight = 32; // px

} // namespace

// The members are initialised in declaration order, and later ones use earlier ones: the
// InlineVideo takes m_url and m_players, and the labels, slider and button take m_bar as their
// parent. Keep that order in the class.
InlineVideoView::InlineVideoView(QUrl url, LivePlayers &live, MediaPlayerFactory players, MediaVolume *volume,
                                 TimerSource &timers, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_live(live), m_players(std::move(players)), m_volume(volume),
      m_timers(timers), m_video(new InlineVideo(m_url, live, m_players, this)),
      m_controls(new AutoHideState(m_timers, kControlsHideAfter, this)), m_bar(new QWidget(this)),
      m_position(new QLabel(m_bar)), m_seek(new QSlider(Qt::Horizontal, m_bar)), m_duration(new QLabel(m_bar)),
      m_fullscreen(iconButton(m_bar, QStringLiteral("video-fullscreen"), kFullscreenGlyph, 20,
                              QStringLiteral("video_fullscreen")))
{
    setObjectName(QStringLiteral("inline-video"));
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is pressed, and a pointer merely
    // passing over the video would not bring up the controls.
    setMouseTracking(true);
    m_bar->setObjectName(QStringLiteral("inline-video-controls"));
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(QStringLiteral("#inline-video-controls{background:rgba(0,0,0,138);}"
                                        "QLabel{color:white;}QToolButton{color:white;border:none;}"));
    m_bar->setCursor(Qt::ArrowCursor);
    // Enter and leave events go to the bar itself, not to this parent, so the filter is the way to
    // learn of them.
    m_bar->installEventFilter(this);
    QFont small = font();
    small.setPixelSize(11);
    m_position->setFont(small);
    m_duration->setFont(small);
    m_seek->setObjectName(QStringLiteral("inline-video-seek"));
    m_seek->setRange(0, kSeekSteps);
    m_seek->setAccessibleName(i18n::tr(QStringLiteral("media_seek")));
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(6);
    row->addWidget(m_position);
    row->addWidget(m_seek, 1);
    row->addWidget(m_duration);
    row->addWidget(m_fullscreen);
    m_bar->hide();
    connectSeekBar(m_seek, m_controls, m_video, this, [this] { refresh(); });
    connect(m_fullscreen, &QToolButton::clicked, this, [this] {
        // togglePlay() is called only when the video is playing, so that it acts as a pause here
        // and the clip does not go on playing behind the viewer.
        if (m_video->isPlaying())
            m_video->togglePlay();
        VideoViewer::open(this, m_url, m_live, m_players, m_timers, m_volume);
    });
    connect(m_controls, &AutoHideState::visibleChanged, this, [this] { refresh(); });
    // The frame is painted by this widget itself, so a change needs update() as well as refresh().
    // A mere change of the controls' visibility does not.
    connect(m_video, &InlineVideo::changed, this, [this] {
        refresh();
        update();
    });
}

bool InlineVideoView::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer on the bar keeps it shown.
    if (watched == m_bar && event->type() == QEvent::Enter)
        m_controls->setHold(m_bar, true);
    else if (watched == m_bar && event->type() == QEvent::Leave)
        m_controls->setHold(m_bar, false);
    // Events are observed, not consumed: the base class returns false, so the bar still handles
    // them.
    return QWidget::eventFilter(watched, event);
}

void InlineVideoView::refresh()
{
    MediaPlayer *player = m_video->player();
    const bool ready = player && player->status() == MediaPlayer::Status::ready && !m_video->failed();
    // The play state is passed on before visible() is read, so the bar is shown or hidden by the
    // state of this moment. This also runs when there is no ready player, in which case the bar is
    // hidden and the rest is skipped.
    m_controls->setPlaying(m_video->isPlaying());
    m_bar->setVisible(ready && m_controls->visible());
    if (!ready)
        return;
    const qint64 position = player->positionMs();
    const qint64 duration = player->durationMs();
    showSeekPosition(m_seek, position, duration);
    m_position->setText(timeText(position));
    m_duration->setText(timeText(duration));
    // A length not known yet would read as zero, so the label is hidden until there is a real
    // duration.
    m_duration->setVisible(duration > 0);
}

void InlineVideoView::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, height() - kInlineBarHeight, width(), kInlineBarHeight);
}

void InlineVideoView::mouseMoveEvent(QMouseEvent *event)
{
    m_controls->show();
    QWidget::mouseMoveEvent(event);
}

void InlineVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a video that is playing is paused. Everything else, be it paused, not yet opened or
    // without a player, goes through activate().
    if (m_video->hasPlayer() && m_video->isPlaying())
        m_video->togglePlay();
    else
        m_video->activate(); // sets the player up when needed, then plays
}

void InlineVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Tested before the frame, so a failed video shows its mark even if the player still has a
    // picture.
    if (m_video->failed()) {
        const QRectF mark(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(mark);
        glyph::paint(&p, mark, kVideoOffGlyph, 28, Qt::white);
        return;
    }
    const MediaPlayer *player = m_video->player();
    if (!player || player->frame().isNull())
        return; // the row's still and play mark show through
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kVideoRadius, kVideoRadius);
    p.setClipPath(clip);
    p.fillRect(rect(), Qt::black);
    const QImage frame = player->frame();
    // The whole frame is kept and black fills the rest: 1920 x 1080 in a 400 x 300 box becomes 400
    // x 225, drawn 37.5 px from the top.
    const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), frame);
    if (!m_video->isPlaying()) {
        const QRectF disc(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(disc);
        glyph::paint(&p, disc, kPlayGlyph, 32, Qt::white);
    }
}

} // namespace bubbles

// ---- AnimatedPictureView ------------------------------------------------------------------------

namespace bubbles {

AnimatedPictureView::AnimatedPictureView(QUrl url, std::shared_ptr<RemoteImages> images, TimerSource &timers,
                                         const Clock &clock, std::function<bool()> backgrounded, CodecMaker codecs,
                                         QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_images(std::move(images)), m_timers(timers),
      m_backgrounded(std::move(backgrounded)), m_codecs(std::move(codecs)), m_watch(clock, true, [this] {
          qCInfo(lcAttachments).noquote() << "[image] GIF stalled, reloading" << urlForLog(m_url.toString());
          play(); // decoded afresh
      })
{
    setObjectName(QStringLiteral("animated-picture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without an image source the view stays empty and transparent, and neither a player nor a
    // watch is started.
    if (!m_images)
        return;
    // Once placed (the frames are decoded for the view's size).
    QTimer::singleShot(0, this, [this] {
        QPointer<AnimatedPictureView> self(this);
        m_images->fetch(m_url, this, [self](const QImage &image) {
            if (!self || image.isNull())
                return;
            self->m_bytes = self->m_images->animation(self->m_url);
            if (self->m_bytes.isEmpty())
                return; // a still picture: the row draws it
            self->play();
            self->armWatch();
        });
    });
}

AnimatedPictureView::~AnimatedPictureView()
{
    // The pending tick captured `this`, so it must not fire once the view is gone.
    if (m_tick)
        m_tick->cancel();
}

// Serves both the first start and each reload by the watch. m_bytes is kept for this, so a reload
// decodes again without another fetch. m_frame is not cleared, so the last picture stays on screen
// until the new player delivers one.
void AnimatedPictureView::play()
{
    if (m_player) {
        m_player->stop();
        // Deleted later rather than at once, so that a player still busy with one of its own calls
        // is not destroyed beneath it.
        m_player->deleteLater();
    }
    m_player = new AnimatedImagePlayer(this, &m_timers);
    // Frames no larger than the box needs (covering it), in device pixels.
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (m_codecs) {
        m_player->setCodec(m_codecs(m_bytes, box));
    } else if (!m_player->setData(m_bytes, box)) {
        // Bytes that cannot be decoded leave the view without a player, and what was painted
        // before stays.
        m_player->deleteLater();
        m_player = nullptr;
        return;
    }
    connect(m_player, &AnimatedImagePlayer::frameChanged, this, [this, player = m_player](const QImage &frame) {
        // A replaced player lives until its deferred deletion and could still send a frame.
        // Comparing it with the current one keeps old frames off the screen and out of the stall
        // watch.
        if (player != m_player || frame.isNull())
            return;
        m_frame = frame;
        // The count of shown frames becomes a zero-based index: a count of 1 is reported as frame
        // 0.
        m_watch.frameShown(player->framesShown() - 1);
        update();
    });
    // Started only after the connection is made, so a first frame delivered at once is not lost.
    m_player->start();
}

void AnimatedPictureView::armWatch()
{
    m_tick = m_timers.start(this, kGifWatchInterval, [this] {
        // The spent handle is dropped first, so watching() turns false unless armWatch() sets a
        // new one below. Each tick arranges the next itself, and the chain ends as soon as tick()
        // returns false.
        m_tick.reset();
        // After its second reload a GIF is watched no longer.
        if (m_watch.tick(m_backgrounded && m_backgrounded()))
            armWatch();
    });
}

void AnimatedPictureView::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull())
        return; // the row's still shows through
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    p.setClipPath(clip);
    // The box is covered with no gaps and the overflow is clipped: a 100 x 100 frame in a 200 x
    // 150 view grows to 200 x 200. Drawing starts at the top left corner, so the lost 50 px all
    // come off the bottom.
    const QSizeF scaled = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF(0, 0), scaled), m_frame);
}

} // namespace bubbles
