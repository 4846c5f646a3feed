#pragma once
// The tabs of a server's settings dialog: which ones a user sees, in which order and group, and
// how the first selection settles. Pure rules; the dialog translates the keys when it draws.
#include <QList>
#include <QString>

#include <optional>

namespace server_settings {

// Fixed tab ids: the key of the selection and of the content.
enum TabId : int {
    kGeneralTab = 0,
    kRolesTab = 1,
    kMembersTab = 2,
    kBansTab = 3,
    kInvitesTab = 4,
    kBotsTab = 5,
    kNotificationsTab = 6,
    kEmojisTab = 8,
    kProfileTab = 9,
    kWelcomeTab = 10,
    kModerationTab = 11,
    kSparksTab = 12,
    kSoundboardTab = 13,
    kStickersTab = 14,
    kAuditLogTab = 15,
    kPetReportsTab = 16,
    kPetSettingsTab = 17,
};

struct SettingsTab
{
    int id = 0;
    QString icon;     // an icon name of the widget kit
    QString labelKey; // translation key of the title
    QString groupKey; // translation key of the group title
    bool accent = false; // the icon takes the accent colour while not selected
    friend bool operator==(const SettingsTab &, const SettingsTab &) = default;
};

// What decides the visible tabs.
struct TabConditions
{
    bool isOwner = false;
    qint64 permissions = 0; // the user's effective bits in this server
    bool offgrid = false;
    bool botsEnabled = true;
    bool petReportsToModerate = false;
    bool sparksAvailable = false;
};

// The visible tabs in navigation order (each group contiguous).
QList<SettingsTab> serverSettingsTabs(const TabConditions &conditions);
// The translation key of a tab id's title, "" for an id without a tab.
QString tabTitleKey(int id);

// The selected tab. The first selection settles once against the first non-empty tab list: a
// requested tab is kept even while it is not (yet) listed, otherwise an unlisted selection moves
// to the first tab. Later changes of the list never move the selection.
class TabSelection
{
public:
    explicit TabSelection(std::optional<int> initialTab);

    int selected() const { return m_selected; }
    bool settled() const { return m_settled; }
    // Acts once; an empty list leaves it unsettled.
    void settle(const QList<SettingsTab> &tabs);
    void select(int id) { m_selected = id; }

private:
    std::optional<int> m_initialTab;
    int m_selected;
    bool m_settled = false;
};

} // namespace server_settings
