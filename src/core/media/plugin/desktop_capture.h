#pragma once
// Desktop capture for screen share: the capturable screens and windows with names and thumbnails,
// kept current from the native half's events, and the probe that asks about a running capture (its
// first frame's size, what the capture can do, how often it stalled). The probe never fails: a
// native half without its methods makes it answer "unsupported".
#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/media/plugin/sync_stream.h"

namespace media {

class MediaPlugin;

enum class DesktopSourceType { screen, window };
QString desktopSourceTypeToString(DesktopSourceType type);

class DesktopCapturerSourceNative
{
public:
    // A source map: "id", "name", "type" text, "thumbnailSize" {"width", "height"} (required,
    // not kept), "thumbnail" bytes (optional).
    static std::shared_ptr<DesktopCapturerSourceNative> fromMap(const Json &map);

    QString id;
    QString name;
    DesktopSourceType type = DesktopSourceType::screen;
    std::optional<QByteArray> thumbnail;
    SyncStream<QString> &nameChanged() { return m_nameChanged; }
    SyncStream<QByteArray> &thumbnailChanged() { return m_thumbnailChanged; }

private:
    friend class DesktopCapturerNative;
    SyncStream<QString> m_nameChanged;
    SyncStream<QByteArray> m_thumbnailChanged;
};

using DesktopSourcePtr = std::shared_ptr<DesktopCapturerSourceNative>;

class DesktopCapturerNative
{
public:
    explicit DesktopCapturerNative(MediaPlugin &plugin);

    // Empties the sources, asks for the sources of `types` and returns them in order.
    QCoro::Task<QList<DesktopSourcePtr>> getSources(QStringList types);
    // Asks the native half to refresh; changes then arrive as events.
    QCoro::Task<bool> updateSources(QStringList types);
    QList<DesktopSourcePtr> sources() const;

    SyncStream<DesktopSourcePtr> &added() { return m_added; }
    SyncStream<DesktopSourcePtr> &removed() { return m_removed; }
    SyncStream<DesktopSourcePtr> &nameChanged() { return m_nameChanged; }
    SyncStream<DesktopSourcePtr> &thumbnailChanged() { return m_thumbnailChanged; }

private:
    void onEvent(const QString &name, const Json &event);
    qsizetype indexOf(const QString &id) const;

    MediaPlugin &m_plugin;
    QList<DesktopSourcePtr> m_sources; // in insertion order, one per id
    SyncStream<DesktopSourcePtr> m_added;
    SyncStream<DesktopSourcePtr> m_removed;
    SyncStream<DesktopSourcePtr> m_nameChanged;
    SyncStream<DesktopSourcePtr> m_thumbnailChanged;
};

struct DesktopCaptureSize
{
    int firstWidth = 0;
    int firstHeight = 0;
    QString toString() const;
    bool operator==(const DesktopCaptureSize &) const = default;
};

struct DesktopCaptureCapabilities
{
    bool patched = false;
    bool wgcWindow = false;
    bool scales = false;
    QString toString() const;
};

struct DesktopCaptureGaps
{
    qint64 videoCount = 0;
    qint64 videoTotalMs = 0;
    qint64 videoMaxMs = 0;
    std::optional<qint64> audioCount;
    std::optional<qint64> audioTotalMs;
    std::optional<qint64> audioMaxMs;
    std::optional<qint64> wifiStalls;
    std::optional<qint64> wifiStallMs;
    static DesktopCaptureGaps fromMap(const Json &map);
};

class DesktopCaptureProbe
{
public:
    // Polls of the first-frame size, and how long they go on.
    static constexpr std::chrono::milliseconds kPollInterval{50};
    static constexpr std::chrono::milliseconds kWaitLimit{1500};

    explicit DesktopCaptureProbe(MediaPlugin &plugin) : m_plugin(plugin) {}

    // The first-frame size of the capture behind `trackId`; none when unsupported or when no frame
    // came within the wait limit.
    QCoro::Task<std::optional<DesktopCaptureSize>> waitForFirstFrame(QString trackId);
    // Asked once per process; every later call gets the same answer.
    QCoro::Task<DesktopCaptureCapabilities> capabilities();
    QCoro::Task<std::optional<DesktopCaptureGaps>> gaps(QString trackId);

private:
    struct ProbeRead
    {
        bool supported = false;
        std::optional<DesktopCaptureSize> size;
    };
    QCoro::Task<ProbeRead> read(QString trackId);
    QCoro::Task<DesktopCaptureCapabilities> readCapabilities();

    MediaPlugin &m_plugin;
    std::optional<async::SharedTask<DesktopCaptureCapabilities>> m_capabilities;
};

} // namespace media
