#include "core/utils/media/video_frame.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <clocale>
#include <variant>

#include "core/base/log.h"
#include "core/utils/media/mpv_library.h"
#include "core/utils/media/private_files.h"

namespace media {

namespace {

using namespace std::chrono_literals;

constexpr auto kFilePrefix = "vebrin-frame-";
constexpr auto kDefaultExtension = "mp4";
constexpr auto kDefaultOpenTimeout = 8000ms;
constexpr auto kSettleDelay = 300ms;      // after opening or seeking, before the screenshot
constexpr auto kSeekRestartWait = 2000ms; // at most this much more for a seek to land
constexpr double kLongVideoSeconds = 2.0; // longer videos are captured at kCaptureAtSeconds
constexpr auto kCaptureAt = "1";          // seconds
constexpr int kMaxConcurrentPlayers = 4;
constexpr uint64_t kWidthReply = 1;

// Process-wide: how long the player library may take to open a file (tests shorten it).
std::atomic<qint64> g_openTimeoutMs{kDefaultOpenTimeout.count()};

QThreadPool &playerPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kMaxConcurrentPlayers);
        return p;
    }();
    return *pool;
}

using FrameResult = std::variant<QByteArray, QString>; // PNG bytes or the failure

class Player
{
public:
    explicit Player(const MpvLibrary &api) : m_api(api), m_handle(api.create()) {}
    ~Player()
    {
        if (m_handle)
            m_api.terminateDestroy(m_handle);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    mpv_handle *handle() const { return m_handle; }
    QString errorText(int code) const { return QString::fromUtf8(m_api.errorString(code)); }

private:
    const MpvLibrary &m_api;
    mpv_handle *m_handle;
};

// Turns the node of "screenshot-raw" into PNG bytes.
FrameResult encodeScreenshot(const mpv_node &node)
{
    if (node.format != MPV_FORMAT_NODE_MAP)
        return QStringLiteral("the screenshot is not a map");
    qint64 w = 0, h = 0, stride = 0;
    QByteArray format;
    const mpv_byte_array *data = nullptr;
    for (int i = 0; i < node.u.list->num; ++i) {
        const QByteArray key(node.u.list->keys[i]);
        const mpv_node &v = node.u.list->values[i];
        if (key == "w" && v.format == MPV_FORMAT_INT64)
            w = v.u.int64;
        else if (key == "h" && v.format == MPV_FORMAT_INT64)
            h = v.u.int64;
        else if (key == "stride" && v.format == MPV_FORMAT_INT64)
            stride = v.u.int64;
        else if (key == "format" && v.format == MPV_FORMAT_STRING)
            format = v.u.string;
        else if (key == "data" && v.format == MPV_FORMAT_BYTE_ARRAY)
            data = v.u.ba;
    }
    if (!data || w <= 0 || h <= 0 || stride < w * 4 || qint64(data->size) < stride * h)
        return QStringLiteral("the screenshot is empty");
    if (format != "bgr0")
        return QStringLiteral("unexpected screenshot format ") + QString::fromLatin1(format);
    // "bgr0" is B, G, R, unused in memory: the layout of QImage::Format_RGB32 on little-endian.
    const QImage frame(static_cast<const uchar *>(data->data), int(w), int(h), qsizetype(stride), QImage::Format_RGB32);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!frame.save(&out, "PNG") || png.isEmpty())
        return QStringLiteral("the frame would not encode");
    return png;
}

// What the event loop of one player has seen so far.
struct EventState
{
    bool widthSeen = false;
    bool restarted = false;
    QString failure;

    void take(const mpv_event *event, const Player &player)
    {
        switch (event->event_id) {
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            failure = end && end->reason == MPV_END_FILE_REASON_ERROR
                          ? QStringLiteral("the video could not be opened: ") + player.errorText(end->error)
                          : QStringLiteral("the video ended before a picture was shown");
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            failure = QStringLiteral("the player shut down");
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            restarted = true;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *prop = static_cast<const mpv_event_property *>(event->data);
            if (event->reply_userdata == kWidthReply && prop->format == MPV_FORMAT_INT64 &&
                *static_cast<const int64_t *>(prop->data) > 0)
                widthSeen = true;
            break;
        }
        default:
            break;
        }
    }
};

FrameResult grabFrame(const QString &path, std::chrono::milliseconds openTimeout)
{
    const MpvLibrary &api = mpvLibrary();
    if (!api.ok())
        return api.loadError;
    Player player(api);
    mpv_handle *mpv = player.handle();
    if (!mpv)
        return QStringLiteral("the player could not be created");

    // No video or audio output, no scripts or configuration of the user's own player.
    const std::pair<const char *, const char *> options[] = {
        {"vo", "null"},  {"ao", "null"},   {"aid", "no"},          {"title", "frame"},
        {"vid", "auto"}, {"pause", "yes"}, {"load-scripts", "no"}, {"config", "no"},
        {"ytdl", "no"},  {"osc", "no"},    {"terminal", "no"},     {"input-default-bindings", "no"},
    };
    for (const auto &[name, value] : options)
        api.setOptionString(mpv, name, value);
    if (int rc = api.initialize(mpv); rc < 0)
        return QStringLiteral("the player did not start: ") + player.errorText(rc);
    api.observeProperty(mpv, kWidthReply, "width", MPV_FORMAT_INT64);

    const QByteArray file = QFile::encodeName(path);
    const char *load[] = {"loadfile", file.constData(), nullptr};
    if (int rc = api.command(mpv, load); rc < 0)
        return QStringLiteral("the video could not be opened: ") + player.errorText(rc);

    // Events are read until `done` answers true, the file fails or `deadline` passes.
    EventState state;
    const auto pump = [&](QDeadlineTimer deadline, const auto &done) {
        while (!done()) {
            if (!state.failure.isEmpty() || deadline.hasExpired())
                return false;
            const double waitSeconds = double(deadline.remainingTime()) / 1000.0;
            state.take(api.waitEvent(mpv, waitSeconds), player);
        }
        return true;
    };

    const QDeadlineTimer openDeadline(openTimeout);
    if (!pump(openDeadline, [&] { return state.widthSeen; })) {
        if (!state.failure.isEmpty())
            return state.failure;
        return QStringLiteral("no video picture within %1 ms").arg(openTimeout.count());
    }

    double duration = 0;
    api.getProperty(mpv, "duration", MPV_FORMAT_DOUBLE, &duration);
    if (duration > kLongVideoSeconds) {
        state.restarted = false;
        const char *seek[] = {"seek", kCaptureAt, "absolute", nullptr};
        if (int rc = api.command(mpv, seek); rc < 0)
            return QStringLiteral("the seek failed: ") + player.errorText(rc);
    }
    // Let the frame settle; a seek that has not landed yet gets a little longer.
    pump(QDeadlineTimer(kSettleDelay), [] { return false; });
    if (!state.failure.isEmpty())
        return state.failure;
    pump(QDeadlineTimer(kSeekRestartWait), [&] { return state.restarted; });

    mpv_node args[2];
    char screenshotRaw[] = "screenshot-raw";
    char videoOnly[] = "video";
    args[0].format = MPV_FORMAT_STRING;
    args[0].u.string = screenshotRaw;
    args[1].format = MPV_FORMAT_STRING;
    args[1].u.string = videoOnly;
    mpv_node_list list{2, args, nullptr};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &list;
    mpv_node result{};
    if (int rc = api.commandNode(mpv, &command, &result); rc < 0)
        return QStringLiteral("no screenshot: ") + player.errorText(rc);
    FrameResult frame = encodeScreenshot(result);
    api.freeNodeContents(&result);
    return frame;
}

} // namespace

QString videoFrameExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString::fromLatin1(kDefaultExtension);
    const QString ext = safeExtension(name.mid(dot + 1).toLower());
    return ext.isEmpty() ? QString::fromLatin1(kDefaultExtension) : ext;
}

bool mediaPlayerAvailable()
{
    return mpvLibrary().ok();
}

void setVideoOpenTimeoutForTesting(std::chrono::milliseconds timeout)
{
    g_openTimeoutMs = timeout.count() > 0 ? timeout.count() : kDefaultOpenTimeout.count();
}

QCoro::Task<std::optional<QByteArray>> firstVideoFrame(QByteArray bytes, QString name)
{
    QString path;
    try {
        path = writePrivateFile(QString::fromLatin1(kFilePrefix) + randomHexName(), videoFrameExtension(name), bytes);
    } catch (const std::exception &e) {
        qCDebug(lcMedia).noquote() << "[video frame]" << e.what();
        co_return std::nullopt;
    }
    // The player library refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    const std::chrono::milliseconds timeout(g_openTimeoutMs.load());
    FrameResult result;
    try {
        auto future = QtConcurrent::run(&playerPool(), [path, timeout] { return grabFrame(path, timeout); });
        result = co_await future;
    } catch (const std::exception &e) {
        result = QString::fromUtf8(e.what());
    }
    QFile::remove(path);
    if (const auto *failure = std::get_if<QString>(&result)) {
        qCDebug(lcMedia).noquote() << "[video frame]" << *failure;
        co_return std::nullopt;
    }
    co_return std::get<QByteArray>(result);
}

} // namespace media
