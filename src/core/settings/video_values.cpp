#include "core/settings/video_values.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/services/settings_service.h"
#include "core/settings/camera_preview.h"
#include "core/utils/media/background_image_shrink.h"
#include "core/voice/camera_controls.h"

namespace user_settings {

QCoro::Task<VideoValues> loadVideoValues(SettingsService &settings, CameraSource &camera)
{
    VideoValues v;
    auto effect = settings.getVoiceBackgroundEffect();
    v.backgroundEffect = co_await std::move(effect);
    if (v.backgroundEffect.isEmpty())
        v.backgroundEffect = QStringLiteral("none");
    auto image = settings.getVoiceBackgroundImage();
    v.backgroundImage = co_await std::move(image);
    if (v.backgroundImage && v.backgroundImage->isEmpty())
        v.backgroundImage.reset();
    auto share = settings.getScreenShareOptions();
    v.share = co_await std::move(share);
    // The tab shows the stored rate as a number (a rate it does not offer shows as 60), where
    // the share itself takes such a rate as its default.
    auto fps = settings.getScreenShareMaxFps();
    v.share.settings.maxFps = co_await std::move(fps);
    bool supported = false;
    try {
        auto asking = camera.effectsSupported();
        supported = co_await std::move(asking);
    } catch (...) {
        supported = false; // a failing plug-in offers no effects
    }
    v.effectsSupported = supported;
    co_return v;
}

QString backgroundDataUri(const QByteArray &bytes, const std::optional<QString> &mimeType)
{
    const QString type = mimeType && !mimeType->isEmpty() ? *mimeType : QStringLiteral("image/jpeg");
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<std::optional<QString>> backgroundImageUri(QByteArray bytes, std::optional<QString> mimeType)
{
    if (voice::isAnimatedImageBytes(bytes))
        co_return std::nullopt;
    auto shrinking = media::shrinkBackgroundImage(bytes);
    const std::optional<QByteArray> shrunk = co_await std::move(shrinking);
    // A megabyte or more of text (several for a picture kept as it came): written on a worker,
    // so the window keeps painting meanwhile.
    QByteArray stored = shrunk ? *shrunk : bytes;
    const std::optional<QString> type = shrunk ? std::optional(QStringLiteral("image/jpeg")) : mimeType;
    auto writing = QtConcurrent::run([stored = std::move(stored), type] { return backgroundDataUri(stored, type); });
    QString uri = co_await writing;
    co_return uri;
}

QByteArray backgroundImageBytes(const std::optional<QString> &dataUri)
{
    return voice::decodeBackgroundImage(dataUri).value_or(QByteArray());
}

} // namespace user_settings
