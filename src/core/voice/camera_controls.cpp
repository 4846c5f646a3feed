#include "core/voice/camera_controls.h"

#include <exception>
#include <utility>

#include "core/base/async.h"
#include "core/base/log.h"

namespace voice {
namespace {

bool overconstrained(const std::exception &e)
{
    return QString::fromUtf8(e.what()).contains(QLatin1String("Overconstrained"));
}

std::optional<QString> deviceOrNone(const QString &id)
{
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// True when `needle` lies wholly within the first `limit` bytes.
bool within(const QByteArray &bytes, const char *needle, qsizetype limit)
{
    const qsizetype at = bytes.left(limit).indexOf(needle);
    return at >= 0;
}

} // namespace

double backgroundBlurRadius(const QString &effect)
{
    return effect == QLatin1String("heavy_blur") ? 20.0 : 10.0;
}

std::optional<QByteArray> decodeBackgroundImage(const std::optional<QString> &dataUri)
{
    if (!dataUri || dataUri->isEmpty() || !dataUri->startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = dataUri->indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString head = dataUri->mid(5, comma - 5);
    const QByteArray body = dataUri->mid(comma + 1).toLatin1();
    if (!head.endsWith(QLatin1String(";base64")))
        return QByteArray::fromPercentEncoding(body);
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool isAnimatedImageBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("GIF8"))
        return true;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return within(bytes, "ANIM", 1024);
    static const char kPng[] = "\x89PNG";
    if (bytes.size() >= 4 && bytes.startsWith(QByteArray(kPng, 4)))
        return within(bytes, "acTL", 4096);
    return false;
}

BackgroundEffect effectFor(const QString &savedEffect, const std::optional<QString> &savedImage)
{
    BackgroundEffect effect;
    effect.blurRadius = backgroundBlurRadius(savedEffect);
    if (savedEffect == QLatin1String("blur") || savedEffect == QLatin1String("heavy_blur")) {
        effect.mode = QStringLiteral("blur");
    } else if (savedEffect == QLatin1String("image")) {
        effect.image = decodeBackgroundImage(savedImage);
        effect.mode = effect.image ? QStringLiteral("image") : QStringLiteral("none");
    }
    return effect;
}

CameraPosition cameraPositionFromLabel(const QString &label)
{
    return label.toLower().contains(QLatin1String("back")) ? CameraPosition::back : CameraPosition::front;
}

CameraControls::CameraControls(CameraHost &host, QObject *parent) : QObject(parent), m_host(host) {}

CameraControls::~CameraControls() = default;

bool CameraControls::changing() const
{
    return m_lastChange && !m_lastChange->isDone();
}

QCoro::Task<CameraControls::Turn> CameraControls::takeTurn()
{
    auto mine = std::make_shared<async::CompletionSignal>();
    const std::shared_ptr<async::CompletionSignal> before = std::exchange(m_lastChange, mine);
    // Ends this change however its coroutine goes, so the next one never waits for ever; the next
    // one starts from the event loop, never inside the end of this one.
    Turn turn(nullptr, [mine](void *) {
        QMetaObject::invokeMethod(mine.get(), [mine] { mine->complete(); }, Qt::QueuedConnection);
    });
    if (before && !before->isDone()) {
        auto waiting = before->wait();
        co_await std::move(waiting);
    }
    co_return turn;
}

QCoro::Task<> CameraControls::toggleCamera()
{
    async::OwnerGuard guard(this);
    auto taking = takeTurn();
    const Turn turn = co_await std::move(taking);
    if (!guard)
        co_return;
    auto running = toggleCameraNow();
    co_await std::move(running);
}

QCoro::Task<> CameraControls::switchCameraDevice(QString deviceId)
{
    async::OwnerGuard guard(this);
    auto taking = takeTurn();
    const Turn turn = co_await std::move(taking);
    if (!guard)
        co_return;
    auto running = switchCameraDeviceNow(std::move(deviceId));
    co_await std::move(running);
}

QCoro::Task<> CameraControls::flipCamera()
{
    async::OwnerGuard guard(this);
    auto taking = takeTurn();
    const Turn turn = co_await std::move(taking);
    if (!guard)
        co_return;
    auto running = flipCameraNow();
    co_await std::move(running);
}

std::optional<CameraTrack> CameraControls::liveCameraTrack() const
{
    return m_enabled ? m_host.publishedCameraTrack() : std::nullopt;
}

QCoro::Task<std::optional<QString>> CameraControls::effectProblem()
{
    auto readEffect = m_host.savedBackgroundEffect();
    const QString saved = co_await std::move(readEffect);
    if (saved != QLatin1String("blur") && saved != QLatin1String("heavy_blur") && saved != QLatin1String("image"))
        co_return std::nullopt;
    if (saved == QLatin1String("image")) {
        auto readImage = m_host.savedBackgroundImage();
        const std::optional<QString> image = co_await std::move(readImage);
        const std::optional<QByteArray> bytes = decodeBackgroundImage(image);
        if (!bytes || bytes->isEmpty() || isAnimatedImageBytes(*bytes))
            co_return std::optional<QString>(QStringLiteral("voice_camera_picture_unavailable"));
    }
    auto supported = m_host.effectsSupported();
    const bool ok = co_await std::move(supported);
    if (!ok)
        co_return std::optional<QString>(saved == QLatin1String("image") ? QStringLiteral("voice_camera_picture_unavailable")
                                                                         : QStringLiteral("voice_camera_blur_unavailable"));
    co_return std::nullopt;
}

QCoro::Task<> CameraControls::toggleCameraNow()
{
    async::OwnerGuard guard(this);
    if (!m_host.hasRoom() || !m_host.hasLocalParticipant())
        co_return;
    if (!m_enabled && !m_host.canUseCamera())
        co_return;
    m_enabled = !m_enabled;
    m_host.refresh();
    const bool on = m_enabled;
    try {
        QString device;
        std::optional<CameraCapture> capture;
        std::optional<CameraTrack> noted;
        if (on) {
            // Said before anything goes out: the camera goes without its effect only when agreed.
            auto check = effectProblem();
            const std::optional<QString> problem = co_await std::move(check);
            if (!guard)
                co_return;
            if (problem) {
                auto ask = m_host.confirmCameraWithoutEffect(*problem);
                const bool agreed = co_await std::move(ask);
                if (!guard)
                    co_return;
                if (!agreed) {
                    m_enabled = false;
                    m_host.refresh();
                    co_return;
                }
            }
            auto readDevice = m_host.savedCameraDeviceId();
            device = (co_await std::move(readDevice)).value_or(QString());
            if (!guard)
                co_return;
            capture = CameraCapture{};
            capture->deviceId = deviceOrNone(device);
            capture->position = device.isEmpty() ? m_position : CameraPosition::front;
            noted = m_host.publishedCameraTrack();
        }
        std::exception_ptr failed;
        try {
            auto sw = m_host.setCameraEnabled(on, capture);
            co_await std::move(sw);
        } catch (const std::exception &e) {
            if (!on || device.isEmpty() || !overconstrained(e))
                throw;
            failed = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failed) {
            qCWarning(lcVoice).noquote() << "[VoiceMixin] saved camera failed, falling back to default";
            auto forget = m_host.saveCameraDeviceId(QString());
            co_await std::move(forget);
            if (!guard)
                co_return;
            CameraCapture fallback;
            fallback.position = m_position;
            auto retry = m_host.setCameraEnabled(true, fallback);
            co_await std::move(retry);
            if (!guard)
                co_return;
            device.clear();
        }
        if (noted && noted->captureDeviceId != device) {
            auto move = retargetCamera(noted->trackId, deviceOrNone(device), m_position);
            co_await std::move(move);
        } else if (on) {
            if (const auto track = m_host.publishedCameraTrack()) {
                auto apply = applySavedBackgroundEffect(track->trackId);
                co_await std::move(apply);
            }
        }
        if (!guard)
            co_return;
        m_host.sendCameraUpdate(m_enabled);
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        m_enabled = false;
        m_host.refresh();
        m_host.showCameraError(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CameraControls::retargetCamera(QString trackId, std::optional<QString> deviceId, CameraPosition position)
{
    async::OwnerGuard guard(this);
    auto move = m_host.retargetCapture(trackId, deviceId, position);
    co_await std::move(move);
    if (!guard)
        co_return;
    auto apply = applySavedBackgroundEffect(trackId);
    co_await std::move(apply);
}

QCoro::Task<> CameraControls::switchCameraDeviceNow(QString deviceId)
{
    async::OwnerGuard guard(this);
    auto save = m_host.saveCameraDeviceId(deviceId);
    co_await std::move(save);
    if (!guard)
        co_return;
    const std::optional<CameraTrack> track = liveCameraTrack();
    if (!track)
        co_return;
    QString firstError;
    try {
        auto move = retargetCamera(track->trackId, deviceOrNone(deviceId), m_position);
        co_await std::move(move);
        co_return;
    } catch (const std::exception &e) {
        firstError = QString::fromUtf8(e.what());
        if (deviceId.isEmpty() || !overconstrained(e)) {
            if (guard) {
                qCWarning(lcVoice).noquote() << "switchCameraDevice error:" << firstError;
                m_host.showCameraError(firstError);
            }
            co_return;
        }
    }
    if (!guard)
        co_return;
    qCWarning(lcVoice).noquote() << "[VoiceMixin] switchCamera: deviceId failed, falling back to default";
    try {
        auto forget = m_host.saveCameraDeviceId(QString());
        co_await std::move(forget);
        if (!guard)
            co_return;
        auto move = retargetCamera(track->trackId, std::nullopt, m_position);
        co_await std::move(move);
    } catch (const std::exception &) {
        if (guard) {
            qCWarning(lcVoice).noquote() << "switchCameraDevice error:" << firstError;
            m_host.showCameraError(firstError);
        }
    }
}

QCoro::Task<> CameraControls::flipCameraNow()
{
    async::OwnerGuard guard(this);
    const std::optional<CameraTrack> track = liveCameraTrack();
    if (!track)
        co_return;
    QHash<QString, QString> labels;
    try {
        auto list = m_host.cameraLabels();
        labels = co_await std::move(list);
    } catch (const std::exception &) {
    }
    if (!guard)
        co_return;
    CameraPosition current = m_position;
    if (!track->captureDeviceId.isEmpty() && labels.contains(track->captureDeviceId))
        current = cameraPositionFromLabel(labels.value(track->captureDeviceId));
    const CameraPosition next = current == CameraPosition::front ? CameraPosition::back : CameraPosition::front;
    try {
        auto move = retargetCamera(track->trackId, std::nullopt, next);
        co_await std::move(move);
        if (!guard)
            co_return;
        m_position = next;
        auto forget = m_host.saveCameraDeviceId(QString());
        co_await std::move(forget);
    } catch (const std::exception &e) {
        if (guard) {
            qCWarning(lcVoice).noquote() << "flipCamera error:" << e.what();
            m_host.showCameraError(QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<bool> CameraControls::applySavedBackgroundEffect(QString trackId)
{
    if (trackId.isEmpty())
        co_return false;
    async::OwnerGuard guard(this);
    auto readEffect = m_host.savedBackgroundEffect();
    const QString saved = co_await std::move(readEffect);
    if (!guard)
        co_return false;
    std::optional<QString> image;
    if (saved == QLatin1String("image")) {
        auto readImage = m_host.savedBackgroundImage();
        image = co_await std::move(readImage);
        if (!guard)
            co_return false;
    }
    auto apply = m_host.applyEffect(trackId, effectFor(saved, image));
    const bool applied = co_await std::move(apply);
    co_return applied;
}

QCoro::Task<> CameraControls::reapplyBackgroundEffect()
{
    qCInfo(lcVoice).noquote() << "[VoiceMixin] reapplyBackgroundEffect called, cameraEnabled=" << m_enabled
                              << ", room=" << m_host.hasRoom();
    if (!m_host.hasRoom() || !m_host.hasLocalParticipant())
        co_return;
    if (const auto track = liveCameraTrack()) {
        auto apply = applySavedBackgroundEffect(track->trackId);
        const bool applied = co_await std::move(apply);
        Q_UNUSED(applied);
    }
}

} // namespace voice
