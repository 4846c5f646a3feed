/*
 * Turns a dialog's two possible endings, finished or destroyed, into one awaited result.
 */
#include "kit/controls/dialogs/dialog_wait.h"

#include <qcoro/qcorosignal.h>

namespace dialogs {

QCoro::Task<int> openAndWait(QDialog *dialog)
{
    // Has no parent, so it outlives the dialog whose destruction it may have to report; it is
    // released after the wait.
    auto *end = new EndOnce;
    QObject::connect(dialog, &QDialog::finished, end, &EndOnce::end);
    QObject::connect(dialog, &QObject::destroyed, end, [end] { end->end(-1); });
    dialog->open();
    const int result = co_await qCoro(end, &EndOnce::ended);
    end->deleteLater();
    co_return result;
}

} // namespace dialogs
