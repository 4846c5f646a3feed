#pragma once
// The import bridge's flows, started from a screen (`context`): link the server through the
// browser and import the guild, pair one channel, show the link status, remove the link. After
// every wait a flow checks that its context still exists and stops quietly when it does not.
// Messages that end a flow are toasts of 4 s on the context's toast host.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/discord_bridge/discord_import.h"

class SessionContext;
class Clock;
class TimerSource;

namespace discord {

struct FlowDeps
{
    // The session's bridge; null once the session has ended (every flow then stops).
    QPointer<DiscordBridgeService> bridge;
    // The application's timers and clock (the wait dialog's polling and its limit).
    TimerSource *timers = nullptr;
    const Clock *clock = nullptr;
    // The server operations of an import into the server `target` names.
    std::function<std::shared_ptr<DiscordImportOps>(const CommunityTarget &target)> makeOps;
    // The name of a channel here; "" when it is not known.
    std::function<QString(const QString &channelId)> channelName;

    // The session's bridge, its community services and the known channel names.
    static FlowDeps forSession(SessionContext &session);
};

// True when the server is linked at the end (already, or after the browser authorisation).
QCoro::Task<bool> ensureConnected(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString serverId,
                                  std::optional<QString> channelId = std::nullopt);
QCoro::Task<> startDiscordImport(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString serverId);
QCoro::Task<> startDiscordChannelBridge(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString channelId,
                                        QString channelName, QString serverId);
QCoro::Task<> showDiscordStatus(QPointer<QWidget> context, FlowDeps deps, QString serverId);
// True when the link was removed.
QCoro::Task<bool> confirmDiscordDisconnect(QPointer<QWidget> context, FlowDeps deps, QString serverId);

} // namespace discord
