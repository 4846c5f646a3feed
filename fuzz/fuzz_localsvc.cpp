// The local service's request reader on arbitrary bytes: the input is a request head, a body and
// a socket frame, split at the first two NUL bytes. Each goes through the reader the service uses
// for it; whatever is accepted is written out again, as a handler would. A body's "room" goes
// through the media token route's reading of room names.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "http_server.h"
#include "json_reader.h"
#include "media_rooms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');

    localsvc::HttpRequest req;
    qint64 length = 0;
    if (localsvc::readRequestHead(parts.value(0), req, length) == localsvc::HeadError::None)
        (void)req.header("content-type");

    for (const QByteArray &bytes : {parts.value(1), parts.value(2)}) {
        if (const auto value = localsvc::readJson(bytes)) {
            const localsvc::Json copy = *value;
            (void)copy.dump(-1, ' ', false, localsvc::Json::error_handler_t::replace);
            const auto room = value->is_object() ? value->find("room") : value->end();
            if (value->is_object() && room != value->end() && room->is_string()) {
                const QString name = QString::fromStdString(room->get<std::string>());
                const auto channel = localsvc::channelOfRoom(name);
                // A room name is read as channel only when it is "channel_" and that id, whole.
                if (channel && (channel->isEmpty() || QStringLiteral("channel_") + *channel != name))
                    std::abort();
            }
        }
    }
    return 0;
}
