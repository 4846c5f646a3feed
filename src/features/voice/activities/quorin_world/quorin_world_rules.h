#pragma once
// The rules of the shared world game, in a dialog over the activity.
class QWidget;

namespace quorin_world_view {

// Shows the rules and returns at once.
void showRules(QWidget *anchor);

} // namespace quorin_world_view
