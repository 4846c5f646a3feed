#include "kit/desktop/image_codecs.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <atomic>

#include "core/base/clock.h"
#include "core/focus/app_focus.h"

struct ReaderCodec::State
{
    QByteArray bytes;
    QSize targetSize;
    QMutex mutex;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QImageReader> reader;
    int readThisRun = 0;
    std::atomic<bool> disposed{false};

    void reopen()
    {
        reader.reset();
        buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        reader = std::make_unique<QImageReader>(buffer.get());
        reader->setAutoTransform(true);
        if (targetSize.isValid()) {
            const QSize full = reader->size();
            // Fit inside the target, never larger than the image itself.
            if (full.isValid() && (full.width() > targetSize.width() || full.height() > targetSize.height()))
                reader->setScaledSize(full.scaled(targetSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
        readThisRun = 0;
    }

    std::optional<ImageFrame> decodeNext()
    {
        QMutexLocker lock(&mutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (disposed)
                return std::nullopt;
            if (!reader || (readThisRun > 0 && !reader->canRead()))
                reopen();
            QImage image = reader->read();
            if (!image.isNull()) {
                ++readThisRun;
                auto duration = std::chrono::milliseconds(qMax(0, reader->nextImageDelay()));
                if (duration <= kShortFrameLimit)
                    duration = kShortFrameDuration;
                return ImageFrame{std::move(image), duration};
            }
            if (readThisRun == 0)
                return std::nullopt; // nothing readable from the start
            reader.reset();          // past the last frame: start over once
        }
        return std::nullopt;
    }
};

std::shared_ptr<ReaderCodec> ReaderCodec::open(const QByteArray &bytes, QSize targetSize)
{
    QBuffer probe;
    probe.setData(bytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    if (!reader.canRead())
        return nullptr;
    std::shared_ptr<ReaderCodec> codec(new ReaderCodec);
    codec->m_frameCount = qMax(1, reader.imageCount());
    codec->m_repetitionCount = codec->m_frameCount > 1 ? reader.loopCount() : 0;
    codec->m_state = std::make_shared<State>();
    codec->m_state->bytes = bytes;
    codec->m_state->targetSize = targetSize;
    return codec;
}

QCoro::Task<std::optional<ImageFrame>> ReaderCodec::nextFrame()
{
    std::shared_ptr<State> state = m_state;
    if (state->disposed)
        co_return std::nullopt;
    QFuture<std::optional<ImageFrame>> decoding = QtConcurrent::run([state] { return state->decodeNext(); });
    std::optional<ImageFrame> frame = co_await std::move(decoding);
    if (state->disposed)
        co_return std::nullopt;
    co_return frame;
}

void ReaderCodec::dispose()
{
    m_state->disposed = true;
}

namespace {

// Done when either signal is.
QCoro::Task<> waitEither(std::shared_ptr<async::CompletionSignal> a, std::shared_ptr<async::CompletionSignal> b)
{
    if (a->isDone() || b->isDone())
        co_return;
    auto either = std::make_shared<async::CompletionSignal>();
    auto *target = either.get();
    QObject::connect(a.get(), &async::CompletionSignal::completed, target, [target] { target->complete(); });
    QObject::connect(b.get(), &async::CompletionSignal::completed, target, [target] { target->complete(); });
    co_await either->wait();
}

} // namespace

PacedCodec::PacedCodec(std::shared_ptr<ImageCodec> inner, TimerSource &timers, Elapsed elapsed, Wait wait)
    : m_inner(std::move(inner)), m_timers(timers), m_elapsed(std::move(elapsed)), m_wait(std::move(wait))
{
    if (!m_elapsed) {
        auto stopwatch = std::make_shared<QElapsedTimer>();
        stopwatch->start();
        m_elapsed = [stopwatch] { return stopwatch->elapsed(); };
    }
}

void PacedCodec::dispose()
{
    m_disposedSignal->complete();
    m_inner->dispose();
}

QCoro::Task<std::optional<ImageFrame>> PacedCodec::nextFrame()
{
    std::shared_ptr<ImageCodec> inner = m_inner;
    std::optional<ImageFrame> frame = co_await inner->nextFrame();
    if (!frame)
        co_return std::nullopt;
    if (m_due) {
        const qint64 ahead = *m_due - m_elapsed();
        if (ahead > 0) {
            if (m_wait) {
                QCoro::Task<> waiting = m_wait(std::chrono::milliseconds(ahead));
                co_await std::move(waiting);
            } else {
                // The timer is cancelled when a dispose ends the wait first.
                auto due = std::make_shared<async::CompletionSignal>();
                auto timer = m_timers.start(due.get(), std::chrono::milliseconds(ahead),
                                            [d = due.get()] { d->complete(); });
                co_await waitEither(due, m_disposedSignal);
                timer->cancel();
            }
            if (m_disposedSignal->isDone())
                co_return std::nullopt;
        }
    }
    m_due = m_elapsed() + qint64(frame->duration.count());
    // Shown at once: the wait above is the only pacing.
    frame->duration = std::chrono::milliseconds(0);
    co_return frame;
}

FocusGatedCodec::FocusGatedCodec(std::shared_ptr<ImageCodec> paced, WhenActive whenActive)
    : m_paced(std::move(paced)), m_whenActive(std::move(whenActive))
{}

QCoro::Task<std::optional<ImageFrame>> FocusGatedCodec::nextFrame()
{
    if (m_first) {
        m_first = false;
    } else {
        std::shared_ptr<async::CompletionSignal> active = m_whenActive();
        std::shared_ptr<async::CompletionSignal> disposed = m_disposedSignal;
        co_await waitEither(std::move(active), std::move(disposed));
    }
    if (m_disposed)
        co_return std::nullopt;
    std::shared_ptr<ImageCodec> paced = m_paced;
    std::optional<ImageFrame> frame = co_await paced->nextFrame();
    if (m_disposed)
        co_return std::nullopt;
    co_return frame;
}

void FocusGatedCodec::dispose()
{
    m_disposed = true;
    m_paced->dispose();
    m_disposedSignal->complete();
}

namespace {
// Never waits: a signal that is already done.
std::shared_ptr<async::CompletionSignal> alwaysActive()
{
    auto active = std::make_shared<async::CompletionSignal>();
    active->complete();
    return active;
}
} // namespace

std::shared_ptr<ImageCodec> wrapAnimated(std::shared_ptr<ImageCodec> codec, FocusGatedCodec::WhenActive whenActive,
                                         TimerSource &timers)
{
    if (!codec || codec->frameCount() <= 1)
        return codec;
    return std::make_shared<FocusGatedCodec>(std::make_shared<PacedCodec>(std::move(codec), timers),
                                             std::move(whenActive));
}

std::shared_ptr<ImageCodec> VebrinImageCodecs::instantiateImageCodecWithSize(const QByteArray &buffer, QSize targetSize)
{
    return wrapAnimated(ReaderCodec::open(buffer, targetSize), m_whenActive ? m_whenActive : alwaysActive, m_timers());
}

namespace {
// Process-wide: the image library takes one codec binding for the whole process.
std::unique_ptr<VebrinBinding> &bindingSlot()
{
    static std::unique_ptr<VebrinBinding> binding;
    return binding;
}
} // namespace

VebrinBinding::VebrinBinding() : m_codecs(std::make_shared<VebrinImageCodecs>(timersFn())) {}

VebrinImageCodecs::Timers VebrinBinding::timersFn()
{
    return [this]() -> TimerSource & { return timers(); };
}

TimerSource &VebrinBinding::timers()
{
    if (m_focus)
        return m_focus->timers();
    if (!m_qtTimers)
        m_qtTimers = makeQtTimerSource();
    return *m_qtTimers;
}

VebrinBinding &VebrinBinding::ensureInitialized()
{
    auto &binding = bindingSlot();
    if (!binding)
        binding.reset(new VebrinBinding);
    return *binding;
}

bool VebrinBinding::isInitialized()
{
    return bool(bindingSlot());
}

void VebrinBinding::setImageCodecsForTesting(std::shared_ptr<ImageCodecFactory> codecs)
{
    m_codecs = codecs ? std::move(codecs) : std::make_shared<VebrinImageCodecs>(timersFn(), m_whenActive);
}

void VebrinBinding::gateOn(AppFocus &focus)
{
    m_focus = &focus;
    m_whenActive = [focus = QPointer<AppFocus>(&focus)] { return focus ? focus->whenActive() : alwaysActive(); };
    if (std::dynamic_pointer_cast<VebrinImageCodecs>(m_codecs))
        m_codecs = std::make_shared<VebrinImageCodecs>(timersFn(), m_whenActive);
}

void installAppBinding(AppFocus &focus)
{
    VebrinBinding::ensureInitialized().gateOn(focus);
}
