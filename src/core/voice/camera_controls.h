#pragma once
// The user's camera in a voice room: on and off, the camera device (a saved camera that is gone
// falls back to the default one and is forgotten), front and back, and the background effect
// (none, blur, strong blur, a picture) the media plug-in's native half draws. A saved effect that
// cannot be applied is said before the camera goes out, and the camera goes out without it only
// when the user agrees. The camera's changes (switch, device, flip) run one at a time in the
// order they were asked: a click while a change is in flight waits for it to end. The session composes one and gives it a CameraHost; the voice settings
// use the effect helpers for their preview.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace async {
class CompletionSignal;
}

namespace voice {

enum class CameraPosition { front, back };

// What the camera is published with.
struct CameraCapture
{
    int width = 1280;
    int height = 720;
    int fps = 30;
    int maxBitrate = 1'700'000;
    std::optional<QString> deviceId; // none: the camera at `position`
    CameraPosition position = CameraPosition::front;
};

// The published camera track.
struct CameraTrack
{
    QString trackId;         // the media track's id
    QString captureDeviceId; // "" when its settings name no device
};

// What the plug-in is asked to draw.
struct BackgroundEffect
{
    QString mode = QStringLiteral("none"); // "none", "blur" or "image"
    double blurRadius = 10.0;
    std::optional<QByteArray> image; // only in mode "image"
};

// 20 for "heavy_blur", 10 for everything else.
double backgroundBlurRadius(const QString &effect);
// The bytes of a "data:<type>;base64,<data>" text; none when absent, empty or unreadable.
std::optional<QByteArray> decodeBackgroundImage(const std::optional<QString> &dataUri);
// GIF, animated WebP (ANIM within 1024 bytes) or animated PNG (acTL within 4096 bytes).
bool isAnimatedImageBytes(const QByteArray &bytes);
// The effect a saved setting and picture give.
BackgroundEffect effectFor(const QString &savedEffect, const std::optional<QString> &savedImage);
CameraPosition cameraPositionFromLabel(const QString &label);

class CameraHost
{
public:
    virtual ~CameraHost() = default;
    virtual bool hasRoom() const = 0;
    virtual bool hasLocalParticipant() const = 0;
    // The channel's bits hold administrator or use camera.
    virtual bool canUseCamera() const = 0;
    virtual void refresh() = 0;

    virtual QCoro::Task<std::optional<QString>> savedCameraDeviceId() = 0;
    virtual QCoro::Task<> saveCameraDeviceId(QString deviceId) = 0;
    virtual QCoro::Task<QString> savedBackgroundEffect() = 0;
    virtual QCoro::Task<std::optional<QString>> savedBackgroundImage() = 0;

    virtual std::optional<CameraTrack> publishedCameraTrack() const = 0;
    // The room's local camera switch; its failure's text names the cause ("Overconstrained").
    virtual QCoro::Task<> setCameraEnabled(bool enabled, std::optional<CameraCapture> capture) = 0;
    // Moves the live track's capture to a device (none: the camera at `position`).
    virtual QCoro::Task<> retargetCapture(QString trackId, std::optional<QString> deviceId, CameraPosition position) = 0;
    // The labels of the video inputs by id; throws when they cannot be listed.
    virtual QCoro::Task<QHash<QString, QString>> cameraLabels() = 0;

    virtual QCoro::Task<bool> effectsSupported() = 0;
    virtual QCoro::Task<bool> applyEffect(QString trackId, BackgroundEffect effect) = 0;
    // Says that the saved effect (a translation key) cannot be applied and asks whether the
    // camera may go out without it.
    virtual QCoro::Task<bool> confirmCameraWithoutEffect(QString reasonKey) = 0;
    // "camera_error" with the error's text, when the view is on screen.
    virtual void showCameraError(const QString &error) = 0;
    // "voice_state_update" with the camera's new state (channels only).
    virtual void sendCameraUpdate(bool cameraEnabled) = 0;
};

class CameraControls : public QObject
{
    Q_OBJECT
public:
    explicit CameraControls(CameraHost &host, QObject *parent = nullptr);
    ~CameraControls() override;

    bool cameraEnabled() const { return m_enabled; }
    CameraPosition position() const { return m_position; }
    // The published camera track while the camera is on.
    std::optional<CameraTrack> liveCameraTrack() const;

    // A change of the camera is in flight (or waiting for one).
    bool changing() const;

    QCoro::Task<> toggleCamera();
    QCoro::Task<> switchCameraDevice(QString deviceId);
    QCoro::Task<> flipCamera();
    // Applies the saved effect to a track; whether the plug-in applied it.
    QCoro::Task<bool> applySavedBackgroundEffect(QString trackId);
    QCoro::Task<> reapplyBackgroundEffect();
    // The session ended.
    void sessionLeft() { m_enabled = false; }

private:
    // Waits until every change asked before this one has ended; the returned turn ends this one
    // when it goes (also when its coroutine is destroyed).
    using Turn = std::shared_ptr<void>;
    QCoro::Task<Turn> takeTurn();
    QCoro::Task<> toggleCameraNow();
    QCoro::Task<> switchCameraDeviceNow(QString deviceId);
    QCoro::Task<> flipCameraNow();
    // A translation key when the saved effect cannot be applied here, else none.
    QCoro::Task<std::optional<QString>> effectProblem();
    QCoro::Task<> retargetCamera(QString trackId, std::optional<QString> deviceId, CameraPosition position);

    CameraHost &m_host;
    bool m_enabled = false;
    CameraPosition m_position = CameraPosition::front;
    std::shared_ptr<async::CompletionSignal> m_lastChange; // ends when the latest asked change ends
};

} // namespace voice
