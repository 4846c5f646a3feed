#pragma once
// The video tab's values besides the camera list (which the voice tab's loader reads): the saved
// background effect and picture, whether effects can be drawn here, and the screen-share defaults;
// and the rules of a picked background picture (refused when animated, shrunk when large, stored
// as a data URI).
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/services/screen_share_options.h"

class SettingsService;

namespace user_settings {

class CameraSource;

struct VideoValues
{
    QString backgroundEffect = QStringLiteral("none");
    std::optional<QString> backgroundImage; // a data URI
    bool effectsSupported = false;
    ScreenShareOptions share;
};

QCoro::Task<VideoValues> loadVideoValues(SettingsService &settings, CameraSource &camera);

// The effect tiles in their order.
inline const QStringList kBackgroundEffects{QStringLiteral("none"), QStringLiteral("blur"), QStringLiteral("image")};

// "data:" + type + ";base64," + the bytes; "image/jpeg" stands in for an unknown type.
QString backgroundDataUri(const QByteArray &bytes, const std::optional<QString> &mimeType);

// A picked picture as it is stored: none when it is animated (refused), else its data URI (the
// shrunk JPEG when that came out smaller, the bytes as they are otherwise).
QCoro::Task<std::optional<QString>> backgroundImageUri(QByteArray bytes, std::optional<QString> mimeType);

// The picture of a stored data URI, null when it cannot be read.
QByteArray backgroundImageBytes(const std::optional<QString> &dataUri);

} // namespace user_settings
