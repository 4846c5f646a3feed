/*
 * Decides which settings tabs a user sees from one fixed table, and which of them is selected
 * first. Each table row names a rule and the permission bits that go with it, and the table's
 * order is the navigation order. The visible list is then handed to TabSelection, which checks its
 * starting tab against the first list that isn't empty.
 */
#include "core/server_settings/settings_tabs.h"

#include <algorithm>

#include "core/utils/permissions/permissions.h"

namespace server_settings {

namespace {

using namespace permissions;

// The rule by which a row is shown. Bits looks only at the permission bits, while OwnerOrBits also
// lets the owner in when those bits are 0. The last four add conditions of their own for one tab
// each.
enum class Shown { Always, OwnerOrBits, Bits, PetReports, PetSettings, Sparks, Bots };

// One tab as fixed data. The texts are Latin-1 literals that become QString only when a tab is
// listed or its title is asked for.
struct TabRow
{
    int id;
    const char *icon;
    const char *label;
    const char *group;
    Shown shown;
    qint64 bits; // any of them admits (the administrator bit always does)
};

constexpr const char *kYou = "server_settings_group_you";
constexpr const char *kServer = "server_settings_group_server";
constexpr const char *kSafety = "server_settings_group_safety";
constexpr const char *kExtras = "server_settings_group_extras";

// Navigation order.
constexpr TabRow kRows[] = {
    {kProfileTab, "person_outline", "settings_my_server_profile", kYou, Shown::Always, 0},
    {kGeneralTab, "settings", "general", kServer, Shown::OwnerOrBits, kManageServer},
    {kRolesTab, "shield", "roles", kServer, Shown::Bits, kManageRoles},
    {kMembersTab, "people", "members", kServer, Shown::Always, 0},
    {kInvitesTab, "link", "invites", kServer, Shown::Bits, kCreateInvite},
    {kWelcomeTab, "waving_hand_outlined", "welcome", kServer, Shown::Bits, kManageServer},
    {kNotificationsTab, "notifications_outlined", "notifications", kServer, Shown::Bits, kManageServer},
    {kModerationTab, "gavel_outlined", "settings_moderation", kSafety, Shown::Bits, kManageServer},
    {kBansTab, "block", "bans", kSafety, Shown::Bits, kManageMembers},
    {kPetReportsTab, "flag_outlined", "pet_reports_tab", kSafety, Shown::PetReports, kManageMessages},
    {kAuditLogTab, "history", "audit_log", kSafety, Shown::OwnerOrBits, kManageServer},
    {kPetSettingsTab, "pets_outlined", "pet_settings_tab", kExtras, Shown::PetSettings, kPetManage},
    {kSparksTab, "auto_awesome", "sparks_tab", kExtras, Shown::Sparks, 0},
    {kEmojisTab, "emoji_emotions_outlined", "emojis", kExtras, Shown::Always, 0},
    {kStickersTab, "sticky_note_2_outlined", "stickers", kExtras, Shown::Always, 0},
    {kSoundboardTab, "music_note_outlined", "soundboard", kExtras, Shown::OwnerOrBits, kManageSoundboard},
    {kBotsTab, "smart_toy_outlined", "bots", kExtras, Shown::Bots, kManageServer},
};

bool shown(const TabRow &row, const TabConditions &c)
{
    // One shared bit is enough. A user holding only kManageRoles passes the roles row but not the
    // invites row, which asks for kCreateInvite; with kAdministrator both pass. For a row whose
    // bits are 0 only the administrator bit could match, and the rules used with 0 (Always and
    // Sparks) don't look at the result.
    const bool bits = (c.permissions & (kAdministrator | row.bits)) != 0;
    switch (row.shown) {
    case Shown::Always:
        return true;
    case Shown::OwnerOrBits:
        return c.isOwner || bits;
    case Shown::Bits:
        return bits;
    case Shown::PetReports:
        return !c.offgrid && c.petReportsToModerate && bits;
    case Shown::PetSettings:
        return !c.offgrid && bits;
    // No permission is asked for here: any user sees the tab when sparks are available and the
    // server is not offgrid.
    case Shown::Sparks:
        return !c.offgrid && c.sparksAvailable;
    case Shown::Bots:
        return !c.offgrid && c.botsEnabled && bits;
    }
    // Reached only by a value outside the enum; it hides the tab.
    return false;
}

} // namespace

QList<SettingsTab> serverSettingsTabs(const TabConditions &conditions)
{
    QList<SettingsTab> tabs;
    for (const TabRow &row : kRows)
        if (shown(row, conditions))
            tabs.push_back({row.id, QString::fromLatin1(row.icon), QString::fromLatin1(row.label),
                            QString::fromLatin1(row.group), row.id == kSparksTab});
    return tabs;
}

QString tabTitleKey(int id)
{
    // Searches the whole table and not the visible tabs, so a selected tab that is currently
    // hidden still has a title.
    for (const TabRow &row : kRows)
        if (row.id == id)
            return QString::fromLatin1(row.label);
    return {};
}

// Without a requested tab the selection starts on the profile tab, whose row is always shown.
TabSelection::TabSelection(std::optional<int> initialTab)
    : m_initialTab(initialTab), m_selected(initialTab.value_or(kProfileTab))
{}

void TabSelection::settle(const QList<SettingsTab> &tabs)
{
    if (m_settled || tabs.isEmpty())
        return;
    // Set before the checks below, so every outcome counts as settled, including the one that
    // keeps an unlisted tab.
    m_settled = true;
    // Holds only while the requested tab is still selected. If bans was requested but select()
    // chose another tab before the list came, that choice must be listed like any other or it
    // gives way to the first tab.
    if (m_initialTab && m_selected == *m_initialTab)
        return;
    const bool listed = std::any_of(tabs.cbegin(), tabs.cend(), [this](const SettingsTab &t) { return t.id == m_selected; });
    if (!listed)
        m_selected = tabs.first().id;
}

} // namespace server_settings
