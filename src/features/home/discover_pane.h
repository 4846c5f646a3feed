#pragma once
// The discover pane of the home window: its tabs (servers, people, bots as the mode allows) over
// the selected tab's view. The people tab is the people directory.
#include <QStringList>

class HomeController;
class QWidget;
class SessionContext;

namespace home_panes {

// `tabs` are the translated tab titles in order, `peopleTab` the title of the people tab.
QWidget *discoverPane(SessionContext *session, HomeController &controller, const QStringList &tabs,
                      const QString &peopleTab, int index);

} // namespace home_panes
