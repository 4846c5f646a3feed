#pragma once
// The shared world game's clan actions: choose which community's clan tag to wear, and give one
// of the user's own servers a clan tag in its settings.
#include <QPointer>
#include <qcoro/qcorotask.h>

class HomeController;
class QWidget;
class SessionContext;

namespace quorin_world_view {

// The wear dialog (the clan tag picker); completes when it closes.
QCoro::Task<> wearClan(QPointer<QWidget> anchor, QPointer<SessionContext> session);
// One untagged server of the user's: directly when there is one, else by a choice; its settings
// open, and this completes when they close. Nothing when there is none.
QCoro::Task<> giveClanTag(QPointer<QWidget> anchor, QPointer<HomeController> controller);

} // namespace quorin_world_view
