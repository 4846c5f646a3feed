/*
 * Reduces the controller's state to a short string key and rebuilds the side view only when that
 * key differs from the last one. The sync method does both halves: an ordered chain of tests picks
 * the key, then a second chain makes the widget for it and adds it to the holder layout. While the
 * key stays the same, so does the widget. When a channel list shows, m_view and m_channelPane
 * point to the same widget; otherwise m_channelPane is null.
 */
#include "features/home/home_side_pane.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/dm/dm_sidebar_home.h"
#include "features/home/home_frame.h"
#include "features/home/home_panes.h"
#include "features/home/home_skeletons.h"
#include "features/home/server_status_panes.h"

HomeSidePane::HomeSidePane(QPointer<SessionContext> session, HomeController &controller, QVBoxLayout &holder,
                           std::function<void()> onChannelPicked, QObject *parent)
    : QObject(parent), m_session(std::move(session)), m_controller(controller), m_holder(holder),
      m_onChannelPicked(std::move(onChannelPicked))
{}

QAbstractScrollArea *HomeSidePane::channelList() const
{
    return m_channelPane ? m_channelPane->view()->rowsView() : nullptr;
}

void HomeSidePane::reset()
{
    // No branch of sync yields an empty key, so the next comparison must fail. The current view
    // stays up until then.
    m_key.clear();
}

void HomeSidePane::sync()
{
    const HomeState &s = m_controller.state();
    const bool offgrid = m_controller.isOffgrid();
    const std::optional<QString> serverId = s.selectedServer ? std::optional(s.selectedServer->id()) : std::nullopt;
    const bool kicked = serverId && s.kickedBanned.contains(*serverId);
    QString key;
    // The first match wins, so the order matters. A dead core hides the channels only while the
    // server isn't known to be reachable, and a removed server is named as such before its
    // reachability counts. An unset serverReachable means the check is still running. Keys ending
    // in a server id force a new view on a switch between servers.
    if (s.restoringFromCache)
        key = QStringLiteral("restoring");
    else if (s.showHome)
        key = offgrid ? QStringLiteral("none") : QStringLiteral("dms");
    else if (home_panes::coreDown(m_session, offgrid) && serverId && !kicked && s.serverReachable != true)
        key = QStringLiteral("core");
    else if (!serverId)
        key = QStringLiteral("none");
    else if (kicked)
        key = QStringLiteral("removed_") + *serverId;
    else if (!s.serverReachable)
        key = QStringLiteral("checking");
    else if (*s.serverReachable == false)
        key = QStringLiteral("offline");
    else
        key = QStringLiteral("channels_") + *serverId;

    if (key != m_key) {
        m_key = key;
        HomeFrame::dispose(m_view);
        m_view = nullptr;
        // Cleared with the view it points to, or channelList() would hand out a disposed pane.
        m_channelPane = nullptr;
        if (key == QLatin1String("restoring")) {
            std::optional<QString> restoring;
            for (const Server &server : s.servers)
                if (server.id() == s.restoringServerId)
                    restoring = server.name();
            m_view = new RestoringChannelSkeleton(restoring);
        } else if (key == QLatin1String("dms"))
            m_view = makeHomeDmSidebar(*m_session, m_controller);
        else if (key == QLatin1String("core"))
            m_view = home_panes::coreUnreachable(m_controller);
        else if (key.startsWith(QLatin1String("removed_")))
            m_view = new RemovedServerPane(m_controller);
        else if (key == QLatin1String("checking"))
            m_view = home_panes::spinner(QStringLiteral("side_server_checking"));
        else if (key == QLatin1String("offline"))
            m_view = new ServerOfflinePane(m_controller);
        else if (key.startsWith(QLatin1String("channels_"))) {
            // The callback is passed on without a move, as the next channel pane needs it again.
            m_channelPane = new ChannelListPane(*m_session, m_controller, m_onChannelPicked);
            m_view = m_channelPane;
        } else {
            m_view = new QWidget;
        }
        // The new view has no parent until the layout gives it one here.
        m_holder.addWidget(m_view);
    }
}
