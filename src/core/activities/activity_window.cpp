/*
 * Takes one window at a time from launch to close: launch() asks the host for it, and opened()
 * wires the batcher, the port and the drain timer to it. Texts from the port reach the page
 * through the batcher; what the page queued comes back through drain(). teardown() undoes the
 * wiring, both when the window closes and when the link is destroyed. Callbacks held by the host
 * and the window check the shared m_alive flag before they touch the link.
 */
#include "core/activities/activity_window.h"

#include "core/activities/activity_controller.h"
#include "core/activities/activity_protocol.h"
#include "core/base/clock.h"

namespace activities {

ActivityWindowLink::ActivityWindowLink(ActivityWindowHost *host, TimerSource &timers, ActivityPort &port,
                                       ActivityWindowConfig config, QObject *parent)
    : QObject(parent), m_host(host), m_timers(timers), m_port(port), m_config(std::move(config))
{}

ActivityWindowLink::~ActivityWindowLink()
{
    *m_alive = false;
    if (m_window) {
        std::unique_ptr<ActivityWindow> window = std::move(m_window);
        teardown();
        // Cleared before close(), so that the window does not report back into an object being
        // destroyed.
        window->setOnClosed({});
        window->close();
    }
}

void ActivityWindowLink::launch()
{
    if (m_window || m_launching || !m_host)
        return;
    // Set before open(), because a host may answer inside that call; set afterwards, it would stay
    // true for good.
    m_launching = true;
    m_host->open(m_config, [this, alive = m_alive](std::unique_ptr<ActivityWindow> window) {
        if (!*alive) {
            // The activity went away while its window was being made.
            if (window)
                window->close();
            return;
        }
        opened(std::move(window));
    });
}

void ActivityWindowLink::opened(std::unique_ptr<ActivityWindow> window)
{
    // Reset before the null check, so that launch() can be tried again after a failed open.
    m_launching = false;
    if (!window)
        return;
    m_closed.reset();
    m_window = std::move(window);
    m_window->setOnClosed([this, alive = m_alive] {
        if (*alive)
            closed();
    });
    ActivityWindow *w = m_window.get();
    m_batcher = std::make_unique<ActivityFrameBatcher>(
        m_timers, [w](const QString &payload) { w->evaluate(activityReceiveScript(payload), {}); });
    m_port.attach([b = m_batcher.get()](const QString &text) { b->add(text); });
    scheduleDrain();
    Q_EMIT launchedChanged(true);
}

void ActivityWindowLink::teardown()
{
    if (m_drainTimer)
        m_drainTimer->cancel();
    m_drainTimer.reset();
    // The port's callback holds a raw pointer to the batcher, so it is detached before the batcher
    // is freed.
    m_port.attach({});
    if (m_batcher)
        m_batcher->dispose();
    m_batcher.reset();
}

void ActivityWindowLink::closed()
{
    teardown();
    // The window tells us from inside itself: it is freed later, not inside its own call.
    if (m_window)
        m_window->setOnClosed({});
    // The move empties m_window, so launched() is already false for whoever handles the signal.
    m_closed = std::move(m_window);
    Q_EMIT launchedChanged(false);
}

void ActivityWindowLink::scheduleDrain()
{
    m_drainTimer = m_timers.start(this, std::chrono::milliseconds(kDrainMs), [this] {
        drain();
        if (m_window)
            scheduleDrain();
    });
}

void ActivityWindowLink::drain()
{
    if (!m_window)
        return;
    m_window->evaluate(QString::fromLatin1(kActivityDrainScript),
                       [this, alive = m_alive](std::optional<QString> result) {
                           if (!*alive || !m_window || !result)
                               return;
                           for (const Json &element : parseActivityDrain(*result))
                               m_port.receive(element);
                       });
}

} // namespace activities
