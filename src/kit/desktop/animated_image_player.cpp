/*
 * Plays decoded image frames in a coroutine and shows them in a widget. start() launches play(),
 * which awaits a frame, publishes it through frameChanged() and waits out its duration; stop()
 * ends the loop and disposes the codec. The loop holds a weak pointer to the player and a
 * generation number, so a stopped, restarted or destroyed player is noticed after each wait.
 * AnimatedImageView ties playback to being visible.
 */
#include "kit/desktop/animated_image_player.h"

#include <QPainter>
#include <QPointer>

#include "core/base/clock.h"
#include "core/base/log.h"

namespace {
QCoro::Task<> waitFrame(TimerSource &timers, std::chrono::milliseconds delay)
{
    // The signal lives in the coroutine's frame until the wait ends, so the raw pointer in the
    // callback stays valid.
    auto done = std::make_shared<async::CompletionSignal>();
    auto handle = timers.start(done.get(), delay, [d = done.get()] { d->complete(); });
    co_await done->wait();
}
} // namespace

AnimatedImagePlayer::AnimatedImagePlayer(QObject *parent, TimerSource *timers) : QObject(parent), m_timers(timers) {}

TimerSource &AnimatedImagePlayer::timers() const
{
    return m_timers ? *m_timers : VebrinBinding::ensureInitialized().timers();
}

AnimatedImagePlayer::~AnimatedImagePlayer()
{
    disposeCodec();
}

bool AnimatedImagePlayer::setData(const QByteArray &bytes, QSize targetSize)
{
    // Ends the running loop before the data changes. If no codec can be made, the bytes stay empty
    // and start() does nothing.
    stop();
    m_bytes.clear();
    std::shared_ptr<ImageCodec> codec =
        VebrinBinding::ensureInitialized().imageCodecs().instantiateImageCodecWithSize(bytes, targetSize);
    if (!codec)
        return false;
    // Kept because stop() disposes the codec; start() decodes again from these bytes.
    m_bytes = bytes;
    m_targetSize = targetSize;
    m_codec = std::move(codec);
    return true;
}

void AnimatedImagePlayer::setCodec(std::shared_ptr<ImageCodec> codec)
{
    stop();
    // A codec given directly has no bytes behind it, so after stop() a new one must be set.
    m_bytes.clear();
    m_codec = std::move(codec);
}

bool AnimatedImagePlayer::isAnimated() const
{
    return m_codec && m_codec->frameCount() > 1;
}

void AnimatedImagePlayer::start()
{
    if (m_playing)
        return;
    if (!m_codec && !m_bytes.isEmpty())
        m_codec = VebrinBinding::ensureInitialized().imageCodecs().instantiateImageCodecWithSize(m_bytes, m_targetSize);
    if (!m_codec)
        return;
    m_playing = true;
    m_framesShown = 0;
    // The new number makes this loop the current one, and the loop's own reference keeps the codec
    // object alive after the player lets go.
    play(QPointer<AnimatedImagePlayer>(this), m_codec, ++m_generation);
}

void AnimatedImagePlayer::stop()
{
    // Raised before the codec is disposed, so a loop that wakes up afterwards sees it is outdated
    // and leaves.
    ++m_generation;
    m_playing = false;
    disposeCodec();
}

void AnimatedImagePlayer::disposeCodec()
{
    if (auto codec = std::exchange(m_codec, nullptr))
        codec->dispose();
}

QCoro::Task<> AnimatedImagePlayer::play(QPointer<AnimatedImagePlayer> self, std::shared_ptr<ImageCodec> codec,
                                        quint64 generation)
{
    const int frames = codec->frameCount();
    const int repetitions = codec->repetitionCount();
    int shown = 0;
    int runs = 0;
    for (;;) {
        std::optional<ImageFrame> frame;
        try {
            frame = co_await codec->nextFrame();
        } catch (const std::exception &e) {
            qCDebug(lcImages).noquote() << "[images] frame failed to decode:" << e.what();
        }
        if (!self || self->m_generation != generation)
            co_return;
        // A failed frame ends playback without finished().
        if (!frame) {
            self->m_playing = false;
            co_return;
        }
        self->m_frame = frame->image;
        ++self->m_framesShown;
        Q_EMIT self->frameChanged(self->m_frame);
        // Slots of frameChanged() may have stopped or deleted the player.
        if (!self || self->m_generation != generation)
            co_return;
        ++shown;
        // The repetition count excludes the first run: 3 frames with 2 repetitions end after 9,
        // and 0 plays once. A negative count never ends; a single frame finishes at once.
        if (frames <= 1 || (shown % frames == 0 && repetitions >= 0 && ++runs > repetitions)) {
            self->m_playing = false;
            Q_EMIT self->finished();
            co_return;
        }
        if (frame->duration.count() > 0) {
            // Only codecs that do not pace themselves get here.
            QCoro::Task<> waiting = waitFrame(self->timers(), frame->duration);
            co_await std::move(waiting);
            if (!self || self->m_generation != generation)
                co_return;
        }
    }
}

AnimatedImageView::AnimatedImageView(QWidget *parent) : QWidget(parent), m_player(new AnimatedImagePlayer(this))
{
    connect(m_player, &AnimatedImagePlayer::frameChanged, this, [this] { update(); });
}

bool AnimatedImageView::setData(const QByteArray &bytes, QSize targetSize)
{
    const bool ok = m_player->setData(bytes, targetSize);
    // A hidden view only keeps the data; showEvent() starts it later.
    if (ok && isVisible())
        m_player->start();
    updateGeometry();
    update();
    return ok;
}

QSize AnimatedImageView::sizeHint() const
{
    const QImage frame = m_player->currentFrame();
    return frame.isNull() ? QSize(32, 32) : frame.size() / frame.devicePixelRatio();
}

void AnimatedImageView::paintEvent(QPaintEvent *)
{
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the frame inside the view and centres it: 100 × 50 in a 40 × 40 view becomes 40 × 20,
    // placed 10 down.
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, frame);
}

void AnimatedImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_player->start();
}

void AnimatedImageView::hideEvent(QHideEvent *event)
{
    // Frees the decoder while hidden. The last frame stays with the player and is painted until a
    // new one arrives.
    m_player->stop();
    QWidget::hideEvent(event);
}
