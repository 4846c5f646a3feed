#pragma once
// The pairing of one channel with a text channel of the linked guild.
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/discord_bridge/discord_structure.h"
#include "features/discord_bridge/discord_dialogs.h"

namespace discord {

// Pairs one channel here with a text channel of the linked guild. Result: Accepted with
// chosenName() set when the bridge confirmed the pair.
class DiscordChannelPicker : public DiscordDialog
{
    Q_OBJECT
public:
    DiscordChannelPicker(DiscordBridgeService &bridge, QString serverId, QString channelId, QString channelName,
                         QWidget *parent = nullptr);

    std::optional<QString> chosen() const { return m_chosen; }
    QString chosenName() const { return m_chosenName; }
    bool loaded() const { return m_structure.has_value(); }
    bool failed() const { return m_failed; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> pair();
    void rebuild();

    QPointer<DiscordBridgeService> m_bridge; // a session service: gone with its session
    QString m_serverId;
    QString m_channelId;
    QString m_channelName;
    std::optional<Structure> m_structure;
    bool m_failed = false;
    bool m_busy = false;
    std::optional<QString> m_chosen;
    QString m_chosenName;
};

} // namespace discord
