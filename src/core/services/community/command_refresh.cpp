/*
 * Folds a burst of frames into one delayed call by replacing the running timer on each frame.
 */
#include "core/services/community/command_refresh.h"

#include "core/api/ws_client.h"
#include "core/base/clock.h"

CommandRefresh::CommandRefresh(const std::shared_ptr<WsClient> &socket, TimerSource &timers, QObject *context,
                               std::function<void()> onChanged)
    : m_socket(socket), m_timers(timers), m_context(context), m_onChanged(std::move(onChanged))
{
    if (socket && context)
        m_subscription =
            socket->on(QStringLiteral("bot_commands_updated")).listen(context, [this](const Json &) { onFrame(); });
}

CommandRefresh::~CommandRefresh()
{
    // The timer's callback holds a bare this, so it must not outlive the object.
    if (m_timer)
        m_timer->cancel();
    m_subscription.cancel();
}

bool CommandRefresh::listensOn(const std::shared_ptr<WsClient> &socket) const
{
    // Neither pointer ordering before the other means the same owner, compared without locking.
    // The expired test is needed because an empty pointer also matches a null socket.
    return !m_socket.owner_before(socket) && !socket.owner_before(m_socket) && !m_socket.expired();
}

bool CommandRefresh::isPending() const
{
    return m_timer && m_timer->isActive();
}

void CommandRefresh::onFrame()
{
    if (!m_context)
        return;
    if (m_timer)
        m_timer->cancel();
    m_timer = m_timers.start(m_context, kQuiet, [this] {
        // Dropped first, so isPending is already false while the view's callback runs.
        m_timer.reset();
        if (m_onChanged)
            m_onChanged();
    });
}
