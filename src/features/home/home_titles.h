#pragma once
// The names the home window gives what it shows, in the current language: the centre's text (the
// open channel and server, the home view, discovery, what is loading or failed), the narrow app
// bar's title (one line, or two joined by '\n') and the discovery tabs.
#include <QString>
#include <QStringList>

struct HomeState;

namespace home_titles {

QString centreText(const HomeState &s, bool offgrid);
// People are for accounts of the central service; bots are not offered offgrid.
QStringList discoverTabs(bool offgrid, bool guest);
// The tab of `s.discoverTabIndex` among `tabs`, clamped to them.
QString discoverTab(const HomeState &s, const QStringList &tabs);
QString appBarTitle(const HomeState &s, const QStringList &discoverTabs);

} // namespace home_titles
