// The room client's readers of the media server: a server frame, a grant (the local service's
// signed envelope, read without its key) and room data, split at the first two NUL bytes. What
// reads as room data is written again and must read back the same.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/media/room/janus_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');

    const media::room::Frame frame = media::room::readFrame(parts.value(0));
    if (frame.publishers.size() > media::room::kMaxPublishers)
        std::abort();

    if (const auto grant = media::room::readGrant(QString::fromUtf8(parts.value(1))))
        if (grant->identity.isEmpty() || grant->roomId == 0 || grant->feed == 0 || grant->serverToken.isEmpty())
            std::abort();

    if (const auto message = media::room::readData(parts.value(2))) {
        const auto again = media::room::writeData(message->topic, message->payload);
        // Writing may only grow past the limit by escaping; what it writes reads back the same.
        if (again) {
            const auto back = media::room::readData(*again);
            if (!back || back->topic != message->topic || back->payload != message->payload)
                std::abort();
        }
    }
    return 0;
}
