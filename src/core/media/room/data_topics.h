#pragma once
// A room's data messages by topic, as the program's activities use them: whether a message can
// go out now, sending one to everyone in the room, and hearing those that arrive with the
// identity of the member whose feed carried them (never a name written inside the message).
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

namespace media::room {

class DataTopics
{
public:
    using Listener = std::function<void(const QString &topic, const QString &payload, const QString &sender)>;
    virtual ~DataTopics() = default;
    // Connected, with a local participant whose data channel can carry a message.
    virtual bool canSendData() const = 0;
    // The message to everyone; false when too large or nothing can carry it now.
    virtual bool sendData(const QString &topic, const QString &payload) = 0;
    // Calls `listener` on `context`'s thread for every message until the connection is broken.
    virtual QMetaObject::Connection listenData(QObject *context, Listener listener) = 0;
    // The object whose end ends the topics (the room itself).
    virtual QObject *dataOwner() = 0;
};

} // namespace media::room
