/*
 * Joins a page to the room's link: the constructor's receiver wraps incoming texts as "net.recv",
 * fromPage() unwraps "net.send" and passes its text on, and dispose() cuts both directions.
 */
#include "core/activities/activity_relay.h"

#include "core/voice_view/bubble_link.h"

namespace activities {

ActivityRelay::ActivityRelay(voice_view::ActivityLink &link, QString selfId, OnMessage onMessage)
    : m_link(&link), m_selfId(std::move(selfId))
{
    // The receiver holds its own copies of the id and the callback, so it never reads this object.
    m_link->setReceiver(
        [self = m_selfId, onMessage = std::move(onMessage)](const QString &sender, const QString &text) {
            if (sender == self || !onMessage)
                return;
            onMessage(Json{{"t", "net.recv"}, {"from", sender}, {"data", text}});
        });
}

ActivityRelay::~ActivityRelay()
{
    dispose();
}

bool ActivityRelay::fromPage(const Json &message)
{
    const Json *t = json::member(message, "t");
    if (!t || !t->is_string() || t->get_ref<const std::string &>() != "net.send")
        return false;
    const Json *data = json::member(message, "data");
    if (!m_link || !data || !data->is_string())
        return true;
    // The limit counts UTF-8 bytes, not characters: 15360 bytes are sent, 15361 are consumed
    // silently.
    const std::string &bytes = data->get_ref<const std::string &>();
    if (qsizetype(bytes.size()) > kActivityMaxPeerBytes)
        return true;
    const Json *reliable = json::member(message, "reliable");
    m_link->send(QString::fromStdString(bytes), reliable && reliable->is_boolean() && reliable->get<bool>());
    return true;
}

// The null pointer makes a second call harmless, such as the destructor's after an explicit one.
void ActivityRelay::dispose()
{
    if (m_link)
        m_link->setReceiver({});
    m_link = nullptr;
}

} // namespace activities
