#pragma once
// A video renderer: one native texture that shows a media stream. It creates the texture, binds a
// stream to it, caps its frame rate, follows its size and rotation through the texture's event
// channel, keeps the newest frame the native half drew, and releases the texture.
#include <QImage>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/media/plugin/media_stream.h"

namespace media {

class MediaPlugin;

struct RTCVideoValue
{
    double width = 0;
    double height = 0;
    int rotation = 0; // degrees; 90 and 270 are quarter turns

    // width / height, turned for a quarter turn; 1.0 while either side is 0.
    double aspectRatio() const;
    bool operator==(const RTCVideoValue &) const = default;
};

class RTCVideoRenderer : public QObject
{
    Q_OBJECT
public:
    explicit RTCVideoRenderer(MediaPlugin &plugin, QObject *parent = nullptr);
    ~RTCVideoRenderer() override;

    const RTCVideoValue &value() const { return m_value; }
    std::optional<qint64> textureId() const { return m_textureId; }
    const StreamPtr &srcObject() const { return m_srcObject; }
    bool disposed() const { return m_disposed; }
    // The newest frame drawn into the texture (null before the first).
    const QImage &frame() const { return m_frame; }
    // Whether there is a texture and a stream to show.
    bool renderVideo() const { return m_textureId && m_srcObject; }

    // Creates the texture once: later callers wait for the first call and share its outcome,
    // its failure included.
    QCoro::Task<> initialize();
    // Binds `stream` (none unbinds) and returns at once; the value follows the native reply.
    // Throws MediaFailure on a disposed renderer and before initialize.
    void setSrcObject(StreamPtr stream);
    // Caps the frame rate; a native half without the cap is left alone.
    QCoro::Task<> setMaxFrameRate(int fps);
    // Called after a size or rotation change.
    std::function<void()> onResize;
    // Releases the texture. When the native half fails to, the renderer is released all the same
    // and the failure reaches the caller.
    QCoro::Task<> dispose();

Q_SIGNALS:
    // Every new value, also when the numbers stay the same.
    void valueChanged();
    void frameChanged();

private:
    QCoro::Task<> runInitialize();
    QCoro::Task<> bind(StreamPtr stream, Json arguments);
    void onEvent(const Json &event);
    void setValue(const RTCVideoValue &value);
    void release();

    MediaPlugin &m_plugin;
    RTCVideoValue m_value;
    bool m_holdsQuietEmpty = true; // the empty value of construction or of the last unbinding
    std::optional<qint64> m_textureId;
    StreamPtr m_srcObject;
    bool m_disposed = false;
    QImage m_frame;
    std::optional<async::SharedTask<void>> m_initializing;
    reactive::Subscription m_subscription;
};

} // namespace media
