// The room client's guard against a media server that floods it with publishers to subscribe to:
// a hold on publishers seen leaving, and a budget of subscription handles per window past which
// the room is left.
#include "core/media/room/room.h"

#include "core/base/log.h"

namespace media::room {

void Room::holdGone(quint64 feed)
{
    GoneHold &hold = m_gone[feed];
    hold.back.reset();
    if (hold.timer)
        hold.timer->cancel();
    hold.timer = m_timers.start(this, kGoneHold, [this, feed] { releaseGone(feed); });
}

void Room::releaseGone(quint64 feed)
{
    const auto it = m_gone.find(feed);
    if (it == m_gone.end())
        return;
    const std::optional<Publisher> back = it->back;
    m_gone.erase(it);
    if (back && m_state != State::Disconnected && m_session)
        publisherSeen(*back);
}

bool Room::takeNewHandle()
{
    if (!m_newHandleWindow || !m_newHandleWindow->isActive()) {
        m_newHandles = 0;
        m_newHandleWindow = m_timers.start(this, kNewHandleWindow, [this] {
            m_newHandles = 0;
            m_newHandleWindow.reset();
        });
    }
    if (++m_newHandles <= kMaxNewHandles)
        return true;
    leaveFlooded(QStringLiteral("over %1 subscriptions asked for within %2 ms")
                     .arg(kMaxNewHandles)
                     .arg(kNewHandleWindow.count()));
    return false;
}

void Room::leaveFlooded(const QString &what)
{
    qCWarning(lcMedia).noquote() << "[room] the media server floods the room:" << what << "- leaving it";
    if (m_session && m_socket.state() == QAbstractSocket::ConnectedState)
        send(destroySession(m_session));
    endAll();
    m_leaving = true;
    m_failure = Failure::flooded;
    m_socket.close();
    Q_EMIT flooded();
}

} // namespace media::room
