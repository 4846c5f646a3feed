#pragma once
// The rolling recording of a call ("vebrin/clip_buffer"): the last 30 seconds of the voices of
// those who allow being clipped, and the member's own microphone when the member allows it too,
// mixed to 48 kHz mono in the native half's memory (never on disk). The media plug-in answers
// the channel in process: each call is the native half's method "clipBuffer/<method>".
//
//   "isSupported"                            -> bool (null: false)
//   "start"          {"seconds", "sampleRate"}
//   "stop"                                     drops what was recorded
//   "setLocalMuted"  {"muted"}
//   "setIncludeLocal" {"include"}
//   "setIncluded"    {"participantSids": sorted list of the included voices' track ids}
//   "snapshot"                               -> float32 list (or a list of numbers), oldest first
//
// Two participant attributes of the room carry it between the members of a call: "vebrin.clip"
// ("1": others may keep this member's voice) and "vebrin.clipping" ("1": this member's buffer runs).
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json_fwd.h"

namespace media {
class MediaPlugin;
}

namespace soundboard {

inline constexpr char kClipBufferChannel[] = "vebrin/clip_buffer";
inline constexpr char kClipBufferMethodPrefix[] = "clipBuffer/";
inline constexpr char kClipAttribute[] = "vebrin.clip";
inline constexpr char kClippingAttribute[] = "vebrin.clipping";
inline constexpr int kClipSeconds = 30;
inline constexpr int kClipRate = 48000;

using ClipAttributes = QHash<QString, QString>;

// What the clip controller needs of the current call; the voice engine builds it after every
// change of the room. The default is the record with no call.
struct ClipCall
{
    const void *room = nullptr;    // the room object of the call; null without one
    QSet<QString> allowed;         // the voices of the others whose "vebrin.clip" is "1"
    bool othersClipping = false;   // another participant's "vebrin.clipping" is "1"
    std::optional<bool> allowSelf; // the member's own consent; none while not known
    bool localMuted = true;        // the microphone counts as silent (mute, push-to-talk, link)
    // Publishes both attributes on the member's own participant; throws on failure. Empty when
    // there is no local participant.
    std::function<QCoro::Task<>(ClipAttributes)> setAttributes;
    const void *publisher = nullptr; // whom `setAttributes` publishes for: another is a new target
    ClipAttributes attributes;       // the member's own attributes as the room shows them now
};

// The voices among `bySid` whose attributes hold "vebrin.clip" = "1".
QSet<QString> clipAllowed(const QHash<QString, ClipAttributes> &bySid);
// Whether any of `maps` holds "vebrin.clipping" = "1".
bool anyoneClipping(const QList<ClipAttributes> &maps);

// The native buffer as the controller drives it. Every call throws what failed.
class ClipBuffer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the buffer exists on this platform (asked once; a call there does nothing).
    virtual QCoro::Task<bool> supported() = 0;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setLocalMuted(bool muted) = 0;
    virtual QCoro::Task<> setIncludeLocal(bool include) = 0;
    virtual QCoro::Task<> setIncluded(QStringList sids) = 0;
    virtual QCoro::Task<QVector<float>> snapshot() = 0;

Q_SIGNALS:
    // The buffer ended by itself (the channel's buffer never does).
    void stoppedByItself();
};

// The seam's side of the channel: the reply of "clipBuffer/<method>", or the failure thrown
// (a media::ChannelError for the platform's errors).
class ClipChannel
{
public:
    virtual ~ClipChannel() = default;
    virtual QCoro::Task<Json> invoke(QString method, Json arguments) = 0;
};

// The channel on the media plug-in.
class PluginClipChannel final : public ClipChannel
{
public:
    explicit PluginClipChannel(media::MediaPlugin &plugin) : m_plugin(plugin) {}
    QCoro::Task<Json> invoke(QString method, Json arguments) override;

private:
    media::MediaPlugin &m_plugin;
};

// The buffer on "vebrin/clip_buffer". Readiness is asked once and shared by every call: a missing
// plug-in means unsupported (silently), another platform error unsupported with a log line, any
// other failure fails this call and every later one. Unsupported, every call does nothing and a
// snapshot is empty.
class MethodChannelClipBuffer final : public ClipBuffer
{
public:
    explicit MethodChannelClipBuffer(ClipChannel &channel, QObject *parent = nullptr);
    QCoro::Task<bool> supported() override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setLocalMuted(bool muted) override;
    QCoro::Task<> setIncludeLocal(bool include) override;
    QCoro::Task<> setIncluded(QStringList sids) override;
    QCoro::Task<QVector<float>> snapshot() override;

    // The samples of a "snapshot" reply: a float32 list as is, numbers converted, else none.
    static QVector<float> samplesFrom(const Json &reply);

private:
    QCoro::Task<bool> ready();
    QCoro::Task<> send(QString method, Json arguments);

    ClipChannel &m_channel;
    async::SharedTask<bool> m_ready;
};

} // namespace soundboard
