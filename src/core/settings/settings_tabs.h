#pragma once
// The tabs of the user settings: which ones the user sees, in which order and group, their
// titles, and where a request to open the window lands. Pure rules; the window translates the keys
// when it draws and maps the icon code points to the kit's glyphs.
#include <QList>
#include <QString>

#include <optional>

class AppModeState;

namespace user_settings {

enum class Tab {
    account,
    sparks,
    rewards,
    forge,
    emojis,
    bots,
    appearance,
    language,
    encryption,
    notifications,
    blocked,
    general,
    voice,
    video,
};

struct TabInfo
{
    Tab tab = Tab::account;
    char16_t icon = 0;  // a code point of the kit's icon font
    QString labelKey;   // translation key of the navigation label
    QString groupKey;   // translation key of the group heading
    bool accent = false; // the icon takes the accent colour (Sparks only)
    friend bool operator==(const TabInfo &, const TabInfo &) = default;
};

// What decides the visible tabs.
struct TabConditions
{
    bool offgrid = false;
    bool e2ee = false; // caps::e2ee: the build enables it and the app is not offgrid
};
TabConditions conditionsOf(const AppModeState &mode);

// The visible tabs in navigation order (each group contiguous).
QList<TabInfo> visibleTabs(const TabConditions &conditions);
bool tabShown(Tab tab, const QList<TabInfo> &tabs);

// The key others open a tab by ("account", "voice", ...: the home::settings_tab values).
QString tabKey(Tab tab);
// The tab of a key; "games" (the game library) lives in the general tab. None for another key.
std::optional<Tab> tabFromKey(const QString &key);
// The translation key of the heading over a tab's content.
QString titleKey(Tab tab);
// Where a window asked to open on `key` lands: that tab when it is shown, else My account.
Tab resolveInitialTab(const std::optional<QString> &key, const QList<TabInfo> &tabs);

// The version line's label: "v" + version + "+" + build, or without "+" when the build is
// empty; empty without a version.
QString versionLabel(const QString &version, const QString &build);

} // namespace user_settings
