#pragma once
// The bots tab's two dialogs: a picker of bot maps (the user's own marked as such) and the
// permissions dialog in which a manager grants some of the bits a bot asks for.
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"

namespace server_settings {

// Completes with the chosen map, or none when dismissed.
QCoro::Task<std::optional<Json>> pickBot(QWidget *parent, QList<Json> bots, QSet<QString> ownIds);

struct BotPermissionsChoice
{
    // The granted bits; none when the bot asks for no bit the dialog offers.
    std::optional<qint64> bits;
};
// Completes with the choice, or none when dismissed. `granted`: bits already granted (an edit).
QCoro::Task<std::optional<BotPermissionsChoice>> askBotPermissions(QWidget *parent, QString botName,
                                                                   qint64 requested, bool offgrid,
                                                                   std::optional<qint64> granted = std::nullopt);

// The removal question; true when the user answered remove.
QCoro::Task<bool> confirmBotRemoval(QWidget *parent);

} // namespace server_settings
