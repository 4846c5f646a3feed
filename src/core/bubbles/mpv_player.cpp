/*
 * Plays media through libmpv, with video rendered in software into a QImage. Opening a network
 * address registers it under a private stream URI; the library then calls back on its own threads,
 * and a RangedReader fetches the bytes through the program's HTTP client. Events and new frames
 * travel the other way: a library callback queues a call to the player's thread, where the state
 * is updated and changed() is emitted. Commands therefore only make requests, and most state
 * follows from the events. Teardown order matters, because the library holds raw pointers to the
 * stream table and the wake record.
 */
#include "core/bubbles/mpv_player.h"

#include <QMetaObject>
#include <QPointer>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/bubbles/media_safety.h"
#include "core/bubbles/ranged_source.h"
#include "core/services/voice_volumes.h"
#include "core/utils/media/mpv_library.h"

namespace bubbles {
namespace {

// These ids are given to observeProperty() and come back as reply_userdata, which is how
// drainEvents() tells the properties apart.
constexpr quint64 kTimePosReply = 1;
constexpr quint64 kDurationReply = 2;
constexpr quint64 kPauseReply = 3;
constexpr quint64 kWidthReply = 4;
constexpr quint64 kHeightReply = 5;
// Network addresses are handed to the library under this protocol, so their bytes come through
// the program's HTTP client (stream callbacks), never through the library's own network code.
constexpr char kStreamProtocol[] = "vebrin-media";

// The player library's table, loaded on first use.
const media::MpvLibrary &mpv()
{
    return media::mpvLibrary();
}

// The addresses a player may open through its stream protocol, and the hub their readers share.
// Handed to the library as the protocol's user data; freed after the library has stopped.
struct StreamTargets
{
    std::shared_ptr<RangedSourceHub> hub;
    // Guards byUri, which open() changes on the player's thread while openStream() reads it on a
    // library thread.
    QMutex mutex;
    QHash<QByteArray, QUrl> byUri;
};

// The stream callbacks run on the library's threads: they read through a RangedReader, which
// waits there for the UI thread's HTTP client.
int openStream(void *userData, char *uri, mpv_stream_cb_info *info)
{
    auto *targets = static_cast<StreamTargets *>(userData);
    QUrl target;
    {
        // The lock covers only the lookup. Held during reader->open(), which waits for the UI
        // thread, it could deadlock with a UI thread blocked on the same mutex in
        // MpvPlayer::open().
        QMutexLocker lock(&targets->mutex);
        target = targets->byUri.value(QByteArray(uri));
    }
    // A URI that is no longer in the table yields a default, invalid QUrl, so a stream request
    // overtaken by a later open() fails here.
    if (!target.isValid())
        return MPV_ERROR_LOADING_FAILED;
    auto reader = std::make_unique<RangedReader>(targets->hub, target);
    if (!reader->open())
        return MPV_ERROR_LOADING_FAILED;
    // Ownership passes to the library on success, and close_fn deletes the reader. On the earlier
    // returns the unique_ptr frees it.
    info->cookie = reader.release();
    info->read_fn = [](void *cookie, char *buf, uint64_t nbytes) -> int64_t {
        // Clamped first, because a count above INT64_MAX would turn negative as a qint64.
        return static_cast<RangedReader *>(cookie)->read(buf, qint64(std::min<uint64_t>(nbytes, INT64_MAX)));
    };
    info->seek_fn = [](void *cookie, int64_t offset) -> int64_t {
        const qint64 at = static_cast<RangedReader *>(cookie)->seek(offset);
        return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
    };
    info->size_fn = [](void *cookie) -> int64_t {
        const qint64 size = static_cast<RangedReader *>(cookie)->size();
        // An unknown size is reported as unsupported, which libmpv takes as a stream without a
        // known length rather than as a failure.
        return size < 0 ? int64_t(MPV_ERROR_UNSUPPORTED) : int64_t(size);
    };
    info->close_fn = [](void *cookie) { delete static_cast<RangedReader *>(cookie); };
    // May run on another thread while a read is blocked, so that the library can abandon a slow
    // stream.
    info->cancel_fn = [](void *cookie) { static_cast<RangedReader *>(cookie)->cancel(); };
    return 0;
}

class MpvPlayer final : public MediaPlayer
{
public:
    // Each step that the player can't do without destroys the handle and leaves it null on
    // failure; valid() then reports false and createMpvPlayer() discards the object.
    explicit MpvPlayer(bool audio)
        : m_alive(std::make_shared<std::atomic<bool>>(true)), m_targets(std::make_unique<StreamTargets>())
    {
        m_targets->hub = std::make_shared<RangedSourceHub>(this, http::createHttpClient(this));
        const media::MpvLibrary &f = mpv();
        m_handle = f.create();
        if (!m_handle)
            return;
        // No window, scripts, configuration or key bindings of a user's own player.
        const std::pair<const char *, const char *> options[] = {
            {"vo", "libmpv"},       {"ao", audio ? "pulse,alsa,null" : "null"},
            {"pause", "yes"},       {"keep-open", "yes"},
            {"load-scripts", "no"}, {"config", "no"},
            {"ytdl", "no"},         {"osc", "no"},
            {"terminal", "no"},     {"input-default-bindings", "no"},
            {"idle", "yes"},        {"hwdec", "no"},
        };
        for (const auto &[name, value] : options)
            f.setOptionString(m_handle, name, value);
        if (f.initialize(m_handle) < 0) {
            f.terminateDestroy(m_handle);
            m_handle = nullptr;
            return;
        }
        // The library keeps this raw pointer until terminateDestroy(), so m_targets must live at
        // least that long.
        if (f.streamCbAddRo(m_handle, kStreamProtocol, m_targets.get(), &openStream) < 0) {
            f.terminateDestroy(m_handle);
            m_handle = nullptr;
            return;
        }
        f.observeProperty(m_handle, kTimePosReply, "time-pos", MPV_FORMAT_DOUBLE);
        f.observeProperty(m_handle, kDurationReply, "duration", MPV_FORMAT_DOUBLE);
        f.observeProperty(m_handle, kPauseReply, "pause", MPV_FORMAT_FLAG);
        f.observeProperty(m_handle, kWidthReply, "width", MPV_FORMAT_INT64);
        f.observeProperty(m_handle, kHeightReply, "height", MPV_FORMAT_INT64);
        char sw[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, sw}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        // The context has to exist before a file is loaded, or the libmpv video output has nothing
        // to draw to. Without one the player stays usable, but frame() remains null.
        if (f.renderCreate(&m_render, m_handle, params) < 0)
            m_render = nullptr;
        // Both callbacks run on the library's threads: they only queue a call to this object,
        // and the shared flag keeps them from reaching it once it is gone.
        m_wake = new Wake{this, m_alive};
        f.setWakeupCallback(m_handle, &MpvPlayer::onWakeup, m_wake);
        if (m_render)
            f.setUpdateCallback(m_render, &MpvPlayer::onFrame, m_wake);
    }

    ~MpvPlayer() override
    {
        // The order is binding. The flag turns queued calls into no-ops, and closing the hub
        // releases blocked readers, which terminateDestroy() would otherwise wait for. The render
        // context must be freed before its handle. Only after that can no callback use m_wake, and
        // m_targets goes last, as a member, once this body has ended.
        m_alive->store(false);
        // Readers waiting for the HTTP client give up now, so the library can stop.
        m_targets->hub->close();
        const media::MpvLibrary &f = mpv();
        if (m_render) {
            f.setUpdateCallback(m_render, nullptr, nullptr);
            f.renderFree(m_render);
        }
        if (m_handle) {
            f.setWakeupCallback(m_handle, nullptr, nullptr);
            f.terminateDestroy(m_handle);
        }
        delete m_wake;
    }

    bool valid() const { return m_handle; }

    void open(const QUrl &url) override
    {
        if (!m_handle ||
            !(url.isLocalFile() || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
            fail(QStringLiteral("unsupported address"));
            return;
        }
        m_status = Status::opening;
        m_url = url;
        QByteArray target;
        if (url.isLocalFile()) {
            target = url.toLocalFile().toUtf8();
        } else {
            // Each call gets a new number, the first ending in 1 and the second in 2, so a late
            // request for an earlier URI can't pick up the new address. The real address stays in
            // the table and is not passed to the library.
            target = QByteArray(kStreamProtocol) + "://" + QByteArray::number(++m_opened);
            QMutexLocker lock(&m_targets->mutex);
            m_targets->byUri.clear(); // only the address opened last may be read
            m_targets->byUri.insert(target, url);
        }
        // Success here only means that the load was accepted. The status becomes ready with the
        // file-loaded event, or failed with an end-file error.
        const char *load[] = {"loadfile", target.constData(), nullptr};
        if (const int rc = mpv().command(m_handle, load); rc < 0)
            fail(QString::fromUtf8(mpv().errorString(rc)));
        emit changed();
    }
    void play() override { setPause(false); }
    void pause() override { setPause(true); }
    void seek(qint64 ms) override
    {
        if (!m_handle)
            return;
        // The library takes seconds, so 1500 ms becomes 1.500. The exact flag lands on that time
        // instead of a nearby keyframe.
        const QByteArray to = QByteArray::number(double(ms) / 1000.0, 'f', 3);
        const char *cmd[] = {"seek", to.constData(), "absolute+exact", nullptr};
        mpv().command(m_handle, cmd);
        // Set at once so the position shows the target right away; the next time-pos event
        // replaces it.
        m_position = ms;
    }
    void setVolume(double volume) override
    {
        if (m_handle)
            mpv().setPropertyString(m_handle, "volume",
                                    QByteArray::number(std::clamp(volume, 0.0, 1.0) * 100, 'f', 0).constData());
    }
    Status status() const override { return m_status; }
    bool isPlaying() const override { return m_playing; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return m_duration; }
    QSize videoSize() const override { return m_size; }
    QImage frame() const override { return m_frame; }
    QString errorText() const override { return m_error; }

private:
    // The data of both library callbacks. The queued calls copy the flag's shared_ptr, so they can
    // test it without touching the player or this record.
    struct Wake
    {
        MpvPlayer *player;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    static void onWakeup(void *data)
    {
        auto *wake = static_cast<Wake *>(data);
        if (!wake->alive->load())
            return;
        // libmpv forbids calling its API from inside this callback, so the work is queued to the
        // player's own thread.
        QMetaObject::invokeMethod(
            wake->player,
            [alive = wake->alive, player = wake->player] {
                if (alive->load())
                    player->drainEvents();
            },
            Qt::QueuedConnection);
    }
    static void onFrame(void *data)
    {
        auto *wake = static_cast<Wake *>(data);
        if (!wake->alive->load())
            return;
        QMetaObject::invokeMethod(
            wake->player,
            [alive = wake->alive, player = wake->player] {
                if (alive->load())
                    player->renderFrame();
            },
            Qt::QueuedConnection);
    }

    void setPause(bool paused)
    {
        // m_playing is not touched here; it changes when the observed pause property comes back
        // through drainEvents().
        if (m_handle)
            mpv().setPropertyString(m_handle, "pause", paused ? "yes" : "no");
    }

    void fail(const QString &why)
    {
        m_status = Status::failed;
        m_playing = false;
        m_error = why;
        // Logged through urlForLog(), so a query or fragment does not reach the log.
        qCInfo(lcAttachments).noquote() << "[video] player failed for" << urlForLog(m_url.toString()) << ":" << why;
        emit changed();
    }

    void drainEvents()
    {
        const media::MpvLibrary &f = mpv();
        bool any = false;
        // One wakeup can stand for several events, so the queue is read until it is empty. The
        // zero timeout keeps this thread from blocking.
        for (;;) {
            mpv_event *event = f.waitEvent(m_handle, 0);
            if (!event || event->event_id == MPV_EVENT_NONE)
                break;
            any = true;
            switch (event->event_id) {
            case MPV_EVENT_FILE_LOADED:
                // Only a load in progress becomes ready; a status already set to failed is kept.
                if (m_status == Status::opening)
                    m_status = Status::ready;
                break;
            case MPV_EVENT_END_FILE: {
                const auto *end = static_cast<const mpv_event_end_file *>(event->data);
                // A file also ends when it is stopped or replaced by another loadfile, and those
                // reasons are not failures.
                if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                    fail(QString::fromUtf8(f.errorString(end->error)));
                    return;
                }
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto *prop = static_cast<const mpv_event_property *>(event->data);
                // A property without a value right now, such as the duration with no file loaded,
                // arrives with no data; the last known value stays.
                if (!prop || !prop->data)
                    break;
                switch (event->reply_userdata) {
                case kTimePosReply:
                    // Seconds to whole milliseconds, cut rather than rounded: 1.2345 s gives 1234.
                    m_position = qint64(*static_cast<double *>(prop->data) * 1000);
                    break;
                case kDurationReply:
                    m_duration = qint64(*static_cast<double *>(prop->data) * 1000);
                    break;
                case kPauseReply:
                    m_playing = !*static_cast<int *>(prop->data);
                    break;
                case kWidthReply:
                    // Width and height arrive as separate events. A default QSize is -1 by -1, so
                    // the size stays invalid until both are known, and renderFrame() waits for
                    // that.
                    m_size.setWidth(int(*static_cast<qint64 *>(prop->data)));
                    break;
                case kHeightReply:
                    m_size.setHeight(int(*static_cast<qint64 *>(prop->data)));
                    break;
                default:
                    break;
                }
                break;
            }
            default:
                break;
            }
        }
        if (any)
            emit changed();
    }

    void renderFrame()
    {
        const media::MpvLibrary &f = mpv();
        // renderUpdate() has to be called after each update callback; its flags say whether there
        // is a new frame to draw or the callback had another cause.
        if (!m_render || !(f.renderUpdate(m_render) & MPV_RENDER_UPDATE_FRAME) || !m_size.isValid() || m_size.isEmpty())
            return;
        // A new buffer for each frame: images already handed out by frame() share their pixels
        // with m_frame and must not change under their holders.
        QImage image(m_size, QImage::Format_RGB32);
        int size[2] = {m_size.width(), m_size.height()};
        char format[] = "bgr0"; // B, G, R, unused: Format_RGB32 on little-endian
        // Bytes per row, not pixels: at 4 bytes each, a row of 640 pixels takes 2560.
        size_t stride = size_t(image.bytesPerLine());
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // If rendering fails, the previous frame stays in place and nothing is announced.
        if (f.render(m_render, params) >= 0) {
            m_frame = image;
            emit changed();
        }
    }

    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_render = nullptr;
    std::shared_ptr<std::atomic<bool>> m_alive;
    std::unique_ptr<StreamTargets> m_targets; // outlives the library's handle (see the destructor)
    int m_opened = 0;
    Wake *m_wake = nullptr;
    QUrl m_url;
    Status m_status = Status::idle;
    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QSize m_size;
    QImage m_frame;
    QString m_error;
};

} // namespace

// Returns null when the library could not be loaded or the player could not be set up, so callers
// of the factories must check the result.
std::unique_ptr<MediaPlayer> createMpvPlayer(bool audio)
{
    if (!mpv().ok())
        return nullptr;
    auto player = std::make_unique<MpvPlayer>(audio);
    if (!player->valid())
        return nullptr;
    return player;
}

MediaPlayerFactory mpvPlayerFactory(bool audio)
{
    return [audio] { return createMpvPlayer(audio); };
}

MediaPlayerFactory programPlayerFactory(MediaVolume &volume)
{
    // Loading runs in the background and the factory is returned at once. A player made before it
    // finishes starts at the current value and follows the loaded one, so volume must outlive the
    // players.
    async::detach(volume.ensureLoaded(), "loading the media volume");
    return followingVolume(mpvPlayerFactory(true), volume.volume());
}

} // namespace bubbles
