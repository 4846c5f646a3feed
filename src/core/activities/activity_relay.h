#pragma once
// Peer messages of an activity's page over one data topic of the voice room: "net.send" from the
// page is published, what other members' pages sent arrives as "net.recv".
#include <QString>

#include <functional>

#include "core/base/json.h"

namespace voice_view {
class ActivityLink;
}

namespace activities {

// Payloads larger than this are not published.
inline constexpr qsizetype kActivityMaxPeerBytes = 15 * 1024;

class ActivityRelay
{
public:
    using OnMessage = std::function<void(const Json &message)>;
    // `selfId` is the local member's identity on the room: their own echoes are not handed on.
    ActivityRelay(voice_view::ActivityLink &link, QString selfId, OnMessage onMessage);
    ActivityRelay(const ActivityRelay &) = delete;
    ActivityRelay &operator=(const ActivityRelay &) = delete;
    ~ActivityRelay();

    // True when the message was a "net.send" (consumed, also when nothing could be sent).
    bool fromPage(const Json &message);
    void dispose();

private:
    voice_view::ActivityLink *m_link;
    QString m_selfId;
};

} // namespace activities
