#pragma once
// The discover pane of the home window: its tabs (servers, people, bots as the mode allows) over
// the selected tab's view. The people tab is the people directory.
#include <QStringList>

#include <functional>

class HomeController;
class QWidget;
class SessionContext;

namespace home_panes {

// `tabs` are the translated tab titles in order (the servers tab first), `peopleTab` the title of
// the people tab; `servers` makes the servers tab's view (none: a placeholder there).
QWidget *discoverPane(SessionContext *session, HomeController &controller, const QStringList &tabs,
                      const QString &peopleTab, int index, const std::function<QWidget *()> &servers = {});

} // namespace home_panes
