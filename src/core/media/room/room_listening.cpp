// A member the server deafened: the room closes what it listens to and stays a member, and
// subscribes again to every publisher it parked once it may listen again.
#include "core/media/room/room.h"

#include "core/base/log.h"

namespace media::room {

void Room::setListening(bool on)
{
    if (on == m_listening)
        return;
    m_listening = on;
    qCInfo(lcMedia).noquote() << "[room]" << (on ? "listening again" : "not listening");
    if (!on) {
        for (auto it = m_subs.begin(); it != m_subs.end(); ++it) {
            if (it->link) {
                it->link->onConnection = {};
                it->link->close();
            }
            if (std::shared_ptr<TimerHandle> grace = m_linkLost.take(it.key()))
                grace->cancel();
            if (it->handle && m_session)
                send(detach(m_session, it->handle));
            *it = Subscription{0, it->identity, it->share, {}, it->latest, it->latest, false, false, true};
        }
        return;
    }
    m_resubscribed.clear();
    QList<QPair<Publisher, bool>> parked;
    for (auto it = m_subs.cbegin(); it != m_subs.cend(); ++it)
        if (it->parked)
            parked.append({Publisher{it.key(), it->identity, it->latest}, it->share});
    if (m_state == State::Disconnected || !m_session)
        return; // the next join subscribes as usual
    for (const auto &[publisher, share] : parked)
        subscribe(publisher, share);
}

} // namespace media::room
