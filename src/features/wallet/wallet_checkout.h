#pragma once
// Opening a Sparks checkout page: only an https address with a host (http only to this machine)
// goes to the shell's checkout opener; anything else, or no opener, did not open.
#include <QUrl>
#include <qcoro/qcorotask.h>

class AppContext;

namespace wallet {
QCoro::Task<bool> openCheckout(AppContext &app, QUrl url);
} // namespace wallet
