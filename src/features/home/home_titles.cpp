/*
 * Picks the home window's texts from a HomeState, keeping no state of its own. The centre text and
 * the app bar title are each a chain of tests in which the first match wins, so the order of the
 * tests is the priority of the texts. The tab list from discoverTabs is meant to be passed on to
 * discoverTab and appBarTitle, which index into it.
 */
#include "features/home/home_titles.h"

#include <algorithm>

#include "core/home/home_state.h"
#include "core/l10n/translations.h"

namespace home_titles {

QString centreText(const HomeState &s, bool offgrid)
{
    // Fills the server's name into a text; each use below comes after the check that a server is
    // selected.
    const auto withServer = [&s](const char *key) {
        return i18n::trArgs(QString::fromLatin1(key),
                            {{QStringLiteral("server"), s.selectedServer ? s.selectedServer->name() : QString()}});
    };
    if (s.restoringFromCache) {
        QString restoring;
        // If no server has the restoring id, the name stays empty.
        for (const Server &server : s.servers)
            if (server.id() == s.restoringServerId)
                restoring = server.name();
        return i18n::trArgs(QStringLiteral("home_centre_restoring"), {{QStringLiteral("server"), restoring}});
    }
    // Offgrid there is no home text, so showHome is passed over and the server tests below decide.
    if (s.showHome && !offgrid)
        return i18n::tr(s.showDiscover      ? QStringLiteral("discover_servers")
                        : s.showFriendsView ? QStringLiteral("home_centre_friends")
                                            : QStringLiteral("home_button"));
    if (!s.selectedServer)
        return i18n::tr(s.loadingServers ? QStringLiteral("home_centre_loading_servers")
                                         : QStringLiteral("home_centre_nothing"));
    if (s.kickedBanned.contains(s.selectedServer->id()))
        return withServer("home_centre_removed");
    // Only a known failure counts: while reachability is unset, the channel and loading texts
    // below still apply.
    if (s.serverReachable == false)
        return withServer("home_centre_offline");
    // Comes before the loading test, so an open channel keeps its name while the list loads.
    if (s.selectedChannel)
        return i18n::trArgs(s.selectedChannel->isVoice() ? QStringLiteral("home_centre_voice_channel")
                                                         : QStringLiteral("home_centre_channel"),
                            {{QStringLiteral("channel"), s.selectedChannel->name()},
                             {QStringLiteral("server"), s.selectedServer->name()}});
    if (s.channelsLoading)
        return withServer("home_centre_opening");
    return withServer(s.channelsLoadFailed ? "home_centre_channels_failed" : "home_centre_no_channel");
}

QStringList discoverTabs(bool offgrid, bool guest)
{
    QStringList tabs{i18n::tr(QStringLiteral("discover_tab_servers"))};
    // The tabs are servers, people and bots for an account, servers and bots for a guest, and
    // servers alone offgrid.
    if (!offgrid && !guest)
        tabs << i18n::tr(QStringLiteral("discover_people"));
    if (!offgrid)
        tabs << i18n::tr(QStringLiteral("discover_tab_bots"));
    return tabs;
}

QString discoverTab(const HomeState &s, const QStringList &tabs)
{
    // The list must not be empty, or the upper bound would be -1. With a guest's two tabs, index 2
    // becomes 1, the bots.
    return tabs.at(std::clamp(s.discoverTabIndex, 0, int(tabs.size()) - 1));
}

QString appBarTitle(const HomeState &s, const QStringList &discoverTabs)
{
    // Stricter than centreText: an unset reachability fails here too, and the title falls through
    // to the texts below.
    if (!s.showHome && s.selectedServer && s.selectedChannel && s.serverReachable == true) {
        const Channel &channel = *s.selectedChannel;
        // A thread shows its parent in the second line, such as "Ideas\n# general", or the
        // server's name when the parent's is unknown. A text channel gives "# general\nServer", a
        // voice channel the same without the "# ".
        if (channel.parentChannelId())
            return channel.name() + QLatin1Char('\n') +
                   (s.threadParentName ? QStringLiteral("# ") + *s.threadParentName : s.selectedServer->name());
        return (channel.isVoice() ? QString() : QStringLiteral("# ")) + channel.name() + QLatin1Char('\n') +
               s.selectedServer->name();
    }
    if (s.showDiscover)
        return discoverTab(s, discoverTabs);
    if (s.showHome && s.showFriendsView)
        return i18n::tr(QStringLiteral("friends"));
    if (s.showHome && s.selectedConversation) {
        // A missing partner, a missing display name and an empty one all end as the general
        // messages title.
        const QString name = s.dmPartner ? s.dmPartner->displayName().value_or(QString()) : QString();
        return name.isEmpty() ? i18n::tr(QStringLiteral("messages")) : name;
    }
    if (!s.showHome && s.selectedServer)
        return i18n::tr(QStringLiteral("select_channel"));
    return i18n::tr(QStringLiteral("home"));
}

} // namespace home_titles
