#pragma once
// The bots tab's question before a bot is removed. Picking a bot and choosing its permissions are
// features/bots' dialogs.
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace server_settings {

// The removal question; true when the user answered remove.
QCoro::Task<bool> confirmBotRemoval(QWidget *parent);

} // namespace server_settings
