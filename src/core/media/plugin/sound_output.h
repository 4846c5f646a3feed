#pragma once
// The "vebrin/sound_output" channel: routed playback of whole sound files on the call's output,
// the length of a file and the default output device. The media plug-in answers it in process:
// each call is the native half's method "soundOutput/<method>", and the half's calls back come
// as events "soundOutput/<method>" on the global event channel.
//
//   "play"      {"id", "bytes", "startMs", "endMs" (0: to the end), "volume" 0..1, "deviceId"}
//   "stop"      {"id"}            harmless for an id that ended or was never seen
//   "duration"  {"bytes"}         -> integer milliseconds
//   "decode"    {"bytes", "startMs", "endMs"} -> {"lengthMs", "peaks": float32 list, the largest
//               magnitude of each 10 ms; "samples": float32 list, the window at 48 kHz mono}
//   "endpoints"                   -> {"defaultId"}
//   from the half: "ended" {"id"}, "defaultChanged" {"id"}
//
// SoundOutput holds what the routed output keeps for the process: whether the plug-in exists,
// the id counter, the sounds playing, and a bounded cache of recently played files.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

namespace async {
class CompletionSignal;
}

namespace media {

class MediaPlugin;

inline constexpr char kSoundOutputChannel[] = "vebrin/sound_output";
inline constexpr char kSoundOutputMethodPrefix[] = "soundOutput/";

// The channel as its callers see it. `done` runs once, later, with the reply or the failure;
// `missingPlugin` marks the platform's "no handler for this channel" failure.
class SoundOutputChannel
{
public:
    struct Reply
    {
        Json value;
        bool failed = false;
        bool missingPlugin = false;
        QString message;
    };
    using Done = std::function<void(Reply)>;
    // A call from the native side: its method ("ended", "defaultChanged") and arguments.
    using Handler = std::function<void(const QString &method, const Json &arguments)>;
    virtual ~SoundOutputChannel() = default;
    virtual void call(const QString &method, Json arguments, Done done) = 0;
    virtual void setHandler(Handler handler) = 0;
};

// The channel on the media plug-in. Replies of calls still out when this object goes are dropped.
class PluginSoundOutput final : public QObject, public SoundOutputChannel
{
public:
    explicit PluginSoundOutput(MediaPlugin &plugin, QObject *parent = nullptr);
    void call(const QString &method, Json arguments, Done done) override;
    void setHandler(Handler handler) override;

private:
    MediaPlugin &m_plugin;
    Handler m_handler;
    reactive::Subscription m_events;
};

// Least recently used bytes by key: at most kBytes in all and kEntries files.
class SoundBytesCache
{
public:
    static constexpr qint64 kBytes = 16 * 1024 * 1024;
    static constexpr int kEntries = 48;

    // The bytes of `key`, made the newest entry; none when not held.
    std::optional<QByteArray> take(const QString &key);
    // Replaces an older entry; bytes over kBytes are not kept. Evicts the oldest past a bound.
    void put(const QString &key, const QByteArray &bytes);
    bool contains(const QString &key) const;
    int count() const { return int(m_order.size()); }
    qint64 totalBytes() const { return m_total; }

private:
    void remove(const QString &key);
    std::list<std::pair<QString, QByteArray>> m_order; // oldest first
    QHash<QString, std::list<std::pair<QString, QByteArray>>::iterator> m_index;
    qint64 m_total = 0;
};

class NativeSound;

// A file decoded by the native side: its length, its peak envelope (one value in 0..1 per
// 10 ms) and the samples of the window asked for (48 kHz mono).
struct DecodedSound
{
    static constexpr int kPeakMs = 10;
    static constexpr int kRate = 48000;
    qint64 lengthMs = 0;
    QVector<float> peaks;
    QVector<float> samples;

    // The reply of "decode"; none unless it has a positive length and both lists (numbers
    // outside 0..1 in the envelope are held to it).
    static std::optional<DecodedSound> fromReply(const Json &reply);
};

// The routed output of one process (or one test).
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    // Downloads a sound by URL; throws on failure.
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl url)>;
    // Where the call's voice plays (the device chosen in the settings); empty for the default.
    using DeviceId = std::function<QString()>;

    SoundOutput(SoundOutputChannel &channel, Fetch fetch, DeviceId deviceId, QObject *parent = nullptr);
    ~SoundOutput() override;

    // A new routed sound, or null once the plug-in was found missing.
    std::shared_ptr<NativeSound> createRoutedSound();
    bool supported() const { return m_supported; }
    // The file's length in milliseconds; none for a missing, zero or negative reply or a failure.
    QCoro::Task<std::optional<qint64>> duration(QByteArray bytes);
    // The file decoded, with the samples from `startMs` to `endMs` (0, 0: none); none when the
    // native side cannot decode it or is missing.
    QCoro::Task<std::optional<DecodedSound>> decode(QByteArray bytes, qint64 startMs, qint64 endMs);
    // The system's default output device; none when unsupported or on any failure.
    QCoro::Task<std::optional<QString>> defaultOutputIdForCall();
    SoundBytesCache &cache() { return m_cache; }
    int playingCount() const { return int(m_playing.size()); }

    // The default HTTP download: 20 s time-out, status 200 only, at most kBytes of body.
    static Fetch httpFetch(QObject *owner);

Q_SIGNALS:
    // The new default output device each time it changes (never once unsupported).
    void defaultOutputChanged(const QString &id);

private:
    friend class NativeSound;
    void installHandler();
    void onNative(const QString &method, const Json &arguments);
    QCoro::Task<QByteArray> load(QString assetKey, QUrl url);
    Json::binary_t binaryOf(const QByteArray &bytes) const;

    SoundOutputChannel &m_channel;
    Fetch m_fetch;
    DeviceId m_deviceId;
    bool m_supported = true;
    bool m_listening = false;
    qint64 m_nextId = 1;
    QHash<qint64, std::weak_ptr<NativeSound>> m_playing;
    SoundBytesCache m_cache;
};

// One routed playback; plays at most once.
class NativeSound : public std::enable_shared_from_this<NativeSound>
{
public:
    struct Source
    {
        std::optional<QByteArray> bytes;
        QString assetKey; // "assets/..." of an application asset
        QUrl url;
    };

    explicit NativeSound(SoundOutput &output);
    ~NativeSound();

    // Completes when the native side reports that this sound ended.
    async::CompletionSignal &done() { return *m_done; }
    std::optional<qint64> id() const { return m_id; }
    bool stopped() const { return m_stopped; }

    // Loads the bytes when none were given and sends "play"; throws what the load or the channel
    // threw. A stop meanwhile returns without playing.
    QCoro::Task<> start(qint64 startMs, std::optional<qint64> endMs, double volume, Source source);
    // Sends "stop" once an id was given, without waiting; the second call does nothing.
    void stop();

private:
    friend class SoundOutput;
    QPointer<SoundOutput> m_output;
    std::unique_ptr<async::CompletionSignal> m_done;
    std::optional<qint64> m_id;
    bool m_stopped = false;
};

} // namespace media
