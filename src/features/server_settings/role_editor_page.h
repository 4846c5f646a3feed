#pragma once
// One role of a server in the roles tab: name (saved 1.5 s after typing stops, at once when the
// editor closes), colour, icon (its picture shown; chosen, dropped or pasted, framed, then
// uploaded as a "role_icon"), in offgrid mode its hat,
// its permissions, and deleting it. Saves go through RoleEditorState: one at a time, a refused
// permission turning back alone. The tab shows it in place of the list.
#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/models/role.h"
#include "kit/controls/dropzone/dropped_file.h"
#include "features/server_settings/tab_page.h"

class CustomLoader;
namespace cosmetics {
class HatSelectCard;
class HatSelectGrid;
} // namespace cosmetics
class QLabel;
class QLineEdit;
class QPushButton;
class SessionContext;
class SettingsToggleRow;
class UploadDropZone;
class UserAvatar;

namespace server_settings {

class RoleEditorState;
class RoleIconPreview;

class RoleEditorPage : public QWidget
{
    Q_OBJECT
public:
    RoleEditorPage(const TabPageContext &ctx, const Role &role, QWidget *parent = nullptr);
    ~RoleEditorPage() override;

    RoleEditorState &state() const { return *m_state; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *swatch(const QString &color) const { return m_swatches.value(color.toUpper()); }
    SettingsToggleRow *toggleOf(qint64 bit) const { return m_toggles.value(bit); }
    QPushButton *iconChooseButton() const { return m_iconChoose; }
    QPushButton *iconRemoveButton() const { return m_iconRemove; }
    RoleIconPreview *iconPreview() const { return m_iconPreview; }
    UploadDropZone *iconDropZone() const { return m_iconZone; }
    cosmetics::HatSelectCard *hatCard(const QString &hatId) const;
    // Flushes a pending name save; the tab then shows its list.
    void close();

Q_SIGNALS:
    void closed();
    void deleted();
    void statusShown(const QString &text, bool error);

protected:
    void changeEvent(QEvent *event) override;

private:
    void syncToggles();
    void syncSwatches();
    // The hat section's avatar, name and line for the typed role name and the chosen hat.
    void syncHatPreview();
    void syncIcon();
    // The icon from `dropped`, else from the picture chooser: framed, uploaded, then set.
    QCoro::Task<> pickIcon(std::optional<DroppedFile> dropped);
    QCoro::Task<> setIcon(QString url);
    QCoro::Task<> confirmDelete();
    void status(const QString &key, bool error);

    SessionContext &m_session;
    ServerScope &m_scope;
    DialogToastHost &m_toasts;
    Role m_role;
    std::unique_ptr<RoleEditorState> m_state;
    std::optional<QString> m_iconUrl;
    bool m_uploading = false;
    QPushButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QHash<QString, QPushButton *> m_swatches;
    QHash<qint64, SettingsToggleRow *> m_toggles;
    cosmetics::HatSelectGrid *m_hatGrid = nullptr;
    UserAvatar *m_hatAvatar = nullptr;
    QLabel *m_hatName = nullptr;
    QLabel *m_hatDesc = nullptr;
    RoleIconPreview *m_iconPreview = nullptr;
    UploadDropZone *m_iconZone = nullptr;
    QPushButton *m_iconChoose = nullptr;
    QPushButton *m_iconRemove = nullptr;
    CustomLoader *m_iconBusy = nullptr;
    QPushButton *m_delete = nullptr;
};

} // namespace server_settings
