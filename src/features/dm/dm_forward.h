#pragma once
// Forwarding a direct message: the warning before a sealed attachment leaves its conversation,
// then the message handed to the share sheet as a pending share.
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/models/dm_message.h"

class QDialog;
class QWidget;
class SessionContext;

namespace dm_view {

// The warning before a sealed attachment is forwarded; accepted() forwards.
QDialog *forwardWarning(QWidget *parent);
// Forwards `message` from the view `owner` (the warning opens over it; nothing goes on once it is
// gone); a share that cannot be built is told by `notice`.
QCoro::Task<> forwardMessage(QPointer<SessionContext> session, DmMessage message, QPointer<QWidget> owner,
                             std::function<void(const QString &)> notice);

} // namespace dm_view
