// The voice controls' readers of outside bytes: a saved background picture's data URI and the
// sniffing of animated pictures, the native half's device list, and the log form of a data
// payload. Parts are split at the first NUL bytes.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/base/json.h"
#include "core/voice/camera_controls.h"
#include "core/voice/device_routing.h"
#include "core/voice/voice_moderation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');

    const QString uri = QString::fromUtf8(parts.value(0));
    const voice::BackgroundEffect effect = voice::effectFor(QStringLiteral("image"), uri);
    // A picture goes out only in mode "image", and only one that decoded.
    if ((effect.mode == QLatin1String("image")) != effect.image.has_value())
        std::abort();
    if (effect.image)
        voice::isAnimatedImageBytes(*effect.image);
    // Sniffing reads at most the first 4 KiB: what follows never changes the answer.
    const QByteArray picture = parts.value(1);
    if (voice::isAnimatedImageBytes(picture.left(4096)) != voice::isAnimatedImageBytes(picture) && picture.size() > 4096)
        std::abort();

    if (const auto reply = json::parse(parts.value(2))) {
        const QList<voice::AudioDevice> devices = voice::audioDevicesFrom(*reply);
        for (const voice::AudioDevice &device : devices)
            if (device.id.isEmpty() || device.kind.isEmpty())
                std::abort();
        voice::systemDefaultOutput(devices);
    }

    const QString logged = voice::loggablePayload(parts.value(3));
    if (logged.size() > 200)
        std::abort();
    for (const QChar c : logged)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.category() == QChar::Other_Control)
            std::abort();
    return 0;
}
