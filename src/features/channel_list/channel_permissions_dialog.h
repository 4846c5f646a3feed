#pragma once
// The permission overrides of one channel: for each role, each of the channel's bits set to
// allow, deny or inherit; for a channel that is not public, which roles and which members may see
// it at all (bit 0x1). Every change is saved at once; the saves of one role or member run one
// after another, and the override list is read again after each.
//
// Wide (the role pane at least kWideFrom px): the role list beside the toggles of the selected
// role, the first role picked at once. Narrow: the role list alone, then the toggles of a tapped
// role under a back row. A restricted channel adds a members tab with a search and a switch per
// member. When the roles, the overrides or the members cannot be read, the pane or tab says why
// and offers a retry.
// Every read and save goes to the server the dialog was opened for, whatever is selected later.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/channel_list/channel_overrides.h"
#include "core/models/channel.h"
#include "core/models/member.h"
#include "core/models/permission_override.h"
#include "core/models/role.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class SessionContext;

class ChannelPermissionsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxSide = 600;  // px
    static constexpr int kWideFrom = 420; // px of role pane
    static constexpr int kRoleList = 180; // px, the wide layout's role list

    ChannelPermissionsDialog(SessionContext &session, const Channel &channel, CommunityTarget target,
                             QWidget *parent = nullptr);
    ~ChannelPermissionsDialog() override;

    // Opens the dialog over `parent` and waits until it closes.
    static QCoro::Task<> showFor(QPointer<QWidget> parent, SessionContext &session, Channel channel,
                                 CommunityTarget target);

    bool isRestricted() const;
    bool isWide() const;
    std::optional<QString> selectedRoleId() const { return m_selectedRoleId; }
    channel_overrides::Bits shownBits() const { return m_shown; }
    // True once the overrides, roles and members have arrived.
    bool isLoaded() const { return m_overridesLoaded && m_rolesLoaded; }
    // The failure of the last roles or overrides read, while the pane shows it.
    const std::optional<RequestFailure> &loadFailure() const { return m_loadFailure; }
    // Reads again what failed (the failure pane's retry).
    void retryLoad();
    // The failure of the last member read that left no list to show, while the members tab shows it.
    const std::optional<RequestFailure> &membersLoadFailure() const { return m_membersFailure; }
    // The saves and reloads still running.
    int pending() const { return m_pending; }

Q_SIGNALS:
    // A snack bar was asked for (its translation key).
    void notice(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadOverrides();
    QCoro::Task<> loadRoles();
    QCoro::Task<> loadMembers();
    std::optional<PermissionOverride> overrideOf(const QString &type, const QString &id) const;
    bool hasAccess(const QString &type, const QString &id) const;
    void selectRole(std::optional<QString> roleId);
    void loadOverrideForRole(const QString &roleId);
    void setPermission(const QString &roleId, qint64 bit, channel_overrides::PermState state);
    void toggleAccess(const QString &type, const QString &id, bool granted);
    QCoro::Task<> savePermission(QString roleId, channel_overrides::Bits bits);
    QCoro::Task<> saveAccess(QString type, QString id, bool granted);
    void saveFailed();
    // One queued save and the reload after it, so the next save of the target reads its result.
    static QCoro::Task<bool> permissionJob(QPointer<ChannelPermissionsDialog> self, QString roleId,
                                           channel_overrides::Bits bits);
    static QCoro::Task<bool> accessJob(QPointer<ChannelPermissionsDialog> self, QString type, QString id, bool granted);
    void loadFailed(const RequestFailure &failure);
    void membersFailed(const RequestFailure &failure);
    void showBody();
    void rebuildRoles();
    void rebuildToggles();
    void rebuildMembers();
    void applyLayout();

    QPointer<SessionContext> m_session;
    Channel m_channel;
    CommunityTarget m_target;
    QList<PermissionOverride> m_overrides;
    QList<Role> m_roles; // highest position first
    QList<Member> m_members;
    bool m_overridesLoaded = false;
    bool m_rolesLoaded = false;
    bool m_overridesFailed = false;
    bool m_rolesFailed = false;
    std::optional<RequestFailure> m_loadFailure;
    std::optional<RequestFailure> m_membersFailure;
    std::optional<QString> m_selectedRoleId;
    channel_overrides::Bits m_shown;
    QString m_memberQuery;
    int m_pending = 0;
    channel_overrides::SaveQueue m_queue;

    QTabWidget *m_tabs = nullptr;
    QWidget *m_rolePane = nullptr;
    QStackedWidget *m_body = nullptr; // loading, the content, or the failure
    QWidget *m_failedPage = nullptr;
    QWidget *m_failedPane = nullptr;
    QListWidget *m_roleList = nullptr;
    QPushButton *m_back = nullptr;
    QWidget *m_toggles = nullptr;
    QWidget *m_togglesArea = nullptr;
    QVBoxLayout *m_toggleRows = nullptr;
    QLabel *m_selectHint = nullptr;
    QWidget *m_divider = nullptr;
    QLineEdit *m_memberSearch = nullptr;
    QListWidget *m_memberList = nullptr;
    QStackedWidget *m_memberBody = nullptr; // the list, or the failure
    QWidget *m_memberFailedPage = nullptr;
    QWidget *m_memberFailedPane = nullptr;
    bool m_rebuilding = false;
};
