#pragma once
// Decoding of every image the program shows, with two wrappers around animated ones: frames are
// handed out no faster than their own durations, and no frame after the first is handed out
// while the program is paused (see AppFocus). The player in animated_image_player.h drives them.
//
//     auto codec = VebrinBinding::ensureInitialized().imageCodecs().instantiateImageCodecWithSize(bytes, {64, 64});
//     std::optional<ImageFrame> frame = co_await codec->nextFrame();
#include <QByteArray>
#include <QPointer>
#include <QImage>
#include <QSize>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"

class AppFocus;
class TimerSource;

struct ImageFrame
{
    QImage image;
    std::chrono::milliseconds duration{0}; // how long to show it; zero: ask for the next one now
};

// One decoded image stream, still or animated.
class ImageCodec
{
public:
    virtual ~ImageCodec() = default;
    virtual int frameCount() const = 0;
    // How many times the animation repeats after its first run; -1 forever, 0 plays once.
    virtual int repetitionCount() const = 0;
    // The next frame, wrapping round after the last. None once the codec was disposed or when
    // the data cannot be decoded any further. Keep the codec alive until the answer came.
    virtual QCoro::Task<std::optional<ImageFrame>> nextFrame() = 0;
    virtual void dispose() = 0;
};

// The standard decoder: Qt's image readers (GIF, WebP, PNG, JPEG, ...) over encoded bytes,
// scaled to the target size when one is given. Frames are decoded on a worker thread.
class ReaderCodec final : public ImageCodec
{
public:
    // Durations at or under this are shown for kShortFrameDuration, as browsers do: such files
    // rely on it, and a zero duration would otherwise decode frames without pause.
    static constexpr std::chrono::milliseconds kShortFrameLimit{10};
    static constexpr std::chrono::milliseconds kShortFrameDuration{100};

    // None when the bytes are not an image Qt can read.
    static std::shared_ptr<ReaderCodec> open(const QByteArray &bytes, QSize targetSize = {});

    int frameCount() const override { return m_frameCount; }
    int repetitionCount() const override { return m_repetitionCount; }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override;
    void dispose() override;

    struct State;

private:
    ReaderCodec() = default;
    std::shared_ptr<State> m_state;
    int m_frameCount = 1;
    int m_repetitionCount = 0;
};

// Hands frames out no faster than their durations: a frame that arrives before the previous
// one's time is up waits for the rest; a frame whose decoding took longer goes out at once.
// Every frame goes out with a zero duration, so the pacing here is the only one.
class PacedCodec final : public ImageCodec
{
public:
    using Elapsed = std::function<qint64()>; // milliseconds
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // Without `elapsed` a stopwatch starts now; without `wait` a timer of `timers` waits (and a
    // dispose ends that wait at once, so a stopped player leaves nothing waiting behind).
    PacedCodec(std::shared_ptr<ImageCodec> inner, TimerSource &timers, Elapsed elapsed = {}, Wait wait = {});

    int frameCount() const override { return m_inner->frameCount(); }
    int repetitionCount() const override { return m_inner->repetitionCount(); }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override;
    void dispose() override;

private:
    std::shared_ptr<ImageCodec> m_inner;
    TimerSource &m_timers;
    Elapsed m_elapsed;
    Wait m_wait;
    std::optional<qint64> m_due;
    std::shared_ptr<async::CompletionSignal> m_disposedSignal = std::make_shared<async::CompletionSignal>();
};

// Lets the first frame through at once; every later frame first waits until the program is
// active. A codec disposed meanwhile delivers nothing more.
class FocusGatedCodec final : public ImageCodec
{
public:
    using WhenActive = std::function<std::shared_ptr<async::CompletionSignal>()>;

    FocusGatedCodec(std::shared_ptr<ImageCodec> paced, WhenActive whenActive);

    int frameCount() const override { return m_paced->frameCount(); }
    int repetitionCount() const override { return m_paced->repetitionCount(); }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override;
    void dispose() override;
    bool isDisposed() const { return m_disposed; }

private:
    std::shared_ptr<ImageCodec> m_paced;
    WhenActive m_whenActive;
    bool m_first = true;
    bool m_disposed = false;
    std::shared_ptr<async::CompletionSignal> m_disposedSignal = std::make_shared<async::CompletionSignal>();
};

// An animated image shown frozen on its first frame.
class FirstFrameCodec final : public ImageCodec
{
public:
    explicit FirstFrameCodec(std::shared_ptr<ImageCodec> inner) : m_inner(std::move(inner)) {}
    int frameCount() const override { return 1; }
    int repetitionCount() const override { return 0; }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override { return m_inner->nextFrame(); }
    void dispose() override { m_inner->dispose(); }

private:
    std::shared_ptr<ImageCodec> m_inner;
};

// A codec with at most one frame comes back as it is; an animated one comes back paced on `timers`
// and gated.
std::shared_ptr<ImageCodec> wrapAnimated(std::shared_ptr<ImageCodec> codec, FocusGatedCodec::WhenActive whenActive,
                                         TimerSource &timers);

// Where every codec of the program comes from.
class ImageCodecFactory
{
public:
    virtual ~ImageCodecFactory() = default;
    // None when the bytes are not a readable image.
    virtual std::shared_ptr<ImageCodec> instantiateImageCodecWithSize(const QByteArray &buffer, QSize targetSize) = 0;
};

// The standard decoder with the animation wrappers, paced on `timers` and gated on `whenActive`
// (none: never waits).
class VebrinImageCodecs final : public ImageCodecFactory
{
public:
    using Timers = std::function<TimerSource &()>;
    explicit VebrinImageCodecs(Timers timers, FocusGatedCodec::WhenActive whenActive = {})
        : m_timers(std::move(timers)), m_whenActive(std::move(whenActive))
    {}
    std::shared_ptr<ImageCodec> instantiateImageCodecWithSize(const QByteArray &buffer, QSize targetSize) override;

private:
    Timers m_timers;
    FocusGatedCodec::WhenActive m_whenActive;
};

// The program's hooks into image decoding, installed once at start.
class VebrinBinding
{
public:
    // Installs the binding on the first call; later calls return the installed one.
    static VebrinBinding &ensureInitialized();
    static bool isInitialized();

    ImageCodecFactory &imageCodecs() { return *m_codecs; }
    // Tests: a factory of their own (nullptr: back to VebrinImageCodecs).
    void setImageCodecsForTesting(std::shared_ptr<ImageCodecFactory> codecs);
    // Animations wait for `focus` (while it lives) from now on, paced on its context's timers.
    void gateOn(AppFocus &focus);
    // The timers animations are paced on: those of the focus gated on while it lives, else QTimers.
    TimerSource &timers();

private:
    VebrinBinding();
    VebrinImageCodecs::Timers timersFn();
    QPointer<AppFocus> m_focus;
    std::unique_ptr<TimerSource> m_qtTimers;
    FocusGatedCodec::WhenActive m_whenActive;
    std::shared_ptr<ImageCodecFactory> m_codecs;
};

// The start-up step: installs VebrinBinding, its animations gated on `focus`.
void installAppBinding(AppFocus &focus);
