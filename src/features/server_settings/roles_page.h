#pragma once
// The roles tab of a server's settings: the roles highest first in one painted list, a role made
// by name, the order changed by dragging a row by its handle (Esc cancels the drag) or with
// Alt+Up and Alt+Down on the keyboard's row, and a row opening the role's editor in the list's
// place. Locked rows show a lock and do not move; a drop above a locked role is refused before
// any request, and a move shows its new order until the server's answer.
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/role.h"
#include "features/server_settings/tab_page.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QPushButton;
class QStackedWidget;
class SessionContext;
class SettingsTabHeader;

namespace server_settings {

class RoleEditorPage;
class RoleRowsModel;

class RolesPage : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    RolesPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 64;    // px
    static constexpr int kHandleWidth = 28;  // px

    QPushButton *createButton() const { return m_create; }
    painted_list::RowView *rowView() const { return m_view; }
    // The roles as shown, and which of them do not move.
    const QList<Role> &shown() const { return m_shown; }
    bool isLocked(const QString &roleId) const { return m_locked.contains(roleId); }
    RoleEditorPage *editor() const { return m_editor; }
    // The row being dragged and where it would land; -1 when no drag runs.
    int dragRow() const { return m_dragFrom; }
    int dropRow() const { return m_dragTo; }

    // Drops the row at `from` at `to` (what a finished drag and the keyboard do).
    void dropRole(int from, int to);
    void requestCreate();

Q_SIGNALS:
    void statusShown(const QString &text, bool error);
    // A move or a creation ended.
    void settled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class RoleRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;

    void rebuild();
    void openEditor(const Role &role);
    void closeEditor();
    QCoro::Task<> moveTask(QString roleId, QString belowId, QStringList order);
    QCoro::Task<> createTask();
    void status(const QString &text, bool error);
    QRect handleBox(const QRect &rowBox) const;

    const TabPageContext m_ctx;
    SessionContext &m_session;
    ServerScope &m_scope;
    std::optional<QStringList> m_pending;
    QList<Role> m_shown;
    QSet<QString> m_locked;
    int m_dragFrom = -1;
    int m_dragTo = -1;
    SettingsTabHeader *m_header = nullptr;
    QPushButton *m_create = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_list = nullptr;
    RoleRowsModel *m_model = nullptr;
    painted_list::RowView *m_view = nullptr;
    RoleEditorPage *m_editor = nullptr;
};

} // namespace server_settings
