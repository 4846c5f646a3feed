/*
 * Decides which settings tabs are visible and translates between tabs, keys and titles. One
 * constant table holds the order, keys and icons, while two switches add the group and the
 * visibility rule. The app mode is first reduced to plain conditions, the visible list is built
 * from them, and the landing tab is then chosen against that list.
 */
#include "core/settings/settings_tabs.h"

#include <algorithm>
#include <array>

#include "core/services/app_mode.h"
#include "core/services/caps.h"

namespace user_settings {

namespace {

struct TabRow
{
    Tab tab;
    const char *key;
    const char *labelKey;
    const char *titleKey;
    char16_t icon;
};

// Every tab in navigation order.
constexpr std::array<TabRow, 14> kRows{{
    {Tab::account, "account", "settings_my_account", "settings_my_account", 0xe7fd},
    {Tab::rewards, "rewards", "rewards_title", "rewards_title", 0xf19e},
    {Tab::emojis, "emojis", "emoji_personal_title", "emoji_personal_title", 0xe7f2},
    {Tab::sparks, "sparks", "sparks_tab", "sparks_tab", 0xe65f},
    {Tab::forge, "forge", "forge_title", "forge_title", 0xea12},
    {Tab::appearance, "appearance", "settings_appearance", "settings_appearance", 0xe40a},
    {Tab::language, "language", "language", "language", 0xe894},
    {Tab::notifications, "notifications", "notifications", "notifications", 0xe7f5},
    {Tab::general, "general", "settings_general", "settings_general", 0xe30c},
    {Tab::voice, "voice", "voice_settings", "voice_settings", 0xe029},
    {Tab::video, "video", "video_settings", "video_settings", 0xe04b},
    {Tab::encryption, "encryption", "e2ee_tab", "e2ee_title", 0xe897},
    {Tab::blocked, "blocked", "blocked_list_title", "blocked_list_title", 0xe14b},
    {Tab::bots, "bots", "bots", "bots", 0xf06c},
}};

// The search result is used without an end check, so every Tab value must have a row in kRows.
const TabRow &rowOf(Tab tab)
{
    return *std::find_if(kRows.begin(), kRows.end(), [tab](const TabRow &row) { return row.tab == tab; });
}

// A tab not named here falls into the app group. Rows of one group must stay next to each other in
// kRows, because the list is built in table order.
const char *groupOf(Tab tab)
{
    switch (tab) {
    case Tab::account:
    case Tab::rewards:
    case Tab::emojis:
        return "settings_group_account";
    case Tab::sparks:
    case Tab::forge:
        return "settings_group_sparks";
    case Tab::encryption:
    case Tab::blocked:
        return "settings_group_privacy";
    case Tab::bots:
        return "settings_group_apps";
    default:
        return "settings_group_app";
    }
}

// Tabs in the first group work offgrid too. A tab not named here is hidden offgrid, so a new one
// that should stay visible needs its own case.
bool shownWhen(Tab tab, const TabConditions &c)
{
    switch (tab) {
    case Tab::account:
    case Tab::appearance:
    case Tab::language:
    case Tab::general:
    case Tab::voice:
    case Tab::video:
        return true;
    case Tab::encryption:
        return c.e2ee && !c.offgrid;
    default:
        return !c.offgrid;
    }
}

} // namespace

TabConditions conditionsOf(const AppModeState &mode)
{
    return {.offgrid = mode.offgrid(), .e2ee = caps::e2ee(mode)};
}

QList<TabInfo> visibleTabs(const TabConditions &conditions)
{
    QList<TabInfo> tabs;
    for (const TabRow &row : kRows)
        if (shownWhen(row.tab, conditions))
            tabs.append({row.tab, row.icon, QString::fromLatin1(row.labelKey), QString::fromLatin1(groupOf(row.tab)),
                         row.tab == Tab::sparks});
    return tabs;
}

bool tabShown(Tab tab, const QList<TabInfo> &tabs)
{
    return std::any_of(tabs.cbegin(), tabs.cend(), [tab](const TabInfo &info) { return info.tab == tab; });
}

QString tabKey(Tab tab)
{
    return QString::fromLatin1(rowOf(tab).key);
}

// Matching is exact and case-sensitive. "games" is a one-way alias: tabKey gives "general" for
// that tab.
std::optional<Tab> tabFromKey(const QString &key)
{
    if (key == QLatin1String("games"))
        return Tab::general;
    for (const TabRow &row : kRows)
        if (key == QLatin1String(row.key))
            return row.tab;
    return std::nullopt;
}

QString titleKey(Tab tab)
{
    return QString::fromLatin1(rowOf(tab).titleKey);
}

Tab resolveInitialTab(const std::optional<QString> &key, const QList<TabInfo> &tabs)
{
    const std::optional<Tab> tab = key ? tabFromKey(*key) : std::nullopt;
    // A missing key, an unknown key and a hidden tab all end at account, which is visible under
    // all conditions. For example, "encryption" opens account while e2ee is false.
    return tab && tabShown(*tab, tabs) ? *tab : Tab::account;
}

QString versionLabel(const QString &version, const QString &build)
{
    if (version.isEmpty())
        return {};
    // "1.4" with build "27" gives "v1.4+27"; without a build it is "v1.4".
    return QLatin1Char('v') + version + (build.isEmpty() ? QString() : QLatin1Char('+') + build);
}

} // namespace user_settings
